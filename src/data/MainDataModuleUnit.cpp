#include "data/MainDataModuleUnit.h"

#include "data/ClassificationDigest.h"
#include "data/DatabaseContract.h"
#include "data/PrivateDatabaseCopy.h"
#include "shell/AppError.h"
#include "shell/StartUpTimeline.h"

#include <QStringList>

TMainDataModule *MainDataModule = nullptr;

TMainDataModule::TMainDataModule(QObject *parent)
    : QObject(parent), ReadTransaction(Database.transaction()), Query(Database, this),
      BlocksTree(Database, this), QueryChildren(Database, this)
{
    Database.setDBName(DatabaseContract::databaseFileName());
    Database.setConnectParams(DatabaseContract::builtInUser(), DatabaseContract::builtInPassword(),
                              DatabaseContract::Dialect);
    Database.AfterConnect = [this] { DatabaseAfterConnect(); };
    Database.BeforeDisconnect = [this] {
        Query.close();
        m_listColumns = {};
        BlocksTree.close();
        QueryChildren.close();
        Notes.close();
        m_termChars.clear();
        m_termEnds.clear();
        m_rowOfCode.clear();
        m_wordIndex.clear();
        m_wordIndexBuilt = false;
        m_wordResult = {};
        m_hitOfRow.clear();
    };

    Query.setSelectSQL(ListStatement);
    Query.setRecordFilter(
        [this](const FbDataSet &dataSet, int row, bool &accept) { QueryFilterRecord(dataSet, row, accept); });
    BlocksTree.setSelectSQL(TreeStatement);
    QueryChildren.setSelectSQL(ChildrenStatement);
}

TMainDataModule::~TMainDataModule()
{
    if (MainDataModule == this)
        MainDataModule = nullptr;
}

void TMainDataModule::DatabaseAfterConnect()
{
    m_damaged = false;
    ReadTransaction.start(true);
    // The checks in their order (data/DatabaseChecks.h): the record first, which says which of the
    // others must be there, so that damage to a table's name cannot pass for a file of an earlier
    // builder; the stored code before the statements run it, as a damaged view or procedure may fail
    // in ways that say nothing of damage.
    if (!m_checks.readRecord(ReadTransaction))
        refuseDamaged(m_checks.engineText());
    if (!m_checks.codeUnchanged(ReadTransaction))
        refuseDamaged();
    // The rows the builder stored in the list's order where it did, else the list statement's.
    Query.setSelectSQL(DatabaseContract::tableExists(ReadTransaction, DatabaseContract::ListTableName)
                           ? StoredListStatement
                           : ListStatement);
    try {
        Query.open();
        StartUpStage("list-read");
        BlocksTree.open();
        StartUpStage("tree-read");
    } catch (const AppError &error) {
        // The builder ran these statements on this very file: they fail now only when it changed.
        if (!m_checks.holdsAnswers() || isConnectionError(error))
            throw;
        refuseDamaged(error.message());
    }
    if (!m_checks.rowsMatch(ReadTransaction, Query, BlocksTree) || !m_checks.treeAnswered(BlocksTree))
        refuseDamaged();
    StartUpStage("digest-checked");
    // A server's notes are kept as read: the details still show them should the server go away.
    Notes.open(ReadTransaction, Database.displayName(), isServerDatabaseName(Database.dbName()));
    if (!m_checks.notesMatch(ReadTransaction, Notes)) {
        Notes.close();
        refuseDamaged();
    }
    StartUpStage("notes-read");
    emit notesChanged();
}

void TMainDataModule::refuseDamaged(const QString &engineText)
{
    m_damaged = true;
    FilterBlockIds.clear();
    m_restricted = true;
    QString message = damagedDatabaseText(Database.displayName());
    if (!engineText.isEmpty())
        message += QStringLiteral("\r\n") + Database.shownText(engineText);
    throw AppError(message);
}

void TMainDataModule::setSearchText(const QString &text)
{
    // The pattern is only rebuilt when the text changed: a refilter with the same search, as after
    // a click in the tree, keeps what the pattern prepared.
    if (text != m_pattern.text())
        m_pattern = SearchPattern(text);
}

void TMainDataModule::QueryFilterRecord(const FbDataSet &DataSet, int row, bool &Accept)
{
    if (m_listColumns.block < 0) {
        const auto column = [&DataSet](QLatin1String name) {
            const int index = DataSet.fieldIndex(name);
            if (index < 0)
                throw AppError(QStringLiteral("The disease list has no column %1.").arg(name));
            return index;
        };
        m_listColumns = {column(DatabaseContract::CodeColumn), column(DatabaseContract::NameColumn),
                         column(DatabaseContract::BlockColumn)};
    }
    const SearchPattern &pattern = m_pattern;
    const QStringView terms = termsSearched(pattern) ? rowTerms(row) : QStringView();
    const FilterRow filterRow{DataSet.textView(row, m_listColumns.completeCode),
                              DataSet.textView(row, m_listColumns.name),
                              DataSet.int32Value(row, m_listColumns.block), terms};
    Accept = recordAccepted(pattern, filterRow, FilterBlockIds, m_restricted || !FilterBlockIds.isEmpty());
}

QList<qint32> TMainDataModule::checkedAnswer(FbDataSet &children, qint32 node)
{
    if (m_damaged)
        refuseDamaged();
    children.close();
    children.setParamInteger(QStringLiteral("selected_item"), node);
    try {
        // Opening fetches every row, so an error of the client leaves FilterBlockIds as it was.
        children.open();
    } catch (const AppError &error) {
        // A server out of reach is the client's error, as any; otherwise a procedure that answered
        // every node when the database was built fails now only because the file changed.
        if (!m_checks.holdsAnswers() || isConnectionError(error))
            throw;
        refuseDamaged(error.message());
    }
    const int oid = children.fieldIndex(DatabaseContract::ChildBlockColumn);
    QList<qint32> ids;
    ids.reserve(children.recordCount());
    for (int r = 0; r < children.recordCount(); ++r)
        ids.append(qint32(children.value(r, oid).toLongLong()));
    if (!m_checks.answerMatches(node, ids))
        refuseDamaged();
    return ids;
}

bool TMainDataModule::termsSearched(const SearchPattern &pattern) const
{
    // A row's terms lie one a line: a text of several lines would find words of two terms.
    return m_termSearch && pattern.kind() == SearchPattern::Kind::Name && !pattern.text().contains(u'\n');
}

void TMainDataModule::setTermSearch(bool on)
{
    m_termSearch = on && Notes.available();
}

QStringView TMainDataModule::rowTerms(int row)
{
    if (m_termEnds.empty() && Query.recordCount() > 0) {
        const QHash<QString, QString> terms = Notes.inclusionTerms();
        const int column = Query.fieldIndex(DatabaseContract::CodeColumn);
        m_termEnds.reserve(size_t(Query.recordCount()));
        for (int r = 0; r < Query.recordCount(); ++r) {
            m_termChars += terms.value(Query.text(r, column));
            m_termEnds.push_back(m_termChars.size());
        }
    }
    if (row < 0 || size_t(row) >= m_termEnds.size())
        return {};
    const qsizetype begin = row == 0 ? 0 : m_termEnds[size_t(row) - 1];
    return QStringView(m_termChars).mid(begin, m_termEnds[size_t(row)] - begin);
}

QString TMainDataModule::matchingTerm(int row)
{
    const SearchPattern &pattern = m_pattern;
    if (!termsSearched(pattern) || row < 0 || row >= Query.recordCount())
        return {};
    const int name = Query.fieldIndex(DatabaseContract::NameColumn);
    if (name < 0 || pattern.occursIn(Query.textView(row, name)))
        return {};
    for (const QStringView term : rowTerms(row).split(u'\n')) {
        if (pattern.occursIn(term))
            return term.toString();
    }
    return {};
}

void TMainDataModule::SetBlockRestriction()
{
    const QVariant id = BlocksTree.fieldByName(DatabaseContract::NodeIdColumn);
    if (id.isNull() || (id.typeId() == QMetaType::QString && id.toString().isEmpty())) {
        FilterBlockIds.clear();
        m_restricted = false;
        return;
    }
    FilterBlockIds = checkedAnswer(QueryChildren, qint32(id.toLongLong()));
    m_restricted = true;
}

void TMainDataModule::verifyEveryNode()
{
    FbDataSet children(Database);
    children.setSelectSQL(ChildrenStatement);
    const int id = BlocksTree.fieldIndex(DatabaseContract::NodeIdColumn);
    for (int row = 0; id >= 0 && row < BlocksTree.recordCount(); ++row) {
        if (!BlocksTree.value(row, id).isNull())
            checkedAnswer(children, BlocksTree.int32Value(row, id));
    }
}

void TMainDataModule::Refilter()
{
    const SearchPattern &pattern = m_pattern;
    if (m_wordSearch && pattern.kind() == SearchPattern::Kind::Name) {
        refilterByWords(pattern.text());
        return;
    }
    m_wordResult = {};
    m_hitOfRow.clear();
    Query.refilter();
}

int TMainDataModule::listRowOfCode(const QString &code)
{
    if (m_rowOfCode.isEmpty() && Query.recordCount() > 0) {
        const int column = Query.fieldIndex(DatabaseContract::CodeColumn);
        m_rowOfCode.reserve(Query.recordCount());
        for (int row = 0; row < Query.recordCount(); ++row) {
            const QString code = Query.text(row, column);
            m_rowOfCode.insert(code, row);
            // A category with subcategories has no row of its own: its first subcategory stands
            // for it. The rows come in code order, so the first one seen is the first.
            for (QString up = NoteText::parentCode(code); !up.isEmpty(); up = NoteText::parentCode(up))
                m_rowOfCode.insert(up, m_rowOfCode.value(up, row));
        }
    }
    return m_rowOfCode.value(code, -1);
}
