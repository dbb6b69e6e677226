#include "ui/BlocksTreeModel.h"

#include "data/FbDataSet.h"

#include <QHash>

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
    m_nodes.clear();
    m_topLevel.clear();
    m_nodeOfRow.clear();
    m_preorder.clear();
    m_preorderPosition.clear();
    m_titleColumn = m_dataSet.fieldIndex(QStringLiteral("TITLE"));
    if (!m_dataSet.active())
        return;
    const int idColumn = m_dataSet.fieldIndex(QStringLiteral("ID"));
    const int parentColumn = m_dataSet.fieldIndex(QStringLiteral("PARENT"));
    const int rows = m_dataSet.recordCount();
    m_nodes.resize(size_t(rows));
    m_nodeOfRow.resize(size_t(rows));

    // The first row with a key owns it; a row with a null key cannot be anybody's parent.
    QHash<qint64, int> nodeOfKey;
    for (int r = 0; r < rows; ++r) {
        m_nodes[size_t(r)].row = r;
        m_nodeOfRow[size_t(r)] = r;
        const QVariant id = idColumn < 0 ? QVariant() : m_dataSet.value(r, idColumn);
        if (!id.isNull() && !nodeOfKey.contains(id.toLongLong()))
            nodeOfKey.insert(id.toLongLong(), r);
    }
    // Rows whose parent key is missing, or that would hang below themselves, go to the top level,
    // so that every row stays reachable and the tree stays finite.
    for (int r = 0; r < rows; ++r) {
        const QVariant parentKey = parentColumn < 0 ? QVariant() : m_dataSet.value(r, parentColumn);
        int parentNode = -1;
        if (!parentKey.isNull() && parentKey.toLongLong() != -1)
            parentNode = nodeOfKey.value(parentKey.toLongLong(), -1);
        m_nodes[size_t(r)].parent = parentNode == r ? -1 : parentNode;
    }
    for (int r = 0; r < rows; ++r) {
        int walker = m_nodes[size_t(r)].parent;
        for (int steps = 0; walker >= 0 && steps <= rows; ++steps)
            walker = m_nodes[size_t(walker)].parent;
        if (walker >= 0)
            m_nodes[size_t(r)].parent = -1;
    }
    for (int r = 0; r < rows; ++r) {
        Node &node = m_nodes[size_t(r)];
        std::vector<int> &siblings = node.parent < 0 ? m_topLevel : m_nodes[size_t(node.parent)].children;
        node.rowInParent = int(siblings.size());
        siblings.push_back(r);
    }

    m_preorderPosition.resize(size_t(rows));
    std::vector<int> stack(m_topLevel.rbegin(), m_topLevel.rend());
    while (!stack.empty()) {
        const int node = stack.back();
        stack.pop_back();
        m_preorderPosition[size_t(node)] = int(m_preorder.size());
        m_preorder.push_back(node);
        const auto &children = m_nodes[size_t(node)].children;
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
}

QModelIndex BlocksTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    const std::vector<int> &children = childrenOf(parent.isValid() ? int(parent.internalId()) : -1);
    if (row >= int(children.size()))
        return {};
    return createIndex(row, 0, quintptr(children[size_t(row)]));
}

QModelIndex BlocksTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    const int parentNode = m_nodes[size_t(child.internalId())].parent;
    if (parentNode < 0)
        return {};
    return createIndex(m_nodes[size_t(parentNode)].rowInParent, 0, quintptr(parentNode));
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
    return m_titleColumn < 0 ? QString() : m_dataSet.text(m_nodes[size_t(node)].row, m_titleColumn);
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
    if (m_nodes[size_t(index.internalId())].children.empty())
        flags |= Qt::ItemNeverHasChildren;
    return flags;
}

int BlocksTreeModel::dataSetRow(const QModelIndex &index) const
{
    return index.isValid() ? m_nodes[size_t(index.internalId())].row : -1;
}

QModelIndex BlocksTreeModel::indexOfDataSetRow(int row) const
{
    if (row < 0 || row >= int(m_nodeOfRow.size()))
        return {};
    const int node = m_nodeOfRow[size_t(row)];
    return createIndex(m_nodes[size_t(node)].rowInParent, 0, quintptr(node));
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
            return createIndex(m_nodes[size_t(node)].rowInParent, 0, quintptr(node));
    }
    return {};
}
