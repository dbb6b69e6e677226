#pragma once

#include "data/ClassificationNotes.h"
#include "data/DatabaseChecks.h"
#include "data/FbDataSet.h"
#include "data/FbDatabase.h"
#include "data/RecordFilter.h"
#include "data/WordSearch.h"

#include <QHash>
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
    // The same rows in the same order from the builder's stored list (DatabaseContract::ListTableName).
    static const QString StoredListStatement;
    static const QString TreeStatement;
    static const QString ChildrenStatement;

    // The text the list is searched for, handed down by the search box before it asks for a
    // refilter; the record filter and the word search read it from here, never from a widget.
    void setSearchText(const QString &text);
    const QString &searchText() const { return m_pattern.text(); }

    void DatabaseAfterConnect();
    void QueryFilterRecord(const FbDataSet &DataSet, int row, bool &Accept);
    // FilterBlockIds from the current row of BlocksTree; the caller refilters next. A node's
    // answer that differs from the one the builder stored refuses the database as damaged: the
    // restriction then lets nothing through.
    void SetBlockRestriction();
    void Refilter();

    // Whether a name search also looks through each row's own inclusion terms (only when the
    // database has notes). The caller refilters next.
    void setTermSearch(bool on);
    bool termSearch() const { return m_termSearch; }
    // The inclusion term through which the current search alone accepts the list row (a row of
    // Query), empty when the row's name matches or no term search is on.
    QString matchingTerm(int row);

    // The search by words (MainDataModuleSearch.cpp): while it is on, a name search lists the rows
    // that hold its words in any order, ranked, through their titles, inclusion terms, long titles
    // and categories, instead of what the record filter accepts. The caller refilters next.
    void setWordSearch(bool on);
    bool wordSearch() const { return m_wordSearch; }
    // What the word search found for the list as shown; empty when the list is the record filter's.
    const WordIndex::Result &wordResult() const { return m_wordResult; }
    // The word search's hit for a row of Query that it lists, nullptr when it lists none.
    const WordIndex::Hit *wordHit(int row) const;
    // What the word search would list for text, within the group restriction, as the list would
    // show it; builds the index when it is first needed.
    WordIndex::Result searchWords(const QString &text);
    // Where the words of the search shown lie in text, for marking them; none when the list is the
    // record filter's.
    QList<std::pair<qsizetype, qsizetype>> wordMarks(QStringView text) const;
    // Reads what the word search needs and indexes it, unless that is done; throws AppError.
    void buildWordIndex();
    // The row of BlocksTree of the chapter or group of a range ("J09-J18", "A00-B99"), -1 when none.
    int treeRowOfRange(const QString &range) const;
    // Rough bytes the word index holds.
    qsizetype wordIndexMemory() const { return m_wordIndex.memoryUse(); }

    // The row of Query with this code, -1 when none; for a category that has no row of its own
    // (E11, whose subcategories are listed), the row of its first subcategory.
    int listRowOfCode(const QString &code);

signals:
    // The notes were read, or found missing, after a connect.
    void notesChanged();

public:
    // Whether the open database records the builder's checks and holds its digest and the tree's
    // stored answers.
    bool hasStoredChecks() const { return m_checks.isComplete(); }
    // Whether the database was refused as damaged since it connected.
    bool isDamaged() const { return m_damaged; }
    // Runs the children statement for every node of the tree and compares each answer with the
    // stored one, as a click would; throws AppError as SetBlockRestriction does.
    void verifyEveryNode();

    FbDatabase Database;
    FbTransaction &ReadTransaction;
    FbDataSet Query;
    FbDataSet BlocksTree;
    FbDataSet QueryChildren;
    QList<qint32> FilterBlockIds;
    // The notes of the classification, read with the list and the tree when the database has them.
    ClassificationNotes Notes;

private:
    // Each list row's own inclusion terms, made when the term search first needs them.
    QStringView rowTerms(int row);
    bool termsSearched(const SearchPattern &pattern) const;
    // The block ids the children statement answers for node, checked against the stored answer.
    QList<qint32> checkedAnswer(FbDataSet &children, qint32 node);
    // Refuses the database as damaged: the restriction lets nothing through, and the error names
    // the user's file, then the engine's text when it gave one.
    [[noreturn]] void refuseDamaged(const QString &engineText = QString());

    // Where the record filter finds its columns in Query, looked up by name on the first row the
    // filter sees after the list opens.
    struct ListColumns
    {
        int completeCode = -1;
        int name = -1;
        int block = -1;
    };
    ListColumns m_listColumns;

    SearchPattern m_pattern;

    // Whether a row of Query lies in the group the tree restricts the list to.
    std::function<bool(int row)> restrictionTest() const;
    void refilterByWords(const QString &text);

    bool m_termSearch = false;
    bool m_wordSearch = false;
    WordIndex m_wordIndex;
    bool m_wordIndexBuilt = false;
    WordIndex::Result m_wordResult;
    QHash<int, qsizetype> m_hitOfRow;
    // The terms of every list row one after another; row r's end where m_termEnds[r] says.
    QString m_termChars;
    std::vector<qsizetype> m_termEnds;
    QHash<QString, int> m_rowOfCode;
    // A node with an id restricts the list, also when its answer is empty; only the node without
    // one lifts the restriction.
    bool m_restricted = false;
    bool m_damaged = false;
    DatabaseChecks::Verifier m_checks;
};

// The one instance, created during start-up.
extern TMainDataModule *MainDataModule;
