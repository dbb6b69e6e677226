#pragma once

#include <QAbstractItemModel>
#include <QIcon>

#include <span>
#include <vector>

class FbDataSet;

// The group tree over the rows of the tree result set: ID is a node's key, PARENT its parent's key,
// PARENT -1 marks a top-level node, and siblings keep the order of the rows. One column, TITLE.
class BlocksTreeModel final : public QAbstractItemModel
{
    Q_OBJECT
public:
    explicit BlocksTreeModel(FbDataSet &dataSet, QObject *parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The result set's row behind a node, -1 for an invalid index.
    int dataSetRow(const QModelIndex &index) const;
    QModelIndex indexOfDataSetRow(int row) const;

    // The next node, in the order the tree lists them when fully open, whose title begins with
    // prefix (ASCII and Unicode case ignored), wrapping round; collapsed nodes count like any
    // other. The search begins at from itself when includeFrom, else just after it.
    QModelIndex findByPrefix(const QString &prefix, const QModelIndex &from, bool includeFrom) const;

private:
    void rebuild();
    // A node is the result set's row of the same number; -1 stands for the invisible root.
    static size_t slotOf(int node) { return node < 0 ? 0 : size_t(node) + 1; }
    std::span<const int> childrenOf(int node) const
    {
        const size_t slot = slotOf(node);
        return {m_children.data() + m_childBegin[slot], m_children.data() + m_childBegin[slot + 1]};
    }
    QModelIndex indexOfNode(int node) const
    {
        return createIndex(m_rowInParent[size_t(node)], 0, quintptr(node));
    }
    QString title(int node) const;

    FbDataSet &m_dataSet;
    QIcon m_book;
    int m_titleColumn = -1;
    std::vector<int> m_parent;
    std::vector<int> m_rowInParent;
    // The children of node n, in row order, are m_children[m_childBegin[n + 1] .. m_childBegin[n + 2]);
    // the top level's come first.
    std::vector<int> m_childBegin;
    std::vector<int> m_children;
    std::vector<int> m_preorder;
    std::vector<int> m_preorderPosition;
};
