/*
 * Shows the accepted rows of a result set as a two-column table, reading each code and name from
 * the data set at the moment of every call. The data set's aboutToReset and reset signals bracket
 * a model reset, and the field positions are looked up again at each reset. Tooltips and
 * screen-reader descriptions add text from two optional callbacks set from outside, one for why a
 * row is listed and one for the matched words.
 */
#include "ui/DiseaseListModel.h"

#include "data/FbDataSet.h"

#include <QColor>
#include <QPoint>
#include <QStringList>

DiseaseListModel::DiseaseListModel(FbDataSet &dataSet, QObject *parent)
    : QAbstractTableModel(parent), m_dataSet(dataSet)
{
    // beginResetModel must run before the data set changes so that views drop their indexes; reset
    // looks up the columns before endResetModel, so the views' first reads use the new field
    // positions.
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
    // A child index or an inactive data set gives no rows.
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
        // A field that was not found leaves a negative column, answered with no value.
        if (column < 0)
            return {};
        // View rows count only the accepted rows; acceptedRow maps one to its data set row, which
        // is also the row passed to the why-listed callback.
        const int row = m_dataSet.acceptedRow(index.row());
        QString text = m_dataSet.text(row, column);
        if (role == Qt::ToolTipRole && m_whyListed) {
            if (const QString why = m_whyListed(row); !why.isEmpty())
                text += QStringLiteral("\n") + why;
        }
        return text;
    }
    case MarksRole:
    case Qt::AccessibleDescriptionRole: {
        if (index.column() != 1 || m_nameColumn < 0 || !m_marks)
            return {};
        const int row = m_dataSet.acceptedRow(index.row());
        const QStringView name = m_dataSet.textView(row, m_nameColumn);
        const Marks marks = m_marks(name);
        if (role == MarksRole) {
            QVariantList points;
            // A match at 4 of length 6 becomes QPoint(4, 6).
            for (const auto &[start, length] : marks)
                points.append(QPoint(int(start), int(length)));
            return points;
        }
        QStringList said;
        for (const auto &[start, length] : marks)
            said.append(name.mid(start, length).toString());
        QString description;
        if (!said.isEmpty())
            description = QStringLiteral("Cuvinte găsite: ") + said.join(QStringLiteral(", "));
        if (const QString why = m_whyListed ? m_whyListed(row) : QString(); !why.isEmpty())
            description += (description.isEmpty() ? QString() : QStringLiteral(". ")) + why;
        return description.isEmpty() ? QVariant() : QVariant(description);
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
    // Vertical headers and roles other than display fall back to the base class.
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
