#include "DatabaseDamage.h"
#include "DatabaseFixtures.h"
#include "FirebirdServer.h"
#include "ModuleFixture.h"
#include "ProcessRun.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "data/ClassificationDigest.h"
#include "data/Firebird.h"
#include "data/MainDataModuleUnit.h"
#include "shell/AppError.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

#include <unistd.h>

class TestDataModule : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void opensListAndTree();
    void currentRowFields();
    void blockRestriction_data();
    void blockRestriction();
    void searchAndRestrictionTogether();
    void failedRestriction_data();
    void failedRestriction();
    void emptyAnswerShowsNothing();
    void connectionRules();
    void fullClassification();
    void storedListIsTheListStatements_data();
    void storedListIsTheListStatements();
    void damagedDatabaseIsRefused_data();
    void damagedDatabaseIsRefused();
    void everyNodeShowsItsOwnCodes();
    void damagedTreeIsRefused_data();
    void damagedTreeIsRefused();
    void erasedCheckTableIsRefused_data();
    void erasedCheckTableIsRefused();
    void checkRecordAsFound_data();
    void checkRecordAsFound();
    void databaseOfAnEarlierBuilderOpens();
    void databaseWithoutDigestOpens();
    void errorTextJoinsEveryLine();
    void textInCharacterSetNone();
    void windows1250Decoding();
    void createdDatabaseAndItsEngine();
    void localFilesOpenWithTheirEngineWhateverTheClientSays();
    void missingEngineIsNamed();

private:
    // The module over a database made without the builder (DatabaseFixtures), rows rewritten first.
    void openMade(const QStringList &rewrite = {});
    int treeRow(const QString &titlePrefix) const;
    // Creates an empty database of that name in the test's directory, as the builder does, and
    // leaves the connection attached to it.
    void createDatabase(FbConnection &connection, const QString &name) const;
    QStringList acceptedCodes() const;

    // Declared before m_module, but cleanup releases them explicitly, module first.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TMainDataModule> m_module;
};

void TestDataModule::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // The fixture is opened with the temporary directory's path handed to the helper along with
    // it.
    m_module = TestSupport::openModule(QStringLiteral(FIXTURE_DB), m_dir->path());
}

void TestDataModule::cleanup()
{
    // The module goes first so its connection closes before the directory holding its files is
    // removed.
    m_module.reset();
    m_dir.reset();
}

void TestDataModule::openMade(const QStringList &rewrite)
{
    // The fixture's module is released before a new file is built, so no open connection remains
    // from init.
    m_module.reset();
    const QString db = m_dir->filePath(QStringLiteral("made.gdb"));
    DatabaseFixtures::build(db, DatabaseFixtures::Fault::None);
    if (!rewrite.isEmpty())
        DatabaseFixtures::rewriteRows(db, rewrite);
    m_module = std::make_unique<TMainDataModule>();
    m_module->Database.setDBName(db);
    // Connecting is what opens the list and the tree, and a refused database throws from here.
    m_module->Database.setConnected(true);
}

// Linear search over TITLE: returns the first row whose title starts with the prefix, or -1 when
// none does, so a prefix shared by two titles picks the earlier row.
int TestDataModule::treeRow(const QString &titlePrefix) const
{
    const FbDataSet &tree = m_module->BlocksTree;
    const int title = tree.fieldIndex(QStringLiteral("TITLE"));
    for (int row = 0; row < tree.recordCount(); ++row) {
        if (tree.text(row, title).startsWith(titlePrefix))
            return row;
    }
    return -1;
}

void TestDataModule::createDatabase(FbConnection &connection, const QString &name) const
{
    connection.create(m_dir->filePath(name), DatabaseContract::builtInUser(),
                      DatabaseContract::builtInPassword(), DatabaseContract::Dialect);
}

QStringList TestDataModule::acceptedCodes() const
{
    const FbDataSet &query = m_module->Query;
    QStringList codes;
    // acceptedRow maps the i-th row let through the filter to its row in the whole list; column 0
    // is COMPLETE_CODE, as opensListAndTree checks.
    for (int i = 0; i < query.acceptedCount(); ++i)
        codes.append(query.text(query.acceptedRow(i), 0));
    return codes;
}

void TestDataModule::opensListAndTree()
{
    const FbDataSet &query = m_module->Query;
    QVERIFY(query.active());
    QVERIFY(m_module->BlocksTree.active());
    // Right after connecting, the children statement is expected closed; only the list and the
    // tree are open.
    QVERIFY(!m_module->QueryChildren.active());
    QCOMPARE(query.fieldName(0), QStringLiteral("COMPLETE_CODE"));
    QCOMPARE(query.fieldName(1), QStringLiteral("PLAIN_CODE"));
    QCOMPARE(query.fieldName(2), QStringLiteral("NAME"));
    QCOMPARE(query.fieldName(3), QStringLiteral("BLOCK"));
    // 17 subcategories and the three categories without any.
    QCOMPARE(query.recordCount(), 20);
    const QStringList codes = acceptedCodes();
    QCOMPARE(codes.first(), QStringLiteral("A00.0"));
    // Shorter code first when one extends the other: B18.0 sorts before B18.00.
    QVERIFY(codes.indexOf(QStringLiteral("B18.0")) < codes.indexOf(QStringLiteral("B18.00")));
    // Positions in acceptedCodes serve as query rows here because nothing is filtered yet, so all
    // 20 rows are accepted in their own order.
    QCOMPARE(query.text(codes.indexOf(QStringLiteral("B18.00")), 1), QStringLiteral("B1800"));
    QCOMPARE(query.text(codes.indexOf(QStringLiteral("A09")), 1), QStringLiteral("A09"));
    QCOMPARE(query.text(codes.indexOf(QStringLiteral("A15.3")), 2),
             QString::fromUtf8("Îngroşare pleurală tuberculoasă, confirmată"));

    const FbDataSet &tree = m_module->BlocksTree;
    // The first row is a chapter (PARENT -1) and the last row is the node with a null ID, both
    // checked below.
    QCOMPARE(tree.recordCount(), 3 + 8 + 1);
    QVERIFY(tree.fieldIndex(QStringLiteral("img_idx")) >= 0);
    QCOMPARE(tree.text(0, tree.fieldIndex(QStringLiteral("TITLE"))),
             QString::fromUtf8("I. Anumite boli infecțioase și parazitare (A00-B18)"));
    QCOMPARE(tree.value(0, tree.fieldIndex(QStringLiteral("PARENT"))).toInt(), -1);
    const int last = tree.recordCount() - 1;
    QVERIFY(tree.value(last, tree.fieldIndex(QStringLiteral("ID"))).isNull());
}

void TestDataModule::currentRowFields()
{
    FbDataSet &query = m_module->Query;
    QCOMPARE(query.fieldText(QStringLiteral("complete_code")), QStringLiteral("A00.0"));
    // Field names are found regardless of case.
    QCOMPARE(query.fieldText(QStringLiteral("Complete_Code")), QStringLiteral("A00.0"));
    m_module->setSearchText(QStringLiteral("zzz"));
    m_module->Refilter();
    // "zzz" matches nothing, so there is no current row and fieldText gives an empty text for
    // every field.
    QCOMPARE(query.acceptedCount(), 0);
    QCOMPARE(query.fieldText(QStringLiteral("complete_code")), QString());
    QCOMPARE(query.fieldText(QStringLiteral("name")), QString());
    // Filtering hides rows without reloading them: all 20 rows are still counted.
    QCOMPARE(query.recordCount(), 20);
}

void TestDataModule::blockRestriction_data()
{
    QTest::addColumn<QString>("node");
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("chapter") << "I. "
                             << QStringList{"A00.0", "A00.1", "A00.9", "A01.0", "A01.1",  "A01.4",  "A09",
                                            "A15.0", "A15.3", "A16",   "B18.0", "B18.00", "B18.09", "B18.2"};
    // A group several levels above its categories still accepts the codes of every group beneath
    // it.
    QTest::newRow("group three levels up")
        << "C00-C97" << QStringList{"C00.0", "C00.1", "C01", "C50.0", "C50.9"};
    QTest::newRow("innermost group") << "C00-C14" << QStringList{"C00.0", "C00.1", "C01"};
    QTest::newRow("single-category group") << "C50 " << QStringList{"C50.0", "C50.9"};
    // The node with a null ID lifts the restriction; the empty list of codes selects that branch
    // of the check.
    QTest::newRow("null node lifts it") << DatabaseContract::allChaptersTitle() << QStringList();
}

void TestDataModule::blockRestriction()
{
    QFETCH(QString, node);
    QFETCH(QStringList, codes);
    const int row = treeRow(node);
    QVERIFY2(row >= 0, qPrintable(node));
    // A stale id is set first, so the check shows SetBlockRestriction replacing FilterBlockIds,
    // and for the null node leaving it empty.
    m_module->FilterBlockIds = {999};
    m_module->BlocksTree.setCurrentIndex(row);
    m_module->SetBlockRestriction();
    m_module->Refilter();
    if (codes.isEmpty()) {
        QVERIFY(m_module->FilterBlockIds.isEmpty());
        QCOMPARE(m_module->Query.acceptedCount(), 20);
    } else {
        QCOMPARE(acceptedCodes(), codes);
    }
    // After each refilter the current row is the first accepted row.
    QCOMPARE(m_module->Query.fieldText(QStringLiteral("complete_code")), acceptedCodes().first());
    QCOMPARE(m_module->Query.recordCount(), 20);
}

void TestDataModule::searchAndRestrictionTogether()
{
    m_module->BlocksTree.setCurrentIndex(treeRow(QStringLiteral("C00-C97")));
    m_module->SetBlockRestriction();
    // Each refilter searches for the text handed down before it.
    m_module->setSearchText(QStringLiteral("a0"));
    m_module->Refilter();
    // The code text is matched without regard to case: "a0" accepts the A0 codes.
    QCOMPARE(acceptedCodes(), (QStringList{"A00.0", "A00.1", "A00.9", "A01.0", "A01.1", "A01.4", "A09"}));
    m_module->setSearchText(QStringLiteral("MALIGN"));
    m_module->Refilter();
    QCOMPARE(acceptedCodes(), QStringList{"C01"});
    m_module->setSearchText(QString::fromUtf8("tumoră"));
    m_module->Refilter();
    QCOMPARE(acceptedCodes(), QStringList{"C01"});
    m_module->setSearchText(QStringLiteral("F"));
    m_module->Refilter();
    QCOMPARE(acceptedCodes(), (QStringList{"C00.0", "C00.1"}));
}

void TestDataModule::failedRestriction_data()
{
    QTest::addColumn<bool>("checked");
    // Without the builder's answers an error is the engine's, and the list stays as it was.
    QTest::newRow("database without stored answers") << false;
    // With them, the procedure answered every node when the file was built: it fails now only
    // because the file changed, and nothing is let through.
    QTest::newRow("database with stored answers") << true;
}

void TestDataModule::failedRestriction()
{
    QFETCH(bool, checked);
    // The unchecked case switches to a database made without the builder; the checked case keeps
    // the fixture, which has the stored answers.
    if (!checked)
        openMade();
    QCOMPARE(m_module->hasStoredChecks(), checked);
    // In the fixture C00-C14 gives two block ids; row 0 of the made database gives one.
    m_module->BlocksTree.setCurrentIndex(checked ? treeRow(QStringLiteral("C00-C14")) : 0);
    m_module->SetBlockRestriction();
    const QList<qint32> ids = m_module->FilterBlockIds;
    QCOMPARE(ids.size(), checked ? 2 : 1);

    // The children statement is pointed at a procedure that does not exist, so the next
    // SetBlockRestriction fails inside the engine.
    m_module->QueryChildren.setSelectSQL(QStringLiteral("select oid from no_such_procedure(:selected_item)"));
    m_module->BlocksTree.setCurrentIndex(0);
    try {
        m_module->SetBlockRestriction();
        QFAIL("the failing statement must throw");
    } catch (const AppError &error) {
        QVERIFY2(error.message().contains(QStringLiteral("NO_SUCH_PROCEDURE")), qPrintable(error.message()));
        // Only a database with stored answers reports the failure as damage, its message starting
        // with the damaged-database text for the database's display name.
        QCOMPARE(error.message().startsWith(damagedDatabaseText(m_module->Database.displayName())), checked);
    }
    QCOMPARE(m_module->isDamaged(), checked);
    m_module->Refilter();
    // After the failure a checked database keeps no ids and accepts no row; an unchecked one keeps
    // the earlier ids and its single accepted row.
    QCOMPARE(m_module->FilterBlockIds, checked ? QList<qint32>() : ids);
    QCOMPARE(m_module->Query.acceptedCount(), checked ? 0 : 1);
}

// Only the node without an id lifts the restriction: a node whose answer is empty shows nothing,
// never the whole list.
void TestDataModule::emptyAnswerShowsNothing()
{
    m_module.reset();
    const QString db = m_dir->filePath(QStringLiteral("made.gdb"));
    DatabaseFixtures::build(db, DatabaseFixtures::Fault::None);
    // Adds a group titled 'Gol' with no series and no category under it, so the procedure's answer
    // for it is empty.
    DatabaseFixtures::rewriteRows(
        db, {QStringLiteral("insert into blocks (id, parent_id, series, block_no, title, "
                            "order_field) values (3, 1, null, null, 'Gol', 3)")});
    m_module = std::make_unique<TMainDataModule>();
    m_module->Database.setDBName(db);
    m_module->Database.setConnected(true);
    const int empty = treeRow(QStringLiteral("Gol"));
    QVERIFY(empty >= 0);
    m_module->BlocksTree.setCurrentIndex(empty);
    m_module->SetBlockRestriction();
    m_module->Refilter();
    // An empty answer restricts to no block at all, so nothing is accepted.
    QCOMPARE(m_module->Query.acceptedCount(), 0);
    m_module->setSearchText(QStringLiteral("a0"));
    m_module->Refilter();
    // With the search text "a0" set afterwards, the one-row made database accepts A00.0 again.
    QCOMPARE(acceptedCodes(), QStringList{"A00.0"});

    m_module->setSearchText(QString());
    m_module->BlocksTree.setCurrentIndex(treeRow(DatabaseContract::allChaptersTitle()));
    m_module->SetBlockRestriction();
    m_module->Refilter();
    // The null-id node accepts the whole list, which in the made database is one row.
    QCOMPARE(m_module->Query.acceptedCount(), 1);
}

void TestDataModule::connectionRules()
{
    FbDatabase &db = m_module->Database;
    const QString name = db.dbName();
    // Setting the same name on an open connection is accepted; only a different name throws.
    db.setDBName(name);
    try {
        db.setDBName(name + QStringLiteral(".other"));
        QFAIL("renaming an open connection must fail");
    } catch (const AppError &error) {
        QCOMPARE(error.message(), QStringLiteral("Cannot perform operation -- DB is currently open."));
    }
    // The refused rename leaves both the name and the open connection as they were.
    QCOMPARE(db.dbName(), name);
    QVERIFY(db.connected());

    // Connecting an already open database again leaves the list loaded with its 20 rows.
    db.setConnected(true);
    QCOMPARE(m_module->Query.recordCount(), 20);

    db.setConnected(false);
    QVERIFY(!db.connected());
    QVERIFY(!m_module->Query.active());
    QVERIFY(!m_module->BlocksTree.active());
    QVERIFY(!m_module->ReadTransaction.isActive());
    // With the connection closed, fieldText gives an empty text rather than a stale value.
    QCOMPARE(m_module->Query.fieldText(QStringLiteral("complete_code")), QString());

    db.setDBName(name + QStringLiteral(".other"));
    // A name that leads nowhere is refused when connecting, not when it is set, and the connection
    // stays closed.
    QVERIFY_THROWS_EXCEPTION(AppError, db.setConnected(true));
    QVERIFY(!db.connected());
    // Restoring the name lets the same module connect again and load its 20 rows.
    db.setDBName(name);
    db.setConnected(true);
    QCOMPARE(m_module->Query.recordCount(), 20);
}

void TestDataModule::fullClassification()
{
    if (!TestSupport::haveFullDatabase())
        QSKIP("the full WHO database was not built");
    m_module.reset();
    m_module = TestSupport::openModule(QStringLiteral(FULL_DB), m_dir->path());

    QCOMPARE(m_module->Query.recordCount(), 10660);
    const FbDataSet &tree = m_module->BlocksTree;
    const int id = tree.fieldIndex(QStringLiteral("ID"));
    const int parent = tree.fieldIndex(QStringLiteral("PARENT"));
    int chapters = 0;
    int groups = 0;
    int nullNodes = 0;
    // Each tree row counts once: a null ID is the node that lifts the restriction, PARENT -1 is a
    // chapter, anything else a group.
    for (int row = 0; row < tree.recordCount(); ++row) {
        if (tree.value(row, id).isNull())
            ++nullNodes;
        else if (tree.value(row, parent).toInt() == -1)
            ++chapters;
        else
            ++groups;
    }
    QCOMPARE(chapters, 22);
    QCOMPARE(groups, 274);
    QCOMPARE(nullNodes, 1);

    m_module->setSearchText(QStringLiteral("a01"));
    m_module->Refilter();
    QCOMPARE(acceptedCodes(), (QStringList{"A01.0", "A01.1", "A01.2", "A01.3", "A01.4"}));

    m_module->BlocksTree.setCurrentIndex(0);
    m_module->SetBlockRestriction();
    // Restricting to row 0 collects the block ids of everything under it, 170 of them in the full
    // classification.
    QCOMPARE(m_module->FilterBlockIds.size(), 170);
}

void TestDataModule::storedListIsTheListStatements_data()
{
    QTest::addColumn<QStringList>("rewrite");
    QTest::addColumn<bool>("refused");
    QTest::newRow("as built") << QStringList() << false;
    // An earlier builder's database, or a server's copy prepared before the list was stored.
    QTest::newRow("without the stored list")
        << QStringList{QStringLiteral("drop table nosolex_list")} << false;
    // What the stored list shows is guarded by the digest of the list statement's rows.
    QTest::newRow("a stored name changed")
        << QStringList{QStringLiteral("update nosolex_list set name = 'Holera' where list_row = 5000")}
        << true;
    // The swap goes through -10, so no two rows hold the same list_row between the three
    // statements.
    QTest::newRow("two stored rows swapped")
        << QStringList{QStringLiteral("update nosolex_list set list_row = -10 where list_row = 10"),
                       QStringLiteral("update nosolex_list set list_row = 10 where list_row = 11"),
                       QStringLiteral("update nosolex_list set list_row = 11 where list_row = -10")}
        << true;
    // Removes the last stored row, list_row 10660, the count of rows in the full list.
    QTest::newRow("a stored row missing")
        << QStringList{QStringLiteral("delete from nosolex_list where list_row = 10660")} << true;
}

// The list the program reads from the builder's stored rows is the list statement's, row for row
// and value for value, on the whole classification; without them it reads the statement.
void TestDataModule::storedListIsTheListStatements()
{
    QFETCH(QStringList, rewrite);
    QFETCH(bool, refused);
    if (!TestSupport::haveFullDatabase())
        QSKIP("the full WHO database was not built");
    m_module.reset();
    const QString db =
        TestSupport::copyDatabase(QStringLiteral(FULL_DB), m_dir->path(), QStringLiteral("full.gdb"));
    if (!rewrite.isEmpty())
        DatabaseFixtures::rewriteRows(db, rewrite);
    m_module = std::make_unique<TMainDataModule>();
    m_module->Database.setDBName(db);
    // A refused database must throw from connecting with exactly the damaged-database text for the
    // file's path; nothing else is checked then.
    if (refused) {
        try {
            m_module->Database.setConnected(true);
            QFAIL("the changed stored list was shown");
        } catch (const AppError &error) {
            QCOMPARE(error.message(), damagedDatabaseText(db));
        }
        return;
    }
    m_module->Database.setConnected(true);
    // The stored table exists only when nothing was rewritten, since the one accepted rewrite
    // drops it.
    QCOMPARE(DatabaseContract::tableExists(m_module->ReadTransaction, DatabaseContract::ListTableName),
             rewrite.isEmpty());
    // The list statement is run on its own over the same connection, as the reference for every
    // row and field.
    FbDataSet statement(m_module->Database);
    statement.setSelectSQL(TMainDataModule::ListStatement);
    statement.open();
    const FbDataSet &query = m_module->Query;
    QCOMPARE(query.recordCount(), 10660);
    QCOMPARE(query.recordCount(), statement.recordCount());
    QCOMPARE(query.fieldCount(), statement.fieldCount());
    for (int column = 0; column < query.fieldCount(); ++column)
        QCOMPARE(query.fieldName(column), statement.fieldName(column));
    QString firstDifference;
    // Stops after the first row holding a difference and reports its row, field and both values.
    for (int row = 0; row < query.recordCount() && firstDifference.isEmpty(); ++row) {
        for (int column = 0; column < query.fieldCount(); ++column) {
            const QVariant &read = query.value(row, column);
            const QVariant &expected = statement.value(row, column);
            // Type and nullness are compared alongside equality, so matching text under a
            // different type or a null against a value both count as differences.
            if (read.typeId() != expected.typeId() || read != expected || read.isNull() != expected.isNull())
                firstDifference = QStringLiteral("row %1, %2: %3 where the statement gives %4")
                                      .arg(row)
                                      .arg(query.fieldName(column), read.toString(), expected.toString());
        }
    }
    QVERIFY2(firstDifference.isEmpty(), qPrintable(firstDifference));
    // The digest over the stored list and over the statement's rows must agree with the same tree.
    QCOMPARE(classificationDigest(query, m_module->BlocksTree),
             classificationDigest(statement, m_module->BlocksTree));
}

void TestDataModule::damagedDatabaseIsRefused_data()
{
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<DatabaseDamage::Place>("place");
    QTest::newRow("intact") << false << DatabaseDamage::Place::DiseaseName;
    QTest::newRow("a character of a disease name") << true << DatabaseDamage::Place::DiseaseName;
    QTest::newRow("the index the list is read through") << true << DatabaseDamage::Place::ListKey;
    QTest::newRow("a character of a group title") << true << DatabaseDamage::Place::TreeTitle;
    QTest::newRow("a character of the WHO's notes") << true << DatabaseDamage::Place::Note;
}

void TestDataModule::damagedDatabaseIsRefused()
{
    QFETCH(bool, damaged);
    QFETCH(DatabaseDamage::Place, place);
    if (!TestSupport::haveFullDatabase())
        QSKIP("the full WHO database was not built");
    // The note place exists only in a database built with the notes file, so that row is skipped
    // otherwise.
    if (place == DatabaseDamage::Place::Note && !QFile::exists(QStringLiteral(ICD_NOTES)))
        QSKIP("the full WHO database was built without the WHO's notes");
    m_module.reset();
    const QString db =
        TestSupport::copyDatabase(QStringLiteral(FULL_DB), m_dir->path(), QStringLiteral("full.gdb"));
    if (damaged)
        QVERIFY(DatabaseDamage::flipByte(db, place) >= 0);
    m_module = std::make_unique<TMainDataModule>();
    m_module->Database.setDBName(db);
    if (!damaged) {
        m_module->Database.setConnected(true);
        QCOMPARE(m_module->Query.recordCount(), 10660);
        // Notes are available exactly when the notes file existed for the build.
        QCOMPARE(m_module->Notes.available(), QFile::exists(QStringLiteral(ICD_NOTES)));
        return;
    }
    try {
        m_module->Database.setConnected(true);
        // Opening a damaged copy is a failure, and the message tells how many rows were shown.
        QFAIL(qPrintable(QStringLiteral("opened with %1 rows").arg(m_module->Query.recordCount())));
    } catch (const AppError &error) {
        QCOMPARE(error.message(), damagedDatabaseText(db));
    }
}

namespace {

using Answers = QHash<qint32, QList<qint32>>;

// Every node's block ids as the rows of blocks give them, read in the order they are stored,
// without the procedure or any index.
Answers referenceAnswers(TMainDataModule &module)
{
    // Reads blocks directly, without the procedure or any index, to build answers the procedure's
    // can be compared with.
    FbStatement rows(module.ReadTransaction);
    rows.prepare(QStringLiteral("select id, parent_id, series from blocks"));
    rows.execute();
    QHash<qint32, qint32> parents;
    QList<qint32> categories;
    Answers answers;
    while (rows.fetch()) {
        const auto id = qint32(rows.value(0).toLongLong());
        if (!rows.isNull(1))
            parents.insert(id, qint32(rows.value(1).toLongLong()));
        // A row without series is a tree node and always gets an entry, possibly empty; a row with
        // one is a category.
        if (rows.isNull(2))
            answers.insert(id, {});
        else
            categories.append(id);
    }
    // Sorting first makes each answer list ascending, the order the element-by-element comparisons
    // with FilterBlockIds expect.
    std::sort(categories.begin(), categories.end());
    for (const qint32 category : std::as_const(categories)) {
        // Walks parent_id upward and appends the category to every ancestor: category 7 under
        // group 5 under chapter 2 lands in answers[5] and answers[2], stopping at a row with no
        // parent.
        for (auto up = parents.constFind(category); up != parents.constEnd(); up = parents.constFind(*up))
            answers[*up].append(category);
    }
    return answers;
}

const Answers &fullReference()
{
    // Built once per test process from a module over the full database, opened with its own
    // temporary directory that is removed when the lambda returns; later calls reuse the same
    // answers.
    static const Answers answers = [] {
        QTemporaryDir dir;
        auto module = TestSupport::openModule(QStringLiteral(FULL_DB), dir.path());
        return referenceAnswers(*module);
    }();
    return answers;
}

// What a user meets who clicks every node of the database at path in turn: the text of its
// refusal, or an empty text when it opened and each node let exactly its reference blocks through.
// A refusal must leave no list.
QString clickEveryNode(const QString &path, const Answers &reference)
{
    TMainDataModule module;
    module.Database.setDBName(path);
    const FbDataSet &tree = module.BlocksTree;
    try {
        module.Database.setConnected(true);
        const int id = tree.fieldIndex(QStringLiteral("ID"));
        for (int row = 0; row < tree.recordCount(); ++row) {
            module.BlocksTree.setCurrentIndex(row);
            module.SetBlockRestriction();
            // The null-id node is skipped since it lifts the restriction; a node missing from the
            // reference compares against an empty list.
            if (!tree.value(row, id).isNull() &&
                module.FilterBlockIds != reference.value(tree.int32Value(row, id)))
                return QStringLiteral("node %1 shown with the wrong blocks").arg(tree.int32Value(row, id));
        }
    } catch (const AppError &error) {
        // After a refusal the list is refiltered as the user would next see it: the module must
        // count as damaged and accept no row.
        module.Refilter();
        if (!module.isDamaged() || module.Query.acceptedCount() != 0)
            return QStringLiteral("refused, but not as damaged or with a list: ") + error.message();
        return error.message();
    }
    return {};
}

} // namespace

void TestDataModule::everyNodeShowsItsOwnCodes()
{
    if (!TestSupport::haveFullDatabase())
        QSKIP("the full WHO database was not built");
    m_module.reset();
    m_module = TestSupport::openModule(QStringLiteral(FULL_DB), m_dir->path());
    const Answers reference = referenceAnswers(*m_module);
    const FbDataSet &query = m_module->Query;
    const FbDataSet &tree = m_module->BlocksTree;
    const int id = tree.fieldIndex(QStringLiteral("ID"));
    const int block = query.fieldIndex(QStringLiteral("BLOCK"));
    int nodes = 0;
    for (int row = 0; row < tree.recordCount(); ++row) {
        m_module->BlocksTree.setCurrentIndex(row);
        m_module->SetBlockRestriction();
        m_module->Refilter();
        QStringList expected;
        const bool all = tree.value(row, id).isNull();
        // The expected codes are the query's rows in their own order whose BLOCK is among the
        // node's reference blocks, or every row for the null node.
        const QList<qint32> blocks = all ? QList<qint32>() : reference.value(tree.int32Value(row, id));
        for (int r = 0; r < query.recordCount(); ++r) {
            if (all || blocks.contains(query.int32Value(r, block)))
                expected.append(query.text(r, 0));
        }
        // Every node must show at least one code.
        QVERIFY(!expected.isEmpty());
        QCOMPARE(acceptedCodes(), expected);
        nodes += !all;
    }
    // 296 nodes with an id, the 22 chapters plus 274 groups that fullClassification counts.
    QCOMPARE(nodes, 296);
}

void TestDataModule::damagedTreeIsRefused_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<double>("at");
    // Bytes of the leaf pages of the index the procedure follows from a node to its groups; the
    // row tries several, each on a fresh copy: every one is refused or changes nothing shown.
    QTest::newRow("index of the groups' parents") << "index" << 0.0;
    // The procedure's and the view's stored code: any byte changed is refused at connect.
    QTest::newRow("procedure code near its start") << "procedure" << 0.05;
    QTest::newRow("procedure code in its middle") << "procedure" << 0.5;
    QTest::newRow("procedure code at its end") << "procedure" << 0.99;
    QTest::newRow("tree view code") << "view" << 0.5;
    // Rows the list and the tree never show, which only the procedure reads.
    QTest::newRow("a group's categories gone: an empty answer") << "emptied" << 0.0;
    QTest::newRow("a category moved to another group") << "moved" << 0.0;
    // The stored answers are checked as strictly as what they check.
    QTest::newRow("a stored answer changed") << "answer" << 0.0;
    QTest::newRow("a stored answer missing") << "missing" << 0.0;
}

void TestDataModule::damagedTreeIsRefused()
{
    QFETCH(QString, damage);
    QFETCH(double, at);
    if (!TestSupport::haveFullDatabase())
        QSKIP("the full WHO database was not built");
    m_module.reset();
    const Answers &reference = fullReference();
    // The untouched file's bytes are read once, so every offset is located in the original rather
    // than in a copy already changed.
    const QByteArray intact = [] {
        QFile file(QStringLiteral(FULL_DB));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    // Every call copies the full database to full.gdb again, so each probe starts from an
    // unchanged file.
    const auto fresh = [this] {
        return TestSupport::copyDatabase(QStringLiteral(FULL_DB), m_dir->path(), QStringLiteral("full.gdb"));
    };

    QStringList outcomes;
    if (damage == u"index") {
        const QString db = fresh();
        const int relation = DatabaseDamage::relationId(db, QStringLiteral("BLOCKS"));
        const int index =
            DatabaseDamage::indexId(db, QStringLiteral("BLOCKS"), QStringLiteral("BLOCKS_PARENT"));
        for (int step = 0; step < 12; ++step) {
            // (step + 0.5) / 12 places the twelve probes at the middles of twelve equal slices of
            // the leaf pages: step 0 at about 0.042, step 11 at about 0.958.
            const qint64 offset = DatabaseDamage::indexLeafByte(intact, relation, index, (step + 0.5) / 12);
            QVERIFY(offset >= 0);
            // Each probe flips one byte of a fresh copy and must hit exactly the offset asked for.
            QCOMPARE(DatabaseDamage::flipByteAt(fresh(), offset), offset);
            // The copy's path is rebuilt here because the value fresh() returned above was not
            // kept.
            outcomes.append(clickEveryNode(m_dir->filePath(QStringLiteral("full.gdb")), reference));
        }
    } else {
        const QString db = fresh();
        const auto code =
            damage == u"view" ? DatabaseDamage::Code::TreeView : DatabaseDamage::Code::ChildrenProcedure;
        if (damage == u"procedure" || damage == u"view") {
            QVERIFY(DatabaseDamage::flipByteAt(db, DatabaseDamage::storedCodeByte(intact, db, code, at)) >=
                    0);
        } else {
            // Subquery for a group, a row without series, found by the start of its title.
            const QString group =
                QStringLiteral("(select id from blocks where series is null and title starting "
                               "with '%1')");
            // "emptied" moves every child of B20-B24 under B25-B34, leaving it empty; "moved" sets
            // the group of category A0 to A15-A19; "answer" overwrites the lowest node's stored
            // answer; "missing" deletes the highest node's.
            const QMap<QString, QString> rewrite{
                {QStringLiteral("emptied"),
                 QStringLiteral("update blocks set parent_id = %1 where parent_id = %2")
                     .arg(group.arg(QStringLiteral("B25-B34")), group.arg(QStringLiteral("B20-B24")))},
                {QStringLiteral("moved"),
                 QStringLiteral("update blocks set parent_id = %1 where series = 'A' and block_no = 0")
                     .arg(group.arg(QStringLiteral("A15-A19")))},
                {QStringLiteral("answer"),
                 QStringLiteral("update nosolex_node_answers set answer = '0 00000000' "
                                "where node = (select min(node) from nosolex_node_answers)")},
                {QStringLiteral("missing"), QStringLiteral("delete from nosolex_node_answers where node = "
                                                           "(select max(node) from nosolex_node_answers)")},
            };
            DatabaseFixtures::rewriteRows(db, {rewrite.value(damage)});
        }
        outcomes.append(clickEveryNode(db, reference));
    }

    // Refusals must name the canonical path of the copy as given to the module.
    const QString damaged =
        damagedDatabaseText(QFileInfo(m_dir->filePath(QStringLiteral("full.gdb"))).canonicalFilePath());
    int refused = 0;
    for (const QString &outcome : std::as_const(outcomes)) {
        QVERIFY2(outcome.isEmpty() || outcome.startsWith(damaged), qPrintable(outcome));
        // The user's file is named, never the private copy the engine opened.
        QVERIFY2(!outcome.contains(QStringLiteral("copy-")), qPrintable(outcome));
        refused += !outcome.isEmpty();
    }
    // A single change is always refused; of the bytes of the index, some change what a node shows.
    if (damage == u"index") {
        qInfo("%d of %lld bytes of the index refused, the others changed nothing shown", refused,
              qlonglong(outcomes.size()));
        QVERIFY2(refused > 0, "no byte of the index changed anything");
    } else
        QCOMPARE(refused, 1);
}

namespace {

// What connecting module to the database at path says: nothing when it opens, the refusal's text
// when it is refused as damaged, and anything else marked as such.
QString refusalAtConnect(TMainDataModule &module, const QString &path)
{
    module.Database.setDBName(path);
    try {
        module.Database.setConnected(true);
        return {};
    } catch (const AppError &error) {
        return module.isDamaged() ? error.message() : QStringLiteral("not as damaged: ") + error.message();
    }
}

} // namespace

void TestDataModule::erasedCheckTableIsRefused_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("damage");
    // Five damages for each table recordedTables(true) lists, the row named by table and damage.
    for (const QString &table : DatabaseChecks::recordedTables(true)) {
        for (const char *damage : {"first byte of its name", "middle byte of its name",
                                   "middle byte of its name and the tree's index",
                                   "middle byte of its name and a note", "its key in the index of names"})
            QTest::addRow("%s, %s", qPrintable(table), damage) << table << QString::fromLatin1(damage);
    }
}

// Damage that takes the name of one of the builder's check tables, or its key, makes the file look
// like one without that check: the record of the checks refuses it at once, also when the damage
// goes on to what that check guarded (a group's codes through the tree's index, a note's text).
void TestDataModule::erasedCheckTableIsRefused()
{
    QFETCH(QString, table);
    QFETCH(QString, damage);
    if (!TestSupport::haveFullDatabase() || !QFile::exists(QStringLiteral(ICD_NOTES)))
        QSKIP("the full WHO database was not built with the WHO's notes");
    m_module.reset();
    const QString db =
        TestSupport::copyDatabase(QStringLiteral(FULL_DB), m_dir->path(), QStringLiteral("full.gdb"));
    qint64 offset = -1;
    if (damage.startsWith(u"its key"))
        offset = DatabaseDamage::relationKeyByte(db, table);
    else
        offset =
            DatabaseDamage::relationNameByte(db, table, damage.startsWith(u"first") ? 0 : table.size() / 2);
    QVERIFY2(offset >= 0, "the table's name was not found where the engine keeps it");
    // The extra damage is made before the name's byte is flipped, its index offset located in the
    // file as it stood then.
    if (damage.endsWith(u"index")) {
        const QByteArray intact = TestSupport::fileBytes(db);
        const int relation = DatabaseDamage::relationId(db, QStringLiteral("BLOCKS"));
        const int index =
            DatabaseDamage::indexId(db, QStringLiteral("BLOCKS"), QStringLiteral("BLOCKS_PARENT"));
        QVERIFY(DatabaseDamage::flipByteAt(db, DatabaseDamage::indexLeafByte(intact, relation, index, 0.5)) >=
                0);
    } else if (damage.endsWith(u"note")) {
        QVERIFY(DatabaseDamage::flipByte(db, DatabaseDamage::Place::Note) >= 0);
    }
    QCOMPARE(DatabaseDamage::flipByteAt(db, offset), offset);
    // After the flip the engine's catalogue no longer finds the table under its name.
    QCOMPARE(DatabaseDamage::relationId(db, table), -1);
    TMainDataModule module;
    QCOMPARE(refusalAtConnect(module, db), damagedDatabaseText(db));
}

void TestDataModule::checkRecordAsFound_data()
{
    QTest::addColumn<QList<QStringList>>("rewrites"); // each in a transaction of its own
    QTest::addColumn<bool>("refused");
    const QString record = QString::fromLatin1(DatabaseChecks::RecordName);
    QTest::newRow("as built") << QList<QStringList>() << false;
    QTest::newRow("the description cleared") << QList<QStringList>{{"comment on database is null"}} << true;
    QTest::newRow("the description names a table fewer") << QList<QStringList>{{"fewer"}} << true;
    QTest::newRow("the generator gone") << QList<QStringList>{{"drop sequence " + record}} << true;
    QTest::newRow("the generator made with another value")
        << QList<QStringList>{{"drop sequence " + record}, {"create sequence " + record + " start with 7"}}
        << true;
    QTest::newRow("the row gone") << QList<QStringList>{{"delete from nosolex_code_digest where name = '" +
                                                         record + "'"}}
                                  << true;
    QTest::newRow("a table named, dropped")
        << QList<QStringList>{{"drop table nosolex_node_answers"}} << true;
    QTest::newRow("the notes dropped") << QList<QStringList>{{"drop table notes"}} << true;
    // A builder before the record wrote none: its checks count as far as its tables go.
    QTest::newRow("no record: an earlier builder's file")
        << QList<QStringList>{DatabaseFixtures::withoutCheckRecord()} << false;
    QTest::newRow("no record, the notes' digest without the notes")
        << QList<QStringList>{DatabaseFixtures::withoutCheckRecord(), {"drop table notes"}} << true;
}

// The record is kept in three places: one of them changed or gone, or a table it names gone, is
// damage; a file without any of them is an earlier builder's.
void TestDataModule::checkRecordAsFound()
{
    QFETCH(QList<QStringList>, rewrites);
    QFETCH(bool, refused);
    if (!TestSupport::haveFullDatabase() || !QFile::exists(QStringLiteral(ICD_NOTES)))
        QSKIP("the full WHO database was not built with the WHO's notes");
    m_module.reset();
    const QString db =
        TestSupport::copyDatabase(QStringLiteral(FULL_DB), m_dir->path(), QStringLiteral("full.gdb"));
    // Taken by value so the "fewer" marker can be replaced by a real statement.
    for (QStringList statements : rewrites) {
        // "fewer" is replaced by a statement setting the database description to its text up to
        // the last space: "A B C" becomes "A B", one table fewer named.
        if (statements == QStringList{QStringLiteral("fewer")}) {
            QByteArray description;
            DatabaseDamage::selectRows(db, QStringLiteral("select rdb$description from rdb$database"),
                                       [&description](FbStatement &row) { description = row.blob(0); });
            QVERIFY(description.contains(' '));
            statements = {QStringLiteral("comment on database is '%1'")
                              .arg(QString::fromUtf8(description.left(description.lastIndexOf(' '))))};
        }
        DatabaseFixtures::rewriteRows(db, statements);
    }
    TMainDataModule module;
    QCOMPARE(refusalAtConnect(module, db), refused ? damagedDatabaseText(db) : QString());
    // An accepted file must still load the whole list and have its notes.
    if (!refused) {
        QCOMPARE(module.Query.recordCount(), 10660);
        QVERIFY(module.Notes.available());
    }
}

// A database of the builder before it stored the tree's answers opens as it did: its rows are
// checked against their digest, its tree's answers are taken as the procedure gives them, and an
// empty one shows nothing.
void TestDataModule::databaseOfAnEarlierBuilderOpens()
{
    if (!TestSupport::haveFullDatabase())
        QSKIP("the full WHO database was not built");
    m_module.reset();
    const QString db =
        TestSupport::copyDatabase(QStringLiteral(FULL_DB), m_dir->path(), QStringLiteral("earlier.gdb"));
    // Removes the check record, the stored answers and the digest table, leaving a file as an
    // earlier builder wrote it.
    DatabaseFixtures::rewriteRows(db, DatabaseFixtures::withoutCheckRecord() +
                                          QStringList{QStringLiteral("drop table nosolex_node_answers"),
                                                      QStringLiteral("drop table nosolex_code_digest")});
    // Without them, every node still matches the reference answers worked out from the rows.
    QCOMPARE(clickEveryNode(db, fullReference()), QString());

    // Moves every child of B20-B24 under B25-B34, leaving B20-B24 with an empty answer.
    DatabaseFixtures::rewriteRows(
        db, {QStringLiteral("update blocks set parent_id = (select id from blocks where title starting with "
                            "'B25-B34') where parent_id = (select id from blocks where title starting with "
                            "'B20-B24')")});
    m_module = std::make_unique<TMainDataModule>();
    m_module->Database.setDBName(db);
    m_module->Database.setConnected(true);
    // No stored checks, so the change is not refused at connect.
    QVERIFY(!m_module->hasStoredChecks());
    m_module->BlocksTree.setCurrentIndex(treeRow(QStringLiteral("B20-B24")));
    m_module->SetBlockRestriction();
    m_module->Refilter();
    // The emptied group accepts nothing rather than the whole list.
    QCOMPARE(m_module->Query.acceptedCount(), 0);
}

void TestDataModule::databaseWithoutDigestOpens()
{
    // A database made by other means than the builder holds no digest and opens as before.
    openMade();
    // The made database holds a single row.
    QCOMPARE(m_module->Query.recordCount(), 1);
}

void TestDataModule::errorTextJoinsEveryLine()
{
    FbConnection connection;
    try {
        connection.attach(m_dir->filePath(QStringLiteral("missing.gdb")), DatabaseContract::builtInUser(),
                          DatabaseContract::builtInPassword());
        QFAIL("attaching a missing file must fail");
    } catch (const AppError &error) {
        // The engine's lines are joined with CRLF; the first one must name the missing file.
        const QStringList lines = error.message().split(QStringLiteral("\r\n"));
        QVERIFY2(lines.size() >= 2, qPrintable(error.message()));
        QVERIFY(lines.first().contains(QStringLiteral("missing.gdb")));
        // Any line feed in the message must belong to one of the CRLF separators.
        QVERIFY(!error.message().contains(u'\n') || error.message().count(u'\n') == lines.size() - 1);
    }
}

void TestDataModule::textInCharacterSetNone()
{
    FbConnection connection;
    createDatabase(connection, QStringLiteral("none.gdb"));
    FbTransaction transaction(connection);
    transaction.start(false);
    transaction.executeImmediate(
        QStringLiteral("create table t (s varchar(20) character set none, u varchar(20))"));
    // The table's definition is committed and a new transaction started before rows go in.
    transaction.commit();
    transaction.start(false);
    // "Căutare" in code page 1250 beside the same word stored as UTF-8.
    transaction.executeImmediate(QString::fromUtf8("insert into t values (x'43E37574617265', 'Căutare')"));
    FbStatement statement(transaction);
    statement.prepare(QStringLiteral("select s, u from t"));
    statement.execute();
    QVERIFY(statement.fetch());
    // The NONE column is decoded as code page 1250 and so equals the UTF-8 column.
    QCOMPARE(statement.text(0), QString::fromUtf8("Căutare"));
    QCOMPARE(statement.text(1), QString::fromUtf8("Căutare"));
    // The table holds exactly the one inserted row.
    QVERIFY(!statement.fetch());
}

void TestDataModule::windows1250Decoding()
{
    static const char bytes[] = "Interna\xfe"
                                "ional \xba \xe3 \x80 \x81";
    // sizeof counts the literal's terminating zero, which is left out of the stored bytes.
    const QByteArray stored(bytes, sizeof bytes - 1);
    QCOMPARE(decodeWindows1250(stored.constData(), int(stored.size())),
             QString::fromUtf8("Internaţional ş ă € \uFFFD"));
}

// A database as the builder creates it, and what the engine says of itself and of the file, checked
// against the engine's own tables.
void TestDataModule::createdDatabaseAndItsEngine()
{
    FbConnection connection;
    createDatabase(connection, QStringLiteral("created.gdb"));
    FbTransaction transaction(connection);
    transaction.start(true);
    FbStatement statement(transaction);
    statement.prepare(
        QStringLiteral("select m.mon$page_size, m.mon$sql_dialect, m.mon$ods_major, m.mon$ods_minor, "
                       "trim(d.rdb$character_set_name), rdb$get_context('SYSTEM', 'ENGINE_VERSION') "
                       "from mon$database m cross join rdb$database d"));
    statement.execute();
    QVERIFY(statement.fetch());
    // The builder's page size is 8192 and its dialect the contract's.
    QCOMPARE(statement.value(0).toInt(), 8192);
    QCOMPARE(statement.value(1).toInt(), DatabaseContract::Dialect);
    QCOMPARE(statement.text(4), QStringLiteral("UTF8"));
    const OnDiskStructure ods = connection.onDiskStructure();
    // The structure version the connection reports matches the one the monitoring table gives.
    QCOMPARE(ods.major, statement.value(2).toInt());
    QCOMPARE(ods.minor, statement.value(3).toInt());
    // "Firebird 4.0.5.3140" of the engine that says "4.0.5", and that engine writes this structure.
    const QString version = connection.engineVersion();
    QVERIFY2(version.startsWith(QStringLiteral("Firebird ") + statement.text(5) + u'.'), qPrintable(version));
    // The engine string cut after its second dot, "Firebird 4.0.5.3140" giving "Firebird 4.0",
    // must be what engineWriting gives for this structure.
    QCOMPARE(engineWriting(ods), version.section(u'.', 0, 1));
    transaction.commit();
}

// The engine is the one the build found, not whatever the client's configuration lists first: with
// a configuration that names no engine at all, only the network providers, the builder still
// creates its database and reads it back through the data module, as the program opens it.
void TestDataModule::localFilesOpenWithTheirEngineWhateverTheClientSays()
{
    const QString root = m_dir->filePath(QStringLiteral("firebird"));
    // A Firebird root whose configuration lists only the network providers.
    QVERIFY(TestSupport::FirebirdInstallation::machine().makeRoot(root, "Providers = Remote, Loopback\n"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // FIREBIRD points the client at that root, and FIREBIRD_LOCK keeps lock files inside the
    // test's directory.
    environment.insert(QStringLiteral("FIREBIRD"), root);
    environment.insert(QStringLiteral("FIREBIRD_LOCK"), m_dir->filePath(QStringLiteral("locks")));
    TestSupport::RunOptions options;
    options.environment = environment;
    const QString built = m_dir->filePath(QStringLiteral("built.gdb"));
    const TestSupport::ProcessRun run = TestSupport::runProcess(
        QStringLiteral(MKDB_PATH), {QStringLiteral(SOURCE_DIR "/data/sample-icd10.xml"), built}, options);
    // Exit code 0 means the builder created its database despite the configuration; the output is
    // shown otherwise.
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QVERIFY(QFile::exists(built));
}

// Without the engine's plugin, which a mount of an empty directory hides from the builder alone, the
// client says no more than "unavailable database": the builder adds which engine it could not load
// and the package that brings it.
void TestDataModule::missingEngineIsNamed()
{
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    // Needs root and the unshare program to mount inside a namespace of its own.
    if (::geteuid() != 0 || unshare.isEmpty())
        QSKIP("hiding the engine from one program needs root, in a mount namespace (unshare)");
    const QString plugins = TestSupport::FirebirdInstallation::machine().pluginsDirectory();
    const QString empty = m_dir->filePath(QStringLiteral("empty"));
    QVERIFY(QDir().mkpath(empty));
    // unshare gives the shell a private mount namespace, so binding the empty directory over the
    // plugins hides them from the builder alone; the script gets the two directories as $1 and $2,
    // shifts them off and execs the builder with the rest, the "sh" after the script being $0.
    const TestSupport::ProcessRun run = TestSupport::runProcess(
        unshare,
        {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
         QStringLiteral("sh"), QStringLiteral("-c"),
         QStringLiteral("mount --bind \"$1\" \"$2\" && shift 2 && exec \"$@\""), QStringLiteral("sh"), empty,
         plugins, QStringLiteral(MKDB_PATH), QStringLiteral(SOURCE_DIR "/data/sample-icd10.xml"),
         m_dir->filePath(QStringLiteral("none.gdb"))});
    QVERIFY2(run.exitCode != 0, qPrintable(run.output));
    // Captures the engine's name, "Engine" and digits, and the package the message tells to
    // install.
    static const QRegularExpression named(
        QStringLiteral("unavailable database.*\\bMotorul Firebird al programului \\((Engine\\d+)\\) nu poate "
                       "fi incarcat: "
                       "instalati pachetul ([a-z0-9.+-]+)\\."),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = named.match(run.output);
    QVERIFY2(match.hasMatch(), qPrintable(run.output));
    // dpkg-query --search names the package owning lib<engine>.so in the plugins directory; its
    // output must start with the captured package and a colon.
    const TestSupport::ProcessRun owner =
        TestSupport::runProcess(QStringLiteral("dpkg-query"),
                                {QStringLiteral("--search"), plugins + QStringLiteral("/lib") +
                                                                 match.captured(1) + QStringLiteral(".so")});
    QVERIFY2(owner.output.startsWith(match.captured(2) + u':'), qPrintable(owner.output));
}

QTEST_GUILESS_MAIN(TestDataModule)
#include "tst_datamodule.moc"
