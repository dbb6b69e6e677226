#pragma once

#include <QAbstractTableModel>

#include <QList>
#include <QStringView>

#include <functional>
#include <utility>

class FbDataSet;

// The disease list as the view sees it: the accepted rows of the list result set, read in place.
// Column 0 is the code ("Cod"), column 1 the name ("Denumirea maladiei").
class DiseaseListModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DiseaseListModel(FbDataSet &dataSet, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The name column's words that the search matched, as QPoint(start, length) in a list, for the
    // delegate to mark.
    static constexpr int MarksRole = Qt::UserRole + 1;
    using Marks = QList<std::pair<qsizetype, qsizetype>>;

    // Why a row of the result set is listed when its name does not say (the inclusion term or the
    // category the search found), shown in the row's tooltip.
    void setWhyListed(std::function<QString(int row)> whyListed) { m_whyListed = std::move(whyListed); }
    // Where the search's words lie in a name, for marking them; a screen reader hears them in the
    // cell's description.
    void setMarks(std::function<Marks(QStringView name)> marks) { m_marks = std::move(marks); }

private:
    void locateColumns();

    FbDataSet &m_dataSet;
    int m_codeColumn = -1;
    int m_nameColumn = -1;
    std::function<QString(int row)> m_whyListed;
    std::function<Marks(QStringView name)> m_marks;
};

// How the tooltip and the status line say that a row is listed for one of its inclusion terms.
QString whyListedText(const QString &term);
