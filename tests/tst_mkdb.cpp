#include "TestSupport.h"
#include "data/MainDataModuleUnit.h"
#include "shell/AppError.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QTimer>

#include <csignal>
#include <unistd.h>

namespace {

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

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Rows of the disease list in a database, as the program reads them.
int listRows(const QString &path)
{
    TMainDataModule module;
    module.Database.setDBName(path);
    module.Database.setConnected(true);
    return module.Query.recordCount();
}

// What a build leaves beside its output while it runs: the lock and the temporary database.
QStringList buildFiles(const QString &directory)
{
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
    for (int level = 1; level <= groups; ++level)
        xml += "</item>\n";
    return xml + "</item>\n</icd_10_v2019>\n";
}

QByteArray oneCategory(const QByteArray &subcategoryTitle = "Classical cholera")
{
    return "<item type=\"category\"><name>A00</name><description>Cholera</description><item "
           "type=\"subcategory\"><name>A00.0</name><description>" +
           subcategoryTitle + "</description></item></item>";
}

bool haveWhoFile()
{
    return QFile::exists(QStringLiteral(ICD_XML));
}

} // namespace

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
    void refusesToOverwriteAnInput_data();
    void refusesToOverwriteAnInput();
    void failureKeepsTheOldDatabase_data();
    void failureKeepsTheOldDatabase();
    void interruptRemovesTheTemporaryDatabase_data();
    void interruptRemovesTheTemporaryDatabase();
    void killedBuildLeavesAWholeDatabase();

private:
    static int runBuilder(const QStringList &args, QString *errors);
};

int TestMkdb::runBuilder(const QStringList &args, QString *errors)
{
    QProcess builder;
    builder.start(QStringLiteral(MKDB_PATH), args);
    builder.waitForFinished(-1);
    if (errors)
        *errors = QString::fromUtf8(builder.readAllStandardError());
    return builder.exitStatus() == QProcess::NormalExit ? builder.exitCode() : -1;
}

void TestMkdb::rejectsBadInput_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QString>("named");
    const QString sub = QStringLiteral("subcategory");
    const QString cat = QStringLiteral("category");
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
    QTest::newRow("missing description") << classification(item(cat, "A00", QString())) << "A00";
    QTest::newRow("empty description") << classification(item(cat, "A00", "  ")) << "A00";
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
    QCOMPARE(runBuilder({source, output}, &errors), 1);
    QVERIFY2(errors.contains(named), qPrintable(errors));
    // Nothing is left behind, not even the temporary file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"bad.xml"});
}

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
    QTest::newRow("root element never closed")
        << nestedGroups(1, oneCategory()).replace("</icd_10_v2019>", "") << "line"
        << "end of document";
}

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
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"hostile.xml"});
}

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
    for (const int node : {0, 1, 1022}) {
        module.BlocksTree.setCurrentIndex(node);
        module.SetBlockRestriction();
        QCOMPARE(module.FilterBlockIds.size(), 1);
    }
}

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
    QCOMPARE(module.Query.recordCount(), 20);
    FbStatement insert(module.ReadTransaction);
    const auto write = [&insert] {
        insert.prepare(QStringLiteral("insert into blocks (id, title, order_field) values (999, 'x', 999)"));
        insert.execute();
    };
    QVERIFY_THROWS_EXCEPTION(AppError, write());
}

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
    QCOMPARE(::link(qPrintable(src + QStringLiteral("/who.xml")),
                    qPrintable(dir.filePath(QStringLiteral("hard.gdb")))),
             0);

    QProcess builder;
    builder.setWorkingDirectory(src);
    builder.start(QStringLiteral(MKDB_PATH), {QStringLiteral("--overlay"), QStringLiteral("titles.tsv"),
                                              QStringLiteral("who.xml"), output.arg(dir.path())});
    QVERIFY(builder.waitForFinished(-1));
    const QString errors = QString::fromUtf8(builder.readAllStandardError());
    QCOMPARE(builder.exitStatus(), QProcess::NormalExit);
    QCOMPARE(builder.exitCode(), 1);
    QVERIFY2(errors.contains(QStringLiteral("itself")), qPrintable(errors));
    QCOMPARE(fileBytes(src + QStringLiteral("/who.xml")), source);
    QCOMPARE(fileBytes(src + QStringLiteral("/titles.tsv")), overlay);
    QCOMPARE(buildFiles(src), QStringList());
    QCOMPARE(buildFiles(dir.path()), QStringList());
}

void TestMkdb::failureKeepsTheOldDatabase_data()
{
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
    QTest::newRow("missing directory") << sample << "missing/nosolex.gdb"
                                       << "missing";
    QTest::newRow("output that is a directory") << sample << "old"
                                                << "old";
}

void TestMkdb::failureKeepsTheOldDatabase()
{
    QFETCH(QString, source);
    QFETCH(QString, output);
    QFETCH(QString, named);
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("bad.xml")),
              QByteArrayLiteral("<icd_10_v2019><item type=\"chapter\">"));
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

void TestMkdb::interruptRemovesTheTemporaryDatabase_data()
{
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
        builder.start(QStringLiteral(MKDB_PATH), {QStringLiteral(ICD_XML), output});
        QVERIFY(builder.waitForStarted(-1));
        QTRY_VERIFY_WITH_TIMEOUT(
            buildFiles(dir.path()).size() == 2 || builder.state() == QProcess::NotRunning, 600000);
        if (builder.state() != QProcess::NotRunning)
            break;
        QVERIFY(builder.waitForFinished(-1));
        QVERIFY(QFile::remove(output));
        QVERIFY(QFile::copy(QStringLiteral(FIXTURE_DB), output));
    }
    QCOMPARE(::kill(pid_t(builder.processId()), signalNumber), 0);
    QVERIFY(builder.waitForFinished(-1));
    QCOMPARE(builder.exitStatus(), QProcess::CrashExit);
    QCOMPARE(buildFiles(dir.path()), QStringList());
    // The signal may have come in the instant the new database was moved into place.
    QVERIFY(fileBytes(output) == oldBytes || listRows(output) == 10660);
}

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
    QCOMPARE(runBuilder({QStringLiteral(ICD_XML), output}, nullptr), 0);
    const qint64 span = whole.elapsed() * 6 / 5 + 1;
    QCOMPARE(listRows(output), 10660);

    int keptOld = 0;
    for (int moment = 0; moment < 20; ++moment) {
        QFile::remove(output);
        writeFile(output, oldBytes);
        const int delay = int(QRandomGenerator::global()->bounded(span));
        QProcess builder;
        builder.start(QStringLiteral(MKDB_PATH), {QStringLiteral(ICD_XML), output});
        QVERIFY(builder.waitForStarted(-1));
        const auto pid = pid_t(builder.processId());
        QVERIFY(pid > 0);
        // Until QProcess has seen the end, the process is at most a zombie whose pid is not reused.
        QTimer::singleShot(delay, &builder, [&builder, pid] {
            if (builder.state() != QProcess::NotRunning)
                ::kill(pid, SIGKILL);
        });
        QTRY_VERIFY_WITH_TIMEOUT(builder.state() == QProcess::NotRunning, 600000);
        const bool old = fileBytes(output) == oldBytes;
        if (old)
            ++keptOld;
        else
            QVERIFY2(listRows(output) == 10660, qPrintable(QStringLiteral("killed after %1 ms").arg(delay)));
    }
    qInfo("%d of 20 killed builds left the old database, the others the new one", keptOld);

    // The next build clears what the killed ones left behind.
    QCOMPARE(runBuilder({QStringLiteral(SOURCE_DIR "/data/sample-icd10.xml"), output}, nullptr), 0);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"nosolex.gdb"});
}

QTEST_GUILESS_MAIN(TestMkdb)
#include "tst_mkdb.moc"
