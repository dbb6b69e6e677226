/*
 * Runs the database builder as a child process and checks what it builds and what it refuses. It
 * feeds the builder malformed or hostile XML, bad overlay and notes files, outputs that name an
 * input, outputs it cannot write, signals and kills in the middle of a build, and inputs that are
 * pipes, devices, directories, sockets or FIFOs. Most tests write their inputs into a
 * QTemporaryDir and run the builder through runBuilder or QProcess. They then compare the exit
 * code, the text on standard error and the directory listing, and open the result through
 * TMainDataModule to count rows or read notes. The overlay tests share one build made by
 * overlaidDatabase, and tests that need root, the WHO file or the full database skip without them.
 */
#include "DatabaseDamage.h"
#include "DatabaseFixtures.h"
#include "OtherUsers.h"
#include "ProcessRun.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "data/DatabaseContract.h"
#include "data/MainDataModuleUnit.h"
#include "data/NoteText.h"
#include "shell/AppError.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QTimer>

#include <csignal>
#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Builds one <item> element with its type and name put in as given, without escaping. The
// description element is written only when description is not null, so QString() gives an item
// with no description at all, while "  " gives one whose description is blank. Children go just
// before the closing tag.
QString item(const QString &type, const QString &name, const QString &description,
             const QString &children = {})
{
    QString xml = QStringLiteral("<item type=\"%1\"><name>%2</name>").arg(type, name);
    if (!description.isNull())
        xml += QStringLiteral("<description>%1</description>").arg(description);
    return xml + children + QStringLiteral("</item>");
}

QString classification(const QString &categories)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<icd_10_v2019>") +
           item(QStringLiteral("chapter"), QStringLiteral("I"), QStringLiteral("Infectious"),
                item(QStringLiteral("block"), QStringLiteral("A00-A09"), QStringLiteral("Intestinal"),
                     categories)) +
           QStringLiteral("</icd_10_v2019>\n");
}

using TestSupport::fileBytes;
using TestSupport::writeFile;

// Rows of the disease list in a database, as the program reads them.
int listRows(const QString &path)
{
    // Opening the module on a path and connecting it fills Query with the disease list. Its record
    // count is what the tests compare: 20 for the sample classification and 10660 for a build of
    // the full WHO file.
    TMainDataModule module;
    module.Database.setDBName(path);
    module.Database.setConnected(true);
    return module.Query.recordCount();
}

// What a build leaves beside its output while it runs: the lock and the temporary database.
QStringList buildFiles(const QString &directory)
{
    // The dot names are hidden on Unix, so QDir::Hidden is needed for these files to show up at
    // all. An empty list means a build left neither its lock nor its temporary database.
    return QDir(directory).entryList({QStringLiteral(".*.building"), QStringLiteral(".*.tmp")},
                                     QDir::Files | QDir::Hidden);
}

// One item per line after the XML declaration and the root's line: the item opened on line N+2 is
// the N-th. The chain holds `groups` groups nested in each other inside chapter I, with `middle`
// (a category with its subcategories) inside the innermost.
QByteArray nestedGroups(int groups, const QByteArray &middle)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<icd_10_v2019>\n"
                     "<item type=\"chapter\"><name>I</name><description>Infectious</description>\n";
    for (int level = 1; level <= groups; ++level)
        xml += "<item type=\"block\"><name>G" + QByteArray::number(level) +
               "</name><description>Group</description>\n";
    xml += middle + '\n';
    // Each group is closed on a line of its own, so the lines after middle shift by one for every
    // group.
    for (int level = 1; level <= groups; ++level)
        xml += "</item>\n";
    return xml + "</item>\n</icd_10_v2019>\n";
}

// One category A00 and its single subcategory A00.0, all on one line. Only the subcategory's title
// is a parameter, so a test can make that one title long without touching the others.
QByteArray oneCategory(const QByteArray &subcategoryTitle = "Classical cholera")
{
    return "<item type=\"category\"><name>A00</name><description>Cholera</description><item "
           "type=\"subcategory\"><name>A00.0</name><description>" +
           subcategoryTitle + "</description></item></item>";
}

// The engine keeps state shared by all its processes in its lock directory, guarded by mutexes that
// a process killed while holding one never releases: every later process using that directory would
// wait forever. A build that may be killed therefore gets a lock directory of its own.
QProcessEnvironment ownLockDirectory(const QString &parent)
{
    // The counter is static, so each call in one test run gets a new name: locks-1, locks-2 and so
    // on under parent. Builds in a loop therefore never share a lock directory.
    static int next = 0;
    const QString locks = QDir(parent).filePath(QStringLiteral("locks-%1").arg(++next));
    QDir().mkpath(locks);
    // Mode 0700: only the owner may list, create in or enter the lock directory.
    QFile::setPermissions(locks, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The rest of the environment is inherited from the test, and only the lock directory the
    // builder's engine uses is replaced.
    environment.insert(QStringLiteral("FIREBIRD_LOCK"), locks);
    return environment;
}

bool haveWhoFile()
{
    // ICD_XML is a path fixed at build time. Tests that need a build long enough to interrupt or
    // kill skip when that file is absent.
    return QFile::exists(QStringLiteral(ICD_XML));
}

} // namespace

// Qt Test class: every private slot is a test, and each slot with a _data twin runs once per row
// that the twin adds. The three members hold one overlay build that is shared by the tests that
// read it.
class TestMkdb : public QObject
{
    Q_OBJECT

private slots:
    void rejectsBadInput_data();
    void rejectsBadInput();
    void rejectsHostileInput_data();
    void rejectsHostileInput();
    void buildsGroupsAsDeepAsTheEngineFollows();
    void buildsAReadOnlyDatabase();
    void checkTellsABuiltDatabase_data();
    void checkTellsABuiltDatabase();
    void overlayTitlesEveryLevel_data();
    void overlayTitlesEveryLevel();
    void overlayCountsAndUnmatchedEntries();
    void rejectsBadOverlay_data();
    void rejectsBadOverlay();
    void refusesToOverwriteAnInput_data();
    void refusesToOverwriteAnInput();
    void failureKeepsTheOldDatabase_data();
    void failureKeepsTheOldDatabase();
    void unwritableOutputKeepsTheOldDatabase_data();
    void unwritableOutputKeepsTheOldDatabase();
    void interruptRemovesTheTemporaryDatabase_data();
    void interruptRemovesTheTemporaryDatabase();
    void killedBuildLeavesAWholeDatabase();
    void notesOfTheWhoClassification_data();
    void notesOfTheWhoClassification();
    void notesReportedAndUnmatchedNamed();
    void rejectsBadNotes_data();
    void rejectsBadNotes();
    void readsPipesAndRefusesWhatIsNoFile_data();
    void readsPipesAndRefusesWhatIsNoFile();
    void fifoWaitEndsAtOneSignal_data();
    void fifoWaitEndsAtOneSignal();

private:
    // Runs the builder with args and environment and waits without a limit. It returns the exit
    // code, or -1 if the process did not exit normally. Standard error and output are stored only
    // where a pointer is given.
    static int runBuilder(const QStringList &args, QString *errors, QString *output = nullptr,
                          const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
    // The sample classification built with overlayEntries as its overlay, once for every test.
    QString overlaidDatabase();

    // Null until the first overlaidDatabase call. It keeps that temporary directory, and the
    // database in it, alive for the life of the test object.
    std::unique_ptr<QTemporaryDir> m_overlaid;
    // Standard output of the single overlay build, read by overlayCountsAndUnmatchedEntries for
    // its counts line.
    QString m_overlayOutput;
    // Standard error of the same build: the warnings about overlay codes the classification lacks,
    // or the reason the build failed.
    QString m_overlayErrors;
};

namespace {

// Our own titles for a few codes of every level of the sample classification, with two codes it
// does not hold on lines 8 and 9.
const char *const overlayEntries = "# titluri de proba\n"
                                   "I\tCapitolul intai\n"
                                   "A00-A09\tBoli intestinale de proba\n"
                                   "A00\tHolera de proba\n"
                                   "A09\tDiaree de proba\n"
                                   "A00.1\tHolera El Tor de proba\n"
                                   "B18.00\tHepatita de proba\n"
                                   "Z99.9\tCod absent\n"
                                   "A01-A09\tInterval absent\n";

} // namespace

// Both pipes are read only after the process has ended. QProcess buffers them while it waits, so
// nothing is lost even when a build reports a lot.
int TestMkdb::runBuilder(const QStringList &args, QString *errors, QString *output,
                         const QProcessEnvironment &environment)
{
    QProcess builder;
    builder.setProcessEnvironment(environment);
    builder.start(QStringLiteral(MKDB_PATH), args);
    // -1 means no timeout: a builder that never ends holds the test up rather than being cut off.
    builder.waitForFinished(-1);
    if (errors)
        *errors = QString::fromUtf8(builder.readAllStandardError());
    if (output)
        *output = QString::fromUtf8(builder.readAllStandardOutput());
    // A process ended by a signal reports CrashExit. Its exit code would be meaningless, so -1 is
    // returned, which matches neither the 0 nor the 1 that callers expect.
    return builder.exitStatus() == QProcess::NormalExit ? builder.exitCode() : -1;
}

// Each row is a whole document and a piece of text that the builder's error message must contain.
// That piece is usually the offending code, or "line" for a parse error.
void TestMkdb::rejectsBadInput_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("named");
    const QString sub = QStringLiteral("subcategory");
    const QString cat = QStringLiteral("category");
    // Every </name> becomes </nam>, so no element closes properly and the XML reader reports a
    // position; the row only asks for the word "line".
    QTest::newRow("malformed XML") << classification(item(cat, "A00", "Cholera")).replace("</name>", "</nam>")
                                   << "line";
    QTest::newRow("category not letter and two digits") << classification(item(cat, "A0", "Cholera")) << "A0";
    QTest::newRow("subcategory of another category")
        << classification(item(cat, "A00", "Cholera", item(sub, "A01.0", "Typhoid"))) << "A01.0";
    QTest::newRow("code longer than ten characters")
        << classification(item(cat, "A00", "Cholera", item(sub, "A00.012345678", "Long"))) << "A00.012345678";
    QTest::newRow("duplicate code")
        << classification(item(cat, "A00", "Cholera", item(sub, "A00.0", "One") + item(sub, "A00.0", "Two")))
        << "A00.0";
    QTest::newRow("unknown item type") << classification(item("disease", "A00", "Cholera")) << "disease";
    // A null QString leaves the description element out altogether. The next row writes one that
    // holds only blanks, and both must be refused, naming A00.
    QTest::newRow("missing description") << classification(item(cat, "A00", QString())) << "A00";
    QTest::newRow("empty description") << classification(item(cat, "A00", "  ")) << "A00";
    // A bare empty root without any XML declaration: it parses, but the builder must refuse it for
    // having no chapters.
    QTest::newRow("no chapters") << QStringLiteral("<icd_10_v2019/>") << "no chapters";
}

void TestMkdb::rejectsBadInput()
{
    QFETCH(QString, xml);
    QFETCH(QString, named);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("bad.xml"));
    QFile file(source);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(xml.toUtf8());
    file.close();

    QString errors;
    const QString output = dir.filePath(QStringLiteral("nosolex.gdb"));
    // 1 rather than -1: the builder must reject the input and exit by itself, not crash on it.
    QCOMPARE(runBuilder({source, output}, &errors), 1);
    QVERIFY2(errors.contains(named), qPrintable(errors));
    // Nothing is left behind, not even the temporary file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"bad.xml"});
}

// Rows carry raw bytes, the line the message must name, and a second piece of text it must
// contain. Both must appear in the message.
void TestMkdb::rejectsHostileInput_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("named");
    QTest::addColumn<QString>("code");
    QByteArray items = "<?xml version=\"1.0\"?>\n<icd_10_v2019>\n";
    for (int i = 0; i < 22000; ++i)
        items += "<item type=\"block\">\n";
    for (int i = 0; i < 22000; ++i)
        items += "</item>\n";
    items += "</icd_10_v2019>\n";
    QTest::newRow("22,000 nested items") << items << "line 1033:"
                                         << "nested";
    QTest::newRow("groups nested deeper than the tree can follow")
        << nestedGroups(1023, oneCategory()) << "line 1026:"
        << "G1023";
    const QByteArray blanks(8 << 20, ' ');
    QTest::newRow("megabytes of blanks between elements")
        << nestedGroups(1, blanks + oneCategory()) << "line 4:"
        << "without markup";
    QTest::newRow("megabytes of one description")
        << nestedGroups(1, oneCategory(QByteArray(8 << 20, 'x'))) << "line 5:"
        << "without markup";
    QTest::newRow("subcategory title longer than its column")
        << nestedGroups(1, oneCategory(QByteArray(256, 'x'))) << "line 5:"
        << "A00.0";
    // The replace is case-sensitive, and the subcategory's title holds "cholera" in lower case.
    // Only the category's own description grows to 300 characters, and the message must name A00.
    QTest::newRow("category title longer than its column")
        << nestedGroups(1, oneCategory().replace("Cholera", QByteArray(300, 'c'))) << "line 5:"
        << "A00";
    QTest::newRow("group title longer than its column")
        << nestedGroups(1, oneCategory()).replace("Group", QByteArray(300, 'g')) << "line 4:"
        << "G1";
    QTest::newRow("text after the root element") << nestedGroups(1, oneCategory()) + "junk\n"
                                                 << "line 9,"
                                                 << "Extra content";
    QTest::newRow("second root element") << nestedGroups(1, oneCategory()) + "<icd_10_v2019/>\n"
                                         << "line 9,"
                                         << "Extra content";
    // Removing the root's closing tag leaves the document open at its end. Only "line" and "end of
    // document" are required, not a particular line number.
    QTest::newRow("root element never closed")
        << nestedGroups(1, oneCategory()).replace("</icd_10_v2019>", "") << "line"
        << "end of document";
}

// Same checks as rejectsBadInput. The failure message is cut to 500 characters because an error
// may quote megabytes of the input.
void TestMkdb::rejectsHostileInput()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, named);
    QFETCH(QString, code);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("hostile.xml"));
    writeFile(source, xml);

    QString errors;
    QCOMPARE(runBuilder({source, dir.filePath(QStringLiteral("nosolex.gdb"))}, &errors), 1);
    QVERIFY2(errors.contains(named) && errors.contains(code), qPrintable(errors.left(500)));
    // The source must be the only file left: neither the output, nor a temporary database, nor a
    // lock may remain.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"hostile.xml"});
}

// 1022 nested groups are accepted and the whole chain shows in the tree. The BlocksTree count is
// the chapter, the 1022 groups and one row more.
void TestMkdb::buildsGroupsAsDeepAsTheEngineFollows()
{
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("deep.xml"));
    writeFile(source, nestedGroups(1022, oneCategory()));
    const QString output = dir.filePath(QStringLiteral("nosolex.gdb"));
    QCOMPARE(runBuilder({source, output}, nullptr), 0);

    // Every node of the tree lists the one category at the bottom, the chapter first of all.
    TMainDataModule module;
    module.Database.setDBName(output);
    module.Database.setConnected(true);
    QCOMPARE(module.BlocksTree.recordCount(), 1 + 1022 + 1);
    // The first node, the second and the deepest group. Restricting to each of them must yield
    // exactly one entry in FilterBlockIds, so the lone category is reached from every depth.
    for (const int node : {0, 1, 1022}) {
        module.BlocksTree.setCurrentIndex(node);
        module.SetBlockRestriction();
        QCOMPARE(module.FilterBlockIds.size(), 1);
    }
}

// The build uses the sample and the Romanian overlay. The file is then made mode 0400 before it is
// opened.
void TestMkdb::buildsAReadOnlyDatabase()
{
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("nosolex.gdb"));
    QCOMPARE(runBuilder({QStringLiteral("--overlay"), QStringLiteral(SOURCE_DIR "/data/titles-ro.tsv"),
                         QStringLiteral(SOURCE_DIR "/data/sample-icd10.xml"), output},
                        nullptr),
             0);
    // A file that only its owner may read, and only read, still opens: the database is read-only.
    QVERIFY(QFile::setPermissions(output, QFile::ReadOwner));
    TMainDataModule module;
    module.Database.setDBName(output);
    module.Database.setConnected(true);
    // 20 rows: the sample's disease list reads back through the read-only file.
    QCOMPARE(module.Query.recordCount(), 20);
    FbStatement insert(module.ReadTransaction);
    // QVERIFY_THROWS_EXCEPTION takes an expression, so the prepare and execute are wrapped in a
    // lambda. Any write through the read transaction must end in an AppError.
    const auto write = [&insert] {
        insert.prepare(QStringLiteral("insert into blocks (id, title, order_field) values (999, 'x', 999)"));
        insert.execute();
    };
    QVERIFY_THROWS_EXCEPTION(AppError, write());
}

void TestMkdb::checkTellsABuiltDatabase_data()
{
    // The database key picks how the file is made or damaged in checkTellsABuiltDatabase. "said"
    // is a piece of the error the check must print, or empty when the check must pass.
    QTest::addColumn<QString>("database");
    QTest::addColumn<QString>("said"); // empty: it passes
    QTest::newRow("as built") << "built"
                              << "";
    QTest::newRow("as built, with notes") << "notes"
                                          << "";
    // The client would read the colon as the end of a host's name: a file that is here is a file.
    QTest::newRow("as built, a colon in its name") << "colon"
                                                   << "";
    // Built by DatabaseFixtures rather than by the builder. The check must report that the file
    // holds no record of its checks.
    QTest::newRow("made without the builder") << "made"
                                              << "holds no record of its checks";
    QTest::newRow("made without the builder, no private directory") << "made, no private directory"
                                                                    << "holds no record of its checks";
    QTest::newRow("of an earlier builder") << "earlier"
                                           << "holds no record of its checks";
    QTest::newRow("a disease name damaged") << "name"
                                            << "este deteriorata";
    // Only the procedure reads which group a category hangs from: the check asks every node.
    QTest::newRow("a category in another group") << "moved"
                                                 << "este deteriorata";
    QTest::newRow("the notes' digest renamed") << "notes digest renamed"
                                               << "este deteriorata";
    QTest::newRow("the notes' digest renamed, a note changed") << "notes digest renamed, note changed"
                                                               << "este deteriorata";
    QTest::newRow("the notes renamed") << "notes renamed"
                                       << "este deteriorata";
}

// --check opens a database as the program does and asks every node of its tree, and leaves the
// file as it was, byte for byte.
void TestMkdb::checkTellsABuiltDatabase()
{
    QFETCH(QString, database);
    QFETCH(QString, said);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("made.gdb"));
    // Keys starting with "notes" use the fixture built with notes; the others use the plain
    // fixture.
    const bool notes = database.startsWith(u"notes");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (database.startsWith(u"made")) {
        DatabaseFixtures::build(path, DatabaseFixtures::Fault::None);
        if (database.endsWith(u"no private directory")) {
            // HOME points at a directory that does not exist, and both XDG variables are removed.
            // The builder then has no private directory to use during the check.
            environment.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("no-home")));
            environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
            environment.remove(QStringLiteral("XDG_CACHE_HOME"));
        }
    } else {
        // The "colon" row copies the fixture under a name containing a colon. The check must still
        // treat it as a local file and pass.
        path = TestSupport::copyDatabase(
            notes ? QStringLiteral(NOTES_FIXTURE_DB) : QStringLiteral(FIXTURE_DB), dir.path(),
            database == u"colon" ? QStringLiteral("vm:file.gdb") : QStringLiteral("nosolex.gdb"));
        if (database == u"name")
            QVERIFY(DatabaseDamage::flipByte(path, DatabaseDamage::Place::DiseaseName) >= 0);
        else if (database == u"moved")
            DatabaseFixtures::rewriteRows(
                path, {QStringLiteral("update blocks set parent_id = (select id from blocks "
                                      "where title starting with 'C50') where series = 'C' "
                                      "and block_no = 1")});
        else if (database == u"earlier")
            DatabaseFixtures::rewriteRows(path, DatabaseFixtures::withoutCheckRecord());
        if (database.endsWith(u"note changed"))
            QVERIFY(DatabaseDamage::flipByte(path, DatabaseDamage::Place::Note) >= 0);
        // Names the relation whose name gets one byte flipped, or is empty when nothing is
        // renamed. The "notes digest renamed, note changed" row flips a note byte first and then
        // renames the digest.
        const QString renamed = database.startsWith(u"notes digest renamed")
                                    ? QString::fromLatin1(DatabaseContract::NotesDigestTableName)
                                : database == u"notes renamed"
                                    ? QString::fromLatin1(DatabaseContract::NotesTableName)
                                    : QString();
        if (!renamed.isEmpty()) {
            const qint64 offset = DatabaseDamage::relationNameByte(path, renamed, 1);
            // flipByteAt returns the offset it changed. Comparing it with the offset it was given
            // confirms that the rename happened.
            QCOMPARE(DatabaseDamage::flipByteAt(path, offset), offset);
        }
    }
    // Bytes before the check; the comparison after it proves that --check writes nothing, whatever
    // it finds.
    const QByteArray before = fileBytes(path);
    QString errors;
    QString output;
    const int exitCode = runBuilder({QStringLiteral("--check"), path}, &errors, &output, environment);
    QVERIFY(fileBytes(path) == before);
    if (said.isEmpty()) {
        QVERIFY2(exitCode == 0, qPrintable(errors));
        // A passing check prints exactly one line to standard output: the path followed by the
        // fixed phrase.
        QCOMPARE(output, path + QStringLiteral(": reads back as it was built\n"));
        return;
    }
    QCOMPARE(exitCode, 1);
    QVERIFY2(errors.startsWith(QStringLiteral("nosolex-mkdb: ")) && errors.contains(path) &&
                 errors.contains(said),
             qPrintable(errors));
}

// The builder's working directory is src. "%1" is replaced by the temporary directory at run time,
// so the absolute-path row names the same file as "who.xml".
void TestMkdb::refusesToOverwriteAnInput_data()
{
    // The builder runs in src/, beside the source and the overlay; link.gdb and hard.gdb lie one
    // level up and name the source.
    QTest::addColumn<QString>("output");
    QTest::newRow("the source itself") << "who.xml";
    QTest::newRow("the source spelled another way") << "./../src/../src/who.xml";
    QTest::newRow("the source by absolute path") << "%1/src/who.xml";
    QTest::newRow("a symbolic link to the source") << "../link.gdb";
    QTest::newRow("a hard link to the source") << "../hard.gdb";
    QTest::newRow("the overlay") << "titles.tsv";
    QTest::newRow("the overlay spelled another way") << "../src/./titles.tsv";
}

void TestMkdb::refusesToOverwriteAnInput()
{
    QFETCH(QString, output);
    QTemporaryDir dir;
    const QString src = dir.filePath(QStringLiteral("src"));
    QVERIFY(QDir().mkpath(src));
    const QByteArray source = fileBytes(QStringLiteral(SOURCE_DIR "/data/sample-icd10.xml"));
    const QByteArray overlay = fileBytes(QStringLiteral(SOURCE_DIR "/data/titles-ro.tsv"));
    writeFile(src + QStringLiteral("/who.xml"), source);
    writeFile(src + QStringLiteral("/titles.tsv"), overlay);
    QVERIFY(QFile::link(src + QStringLiteral("/who.xml"), dir.filePath(QStringLiteral("link.gdb"))));
    // Qt has no call for hard links, so POSIX link() is used. hard.gdb and who.xml then share one
    // inode, which the builder must recognise even though the names differ.
    QCOMPARE(::link(qPrintable(src + QStringLiteral("/who.xml")),
                    qPrintable(dir.filePath(QStringLiteral("hard.gdb")))),
             0);

    QProcess builder;
    // Relative arguments such as "who.xml" and "../link.gdb" resolve from src.
    builder.setWorkingDirectory(src);
    builder.start(QStringLiteral(MKDB_PATH),
                  {QStringLiteral("--overlay"), QStringLiteral("titles.tsv"), QStringLiteral("who.xml"),
                   QString(output).replace(QStringLiteral("%1"), dir.path())});
    QVERIFY(builder.waitForFinished(-1));
    const QString errors = QString::fromUtf8(builder.readAllStandardError());
    QCOMPARE(builder.exitStatus(), QProcess::NormalExit);
    QCOMPARE(builder.exitCode(), 1);
    // Every row must be refused with a message containing "itself", and the process must exit
    // normally with 1.
    QVERIFY2(errors.contains(QStringLiteral("itself")), qPrintable(errors));
    // Both inputs are unchanged byte for byte, and no lock or temporary database is left in src or
    // in its parent.
    QCOMPARE(fileBytes(src + QStringLiteral("/who.xml")), source);
    QCOMPARE(fileBytes(src + QStringLiteral("/titles.tsv")), overlay);
    QCOMPARE(buildFiles(src), QStringList());
    QCOMPARE(buildFiles(dir.path()), QStringList());
}

void TestMkdb::failureKeepsTheOldDatabase_data()
{
    // source and output are relative to the test's directory unless absolute. named is a piece
    // that the error message must contain.
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("named");
    const QString sample = QStringLiteral(SOURCE_DIR "/data/sample-icd10.xml");
    QTest::newRow("source that does not parse") << "bad.xml"
                                                << "nosolex.gdb"
                                                << "line";
    QTest::newRow("duplicate code found while writing") << "duplicate.xml"
                                                        << "nosolex.gdb"
                                                        << "A00.0";
    // The output's directory does not exist, so nothing can be created there.
    QTest::newRow("missing directory") << sample << "missing/nosolex.gdb"
                                       << "missing";
    // "old" is a directory holding a file called keep, and the builder must leave both in place.
    QTest::newRow("output that is a directory") << sample << "old"
                                                << "old";
}

// Each row runs the builder in the test's directory, which holds a copy of the fixture database as
// the old one. Whatever fails, the old file's bytes, old/keep and an empty set of build leftovers
// must remain.
void TestMkdb::failureKeepsTheOldDatabase()
{
    QFETCH(QString, source);
    QFETCH(QString, output);
    QFETCH(QString, named);
    QTemporaryDir dir;
    // The root and the chapter are opened but never closed, so parsing fails at the end of the
    // input.
    writeFile(dir.filePath(QStringLiteral("bad.xml")),
              QByteArrayLiteral("<icd_10_v2019><item type=\"chapter\">"));
    // Two subcategories share the code A00.0. The XML parses, and the row expects the builder to
    // name A00.0.
    writeFile(
        dir.filePath(QStringLiteral("duplicate.xml")),
        classification(
            item(QStringLiteral("category"), QStringLiteral("A00"), QStringLiteral("Cholera"),
                 item(QStringLiteral("subcategory"), QStringLiteral("A00.0"), QStringLiteral("One")) +
                     item(QStringLiteral("subcategory"), QStringLiteral("A00.0"), QStringLiteral("Two"))))
            .toUtf8());
    const QString old = TestSupport::copyDatabase(QStringLiteral(FIXTURE_DB), dir.path());
    const QByteArray oldBytes = fileBytes(old);
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("old")));
    writeFile(dir.filePath(QStringLiteral("old/keep")), QByteArrayLiteral("kept"));

    QProcess builder;
    builder.setWorkingDirectory(dir.path());
    builder.start(QStringLiteral(MKDB_PATH), {source, output});
    QVERIFY(builder.waitForFinished(-1));
    const QString errors = QString::fromUtf8(builder.readAllStandardError());
    QCOMPARE(builder.exitStatus(), QProcess::NormalExit);
    QCOMPARE(builder.exitCode(), 1);
    QVERIFY2(errors.contains(named), qPrintable(errors));
    QCOMPARE(fileBytes(old), oldBytes);
    QCOMPARE(fileBytes(dir.filePath(QStringLiteral("old/keep"))), QByteArrayLiteral("kept"));
    QCOMPARE(buildFiles(dir.path()), QStringList());
}

// Each row is a shell command run by sh -c with the variables set in the test, and a piece of text
// the error must contain. Both rows need root.
void TestMkdb::unwritableOutputKeepsTheOldDatabase_data()
{
    // How the builder is started, as a shell command: "$MKDB" "$SOURCE" "$OUT/nosolex.gdb" runs it
    // on the sample into $OUT/nosolex.gdb, which holds the old database; $SPACE is that file's size
    // plus 1 MiB.
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("named");
    // The lock directory is handed to nobody, and setpriv runs the builder as nobody with no
    // supplementary groups. The output directory belongs to root with mode 0705, so nobody cannot
    // create files in it.
    QTest::newRow("directory another user owns")
        << "chown nobody:nogroup \"$LOCKS\" && setpriv --reuid=nobody --regid=nogroup --clear-groups "
           "\"$MKDB\" \"$SOURCE\" \"$OUT/nosolex.gdb\""
        << "Permission denied";
    // unshare --mount gives the shell a private mount namespace, and a small tmpfs is mounted over
    // $OUT inside it. The old database is copied in and the builder runs. Its exit code is saved,
    // and only if cmp finds the old file unchanged does the shell print "left:" and what remains,
    // before exiting with the builder's code.
    QTest::newRow("disk full")
        << "unshare --mount sh -c 'mount -t tmpfs -o size=$SPACE none \"$OUT\" && "
           "cp \"$OLD\" \"$OUT/nosolex.gdb\" && \"$MKDB\" \"$SOURCE\" \"$OUT/nosolex.gdb\"; "
           "code=$?; cmp \"$OLD\" \"$OUT/nosolex.gdb\" && "
           "printf \"left:%s\\n\" \"$(ls -A \"$OUT\")\" >&2; exit $code'"
        << "No space left on device";
}

void TestMkdb::unwritableOutputKeepsTheOldDatabase()
{
    QFETCH(QString, command);
    QFETCH(QString, named);
    // Both rows need root: to switch to nobody, and to mount a file system.
    if (::geteuid() != 0)
        QSKIP("needs root to act as another user and to mount a small file system");
    QTemporaryDir dir;
    // Everything the other user needs to read is readable by all; the output directory only by
    // its owner.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                  QFile::ReadOther | QFile::ExeOther));
    const QString out = dir.filePath(QStringLiteral("out"));
    const QString locks = dir.filePath(QStringLiteral("locks"));
    QVERIFY(QDir().mkpath(out) && QDir().mkpath(locks));
    QVERIFY(QFile::setPermissions(out, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                           QFile::ReadOther | QFile::ExeOther));
    const QString source = dir.filePath(QStringLiteral("sample.xml"));
    QVERIFY(QFile::copy(QStringLiteral(SOURCE_DIR "/data/sample-icd10.xml"), source));
    // Mode 0444 without group bits: nobody can read the source but not change it.
    QVERIFY(QFile::setPermissions(source, QFile::ReadOwner | QFile::ReadOther));
    const QString old = dir.filePath(QStringLiteral("old.gdb"));
    QVERIFY(QFile::copy(QStringLiteral(FIXTURE_DB), old));
    QVERIFY(QFile::copy(old, out + QStringLiteral("/nosolex.gdb")));
    const QByteArray oldBytes = fileBytes(old);

    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OUT"), out);
    environment.insert(QStringLiteral("OLD"), old);
    environment.insert(QStringLiteral("LOCKS"), locks);
    // The file's size in KiB, rounded down, plus 1024, with a "k" suffix. A 3 MiB database gives
    // "4096k", so the tmpfs has just under 1 MiB free after the copy.
    environment.insert(QStringLiteral("SPACE"), QString::number(oldBytes.size() / 1024 + 1024) + u'k');
    // The builder's engine uses the same lock directory that the first row gives to nobody, so the
    // lock directory is not what stops the build.
    environment.insert(QStringLiteral("FIREBIRD_LOCK"), locks);
    // The builder is run from the test's directory, which the other user may enter.
    const QString builder = TestSupport::copyForAll(QStringLiteral(MKDB_PATH), dir.path());
    QVERIFY(!builder.isEmpty());
    environment.insert(QStringLiteral("MKDB"), builder);
    environment.insert(QStringLiteral("SOURCE"), source);
    shell.setProcessEnvironment(environment);
    shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
    QVERIFY(shell.waitForFinished(-1));
    const QString errors = QString::fromUtf8(shell.readAllStandardError());
    // In both commands the shell's exit code is the builder's: the last command of the && chain in
    // the first row, and the saved code in the second.
    QCOMPARE(shell.exitCode(), 1);
    QVERIFY2(errors.contains(named), qPrintable(errors));
    // Inside a private mount the old file was compared and the directory listed: only it is left.
    if (command.contains(QStringLiteral("unshare")))
        QVERIFY2(errors.endsWith(QStringLiteral("left:nosolex.gdb\n")), qPrintable(errors));
    // The real output directory is checked in both rows. In the disk-full row the tmpfs was
    // mounted in a private namespace, so this shows that nothing leaked through.
    QCOMPARE(fileBytes(out + QStringLiteral("/nosolex.gdb")), oldBytes);
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden), QStringList{"nosolex.gdb"});
}

void TestMkdb::interruptRemovesTheTemporaryDatabase_data()
{
    // The signal sent to the builder while its temporary database exists.
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP;
}

void TestMkdb::interruptRemovesTheTemporaryDatabase()
{
    QFETCH(int, signalNumber);
    if (!haveWhoFile())
        QSKIP("needs the WHO classification, a build long enough to interrupt");
    QTemporaryDir dir;
    const QString output = TestSupport::copyDatabase(QStringLiteral(FIXTURE_DB), dir.path());
    const QByteArray oldBytes = fileBytes(output);
    QProcess builder;
    // The build is interrupted while its temporary database exists; a build that ends before
    // that was seen is simply run again.
    for (;;) {
        builder.setProcessEnvironment(ownLockDirectory(dir.path()));
        builder.start(QStringLiteral(MKDB_PATH), {QStringLiteral(ICD_XML), output});
        QVERIFY(builder.waitForStarted(-1));
        // waitWhileRunning gives up when the process ends. Then the build finished before the
        // files were seen, and the state check below decides whether to retry.
        QVERIFY(TestSupport::waitWhileRunning(builder, [&] { return buildFiles(dir.path()).size() == 2; }) ||
                builder.state() == QProcess::NotRunning);
        if (builder.state() != QProcess::NotRunning)
            break;
        // The build ran to the end and replaced the output. The old database is restored so that
        // the next try starts from the same bytes.
        QVERIFY(builder.waitForFinished(-1));
        QVERIFY(QFile::remove(output));
        QVERIFY(QFile::copy(QStringLiteral(FIXTURE_DB), output));
    }
    QCOMPARE(::kill(pid_t(builder.processId()), signalNumber), 0);
    QVERIFY(builder.waitForFinished(-1));
    // QProcess reports CrashExit for a process ended by a signal. The row thus requires the
    // builder to die of the signal rather than exit with a code.
    QCOMPARE(builder.exitStatus(), QProcess::CrashExit);
    QCOMPARE(buildFiles(dir.path()), QStringList());
    // The signal may have come in the instant the new database was moved into place; before, the
    // builder says what stopped it, not what the engine said when it shut its connection down.
    const QString errors = QString::fromLocal8Bit(builder.readAllStandardError());
    // Unchanged bytes mean the signal came before the move. The message must then be exactly the
    // builder's line with the signal's number and strsignal text. Otherwise the new database must
    // be complete, with 10660 rows.
    if (fileBytes(output) == oldBytes)
        QVERIFY2(errors == QStringLiteral(
                               "nosolex-mkdb: interrupted by signal %1 (%2); the old database is intact\n")
                               .arg(signalNumber)
                               .arg(QString::fromLocal8Bit(::strsignal(signalNumber))),
                 qPrintable(errors));
    else
        QCOMPARE(listRows(output), 10660);
    // The build stopped between two steps of the engine, never inside one: the next build that
    // shares its lock directory runs to the end.
    QCOMPARE(runBuilder({QStringLiteral(SOURCE_DIR "/data/sample-icd10.xml"),
                         dir.filePath(QStringLiteral("next.gdb"))},
                        nullptr, nullptr, builder.processEnvironment()),
             0);
}

// Starts the full WHO build 20 times, each time over the old database, and kills it with SIGKILL
// at a random moment. After each kill the output must be either the old bytes or a new database
// with all 10660 rows.
void TestMkdb::killedBuildLeavesAWholeDatabase()
{
    if (!haveWhoFile())
        QSKIP("needs the WHO classification, a build long enough to kill");
    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("nosolex.gdb"));
    const QByteArray oldBytes = fileBytes(QStringLiteral(FIXTURE_DB));

    // One whole build tells how long the moments to kill at may be.
    QElapsedTimer whole;
    whole.start();
    QCOMPARE(runBuilder({QStringLiteral(ICD_XML), output}, nullptr, nullptr, ownLockDirectory(dir.path())),
             0);
    // 20 % above the measured time, plus 1. A 10 000 ms build gives 12 001, so delays run from 0
    // to 12 000 ms and some kills land after the build ends. The +1 keeps the bound above zero.
    const qint64 span = whole.elapsed() * 6 / 5 + 1;
    QCOMPARE(listRows(output), 10660);

    int keptOld = 0;
    for (int moment = 0; moment < 20; ++moment) {
        // The output is reset to the fixture's bytes before each try. A file the previous try left
        // is removed first.
        QFile::remove(output);
        writeFile(output, oldBytes);
        // bounded(span) returns a value from 0 up to span - 1.
        const int delay = int(QRandomGenerator::global()->bounded(span));
        QProcess builder;
        // SIGKILL can end the engine while it holds a mutex in its lock directory, so every try
        // gets its own lock directory.
        builder.setProcessEnvironment(ownLockDirectory(dir.path()));
        builder.start(QStringLiteral(MKDB_PATH), {QStringLiteral(ICD_XML), output});
        QVERIFY(builder.waitForStarted(-1));
        const auto pid = pid_t(builder.processId());
        QVERIFY(pid > 0);
        // Until QProcess has seen the end, the process is at most a zombie whose pid is not reused.
        QTimer killer;
        killer.setSingleShot(true);
        // The lambda sends the kill only while QProcess still sees the process running. If the
        // build has ended already, the delay passes without a kill.
        connect(&killer, &QTimer::timeout, &builder, [&builder, pid] {
            if (builder.state() != QProcess::NotRunning)
                ::kill(pid, SIGKILL);
        });
        killer.start(delay);
        // Polls the state while the event loop runs the timer, for at most 600 000 ms, which is
        // ten minutes.
        QTRY_VERIFY_WITH_TIMEOUT(builder.state() == QProcess::NotRunning, 600000);
        const bool old = fileBytes(output) == oldBytes;
        if (old)
            ++keptOld;
        else
            QVERIFY2(listRows(output) == 10660, qPrintable(QStringLiteral("killed after %1 ms").arg(delay)));
    }
    qInfo("%d of 20 killed builds left the old database, the others the new one", keptOld);

    // The next build clears what the killed ones left behind.
    QCOMPARE(runBuilder({QStringLiteral(SOURCE_DIR "/data/sample-icd10.xml"), output}, nullptr, nullptr,
                        ownLockDirectory(dir.path())),
             0);
    // QDir::Files leaves out the locks-N directories, so only the build files are counted. After a
    // normal build, nosolex.gdb must be the only file left in the directory.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"nosolex.gdb"});
}

// On the first call it writes overlayEntries to titluri.tsv and builds the sample with that
// overlay, keeping both pipes' text. If that first build fails, it returns an empty path. The
// directory is created before the build and kept afterwards.
QString TestMkdb::overlaidDatabase()
{
    if (!m_overlaid) {
        m_overlaid = std::make_unique<QTemporaryDir>();
        const QString overlay = m_overlaid->filePath(QStringLiteral("titluri.tsv"));
        writeFile(overlay, overlayEntries);
        const int exitCode = runBuilder({QStringLiteral("--overlay"), overlay,
                                         QStringLiteral(SOURCE_DIR "/data/sample-icd10.xml"),
                                         m_overlaid->filePath(QStringLiteral("nosolex.gdb"))},
                                        &m_overlayErrors, &m_overlayOutput);
        if (exitCode != 0)
            return {};
    }
    return m_overlaid->filePath(QStringLiteral("nosolex.gdb"));
}

void TestMkdb::overlayTitlesEveryLevel_data()
{
    // Where the title shows: a list row by its code, or a tree node by the start of its title.
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("shown");
    // The trailing ". " in the key keeps the chapter apart from the others: "II. " does not start
    // with "I. ".
    QTest::newRow("chapter") << "tree"
                             << "I. "
                             << "I. Capitolul intai (A00-B18)";
    QTest::newRow("group") << "tree"
                           << "A00-A09 "
                           << "A00-A09 Boli intestinale de proba";
    // A15-A19 has no overlay entry, so its node keeps the title it has without the overlay.
    QTest::newRow("group without an entry") << "tree"
                                            << "A15-A19 "
                                            << "A15-A19 Tuberculosis";
    QTest::newRow("category in the list") << "list"
                                          << "A09"
                                          << "Diaree de proba";
    QTest::newRow("subcategory") << "list"
                                 << "A00.1"
                                 << "Holera El Tor de proba";
    // A subcategory with five characters after the letter, which the overlay still matches by its
    // full code.
    QTest::newRow("five-character subcategory") << "list"
                                                << "B18.00"
                                                << "Hepatita de proba";
    QTest::newRow("subcategory without an entry") << "list"
                                                  << "A00.0"
                                                  << "Holeră clasică";
}

// Collects what every matching row shows, then requires exactly one match with exactly the
// expected text. A missing row and a duplicate both fail.
void TestMkdb::overlayTitlesEveryLevel()
{
    QFETCH(QString, where);
    QFETCH(QString, key);
    QFETCH(QString, shown);
    const QString db = overlaidDatabase();
    QVERIFY2(!db.isEmpty(), qPrintable(m_overlayErrors));
    TMainDataModule module;
    module.Database.setDBName(db);
    module.Database.setConnected(true);
    // The chosen dataset is used by reference, so it reads straight from the open module.
    const FbDataSet &data = where == u"tree" ? module.BlocksTree : module.Query;
    const int keyColumn =
        data.fieldIndex(where == u"tree" ? QStringLiteral("TITLE") : QStringLiteral("COMPLETE_CODE"));
    const int shownColumn =
        data.fieldIndex(where == u"tree" ? QStringLiteral("TITLE") : QStringLiteral("NAME"));
    QStringList found;
    for (int row = 0; row < data.recordCount(); ++row) {
        const QString text = data.text(row, keyColumn);
        // Trees match by the start of their title, since a node's title begins with its code. List
        // rows match their code exactly.
        if (where == u"tree" ? text.startsWith(key) : text == key)
            found.append(data.text(row, shownColumn));
    }
    QCOMPARE(found, QStringList{shown});
}

// Reads the counts line and the warnings kept from the single shared overlay build.
void TestMkdb::overlayCountsAndUnmatchedEntries()
{
    QVERIFY2(!overlaidDatabase().isEmpty(), qPrintable(m_overlayErrors));
    QVERIFY2(m_overlayOutput.contains(
                 QStringLiteral("1 of 3 chapters, 1 of 8 groups, 2 of 10 categories, 2 of 17 subcategories")),
             qPrintable(m_overlayOutput));
    // Codes that the classification does not hold are named with their line, and left out.
    const QStringList warnings = m_overlayErrors.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(warnings.size(), 2);
    QVERIFY2(warnings[0].contains(QStringLiteral("line 8: Z99.9")), qPrintable(warnings[0]));
    QVERIFY2(warnings[1].contains(QStringLiteral("line 9: A01-A09")), qPrintable(warnings[1]));
}

void TestMkdb::rejectsBadOverlay_data()
{
    // Each row is an overlay file and a piece of text the refusal must contain, usually its line.
    QTest::addColumn<QByteArray>("overlay");
    QTest::addColumn<QString>("named");
    // The second line separates code and title with a space instead of a tab.
    QTest::newRow("line without a tab") << QByteArray("I\tUnu\nA00 Holera\n") << "line 2:";
    QTest::newRow("code without a title") << QByteArray("# titluri\nA00\t \n") << "line 2:";
    QTest::newRow("code given twice") << QByteArray("A00\tUnu\nI\tDoi\nA00\tTrei\n") << "line 3: A00";
    QTest::newRow("title longer than its column") << "A00\t" + QByteArray(256, 'h') + '\n'
                                                  << "line 1: the title of A00";
}

// A bad overlay stops the build with exit code 1, and titluri.tsv is the only file left in the
// directory.
void TestMkdb::rejectsBadOverlay()
{
    QFETCH(QByteArray, overlay);
    QFETCH(QString, named);
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("titluri.tsv")), overlay);
    QString errors;
    QCOMPARE(runBuilder({QStringLiteral("--overlay"), dir.filePath(QStringLiteral("titluri.tsv")),
                         QStringLiteral(SOURCE_DIR "/data/sample-icd10.xml"),
                         dir.filePath(QStringLiteral("nosolex.gdb"))},
                        &errors),
             1);
    QVERIFY2(errors.contains(named), qPrintable(errors));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"titluri.tsv"});
}

// Each row checks one rubric in the full database built with the WHO's notes. It gives the code,
// the kind name, a piece of the rubric's laid-out text and, when not empty, a reference target the
// text must link to.
void TestMkdb::notesOfTheWhoClassification_data()
{
    // A code, a rubric it shows (as laid out, of the code itself), and a reference of that rubric.
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reference");

    QTest::newRow("an inclusion") << "A01.0"
                                  << "inclusion"
                                  << "Infection due to Salmonella typhi" << QString();
    QTest::newRow("an exclusion to any subcategory") << "E11"
                                                     << "exclusion"
                                                     << "diabetes mellitus (in): malnutrition-related (E12.-)"
                                                     << "E12.-";
    QTest::newRow("a group's exclusion to a range") << "S70-S79"
                                                    << "exclusion"
                                                    << "burns and corrosions (T20-T32)"
                                                    << "T20-T32";
    QTest::newRow("a definition") << "F32"
                                  << "definition"
                                  << "In typical mild, moderate, or severe depressive episodes" << QString();
    QTest::newRow("a chapter's note") << "IV"
                                      << "note"
                                      << "All neoplasms, whether functionally active or not" << QString();
    // What the modifiers derive: a subdivision's rubrics on each subcategory it makes.
    QTest::newRow("a modifier's inclusion on E11.0") << "E11.0"
                                                     << "inclusion"
                                                     << "Diabetic: hyperosmolar coma" << QString();
    QTest::newRow("a modifier's inclusion on E14.2") << "E14.2"
                                                     << "inclusion"
                                                     << "Diabetic nephropathy (N08.3)"
                                                     << "N08.3";
    QTest::newRow("a modifier's definition on F10.2") << "F10.2"
                                                      << "definition"
                                                      << "A cluster of behavioural, cognitive" << QString();
    QTest::newRow("a modifier's inclusion on a watercraft accident") << "V92.1"
                                                                     << "inclusion"
                                                                     << "Ferry-boat" << QString();
    QTest::newRow("a modifier's inclusion on a glomerular disease")
        << "N04.1"
        << "inclusion"
        << "Focal and segmental: sclerosis" << QString();
    // The modifier's own text with its subdivisions, where it applies.
    QTest::newRow("fourth characters of a group") << "E10-E14"
                                                  << "text"
                                                  << ".0 With coma" << QString();
    QTest::newRow("a fifth character of a category") << "S72"
                                                     << "text"
                                                     << "1 open" << QString();
    QTest::newRow("place of occurrence on its groups") << "X85-Y09"
                                                       << "text"
                                                       << "0 Home" << QString();
    QTest::newRow("site of involvement on a whole group") << "M00-M03"
                                                          << "text"
                                                          << "1 Shoulder region" << QString();
    // Introductions on their chapter or group, numbered notes and all; a chapter without one has the
    // lists that begin it.
    QTest::newRow("chapter II's note 5") << "II"
                                         << "introduction"
                                         << "5. Malignant neoplasms overlapping site boundaries" << QString();
    QTest::newRow("the transport accidents' definitions")
        << "V01-V99"
        << "introduction"
        << "(a) A transport accident (V01–V99) is any accident" << QString();
    QTest::newRow("chapter XIX's") << "XIX"
                                   << "introduction"
                                   << "The chapter uses the S-section" << QString();
    QTest::newRow("chapter XIX's exclusions") << "XIX"
                                              << "introduction"
                                              << "- pathological (M84.4)"
                                              << "M84.4";
    QTest::newRow("chapter XIII's site of involvement") << "XIII"
                                                        << "introduction"
                                                        << "Site of musculoskeletal involvement" << QString();
    QTest::newRow("chapter XX's activity code") << "XX"
                                                << "introduction"
                                                << "Activity code" << QString();
    // The notes of codes the WHO moved, where it moved them.
    QTest::newRow("B59's inclusion on B48.5") << "B48.5"
                                              << "inclusion"
                                              << "Pneumonia due to: Pneumocystis carinii" << QString();
    QTest::newRow("K58.9's inclusion on K58.8") << "K58.8"
                                                << "inclusion"
                                                << "Irritable bowel syndrome NOS" << QString();
    // Texts as the WHO prints them: the place and activity references glued on as a digit, the
    // stray commas after references.
    for (const char *place :
         {"abandoned or derelict house (.8)", "home under construction but not yet occupied (.6)",
          "institutional place of residence (.1)", "building under construction (.6)",
          "residential institution (.1)", "sports and athletics area (.3)",
          "swimming-pool or tennis-court in private home or garden (.0)", "garage in private home (.0)",
          "farmhouse and home premises of farm (.0)", "sports activities (.0)"})
        QTest::addRow("%s", place) << "X85-Y09"
                                   << "text" << place << QString();
    // The reference checked is O72.3, the last one in the brackets.
    QTest::newRow("D65's commas")
        << "D65"
        << "exclusion"
        << "that (complicating): pregnancy, childbirth and the puerperium (O45.0, O46.0, "
           "O67.0, O72.3)"
        << "O72.3";
    QTest::newRow("Y04's commas") << "Y04"
                                  << "exclusion"
                                  << "assault by: use of weapon (X93-X95, X99, Y00)"
                                  << "Y00";
    QTest::newRow("K75.0's one pair of brackets") << "K75.0"
                                                  << "exclusion"
                                                  << "amoebic liver abscess (A06.4, K77.0)"
                                                  << "K77.0";
}

// Looks through the rubrics of one code for a rubric of the given kind whose plain text contains
// the given text. The first such rubric decides the row. If it has a reference, the reference must
// be among the targets of its segments.
void TestMkdb::notesOfTheWhoClassification()
{
    QFETCH(QString, code);
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QString, reference);
    // Both the full database and the notes source must exist. Otherwise the row is skipped.
    if (!TestSupport::haveFullDatabase() || !QFile::exists(QStringLiteral(ICD_NOTES)))
        QSKIP("the full WHO database was not built with the WHO's notes");
    QTemporaryDir dir;
    TMainDataModule module;
    // The module opens a copy in the temporary directory, so the full database itself is never
    // written to.
    module.Database.setDBName(TestSupport::copyDatabase(QStringLiteral(FULL_DB), dir.path()));
    module.Database.setConnected(true);
    QVERIFY(module.Notes.available());
    QStringList shown;
    for (const ClassificationNotes::Rubric &rubric : module.Notes.rubricsOf({code})) {
        if (NoteText::kindName(rubric.kind) != kind)
            continue;
        // layOut combines the rubric's structure and body into lines of segments. plainText joins
        // their text, which is what the row's text is matched against.
        const QList<NoteText::Line> lines = NoteText::layOut(rubric.structure, rubric.body);
        const QString plain = NoteText::plainText(lines);
        // Every text of the right kind is kept, so a failure shows what the code had instead.
        shown.append(plain);
        if (!plain.contains(text))
            continue;
        QStringList targets;
        for (const NoteText::Line &line : lines) {
            for (const NoteText::Segment &segment : line.segments) {
                if (!segment.target.isEmpty())
                    targets.append(segment.target);
            }
        }
        if (!reference.isEmpty())
            QVERIFY2(targets.contains(reference), qPrintable(targets.join(u' ')));
        return;
    }
    // No rubric of that kind contained the text: the failure names the code, the kind, the text,
    // and every text of that kind found.
    QFAIL(qPrintable(QStringLiteral("%1 has no %2 with \"%3\": %4").arg(code, kind, text, shown.join(u'|'))));
}

// Builds the sample with the sample notes. Standard output must carry the counts by kind and
// level, the modifiers' work, the moves and the repairs. Standard error must name the one code the
// sample lacks.
void TestMkdb::notesReportedAndUnmatchedNamed()
{
    QTemporaryDir dir;
    const QString notes = QStringLiteral(FIXTURE_SOURCE_DIR "/sample-notes.tsv");
    QString errors;
    QString output;
    QCOMPARE(
        runBuilder({QStringLiteral("--notes"), notes, QStringLiteral(SOURCE_DIR "/data/sample-icd10.xml"),
                    dir.filePath(QStringLiteral("nosolex.gdb"))},
                   &errors, &output),
        0);
    // Counts by kind and by level, and what the two modifiers of the sample did.
    QVERIFY2(
        output.contains(QStringLiteral(
            "30 rubrics (2 coding-hint, 1 definition, 10 exclusion, 1 footnote, 6 inclusion, 2 introduction, "
            "2 note, 1 preferredLong, 5 text); 5 of chapters, 4 of groups, 10 of categories, 11 of "
            "subcategories")),
        qPrintable(output));
    QVERIFY2(
        output.contains(QStringLiteral("modifiers: 2 keys and 5 subdivision keys; rubrics of subdivisions "
                                       "on 2 subcategories, texts with subdivision lists on 3 chapters")),
        qPrintable(output));
    // Every move and every repair. B59 moved to a code the sample lacks: neither moved nor named.
    QVERIFY2(
        output.contains(QStringLiteral("moved: line 39: U04 exclusion names U06, which the classification "
                                       "does not have and which has no single destination\n")),
        qPrintable(output));
    // B59's notes are not reported as moved at all. The one warning below names it as matching no
    // code instead.
    QVERIFY2(!output.contains(QStringLiteral("B59")), qPrintable(output));
    QVERIFY2(
        output.contains(QStringLiteral("repaired as the WHO prints them: 1 references glued to their text "
                                       "as a digit (lines 40), 1 runs of stray commas after references "
                                       "(lines 41)")),
        qPrintable(output));
    // The code the classification does not have is named with its line, and left out.
    const QStringList warnings = errors.split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(warnings.size(), 1);
    QVERIFY2(warnings[0].contains(QStringLiteral("sample-notes.tsv line 25: B59 matches no code")),
             qPrintable(errors));
}

void TestMkdb::rejectsBadNotes_data()
{
    QTest::addColumn<QByteArray>("notes");
    QTest::addColumn<QString>("named");
    const QByteArray good = "1\tA00\tinclusion\tl\tvibrion\tvibrion\n";
    QTest::newRow("five columns") << good + "2\tA00\tinclusion\tl\tvibrion\n"
                                  << "line 2: 5 columns";
    QTest::newRow("no line number") << good + "x\tA00\tinclusion\tl\tvibrion\tvibrion\n"
                                    << "line 2: \"x\" is not a line number";
    QTest::newRow("unknown kind") << good + good + "3\tA00\tsynonym\tl\tvibrion\tvibrion\n"
                                  << "line 3: unknown kind \"synonym\"";
    QTest::newRow("neither code nor modifier key")
        << QByteArray("1\tA 00\tinclusion\tl\tvibrion\tvibrion\n") << "line 1: \"A 00\" is neither";
    QTest::newRow("more parts than the structure") << good + "2\tA00\texclusion\tlR\ta#A01#A02\ta#A01#A02\n"
                                                   << "line 2: 3 parts of text for the structure lR";
    QTest::newRow("unknown part") << good + "2\tA00\texclusion\tlQ\ta#b\ta#b\n"
                                  << "line 2: unknown part";
    // The trailing '#' in the text leaves an empty part at the end.
    QTest::newRow("an empty part") << QByteArray("1\tA00\texclusion\tFR\tfever#\tfever#\n")
                                   << "line 1: an empty part";
    QTest::newRow("not UTF-8") << good + "2\tA00\tinclusion\tl\tfebr\xe3\tfebr\xe3\n"
                               << "line 2: not UTF-8";
    // A sequence cut short at the end of the line, and a byte-order mark inside a line or at the
    // beginning of another than the first.
    QTest::newRow("UTF-8 cut short") << good + "2\tA00\tinclusion\tl\tfebr\xc4\tfebr\xc4\xe2\x82\n"
                                     << "line 2: not UTF-8";
    // The prefix "2\tA00\tinclusion\tl\tfe" is 20 characters long, so the mark is reported in
    // column 21.
    QTest::newRow("a byte-order mark inside") << good + "2\tA00\tinclusion\tl\tfe\xef\xbb\xbf"
                                                        "br\tfebr\n"
                                              << "line 2: a byte-order mark (U+FEFF) in column 21";
    QTest::newRow("a byte-order mark before a line") << good + "\xef\xbb\xbf" + "2\tA00\tinclusion\tl\tb\tb\n"
                                                     << "line 2: a byte-order mark (U+FEFF) in column 1";
    // Characters that would hide or distort what follows them.
    QTest::newRow("a NUL") << good + QByteArray("2\tA00\tinclusion\tl\tfe\0br\tfebr\n", 22)
                           << "line 2: a NUL character (U+0000)";
    QTest::newRow("a carriage return inside") << good + "2\tA00\tinclusion\tl\tfe\rbr\tfebr\n"
                                              << "line 2: a control character (U+000D)";
    QTest::newRow("an escape") << good + "2\tA00\tinclusion\tl\tfe\x1b[2Jbr\tfebr\n"
                               << "line 2: a control character (U+001B)";
    QTest::newRow("a paragraph separator") << good + "2\tA00\tinclusion\tl\tfe\xe2\x80\xa9"
                                                     "br\tfebr\n"
                                           << "line 2: a paragraph separator (U+2029)";
    QTest::newRow("a line separator") << good + "2\tA00\tinclusion\tl\tfe\xe2\x80\xa8"
                                                "br\tfebr\n"
                                      << "line 2: a line separator (U+2028)";
    QTest::newRow("a right-to-left override") << good + "2\tA00\tinclusion\tl\t\xe2\x80\xae" + "0.10A\tx\n"
                                              << "line 2: a bidirectional override or isolate (U+202E)";
    QTest::newRow("an isolate") << good + "2\tA00\tinclusion\tl\t\xe2\x81\xa7" + "A01\tx\n"
                                << "line 2: a bidirectional override or isolate (U+2067)";
    // 2 << 20 is 2 MiB of 'x' after the good line, with no newline at the end.
    QTest::newRow("a line of megabytes")
        << good + "2\tA00\tinclusion\tl\t" + QByteArray(2 << 20, 'x') << "line 2: a line longer than";
}

// Any bad notes file stops the build with exit code 1, and note.tsv is the only file left in the
// directory.
void TestMkdb::rejectsBadNotes()
{
    QFETCH(QByteArray, notes);
    QFETCH(QString, named);
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("note.tsv")), notes);
    QString errors;
    QCOMPARE(runBuilder({QStringLiteral("--notes"), dir.filePath(QStringLiteral("note.tsv")),
                         QStringLiteral(SOURCE_DIR "/data/sample-icd10.xml"),
                         dir.filePath(QStringLiteral("nosolex.gdb"))},
                        &errors),
             1);
    QVERIFY2(errors.contains(named), qPrintable(errors.left(300)));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"note.tsv"});
}

namespace {

// A socket bound at path, as a local server leaves one; closed with the test.
struct BoundSocket
{
    // Creates a Unix stream socket and binds it at path, which puts a socket file into the
    // directory. bound records whether bind succeeded.
    explicit BoundSocket(const QString &path)
    {
        fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        // At most 100 bytes of the encoded path are copied. The address was zero-initialised, so
        // the rest of sun_path stays NUL.
        std::memcpy(address.sun_path, name.constData(), size_t(std::min<qsizetype>(name.size(), 100)));
        bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    }
    // Closes the descriptor. The socket file stays in the directory and goes when the temporary
    // directory is removed.
    ~BoundSocket() { ::close(fd); }
    Q_DISABLE_COPY_MOVE(BoundSocket)
    int fd = -1;
    bool bound = false;
};

} // namespace

// option picks which input is given as something other than a plain file. given says how it is
// given, and said is a piece of the builder's output.
void TestMkdb::readsPipesAndRefusesWhatIsNoFile_data()
{
    // Which input, given how, and what the builder says: a count of what it read, or why it read
    // nothing.
    QTest::addColumn<QString>("option"); // "--notes", "--overlay", or "" for the classification
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("said");

    // The notes are fed on standard input and named as /dev/stdin. Reading them must report the 30
    // rubrics of the sample notes.
    QTest::newRow("notes through a pipe") << "--notes"
                                          << "pipe"
                                          << "notes from /dev/stdin: 30 rubrics";
    QTest::newRow("overlay through a pipe") << "--overlay"
                                            << "pipe"
                                            << "titles from /dev/stdin: 3 of 3 chapters";
    QTest::newRow("classification through a pipe") << ""
                                                   << "pipe"
                                                   << "3 chapters, 8 groups, 10 categories, 17 subcategories";
    QTest::newRow("notes through a shell's <(...)") << "--notes"
                                                    << "substitution"
                                                    << ": 30 rubrics";
    // A character device that never ends must be refused by its type, not read.
    QTest::newRow("notes from /dev/zero") << "--notes"
                                          << "/dev/zero"
                                          << "cannot read /dev/zero: it is a character device";
    QTest::newRow("notes from /dev/urandom") << "--notes"
                                             << "/dev/urandom"
                                             << "cannot read /dev/urandom: it is a character device";
    QTest::newRow("classification from /dev/urandom") << ""
                                                      << "/dev/urandom"
                                                      << "cannot read /dev/urandom: it is a character device";
    QTest::newRow("overlay that is a directory") << "--overlay"
                                                 << "directory"
                                                 << "it is a directory";
    QTest::newRow("notes from a socket") << "--notes"
                                         << "socket"
                                         << "it is a socket";
}

void TestMkdb::readsPipesAndRefusesWhatIsNoFile()
{
    QFETCH(QString, option);
    QFETCH(QString, given);
    QFETCH(QString, said);
    QTemporaryDir dir;
    const QString notes = QStringLiteral(FIXTURE_SOURCE_DIR "/sample-notes.tsv");
    const QString overlay = QStringLiteral(SOURCE_DIR "/data/titles-ro.tsv");
    const QString source = QStringLiteral(SOURCE_DIR "/data/sample-icd10.xml");
    // Binds a reference to whichever local path belongs to option. All three live until the end of
    // the function.
    const QString &file = option == u"--notes" ? notes : option == u"--overlay" ? overlay : source;
    const QString output = dir.filePath(QStringLiteral("nosolex.gdb"));

    QString input = given;
    TestSupport::RunOptions options;
    std::unique_ptr<BoundSocket> socket;
    // The file's bytes are handed to runProcess as input for the child, and the argument is
    // /dev/stdin.
    if (given == u"pipe") {
        input = QStringLiteral("/dev/stdin");
        options.input = fileBytes(file);
    } else if (given == u"directory") {
        input = dir.filePath(QStringLiteral("titles"));
        QVERIFY(QDir().mkdir(input));
    } else if (given == u"socket") {
        input = dir.filePath(QStringLiteral("notes.socket"));
        socket = std::make_unique<BoundSocket>(input);
        QVERIFY(socket->bound);
    }
    QStringList arguments;
    // With an option, the input goes after the option and the sample classification follows.
    // Without one, the input is the classification itself.
    if (!option.isEmpty())
        arguments << option << input << source;
    else
        arguments << input;
    arguments << output;

    TestSupport::ProcessRun run;
    if (given == u"substitution") {
        // The shell hands the builder /dev/fd/63, the reading end of a pipe from cat.
        run = TestSupport::runProcess(QStringLiteral("bash"),
                                      {QStringLiteral("-c"),
                                       QStringLiteral("exec \"$0\" --notes <(cat \"$1\") \"$2\" \"$3\""),
                                       QStringLiteral(MKDB_PATH), notes, source, output});
    } else {
        run = TestSupport::runProcess(QStringLiteral(MKDB_PATH), arguments, options);
    }
    QVERIFY2(run.output.contains(said), qPrintable(run.output.left(2000)));
    // Rows whose expected text starts with "cannot" or "it is" are refusals: exit code 1 and no
    // output file. All others must build the sample's 20 rows.
    if (said.startsWith(u"cannot") || said.startsWith(u"it is")) {
        QCOMPARE(run.exitCode, 1);
        QVERIFY(!QFile::exists(output));
    } else {
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(listRows(output), 20);
    }
}

// Which input is the FIFO, with the signal sent while the builder waits on it. "" means the
// classification itself.
void TestMkdb::fifoWaitEndsAtOneSignal_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("notes, SIGTERM") << "--notes" << SIGTERM;
    QTest::newRow("overlay, SIGTERM") << "--overlay" << SIGTERM;
    QTest::newRow("classification, SIGTERM") << "" << SIGTERM;
    QTest::newRow("notes, SIGINT") << "--notes" << SIGINT;
    QTest::newRow("notes, SIGHUP") << "--notes" << SIGHUP;
}

// Gives the builder a FIFO that nobody writes, waits until the builder holds it open, then sends
// one signal. That signal alone must end the builder with its message and leave nothing but the
// FIFO.
void TestMkdb::fifoWaitEndsAtOneSignal()
{
    QFETCH(QString, option);
    QFETCH(int, signalNumber);
    QTemporaryDir dir;
    // The FIFO's path is built from the canonical directory, because /proc reports resolved paths
    // and the comparison below is exact.
    const QString fifo = QFileInfo(dir.path()).canonicalFilePath() + QStringLiteral("/input.fifo");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString source = QStringLiteral(SOURCE_DIR "/data/sample-icd10.xml");
    const QString output = dir.filePath(QStringLiteral("nosolex.gdb"));
    QStringList arguments;
    if (!option.isEmpty())
        arguments << option << fifo << source;
    else
        arguments << fifo;
    arguments << output;

    QProcess builder;
    builder.start(QStringLiteral(MKDB_PATH), arguments);
    QVERIFY(builder.waitForStarted(-1));
    // Nobody writes the FIFO: once the builder holds it open, it waits for a writer.
    const QString fds = QStringLiteral("/proc/%1/fd").arg(builder.processId());
    // Each entry in /proc/<pid>/fd is a symbolic link to what that descriptor refers to. The
    // lambda is true once one of them points at the FIFO.
    const auto holdsFifo = [&] {
        const QFileInfoList open = QDir(fds).entryInfoList(QDir::Files | QDir::System);
        return std::any_of(open.begin(), open.end(),
                           [&fifo](const QFileInfo &fd) { return fd.symLinkTarget() == fifo; });
    };
    QVERIFY(TestSupport::waitWhileRunning(builder, holdsFifo));
    QCOMPARE(::kill(pid_t(builder.processId()), signalNumber), 0);
    // One signal ends it, with its message, and leaves nothing behind.
    QVERIFY(builder.waitForFinished(-1));
    // CrashExit: the builder is required to end by the signal, not to exit with a code.
    QCOMPARE(builder.exitStatus(), QProcess::CrashExit);
    QCOMPARE(QString::fromLocal8Bit(builder.readAllStandardError()),
             QStringLiteral("nosolex-mkdb: interrupted by signal %1 (%2); the old database is intact\n")
                 .arg(signalNumber)
                 .arg(QString::fromLocal8Bit(::strsignal(signalNumber))));
    // AllEntries with System and Hidden would list any leftover, whether a dot file, a directory
    // or a special file. Only the FIFO may remain.
    QCOMPARE(
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{"input.fifo"});
}

// Defines main with a QCoreApplication and no GUI. The moc include is needed because TestMkdb is
// declared with Q_OBJECT in this .cpp file.
QTEST_GUILESS_MAIN(TestMkdb)
#include "tst_mkdb.moc"
