#pragma once

#include <QAbstractItemModel>
#include <QIcon>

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
    struct Node
    {
        int row = -1;
        int parent = -1;
        int rowInParent = 0;
        std::vector<int> children;
    };

    void rebuild();
    const std::vector<int> &childrenOf(int node) const
    {
        return node < 0 ? m_topLevel : m_nodes[size_t(node)].children;
    }
    QString title(int node) const;

    FbDataSet &m_dataSet;
    QIcon m_book;
    int m_titleColumn = -1;
    std::vector<Node> m_nodes;
    std::vector<int> m_topLevel;
    std::vector<int> m_nodeOfRow;
    std::vector<int> m_preorder;
    std::vector<int> m_preorderPosition;
};
