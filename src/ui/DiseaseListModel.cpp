#include "ui/DiseaseListModel.h"

#include "data/FbDataSet.h"

#include <QColor>

DiseaseListModel::DiseaseListModel(FbDataSet &dataSet, QObject *parent)
    : QAbstractTableModel(parent), m_dataSet(dataSet)
{
    connect(&m_dataSet, &FbDataSet::aboutToReset, this, [this] { beginResetModel(); });
    connect(&m_dataSet, &FbDataSet::reset, this, [this] {
        locateColumns();
        endResetModel();
    });
    locateColumns();
}

void DiseaseListModel::locateColumns()
{
    m_codeColumn = m_dataSet.fieldIndex(QStringLiteral("COMPLETE_CODE"));
    m_nameColumn = m_dataSet.fieldIndex(QStringLiteral("NAME"));
}

int DiseaseListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_dataSet.active() ? 0 : m_dataSet.acceptedCount();
}

int DiseaseListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant DiseaseListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: {
        const int column = index.column() == 0 ? m_codeColumn : m_nameColumn;
        if (column < 0)
            return {};
        const int row = m_dataSet.acceptedRow(index.row());
        QString text = m_dataSet.text(row, column);
        if (role == Qt::ToolTipRole && m_whyListed) {
            if (const QString term = m_whyListed(row); !term.isEmpty())
                text += QStringLiteral("\n") + whyListedText(term);
        }
        return text;
    }
    case Qt::BackgroundRole:
        return index.column() == 0 ? QColor(240, 238, 238) : QColor(Qt::white);
    case Qt::ForegroundRole:
        return QColor(Qt::black);
    default:
        return {};
    }
}

QVariant DiseaseListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section == 0)
        return QStringLiteral("Cod");
    if (section == 1)
        return QStringLiteral("Denumirea maladiei");
    return {};
}

Qt::ItemFlags DiseaseListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

QString whyListedText(const QString &term)
{
    return QStringLiteral("Găsit în termenii incluși: ") + term;
}
