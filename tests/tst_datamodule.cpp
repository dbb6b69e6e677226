#include "DatabaseDamage.h"
#include "DatabaseFixtures.h"
#include "FirebirdServer.h"
#include "ModuleFixture.h"
#include "ProcessRun.h"
#include "TestSupport.h"
#include "data/ClassificationDigest.h"
#include "data/Firebird.h"
#include "data/MainDataModuleUnit.h"
#include "shell/AppError.h"

#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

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
    void failedRestrictionKeepsIds();
    void connectionRules();
    void fullClassification();
    void damagedDatabaseIsRefused_data();
    void damagedDatabaseIsRefused();
    void databaseWithoutDigestOpens();
    void errorTextJoinsEveryLine();
    void textInCharacterSetNone();
    void windows1250Decoding();
    void createdDatabaseAndItsEngine();
    void localFilesOpenWithTheirEngineWhateverTheClientSays();
    void missingEngineIsNamed();

private:
    int treeRow(const QString &titlePrefix) const;
    // Creates an empty database of that name in the test's directory, as the builder does, and
    // leaves the connection attached to it.
    void createDatabase(FbConnection &connection, const QString &name) const;
    QStringList acceptedCodes() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TMainDataModule> m_module;
    QString m_search;
};

void TestDataModule::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_search.clear();
    m_module =
        TestSupport::openModule(QStringLiteral(FIXTURE_DB), m_dir->path(), [this] { return m_search; });
}

void TestDataModule::cleanup()
{
    m_module.reset();
    m_dir.reset();
}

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
    for (int i = 0; i < query.acceptedCount(); ++i)
        codes.append(query.text(query.acceptedRow(i), 0));
    return codes;
}

void TestDataModule::opensListAndTree()
{
    const FbDataSet &query = m_module->Query;
    QVERIFY(query.active());
    QVERIFY(m_module->BlocksTree.active());
    QVERIFY(!m_module->QueryChildren.active());
    QCOMPARE(query.fieldName(0), QStringLiteral("COMPLETE_CODE"));
    QCOMPARE(query.fieldName(1), QStringLiteral("PLAIN_CODE"));
    QCOMPARE(query.fieldName(2), QStringLiteral("NAME"));
    QCOMPARE(query.fieldName(3), QStringLiteral("BLOCK"));
    // 17 subcategories and the three categories without any.
    QCOMPARE(query.recordCount(), 20);
    const QStringList codes = acceptedCodes();
    QCOMPARE(codes.first(), QStringLiteral("A00.0"));
    QVERIFY(codes.indexOf(QStringLiteral("B18.0")) < codes.indexOf(QStringLiteral("B18.00")));
    QCOMPARE(query.text(codes.indexOf(QStringLiteral("B18.00")), 1), QStringLiteral("B1800"));
    QCOMPARE(query.text(codes.indexOf(QStringLiteral("A09")), 1), QStringLiteral("A09"));
    QCOMPARE(query.text(codes.indexOf(QStringLiteral("A15.3")), 2),
             QString::fromUtf8("Îngroşare pleurală tuberculoasă, confirmată"));

    const FbDataSet &tree = m_module->BlocksTree;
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
    QCOMPARE(query.fieldText(QStringLiteral("Complete_Code")), QStringLiteral("A00.0"));
    m_search = QStringLiteral("zzz");
    m_module->Refilter();
    QCOMPARE(query.acceptedCount(), 0);
    QCOMPARE(query.fieldText(QStringLiteral("complete_code")), QString());
    QCOMPARE(query.fieldText(QStringLiteral("name")), QString());
    QCOMPARE(query.recordCount(), 20);
}

void TestDataModule::blockRestriction_data()
{
    QTest::addColumn<QString>("node");
    QTest::addColumn<QStringList>("codes");
    QTest::newRow("chapter") << "I. "
                             << QStringList{"A00.0", "A00.1", "A00.9", "A01.0", "A01.1",  "A01.4",  "A09",
                                            "A15.0", "A15.3", "A16",   "B18.0", "B18.00", "B18.09", "B18.2"};
    QTest::newRow("group three levels up")
        << "C00-C97" << QStringList{"C00.0", "C00.1", "C01", "C50.0", "C50.9"};
    QTest::newRow("innermost group") << "C00-C14" << QStringList{"C00.0", "C00.1", "C01"};
    QTest::newRow("single-category group") << "C50 " << QStringList{"C50.0", "C50.9"};
    QTest::newRow("null node lifts it") << DatabaseContract::allChaptersTitle() << QStringList();
}

void TestDataModule::blockRestriction()
{
    QFETCH(QString, node);
    QFETCH(QStringList, codes);
    const int row = treeRow(node);
    QVERIFY2(row >= 0, qPrintable(node));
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
    QCOMPARE(m_module->Query.fieldText(QStringLiteral("complete_code")), acceptedCodes().first());
    QCOMPARE(m_module->Query.recordCount(), 20);
}

void TestDataModule::searchAndRestrictionTogether()
{
    m_module->BlocksTree.setCurrentIndex(treeRow(QStringLiteral("C00-C97")));
    m_module->SetBlockRestriction();
    // The filter reads the text at each evaluation, not the text of the last refilter.
    m_search = QStringLiteral("a0");
    m_module->Refilter();
    QCOMPARE(acceptedCodes(), (QStringList{"A00.0", "A00.1", "A00.9", "A01.0", "A01.1", "A01.4", "A09"}));
    m_search = QStringLiteral("MALIGN");
    m_module->Refilter();
    QCOMPARE(acceptedCodes(), QStringList{"C01"});
    m_search = QString::fromUtf8("tumoră");
    m_module->Refilter();
    QCOMPARE(acceptedCodes(), QStringList{"C01"});
    m_search = QStringLiteral("F");
    m_module->Refilter();
    QCOMPARE(acceptedCodes(), (QStringList{"C00.0", "C00.1"}));
}

void TestDataModule::failedRestrictionKeepsIds()
{
    m_module->BlocksTree.setCurrentIndex(treeRow(QStringLiteral("C00-C14")));
    m_module->SetBlockRestriction();
    const QList<qint32> ids = m_module->FilterBlockIds;
    QCOMPARE(ids.size(), 2);

    m_module->QueryChildren.setSelectSQL(QStringLiteral("select oid from no_such_procedure(:selected_item)"));
    m_module->BlocksTree.setCurrentIndex(0);
    QVERIFY_THROWS_EXCEPTION(AppError, m_module->SetBlockRestriction());
    QCOMPARE(m_module->FilterBlockIds, ids);
}

void TestDataModule::connectionRules()
{
    FbDatabase &db = m_module->Database;
    const QString name = db.dbName();
    db.setDBName(name);
    try {
        db.setDBName(name + QStringLiteral(".other"));
        QFAIL("renaming an open connection must fail");
    } catch (const AppError &error) {
        QCOMPARE(error.message(), QStringLiteral("Cannot perform operation -- DB is currently open."));
    }
    QCOMPARE(db.dbName(), name);
    QVERIFY(db.connected());

    db.setConnected(true);
    QCOMPARE(m_module->Query.recordCount(), 20);

    db.setConnected(false);
    QVERIFY(!db.connected());
    QVERIFY(!m_module->Query.active());
    QVERIFY(!m_module->BlocksTree.active());
    QVERIFY(!m_module->ReadTransaction.isActive());
    QCOMPARE(m_module->Query.fieldText(QStringLiteral("complete_code")), QString());

    db.setDBName(name + QStringLiteral(".other"));
    QVERIFY_THROWS_EXCEPTION(AppError, db.setConnected(true));
    QVERIFY(!db.connected());
    db.setDBName(name);
    db.setConnected(true);
    QCOMPARE(m_module->Query.recordCount(), 20);
}

void TestDataModule::fullClassification()
{
    if (!TestSupport::haveFullDatabase())
        QSKIP("the full WHO database was not built");
    m_module.reset();
    m_module = TestSupport::openModule(QStringLiteral(FULL_DB), m_dir->path(), [this] { return m_search; });

    QCOMPARE(m_module->Query.recordCount(), 10660);
    const FbDataSet &tree = m_module->BlocksTree;
    const int id = tree.fieldIndex(QStringLiteral("ID"));
    const int parent = tree.fieldIndex(QStringLiteral("PARENT"));
    int chapters = 0;
    int groups = 0;
    int nullNodes = 0;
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

    m_search = QStringLiteral("a01");
    m_module->Refilter();
    QCOMPARE(acceptedCodes(), (QStringList{"A01.0", "A01.1", "A01.2", "A01.3", "A01.4"}));

    m_module->BlocksTree.setCurrentIndex(0);
    m_module->SetBlockRestriction();
    QCOMPARE(m_module->FilterBlockIds.size(), 170);
}

void TestDataModule::damagedDatabaseIsRefused_data()
{
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<DatabaseDamage::Place>("place");
    QTest::newRow("intact") << false << DatabaseDamage::Place::DiseaseName;
    QTest::newRow("a character of a disease name") << true << DatabaseDamage::Place::DiseaseName;
    QTest::newRow("the index the list finds groups by") << true << DatabaseDamage::Place::GroupPrimaryKey;
    QTest::newRow("a character of a group title") << true << DatabaseDamage::Place::TreeTitle;
    QTest::newRow("a character of the WHO's notes") << true << DatabaseDamage::Place::Note;
}

void TestDataModule::damagedDatabaseIsRefused()
{
    QFETCH(bool, damaged);
    QFETCH(DatabaseDamage::Place, place);
    if (!TestSupport::haveFullDatabase())
        QSKIP("the full WHO database was not built");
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
        QCOMPARE(m_module->Notes.available(), QFile::exists(QStringLiteral(ICD_NOTES)));
        return;
    }
    try {
        m_module->Database.setConnected(true);
        QFAIL(qPrintable(QStringLiteral("opened with %1 rows").arg(m_module->Query.recordCount())));
    } catch (const AppError &error) {
        QCOMPARE(error.message(), damagedDatabaseText(db));
    }
}

void TestDataModule::databaseWithoutDigestOpens()
{
    // A database made by other means than the builder holds no digest and opens as before.
    m_module.reset();
    const QString db = m_dir->filePath(QStringLiteral("made.gdb"));
    DatabaseFixtures::build(db, DatabaseFixtures::Fault::None);
    m_module = std::make_unique<TMainDataModule>();
    m_module->Database.setDBName(db);
    m_module->Database.setConnected(true);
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
        const QStringList lines = error.message().split(QStringLiteral("\r\n"));
        QVERIFY2(lines.size() >= 2, qPrintable(error.message()));
        QVERIFY(lines.first().contains(QStringLiteral("missing.gdb")));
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
    transaction.commit();
    transaction.start(false);
    // "Căutare" in code page 1250 beside the same word stored as UTF-8.
    transaction.executeImmediate(QString::fromUtf8("insert into t values (x'43E37574617265', 'Căutare')"));
    FbStatement statement(transaction);
    statement.prepare(QStringLiteral("select s, u from t"));
    statement.execute();
    QVERIFY(statement.fetch());
    QCOMPARE(statement.text(0), QString::fromUtf8("Căutare"));
    QCOMPARE(statement.text(1), QString::fromUtf8("Căutare"));
    QVERIFY(!statement.fetch());
}

void TestDataModule::windows1250Decoding()
{
    static const char bytes[] = "Interna\xfe"
                                "ional \xba \xe3 \x80 \x81";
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
    QCOMPARE(statement.value(0).toInt(), 8192);
    QCOMPARE(statement.value(1).toInt(), DatabaseContract::Dialect);
    QCOMPARE(statement.text(4), QStringLiteral("UTF8"));
    const OnDiskStructure ods = connection.onDiskStructure();
    QCOMPARE(ods.major, statement.value(2).toInt());
    QCOMPARE(ods.minor, statement.value(3).toInt());
    // "Firebird 4.0.5.3140" of the engine that says "4.0.5", and that engine writes this structure.
    const QString version = connection.engineVersion();
    QVERIFY2(version.startsWith(QStringLiteral("Firebird ") + statement.text(5) + u'.'), qPrintable(version));
    QCOMPARE(engineWriting({ods.major, 0}), version.section(u'.', 0, 1));
    transaction.commit();
}

// The engine is the one the build found, not whatever the client's configuration lists first: with
// a configuration that names no engine at all, only the network providers, the builder still
// creates its database and reads it back through the data module, as the program opens it.
void TestDataModule::localFilesOpenWithTheirEngineWhateverTheClientSays()
{
    const QString root = m_dir->filePath(QStringLiteral("firebird"));
    QVERIFY(TestSupport::FirebirdInstallation::machine().makeRoot(root, "Providers = Remote, Loopback\n"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FIREBIRD"), root);
    environment.insert(QStringLiteral("FIREBIRD_LOCK"), m_dir->filePath(QStringLiteral("locks")));
    TestSupport::RunOptions options;
    options.environment = environment;
    const QString built = m_dir->filePath(QStringLiteral("built.gdb"));
    const TestSupport::ProcessRun run = TestSupport::runProcess(
        QStringLiteral(MKDB_PATH), {QStringLiteral(SOURCE_DIR "/data/sample-icd10.xml"), built}, options);
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QVERIFY(QFile::exists(built));
}

// Without the engine's plugin, which a mount of an empty directory hides from the builder alone, the
// client says no more than "unavailable database": the builder adds which engine it could not load
// and the package that brings it.
void TestDataModule::missingEngineIsNamed()
{
    const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
    if (::geteuid() != 0 || unshare.isEmpty())
        QSKIP("hiding the engine from one program needs root, in a mount namespace (unshare)");
    const QString plugins = TestSupport::FirebirdInstallation::machine().pluginsDirectory();
    const QString empty = m_dir->filePath(QStringLiteral("empty"));
    QVERIFY(QDir().mkpath(empty));
    const TestSupport::ProcessRun run = TestSupport::runProcess(
        unshare,
        {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
         QStringLiteral("sh"), QStringLiteral("-c"),
         QStringLiteral("mount --bind \"$1\" \"$2\" && shift 2 && exec \"$@\""), QStringLiteral("sh"), empty,
         plugins, QStringLiteral(MKDB_PATH), QStringLiteral(SOURCE_DIR "/data/sample-icd10.xml"),
         m_dir->filePath(QStringLiteral("none.gdb"))});
    QVERIFY2(run.exitCode != 0, qPrintable(run.output));
    static const QRegularExpression named(
        QStringLiteral("unavailable database.*\\bMotorul Firebird al programului \\((Engine\\d+)\\) nu poate "
                       "fi incarcat: "
                       "instalati pachetul ([a-z0-9.+-]+)\\."),
        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = named.match(run.output);
    QVERIFY2(match.hasMatch(), qPrintable(run.output));
    const TestSupport::ProcessRun owner =
        TestSupport::runProcess(QStringLiteral("dpkg-query"),
                                {QStringLiteral("--search"), plugins + QStringLiteral("/lib") +
                                                                 match.captured(1) + QStringLiteral(".so")});
    QVERIFY2(owner.output.startsWith(match.captured(2) + u':'), qPrintable(owner.output));
}

QTEST_GUILESS_MAIN(TestDataModule)
#include "tst_datamodule.moc"
