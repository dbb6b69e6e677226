#pragma once

#include "data/FbDataSet.h"
#include "data/RecordFilter.h"

#include <QList>
#include <QObject>

#include <functional>

// The program's only data layer: the connection to the classification database, the disease
// list (Query) with its record filter, the group tree (BlocksTree) and the query that expands a
// tree node into its block ids (QueryChildren).
class TMainDataModule final : public QObject
{
    Q_OBJECT
public:
    explicit TMainDataModule(QObject *parent = nullptr);
    ~TMainDataModule() override;

    static const QString ListStatement;
    static const QString TreeStatement;
    static const QString ChildrenStatement;

    // The record filter reads the search text through this at every evaluation.
    void setSearchTextProvider(std::function<QString()> provider) { m_searchText = std::move(provider); }

    void DatabaseAfterConnect();
    // Compares the builder's digest, when the database holds one, with the rows just fetched;
    // throws AppError when they differ.
    void VerifyDigest();
    void QueryFilterRecord(const FbDataSet &DataSet, int row, bool &Accept);
    // FilterBlockIds from the current row of BlocksTree; the caller refilters next.
    void SetBlockRestriction();
    void Refilter();

    FbDatabase Database;
    FbTransaction &ReadTransaction;
    FbDataSet Query;
    FbDataSet BlocksTree;
    FbDataSet QueryChildren;
    QList<qint32> FilterBlockIds;

private:
    const SearchPattern &currentPattern();

    // Where the record filter finds its columns in Query, looked up by name on the first row the
    // filter sees after the list opens.
    struct ListColumns
    {
        int completeCode = -1;
        int name = -1;
        int block = -1;
    };
    ListColumns m_listColumns;

    std::function<QString()> m_searchText;
    SearchPattern m_pattern;
};

// The one instance, created during start-up.
extern TMainDataModule *MainDataModule;
