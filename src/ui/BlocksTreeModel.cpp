#include "ui/BlocksTreeModel.h"

#include "data/FbDataSet.h"

#include <QHash>

#include <algorithm>

BlocksTreeModel::BlocksTreeModel(FbDataSet &dataSet, QObject *parent)
    : QAbstractItemModel(parent), m_dataSet(dataSet), m_book(QStringLiteral(":/icons/book.svg"))
{
    connect(&m_dataSet, &FbDataSet::aboutToReset, this, [this] { beginResetModel(); });
    connect(&m_dataSet, &FbDataSet::reset, this, [this] {
        rebuild();
        endResetModel();
    });
    rebuild();
}

void BlocksTreeModel::rebuild()
{
    m_parent.clear();
    m_rowInParent.clear();
    m_childBegin.assign(2, 0);
    m_children.clear();
    m_preorder.clear();
    m_preorderPosition.clear();
    m_titleColumn = m_dataSet.fieldIndex(QStringLiteral("TITLE"));
    if (!m_dataSet.active())
        return;
    const int idColumn = m_dataSet.fieldIndex(QStringLiteral("ID"));
    const int parentColumn = m_dataSet.fieldIndex(QStringLiteral("PARENT"));
    const int rows = m_dataSet.recordCount();

    // The first row with a key owns it; a row with a null key cannot be anybody's parent.
    QHash<qint64, int> nodeOfKey;
    nodeOfKey.reserve(rows);
    for (int r = rows - 1; r >= 0; --r) {
        const QVariant id = idColumn < 0 ? QVariant() : m_dataSet.value(r, idColumn);
        if (!id.isNull())
            nodeOfKey.insert(id.toLongLong(), r);
    }
    // Rows whose parent key is missing go to the top level, so that every row stays reachable.
    m_parent.assign(size_t(rows), -1);
    for (int r = 0; r < rows; ++r) {
        const QVariant parentKey = parentColumn < 0 ? QVariant() : m_dataSet.value(r, parentColumn);
        if (!parentKey.isNull() && parentKey.toLongLong() != -1)
            m_parent[size_t(r)] = nodeOfKey.value(parentKey.toLongLong(), -1);
    }
    // Parent keys that run in a loop would make the tree endless and unreachable from the top:
    // each loop is cut at its first row, which goes to the top level; rows hanging below a loop
    // keep their parents. Every row is walked once: a walk stops at the first row an earlier walk
    // has seen, and has met a loop only when it stops at a row of its own.
    std::vector<int> walkOf(size_t(rows), -1);
    std::vector<int> path;
    for (int r = 0; r < rows; ++r) {
        if (walkOf[size_t(r)] >= 0)
            continue;
        path.clear();
        int node = r;
        while (node >= 0 && walkOf[size_t(node)] < 0) {
            walkOf[size_t(node)] = r;
            path.push_back(node);
            node = m_parent[size_t(node)];
        }
        if (node >= 0 && walkOf[size_t(node)] == r) {
            const auto loop = std::find(path.begin(), path.end(), node);
            m_parent[size_t(*std::min_element(loop, path.end()))] = -1;
        }
    }

    // Children lists in row order, laid out one after another: count, then place.
    m_childBegin.assign(size_t(rows) + 2, 0);
    for (int r = 0; r < rows; ++r)
        ++m_childBegin[slotOf(m_parent[size_t(r)]) + 1];
    for (size_t slot = 1; slot < m_childBegin.size(); ++slot)
        m_childBegin[slot] += m_childBegin[slot - 1];
    m_children.resize(size_t(rows));
    m_rowInParent.resize(size_t(rows));
    std::vector<int> placed(m_childBegin.begin(), m_childBegin.end() - 1);
    for (int r = 0; r < rows; ++r) {
        const size_t slot = slotOf(m_parent[size_t(r)]);
        m_rowInParent[size_t(r)] = placed[slot] - m_childBegin[slot];
        m_children[size_t(placed[slot]++)] = r;
    }

    m_preorderPosition.resize(size_t(rows));
    m_preorder.reserve(size_t(rows));
    const auto top = childrenOf(-1);
    std::vector<int> stack(top.rbegin(), top.rend());
    while (!stack.empty()) {
        const int node = stack.back();
        stack.pop_back();
        m_preorderPosition[size_t(node)] = int(m_preorder.size());
        m_preorder.push_back(node);
        const auto children = childrenOf(node);
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
}

QModelIndex BlocksTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    const auto children = childrenOf(parent.isValid() ? int(parent.internalId()) : -1);
    if (row >= int(children.size()))
        return {};
    return createIndex(row, 0, quintptr(children[size_t(row)]));
}

QModelIndex BlocksTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    const int parentNode = m_parent[size_t(child.internalId())];
    if (parentNode < 0)
        return {};
    return indexOfNode(parentNode);
}

int BlocksTreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(childrenOf(parent.isValid() ? int(parent.internalId()) : -1).size());
}

int BlocksTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QString BlocksTreeModel::title(int node) const
{
    return m_titleColumn < 0 ? QString() : m_dataSet.text(node, m_titleColumn);
}

QVariant BlocksTreeModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return title(int(index.internalId()));
    case Qt::DecorationRole:
        return m_book;
    default:
        return {};
    }
}

Qt::ItemFlags BlocksTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (childrenOf(int(index.internalId())).empty())
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}

int BlocksTreeModel::dataSetRow(const QModelIndex &index) const
{
    return index.isValid() ? int(index.internalId()) : -1;
}

QModelIndex BlocksTreeModel::indexOfDataSetRow(int row) const
{
    if (row < 0 || row >= int(m_parent.size()))
        return {};
    return indexOfNode(row);
}

QModelIndex BlocksTreeModel::findByPrefix(const QString &prefix, const QModelIndex &from,
                                          bool includeFrom) const
{
    const int count = int(m_preorder.size());
    if (prefix.isEmpty() || count == 0)
        return {};
    int start = 0;
    if (from.isValid())
        start = m_preorderPosition[size_t(from.internalId())] + (includeFrom ? 0 : 1);
    for (int i = 0; i < count; ++i) {
        const int node = m_preorder[size_t((start + i) % count)];
        if (title(node).startsWith(prefix, Qt::CaseInsensitive))
            return indexOfNode(node);
    }
    return {};
}
