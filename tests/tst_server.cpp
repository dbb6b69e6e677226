// The setting that names the database, and the program against a real Firebird server.

#include "DatabaseDamage.h"
#include "DatabaseFixtures.h"
#include "EnvironmentScope.h"
#include "FirebirdServer.h"
#include "OtherUsers.h"
#include "ProcessRun.h"
#include "ProgramPlace.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "WindowProbe.h"
#include "data/ConnectionSettings.h"
#include "data/SettingsFile.h"
#include "shell/AppError.h"

#include <QScopeGuard>
#include <QSettings>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Tests how the program finds and reads its database setting, and how it runs against a real
// Firebird server. The first group writes settings files into temporary directories, points
// NOSOLEX_SYSTEM_CONFIG and XDG_CONFIG_HOME at them, and checks what readConnectionSettings
// returns or which AppError it throws. Other tests start the program through WindowProbe in a
// prepared place and read its replies. The server tests share one FirebirdServer, started by
// server() on first use and kept in m_server until cleanupTestCase; settingEnvironment writes the
// reading user's setting into the shared m_config for each of them.
Q_DECLARE_METATYPE(std::optional<ConnectionSettings>)

namespace {

using TestSupport::fileBytes;
using TestSupport::writeFile;

// The text in UTF-16 with its byte order mark, as Windows' editors save "Unicode".
QByteArray utf16(const QString &text, QStringConverter::Encoding encoding)
{
    // WriteBom puts the byte order mark before the first character, so the result starts with the
    // mark for the chosen byte order.
    QStringEncoder encoder(encoding, QStringEncoder::Flag::WriteBom);
    return encoder(text);
}

// The environment of a start from the place: its own settings files, lock files and scratch
// directory.
QProcessEnvironment placeEnvironment(const TestSupport::Place &place)
{
    // Starts from the runner's environment and then replaces each variable through which the
    // program could reach the runner's own settings, locks or temporary files.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NOSOLEX_SYSTEM_CONFIG"),
                       place.root.filePath(QStringLiteral("etc/nosolex.conf")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), place.root.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("FIREBIRD_LOCK"), place.root.filePath(QStringLiteral("locks")));
    environment.insert(QStringLiteral("TMPDIR"), place.root.path());
    // A fixed UTF-8 locale, so the program's messages and file names do not depend on the runner's
    // locale.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_GB.UTF-8"));
    // The runner's XDG_RUNTIME_DIR is dropped rather than passed on to the started program.
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    return environment;
}

} // namespace

class TestServer : public QObject
{
    Q_OBJECT

private slots:
    void settingsFiles_data();
    void settingsFiles();
    void refusedSettingsFiles_data();
    void refusedSettingsFiles();
    void readsWhatQSettingsWrites();
    void fifoSettingsFileStopsTheStart();
    void settingOverridesBothPlaces_data();
    void settingOverridesBothPlaces();
    void unreadableSystemSetting();
    void foreignSettingsFileStopsTheStart_data();
    void foreignSettingsFileStopsTheStart();

    void readOnlyRoleOnTheServer();
    void preparationRefusesOtherDatabases_data();
    void preparationRefusesOtherDatabases();
    void preparationInstallsWhatItChecked();
    void programAgainstTheServer();
    void failedStartAgainstTheServer_data();
    void failedStartAgainstTheServer();
    void serverStoppedWhileRunning();
    void databaseAtAPathBeyondAsciiInTheCLocale_data();
    void databaseAtAPathBeyondAsciiInTheCLocale();

    void cleanupTestCase();

private:
    // The server with the full classification prepared by the administrator's commands, started
    // on first use and shared by the tests that follow. Without it the test ends: skipped when the
    // WHO file or the server's package is missing, which the install step does not provide, and
    // failed otherwise.
    TestSupport::FirebirdServer *server();
    // The user's setting, in m_config, naming the database name with the reading user and
    // password, and the environment of a program that reads it, started in work.
    QProcessEnvironment settingEnvironment(const TestSupport::FirebirdServer &fb, const QString &name,
                                           const QString &password, const QTemporaryDir &work);
    // Runs the administrator's steps one after another; at the first failure it returns null and
    // leaves the reason in m_serverProblem.
    std::unique_ptr<TestSupport::FirebirdServer> startServer();
    // Null until the first successful start; reset only by cleanupTestCase.
    std::unique_ptr<TestSupport::FirebirdServer> m_server;
    // Non-empty once a start has failed, which also stops server() from trying again.
    QString m_serverProblem;
    // Chooses between a skip and a failure when there is no server: true when the full database or
    // the server package is absent.
    bool m_serverMissing = false;
    // Holds the user's settings directory for every server test; settingEnvironment overwrites its
    // one file on each call.
    QTemporaryDir m_config;
};

void TestServer::settingsFiles_data()
{
    QTest::addColumn<QByteArray>("system");
    QTest::addColumn<QByteArray>("user");
    // A null QByteArray in the first two columns means that file is not written at all.
    QTest::addColumn<QStringList>("expected"); // name, user, password, role; empty: no setting

    QTest::newRow("no files") << QByteArray() << QByteArray() << QStringList();
    QTest::newRow("system file") << QByteArray(
                                        "[database]\nname=db1/3051:nosolex\nuser=READER\npassword=secret\n"
                                        "role=NOSOLEX_READ\n")
                                 << QByteArray()
                                 << QStringList{"db1/3051:nosolex", "READER", "secret", "NOSOLEX_READ"};
    QTest::newRow("user file") << QByteArray() << QByteArray("[database]\nname=/srv/nosolex.gdb\n")
                               << QStringList{"/srv/nosolex.gdb", "", "", ""};
    // The system file gives name, user and password "one"; the user file gives only password
    // "two". Key by key the result is db1:nosolex, READER, two, with role empty because neither
    // file sets it.
    QTest::newRow("user overrides key by key")
        << QByteArray("[database]\nname=db1:nosolex\nuser=READER\npassword=one\n")
        << QByteArray("[database]\npassword=two\n") << QStringList{"db1:nosolex", "READER", "two", ""};
    // An empty name in the user file wins over the system file's name and leaves no setting at
    // all.
    QTest::newRow("user turns it off") << QByteArray("[database]\nname=db1:nosolex\nuser=READER\n")
                                       << QByteArray("[database]\nname=\n") << QStringList();
    QTest::newRow("comma and semicolon kept")
        << QByteArray() << QByteArray("[database]\nname=db1:x\npassword=\"a,b;c\"\n")
        << QStringList{"db1:x", "", "a,b;c", ""};
    QTest::newRow("unquoted comma") << QByteArray() << QByteArray("[database]\nname=db1:x\npassword=a,b\n")
                                    << QStringList{"db1:x", "", "a,b", ""};
    // Keys outside the [database] group are ignored, so a name there gives no setting.
    QTest::newRow("other group only")
        << QByteArray("[general]\nname=db1:nosolex\n") << QByteArray() << QStringList();
    // Text as other editors save it is read as written.
    const QString written = QString::fromUtf8("[database]\r\nname=db1:x\r\npassword=ţară\r\n");
    // The three byte order mark bytes come before UTF-8 text with CRLF line ends and letters
    // beyond ASCII.
    QTest::newRow("UTF-8 with byte order mark") << QByteArray() << "\xEF\xBB\xBF" + written.toUtf8()
                                                << QStringList{"db1:x", "", QString::fromUtf8("ţară"), ""};
    QTest::newRow("UTF-16LE with byte order mark")
        << QByteArray() << utf16(written, QStringConverter::Utf16LE)
        << QStringList{"db1:x", "", QString::fromUtf8("ţară"), ""};
    // This row puts the big-endian file in the system place while the little-endian row uses the
    // user place, so both places decode UTF-16.
    QTest::newRow("UTF-16BE with byte order mark")
        << utf16(written, QStringConverter::Utf16BE) << QByteArray()
        << QStringList{"db1:x", "", QString::fromUtf8("ţară"), ""};
    QTest::newRow("quotes keep blanks, escapes")
        << QByteArray()
        << QByteArray("[database]\nname = db1:x \n; a comment\n# another\npassword=\" a\\\"b\\\\c \"\n")
        << QStringList{"db1:x", "", " a\"b\\c ", ""};
}

void TestServer::settingsFiles()
{
    QFETCH(QByteArray, system);
    QFETCH(QByteArray, user);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    const QString systemFile = dir.filePath(QStringLiteral("etc/nosolex.conf"));
    const QString config = dir.filePath(QStringLiteral("config"));
    // isNull, not isEmpty: only a row without that file skips the write.
    if (!system.isNull())
        writeFile(systemFile, system);
    if (!user.isNull())
        writeFile(config + QStringLiteral("/nosolex/nosolex.conf"), user);
    // Both variables are set before connectionSettingsFiles is asked, so its list is built from
    // these paths: the system file first, then nosolex/nosolex.conf under XDG_CONFIG_HOME.
    qputenv("NOSOLEX_SYSTEM_CONFIG", QFile::encodeName(systemFile));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    QCOMPARE(connectionSettingsFiles(),
             (QStringList{systemFile, config + QStringLiteral("/nosolex/nosolex.conf")}));

    const std::optional<ConnectionSettings> settings = readConnectionSettings();
    // Unset before any check that follows, so a later check that fails does not leave them to the
    // rows and tests after it.
    qunsetenv("NOSOLEX_SYSTEM_CONFIG");
    qunsetenv("XDG_CONFIG_HOME");
    if (expected.isEmpty()) {
        QVERIFY(!settings);
        return;
    }
    QVERIFY(settings);
    QCOMPARE((QStringList{settings->name, settings->user, settings->password, settings->role}), expected);
}

void TestServer::refusedSettingsFiles_data()
{
    QTest::addColumn<QString>("kind"); // what stands at the user's settings file's name
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected"); // in this order, after the file's name
    // 300 bytes, more than the 255-byte limit that the user, password and role rows expect in the
    // message.
    const QByteArray longValue(300, 'x');
    QTest::newRow("FIFO") << "fifo" << QByteArray() << QStringList{"a FIFO, not a regular file"};
    QTest::newRow("directory") << "directory" << QByteArray()
                               << QStringList{"a directory, not a regular file"};
    // The file is a symbolic link to /dev/zero, so the refusal is about what the link leads to.
    QTest::newRow("device") << "device" << QByteArray() << QStringList{"a character device"};
    QTest::newRow("another user's file") << "nobody's" << QByteArray("[database]\nname=db1:x\n")
                                         << QStringList{"belongs to user nobody", "neither you nor root"};
    QTest::newRow("a file others may write")
        << "open to all" << QByteArray("[database]\nname=db1:x\n")
        << QStringList{"users other than its owner may write it", "0666"};
    QTest::newRow("a file its group may write")
        << "open to the group" << QByteArray("[database]\nname=db1:x\n")
        << QStringList{"users other than its owner may write it", "0660"};
    // 64 << 20 is 67108864 bytes, far over the 1048576-byte limit that the message names.
    QTest::newRow("64 MB name") << "file"
                                << "[database]\nname=" + QByteArray(64 << 20, 'x')
                                << QStringList{"larger than 1048576 bytes"};
    // UTF-16LE without a mark puts a NUL byte after every ASCII character, which is what the
    // expected message names.
    QTest::newRow("UTF-16 without byte order mark")
        << "file"
        << QByteArray(QStringEncoder(QStringConverter::Utf16LE)(QStringLiteral("[database]\nname=db1:x\n")))
        << QStringList{"NUL bytes", "UTF-8"};
    // The explicit length of 9 keeps the embedded NUL bytes, which the constructor from a C string
    // alone would stop at.
    QTest::newRow("UTF-16 mark, broken text") << "file" << QByteArray("\xFF\xFE[\0d\0\x00\xDC[", 9)
                                              << QStringList{"UTF-16LE", "not valid UTF-16LE"};
    // The two bytes beyond ASCII do not form valid UTF-8 here.
    QTest::newRow("Windows-1250 text") << "file"
                                       << QByteArray("[database]\nname=db1:x\npassword=\xFE"
                                                     "ar\xE3\n")
                                       << QStringList{"not UTF-8 text"};
    QTest::newRow("not INI") << "file" << QByteArray("[database]\nname db1:x\n")
                             << QStringList{"line 2 is neither"};
    QTest::newRow("group not closed")
        << "file" << QByteArray("[database\nname=db1:x\n") << QStringList{"line 1 opens a group"};
    // Longer than the Firebird client takes: named before any attach.
    QTest::newRow("300-byte password") << "file"
                                       << "[database]\nname=db1:x\npassword=" + longValue
                                       << QStringList{"password", "300 bytes", "255 bytes"};
    QTest::newRow("300-byte user") << "file"
                                   << "[database]\nname=db1:x\nuser=" + longValue
                                   << QStringList{"user", "300 bytes", "255 bytes"};
    QTest::newRow("300-byte role") << "file"
                                   << "[database]\nname=db1:x\nrole=" + longValue
                                   << QStringList{"role", "300 bytes", "255 bytes"};
    // "db1:/" is 5 bytes, plus 5000 gives the 5005 bytes expected in the message, against a limit
    // of 4095.
    QTest::newRow("name longer than a path") << "file"
                                             << "[database]\nname=db1:/" + QByteArray(5000, 'x')
                                             << QStringList{"name", "5005 bytes", "4095 bytes"};
}

// Every file that cannot be a settings file is refused at once, naming it: never waited on, never
// read as no setting.
void TestServer::refusedSettingsFiles()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("config"));
    const QString userFile = config + QStringLiteral("/nosolex/nosolex.conf");
    // The nosolex directory is made first; for every kind but "directory" the file itself is then
    // made inside it.
    QDir().mkpath(config + QStringLiteral("/nosolex"));
    if (kind == u"fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(userFile).constData(), 0600), 0);
    else if (kind == u"directory")
        QVERIFY(QDir().mkpath(userFile));
    else if (kind == u"device")
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), userFile));
    else
        writeFile(userFile, content);
    // Encoded once for the chown and chmod calls below, which take the path as bytes in the
    // file-name encoding.
    const QByteArray encoded = QFile::encodeName(userFile);
    if (kind == u"nobody's") {
        // chown to another owner needs root, so without it the row is skipped rather than failed.
        if (::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        // gid_t(-1) leaves the file's group as it is; only the owner changes.
        QCOMPARE(::chown(encoded.constData(), TestSupport::nobodyUid(), gid_t(-1)), 0);
    } else if (kind.startsWith(u"open to")) {
        // 0666 lets everybody write; 0660 lets only the group write besides the owner; both must
        // be refused.
        QCOMPARE(::chmod(encoded.constData(), kind.endsWith(u"all") ? 0666 : 0660), 0);
    }
    // The scope sets both variables for this test only, whether it ends by QFAIL, a failed check
    // or a return.
    TestSupport::EnvironmentScope environment;
    // The system place points at a file that is never created, so only the user file can cause the
    // refusal.
    environment.set("NOSOLEX_SYSTEM_CONFIG", dir.filePath(QStringLiteral("none.conf")));
    environment.set("XDG_CONFIG_HOME", config);
    try {
        // Any return without a throw means the file was accepted, which is a failure for every
        // row.
        readConnectionSettings();
        QFAIL("the file was taken");
    } catch (const AppError &error) {
        // The fragments are searched only from the first place the file name appears on, so each
        // must come after the name and in the row's order.
        QVERIFY2(error.message().contains(userFile) &&
                     TestSupport::containsInOrder(error.message().mid(error.message().indexOf(userFile)),
                                                  expected),
                 qPrintable(error.message().left(500)));
    }
}

// What QSettings writes, the reader reads back: the user's file may be written by it.
void TestServer::readsWhatQSettingsWrites()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("nosolex.conf"));
    const QStringList values{
        QStringLiteral("a,b;c"),        QStringLiteral("  blanks  "),      QStringLiteral("@at"),
        QString::fromUtf8("ţară şi Ă"), QStringLiteral("quote \" and \\"), QStringLiteral("tab\tline\nend"),
        QStringLiteral("= equals =")};
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("search"));
        for (int i = 0; i < values.size(); ++i)
            settings.setValue(QStringLiteral("key%1").arg(i), values[i]);
        // A bool written by QSettings comes back as the text "true".
        settings.setValue(QStringLiteral("on"), true);
        settings.endGroup();
        // A key with a slash written outside any group lands in the [database] group.
        settings.setValue(QStringLiteral("database/name"), QStringLiteral("db1:x"));
    }
    const auto groups = readSettingsFile(path);
    for (int i = 0; i < values.size(); ++i)
        QCOMPARE(groups.value(QStringLiteral("search")).value(QStringLiteral("key%1").arg(i)), values[i]);
    QCOMPARE(groups.value(QStringLiteral("search")).value(QStringLiteral("on")), QStringLiteral("true"));
    QCOMPARE(groups.value(QStringLiteral("database")).value(QStringLiteral("name")), QStringLiteral("db1:x"));
}

// The start itself meets a FIFO in place of the system's settings file: refused at once, the
// start fails with its name, nothing waits.
void TestServer::fifoSettingsFileStopsTheStart()
{
    auto place = TestSupport::makePlace();
    const QString systemFile = place->root.filePath(QStringLiteral("etc/nosolex.conf"));
    QDir().mkpath(place->root.filePath(QStringLiteral("etc")));
    // A FIFO blocks a reader until some writer opens it, so a start that opened it would wait
    // forever; nothing here ever writes to it.
    QCOMPARE(::mkfifo(QFile::encodeName(systemFile).constData(), 0644), 0);
    QVERIFY(!TestSupport::copyDatabase(QStringLiteral(FIXTURE_DB), place->work).isEmpty());

    // The third argument false starts the program as the test's own user, as the tests below pass
    // true to start it as nobody.
    TestSupport::WindowProbe probe(placeEnvironment(*place), place->work, false, place->probe);
    // Waits for whichever of the two replies comes first; only "failed" passes.
    QCOMPARE(probe.waitFor({QStringLiteral("started"), QStringLiteral("failed")}), QStringLiteral("failed"));
    const QString box = probe.seen().filter(QStringLiteral("box ")).value(0);
    QVERIFY2(box.contains(QStringLiteral("The settings file %1 is refused: it is a FIFO").arg(systemFile)),
             qPrintable(box));
    // -1 waits with no time limit, so the exit code read next is that of the finished process.
    QVERIFY(probe.process().waitForFinished(-1));
    QCOMPARE(probe.process().exitCode(), 1);
}

void TestServer::settingOverridesBothPlaces_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("outcome");
    // With no settings file the copy in the working directory opens and has rows.
    QTest::newRow("no setting: the current directory") << ""
                                                       << "rows";
    QTest::newRow("a file elsewhere") << "elsewhere"
                                      << "rows";
    // The named file does not exist; the error must name missing.gdb, proving that neither the
    // working directory nor the program's directory was tried instead.
    QTest::newRow("a missing file: no second place") << "missing"
                                                     << "missing.gdb";
    // The system file names the missing database but the user's empty name turns the setting off,
    // so the working directory's copy opens.
    QTest::newRow("turned off by the user") << "off"
                                            << "rows";
}

// Databases lie in the current directory and beside the program. With a setting, neither counts:
// the named database opens, or its error is the one reported.
void TestServer::settingOverridesBothPlaces()
{
    QFETCH(QString, setting);
    QFETCH(QString, outcome);
    auto place = TestSupport::makePlace();
    QVERIFY(!TestSupport::copyDatabase(QStringLiteral(FIXTURE_DB), place->work).isEmpty());
    const QString elsewhere = place->root.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
    // A second copy under a name of its own in another directory, reachable only through the
    // setting.
    QVERIFY(!TestSupport::copyDatabase(QStringLiteral(FIXTURE_DB), elsewhere, QStringLiteral("other.gdb"))
                 .isEmpty());
    const QString systemFile = place->root.filePath(QStringLiteral("etc/nosolex.conf"));
    const QString userFile = place->root.filePath(QStringLiteral("config/nosolex/nosolex.conf"));
    if (setting == u"elsewhere") {
        writeFile(systemFile, "[database]\nname=" + QFile::encodeName(elsewhere) + "/other.gdb\n");
    } else if (setting == u"missing") {
        writeFile(systemFile, "[database]\nname=" + QFile::encodeName(elsewhere) + "/missing.gdb\n");
    } else if (setting == u"off") {
        writeFile(systemFile, "[database]\nname=" + QFile::encodeName(elsewhere) + "/missing.gdb\n");
        writeFile(userFile, "[database]\nname=\n");
    }
    // A database beside the program that would fail if it were ever tried.
    writeFile(QDir(place->bin).filePath(QStringLiteral("nosolex.gdb")), "not a database");

    TestSupport::WindowProbe probe(placeEnvironment(*place), place->work, false, place->probe);
    const QString started = probe.waitFor({QStringLiteral("started"), QStringLiteral("failed")});
    if (outcome == u"rows") {
        QCOMPARE(started, QStringLiteral("started"));
        const QString rows = probe.ask(QStringLiteral("rows"), QStringLiteral("rows "));
        // "rows 0 " would be a database that opened but showed no rows; any other count passes.
        QVERIFY2(rows.startsWith(QStringLiteral("rows ")) && !rows.startsWith(QStringLiteral("rows 0 ")),
                 qPrintable(rows));
        probe.send(QStringLiteral("quit"));
        QVERIFY(probe.process().waitForFinished(-1));
        // A start that succeeds writes no log in the working directory.
        QVERIFY(!QFile::exists(QDir(place->work).filePath(QStringLiteral("nosolexd.log"))));
        return;
    }
    QCOMPARE(started, QStringLiteral("failed"));
    const QString box = probe.seen().filter(QStringLiteral("box ")).value(0);
    // The start failure box begins with the program's fixed title line, then the error.
    QVERIFY2(box.startsWith(QStringLiteral("box Eroare la pornirea aplicatiei.")), qPrintable(box));
    QVERIFY2(box.contains(outcome), qPrintable(box));
    const QByteArray log = fileBytes(QDir(place->work).filePath(QStringLiteral("nosolexd.log")));
    // The log holds exactly one CRLF-ended line, the one error of this start.
    QCOMPARE(log.count("\r\n"), 1);
    QVERIFY2(log.contains(outcome.toUtf8()), log.constData());
}

// The administrator's file that this user may not read is an error of the start, not a quiet
// fall back to the local file.
void TestServer::unreadableSystemSetting()
{
    // getuid, the real user: the copy is started as another user, which only root may do.
    if (::getuid() != 0)
        QSKIP("starting a copy as another user needs root");
    auto place = TestSupport::makePlace();
    // Qt's permission flags are hex, one digit per class: 0x7755 gives the owner all rights and
    // the group and others read and search, like mode 0755, so the other user can reach the place.
    QFile::setPermissions(place->root.path(), QFileDevice::Permissions(0x7755));
    QVERIFY(!TestSupport::copyDatabase(QStringLiteral(FIXTURE_DB), place->work).isEmpty());
    const QString systemFile = place->root.filePath(QStringLiteral("etc/nosolex.conf"));
    writeFile(systemFile, "[database]\nname=db1:nosolex\npassword=secret\n");
    // Read and write for the owner, root, only; the other user cannot open it.
    QFile::setPermissions(systemFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::setPermissions(place->root.filePath(QStringLiteral("etc")), QFileDevice::Permissions(0x7755));
    // Every class may read, write and search the work directory, where the other user writes its
    // log, home and instance files.
    QFile::setPermissions(place->work, QFileDevice::Permissions(0x7777));
    // The Firebird lock directory is handed to nobody so the started user can make its lock files
    // there.
    QVERIFY(::chown(QFile::encodeName(place->root.filePath(QStringLiteral("locks"))).constData(),
                    TestSupport::nobodyUid(), TestSupport::nogroupGid()) == 0);
    QProcessEnvironment environment = placeEnvironment(*place);
    // HOME and the instance directory point into the writable work directory instead of root's.
    environment.insert(QStringLiteral("HOME"), place->work);
    environment.insert(QStringLiteral("NOSOLEX_INSTANCE_DIR"), place->work);

    TestSupport::WindowProbe probe(environment, place->work, true, place->probe);
    QCOMPARE(probe.waitFor({QStringLiteral("started"), QStringLiteral("failed")}), QStringLiteral("failed"));
    const QString box = probe.seen().filter(QStringLiteral("box ")).value(0);
    // The message names the unreadable file; a start that fell back to a local database would
    // answer "started" instead.
    QVERIFY2(box.contains(QStringLiteral("Cannot read the settings file ") + systemFile), qPrintable(box));
}

void TestServer::foreignSettingsFileStopsTheStart_data()
{
    QTest::addColumn<bool>("asNobody");
    QTest::addColumn<uid_t>("owner");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("reason");
    // Run as root: a file owned by nobody is neither root's nor the caller's own.
    QTest::newRow("root's start, nobody's file")
        << false << TestSupport::nobodyUid() << 0644 << "belongs to user nobody";
    QTest::newRow("nobody's start, its own file that others may write")
        << true << TestSupport::nobodyUid() << 0666 << "users other than its owner may write it";
    // An account that the machine does not have: a user removed, or one of another machine's.
    QTest::newRow("nobody's start, a file of another account")
        << true << uid_t(4242) << 0644 << "belongs to user 4242";
}

// A settings file someone else could have written names the database another user chose: the start
// is refused with the file and the reason, as OpenSSH refuses such a configuration.
void TestServer::foreignSettingsFileStopsTheStart()
{
    QFETCH(bool, asNobody);
    QFETCH(uid_t, owner);
    QFETCH(int, mode);
    QFETCH(QString, reason);
    // chown to other owners and a start as nobody both need root.
    if (::getuid() != 0)
        QSKIP("files of other users, and starts as another user, need root");
    auto place = TestSupport::makePlace();
    // The whole place must be reachable when the program runs as nobody.
    QVERIFY(TestSupport::openToAll(place->root.path()));
    QVERIFY(!TestSupport::copyDatabase(QStringLiteral(FIXTURE_DB), place->work).isEmpty());
    const QString userFile = place->root.filePath(QStringLiteral("config/nosolex/nosolex.conf"));
    const QString elsewhere = place->root.filePath(QStringLiteral("elsewhere.gdb"));
    QVERIFY(!TestSupport::copyDatabase(QStringLiteral(FIXTURE_DB), place->root.path(),
                                       QStringLiteral("elsewhere.gdb"))
                 .isEmpty());
    // The file names a real, openable database; the test passes only if that database is never
    // opened or named.
    writeFile(userFile, "[database]\nname=" + QFile::encodeName(elsewhere) + '\n');
    // gid_t(-1) keeps the group; only the owner is set from the row.
    QCOMPARE(::chown(QFile::encodeName(userFile).constData(), owner, gid_t(-1)), 0);
    // chmod after writing, so the mode is exactly the row's and not narrowed by the umask.
    QCOMPARE(::chmod(QFile::encodeName(userFile).constData(), mode_t(mode)), 0);
    QProcessEnvironment environment = placeEnvironment(*place);
    if (asNobody) {
        // Only a start as nobody needs the work directory writable by all and the lock directory
        // given to nobody.
        QFile::setPermissions(place->work, QFileDevice::Permissions(0x7777));
        QVERIFY(::chown(QFile::encodeName(place->root.filePath(QStringLiteral("locks"))).constData(),
                        TestSupport::nobodyUid(), TestSupport::nogroupGid()) == 0);
        environment.insert(QStringLiteral("HOME"), place->work);
        environment.insert(QStringLiteral("NOSOLEX_INSTANCE_DIR"), place->work);
    }

    TestSupport::WindowProbe probe(environment, place->work, asNobody, place->probe);
    QCOMPARE(probe.waitFor({QStringLiteral("started"), QStringLiteral("failed")}), QStringLiteral("failed"));
    const QString box = probe.seen().filter(QStringLiteral("box ")).value(0);
    // The box names the file and the reason, but never the database the refused file named.
    QVERIFY2(box.contains(QStringLiteral("The settings file %1 is refused: ").arg(userFile)) &&
                 box.contains(reason) && !box.contains(elsewhere),
             qPrintable(box));
}

namespace {

// The password given to NOSOLEX_READER when startServer creates it, and used by every setting that
// must attach.
const QString ReaderPassword = QStringLiteral("reader-test-password");

// A setting that names a server's database name, attached as the reading user through its role.
QByteArray readerSetting(const QString &name, const QString &password)
{
    // The two-argument arg fills %1 and %2 in one pass, so a '%' inside the name is not replaced
    // again by the password.
    return QStringLiteral("[database]\nname=%1\nuser=NOSOLEX_READER\npassword=%2\nrole=NOSOLEX_READ\n")
        .arg(name, password)
        .toUtf8();
}

} // namespace

TestSupport::FirebirdServer *TestServer::server()
{
    // Only the first call tries a start: after a failure m_serverProblem is set and later calls go
    // straight to the skip or failure.
    if (!m_server && m_serverProblem.isEmpty()) {
        // Computed before the start, so that any failure of startServer is a skip when a
        // prerequisite is absent and a failure otherwise.
        m_serverMissing = !TestSupport::haveFullDatabase() ||
                          !TestSupport::FirebirdInstallation::machine().serverPackageInstalled();
        m_server = startServer();
    }
    if (!m_server) {
        // qSkip and qFail record the result but do not leave the test, so null is returned and
        // every caller must return when it gets null.
        if (m_serverMissing)
            QTest::qSkip(qPrintable(m_serverProblem), __FILE__, __LINE__);
        else
            QTest::qFail(qPrintable(m_serverProblem), __FILE__, __LINE__);
    }
    return m_server.get();
}

std::unique_ptr<TestSupport::FirebirdServer> TestServer::startServer()
{
    // Without the full classification there is nothing to prepare, so no server object is made.
    if (!TestSupport::haveFullDatabase()) {
        m_serverProblem = QStringLiteral("the full classification database has not been built");
        return nullptr;
    }
    auto server = std::make_unique<TestSupport::FirebirdServer>();
    // isReady false means the object could not be set up; its error text becomes the reason
    // reported by every server test.
    if (!server->isReady()) {
        m_serverProblem = server->error();
        return nullptr;
    }
    // The administrator's commands: prepare the built database, start, add the reading user.
    const QString prepared = TestSupport::FirebirdServer::run(
        QStringLiteral("sh"),
        {QStringLiteral(PREPARE_SERVER_PATH), QStringLiteral(FULL_DB), server->aliasPath()}, QString(),
        server->clientEnvironment());
    // run reports a failure as text starting with "failed"; that text is kept whole in the reason.
    if (prepared.startsWith(QStringLiteral("failed"))) {
        m_serverProblem = QStringLiteral("preparing the database failed: ") + prepared;
        return nullptr;
    }
    {
        // As Debian's service runs it, in the system's UTF-8 locale whatever the test's own: the
        // server turns a database's path into the bytes of a file name in its locale.
        TestSupport::EnvironmentScope serverLocale;
        // The scope restores the test's own LC_ALL when it closes, so only the server process gets
        // C.UTF-8.
        serverLocale.set("LC_ALL", QByteArray("C.UTF-8"));
        if (!server->start()) {
            m_serverProblem = server->error();
            return nullptr;
        }
    }
    // The user is added only after the server runs; addUser returns "failed..." text on failure,
    // checked as for the preparation.
    const QString created = server->addUser(QStringLiteral("NOSOLEX_READER"), ReaderPassword);
    if (created.startsWith(QStringLiteral("failed"))) {
        m_serverProblem = QStringLiteral("creating the user failed: ") + created;
        return nullptr;
    }
    return server;
}

void TestServer::cleanupTestCase()
{
    // Destroys the shared server once every test has run, since m_server would otherwise live
    // until the test object itself goes away.
    m_server.reset();
}

QProcessEnvironment TestServer::settingEnvironment(const TestSupport::FirebirdServer &fb, const QString &name,
                                                   const QString &password, const QTemporaryDir &work)
{
    // Rewrites the one shared user file each time, so a test sees only the name and password of
    // its own call.
    writeFile(m_config.filePath(QStringLiteral("nosolex/nosolex.conf")), readerSetting(name, password));
    // Starts from the server's client environment so the program reaches this server.
    QProcessEnvironment environment = fb.clientEnvironment();
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_config.path());
    // The system place points at a file that does not exist in work, so only the user file gives
    // the setting.
    environment.insert(QStringLiteral("NOSOLEX_SYSTEM_CONFIG"), work.filePath(QStringLiteral("none.conf")));
    return environment;
}

// The reading user gets exactly what the program needs, through the role, and nothing to write.
void TestServer::preparationRefusesOtherDatabases_data()
{
    QTest::addColumn<QString>("database");
    // Built by the fixtures but not by the builder the preparation expects.
    QTest::newRow("made without the builder") << "made";
    // The check record and two tables are removed from a built copy, as an earlier builder's
    // database would lack them.
    QTest::newRow("of an earlier builder") << "earlier";
    // One byte of a disease name flipped in a built copy; a negative result would mean it was not
    // flipped.
    QTest::newRow("built, then damaged") << "damaged";
}

// What the program would refuse is not served either: refused before anything is written.
void TestServer::preparationRefusesOtherDatabases()
{
    QFETCH(QString, database);
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("built.gdb"));
    if (database == u"made") {
        DatabaseFixtures::build(source, DatabaseFixtures::Fault::None);
    } else {
        QVERIFY(
            !TestSupport::copyDatabase(QStringLiteral(FIXTURE_DB), dir.path(), QStringLiteral("built.gdb"))
                 .isEmpty());
        if (database == u"earlier")
            DatabaseFixtures::rewriteRows(source,
                                          DatabaseFixtures::withoutCheckRecord() +
                                              QStringList{QStringLiteral("drop table nosolex_node_answers"),
                                                          QStringLiteral("drop table nosolex_code_digest")});
        else
            QVERIFY(DatabaseDamage::flipByte(source, DatabaseDamage::Place::DiseaseName) >= 0);
    }
    const QString served = dir.filePath(QStringLiteral("served/nosolex.fdb"));
    QDir().mkpath(dir.filePath(QStringLiteral("served")));
    const TestSupport::ProcessRun run =
        TestSupport::runProcess(QStringLiteral("sh"), {QStringLiteral(PREPARE_SERVER_PATH), source, served});
    // Exit code 1 is the refusal; output is shown if it differs.
    QVERIFY2(run.exitCode == 1, qPrintable(run.output));
    QVERIFY2(TestSupport::containsInOrder(run.output, {QStringLiteral("nosolex-mkdb: "), source,
                                                       QStringLiteral("not a classification database"),
                                                       QStringLiteral("nothing was written")}),
             qPrintable(run.output));
    // Hidden files are listed too, so no temporary file may be left in the target directory
    // either.
    QCOMPARE(QDir(dir.filePath(QStringLiteral("served"))).entryList(QDir::Files | QDir::Hidden),
             QStringList());
}

// Another file put at the built database's name while the preparation runs, again and again: what is
// installed is always the copy that was checked, a whole classification as built, or nothing.
void TestServer::preparationInstallsWhatItChecked()
{
    QTemporaryDir dir;
    const QString source =
        TestSupport::copyDatabase(QStringLiteral(FIXTURE_DB), dir.path(), QStringLiteral("built.gdb"));
    const QString other =
        TestSupport::copyDatabase(QStringLiteral(FIXTURE_DB), dir.path(), QStringLiteral("other.gdb"));
    // The second file differs from the first by one flipped byte, so it fails the check.
    QVERIFY(DatabaseDamage::flipByte(other, DatabaseDamage::Place::DiseaseName) >= 0);
    const QString served = dir.filePath(QStringLiteral("served/nosolex.fdb"));
    QDir().mkpath(dir.filePath(QStringLiteral("served")));

    // The two files trade names in one step, over and over, for the whole of every run.
    std::atomic<bool> stop = false;
    std::atomic<int> swaps = 0;
    std::thread swapper([&] {
        const QByteArray first = QFile::encodeName(source);
        const QByteArray second = QFile::encodeName(other);
        while (!stop) {
            // RENAME_EXCHANGE swaps the two names in one atomic step on Linux, so at every moment
            // each name holds one whole file, the good or the damaged one.
            if (::renameat2(AT_FDCWD, first.constData(), AT_FDCWD, second.constData(), RENAME_EXCHANGE) == 0)
                ++swaps;
        }
    });
    // Stops and joins the thread on every way out, including a check that returns early;
    // destroying a thread that is still joinable would call std::terminate.
    const auto joined = qScopeGuard([&] {
        stop = true;
        swapper.join();
    });
    int installed = 0;
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Each attempt starts with no file installed, so a failed run that left one behind is
        // caught below.
        QFile::remove(served);
        const int before = swaps;
        const TestSupport::ProcessRun run = TestSupport::runProcess(
            QStringLiteral("sh"), {QStringLiteral(PREPARE_SERVER_PATH), source, served});
        // Proves that at least one swap happened during this very run, so the race was really
        // exercised.
        QVERIFY2(swaps > before, "the files did not trade names during the run");
        // A refusal is allowed only if it says nothing was written and no file is installed.
        if (run.exitCode != 0) {
            QVERIFY2(run.output.contains(QStringLiteral("nothing was written")), qPrintable(run.output));
            QVERIFY(!QFile::exists(served));
            continue;
        }
        ++installed;
        const TestSupport::ProcessRun check =
            TestSupport::runProcess(QStringLiteral(MKDB_PATH), {QStringLiteral("--check"), served});
        QVERIFY2(check.exitCode == 0, qPrintable(check.output));
    }
    // Any number from 0 to 4 passes, since which file each run reads depends on timing.
    qInfo("%d of 4 preparations installed a database, each one as built", installed);
}

void TestServer::readOnlyRoleOnTheServer()
{
    TestSupport::FirebirdServer *fb = server();
    // server() has already recorded a skip or failure.
    if (!fb)
        return;
    const QString reader = QStringLiteral("NOSOLEX_READER");
    QString reads = QStringLiteral("select count(*) from diseases;\n"
                                   "select count(*) from blocks;\n"
                                   "select count(*) from complete_diseases_tree;\n"
                                   "select count(*) from getchildrenblocks(1);\n");
    // The WHO's notes and their digest, which the program reads too.
    if (QFile::exists(QStringLiteral(ICD_NOTES)))
        reads += QStringLiteral("select count(*) from notes;\nselect count(*) from nosolex_notes_digest;\n");
    const QString withRole =
        fb->isql(QStringLiteral("nosolex"), reader, ReaderPassword, reads, QStringLiteral("NOSOLEX_READ"));
    // A failed attach or query starts with "failed"; 10196 must appear among the counts read
    // through the role.
    QVERIFY2(!withRole.startsWith(QStringLiteral("failed")) && withRole.contains(QStringLiteral("10196")),
             qPrintable(withRole));
    // The same user without the role may not read the tables.
    const QString withoutRole = fb->isql(QStringLiteral("nosolex"), reader, ReaderPassword,
                                         QStringLiteral("select count(*) from diseases;\n"));
    QVERIFY2(withoutRole.contains(QStringLiteral("no permission")), qPrintable(withoutRole));
    // With the role, writing is refused as well.
    const QString write = fb->isql(QStringLiteral("nosolex"), reader, ReaderPassword,
                                   QStringLiteral("update blocks set title = 'x' where id = 1;\n"),
                                   QStringLiteral("NOSOLEX_READ"));
    QVERIFY2(write.startsWith(QStringLiteral("failed")), qPrintable(write));
}

void TestServer::programAgainstTheServer()
{
    TestSupport::FirebirdServer *fb = server();
    if (!fb)
        return;
    QTemporaryDir work;
    QProcessEnvironment environment =
        settingEnvironment(*fb, fb->databaseName(QStringLiteral("nosolex")), ReaderPassword, work);

    TestSupport::WindowProbe probe(environment, work.path());
    QCOMPARE(probe.waitFor({QStringLiteral("started"), QStringLiteral("failed")}), QStringLiteral("started"));
    // The probe's reply for the whole list: 10660 rows shown of 10660.
    QCOMPARE(probe.ask(QStringLiteral("rows"), QStringLiteral("rows ")),
             QStringLiteral("rows 10660 total 10660"));
    // Chapter I, group A00-A09: the intestinal infectious diseases.
    const QString rows = probe.ask(QStringLiteral("select 0 0"), QStringLiteral("rows "));
    // Choosing a group narrows the shown rows while the total stays 10660.
    QVERIFY2(rows.endsWith(QStringLiteral(" total 10660")) &&
                 rows != QStringLiteral("rows 10660 total 10660"),
             qPrintable(rows));
    QCOMPARE(probe.waitFor({QStringLiteral("status ")}), QStringLiteral("status Total maladii: 10660"));
    const QString details = probe.ask(QStringLiteral("details"), QStringLiteral("details "));
    QVERIFY2(details.contains(QStringLiteral("A00.0")) && details.contains(QStringLiteral("Cholera")),
             qPrintable(details));
    // The WHO's notes came through the reading role as well.
    if (QFile::exists(QStringLiteral(ICD_NOTES)))
        QVERIFY2(details.contains(QStringLiteral("Sursa notelor:")), qPrintable(details));
    probe.send(QStringLiteral("quit"));
    QVERIFY(probe.process().waitForFinished(-1));
    QCOMPARE(probe.process().exitCode(), 0);
    QVERIFY(!QFile::exists(work.filePath(QStringLiteral("nosolexd.log"))));

    // The program itself on a real X server: its main window comes up from the server's rows.
    TestSupport::XvfbServer xvfb;
    // The window test is skipped when no X server can be started; the checks above stand on their
    // own.
    if (!xvfb.isRunning())
        QSKIP("Xvfb could not be started");
    QTemporaryDir instances;
    environment.insert(QStringLiteral("DISPLAY"), xvfb.display());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // A fresh instance directory of its own for this start.
    environment.insert(QStringLiteral("NOSOLEX_INSTANCE_DIR"), instances.path());
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(work.path());
    // The program's errors go to the test's own output while it runs.
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(NOSOLEXD_PATH), {});
    QVERIFY(program.waitForStarted());
    // Polls for a visible main window belonging to this process id on the Xvfb display.
    const bool shown = TestSupport::waitWhileRunning(program, [&] {
        return !TestSupport::visibleWindowsOf(xvfb.display(), program.processId(),
                                              TestSupport::mainWindowName())
                    .isEmpty();
    });
    // Checked before shown, so a program that died while waiting is reported as not running.
    QCOMPARE(program.state(), QProcess::Running);
    QVERIFY(shown);
    // terminate sends SIGTERM; the exit code 0 that follows means the program ends on it without
    // error.
    program.terminate();
    QVERIFY(program.waitForFinished(-1));
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(!QFile::exists(work.filePath(QStringLiteral("nosolexd.log"))));
}

void TestServer::failedStartAgainstTheServer_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("expected");
    QTest::newRow("wrong password") << "password"
                                    << "Your user name and password are not defined";
    QTest::newRow("nothing listens on the port")
        << "port"
        << "Unable to complete network request to host \"127.0.0.1\"";
    QTest::newRow("no such database") << "database"
                                      << "No such file or directory";
}

void TestServer::failedStartAgainstTheServer()
{
    QFETCH(QString, fault);
    QFETCH(QString, expected);
    TestSupport::FirebirdServer *fb = server();
    if (!fb)
        return;
    QString name = fb->databaseName(QStringLiteral("nosolex"));
    QString password = ReaderPassword;
    if (fault == u"password") {
        password = QStringLiteral("not-the-password");
    } else if (fault == u"database") {
        // A path under the server's root that was never created.
        name = fb->databaseName(fb->root() + QStringLiteral("/data/missing.fdb"));
    } else {
        // A port that was free a moment ago: nothing answers there.
        QTcpServer closed;
        // Port 0 lets the system choose a free port; closed is destroyed at the end of this block,
        // so nothing listens on it when the program connects.
        QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
        name = QStringLiteral("127.0.0.1/%1:nosolex").arg(closed.serverPort());
    }
    QTemporaryDir work;
    QProcessEnvironment environment = settingEnvironment(*fb, name, password, work);
    // A UTF-8 locale that every Debian system has: the Firebird client passes the program's own
    // path to the server in the locale's character set, and the tree may lie in a path beyond
    // ASCII ("/srv/cod sursă"), which an absent locale (the C one) cannot spell.
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));

    TestSupport::WindowProbe probe(environment, work.path());
    QCOMPARE(probe.waitFor({QStringLiteral("started"), QStringLiteral("failed")}), QStringLiteral("failed"));
    const QString box = probe.seen().filter(QStringLiteral("box ")).value(0);
    // The failure box begins with the program's fixed start-failure title.
    QVERIFY2(box.startsWith(QStringLiteral("box Eroare la pornirea aplicatiei.")), qPrintable(box));
    QVERIFY2(box.contains(expected), qPrintable(box));
    const QByteArray log = fileBytes(work.filePath(QStringLiteral("nosolexd.log")));
    // One CRLF-ended line: the single error of this start, written in work.
    QCOMPARE(log.count("\r\n"), 1);
    QVERIFY2(log.contains(expected.toUtf8()), log.constData());
}

// The server goes away under a running program: the next group chosen shows the client's error
// in a box and the program goes on with the rows it has. It does not attach again by itself: the
// rows on screen come from one snapshot of the database, and a fresh attachment could see another
// (the administrator may have replaced the classification meanwhile), so the tree's block ids
// and the list would no longer belong together. A new start reads both from the server again.
void TestServer::serverStoppedWhileRunning()
{
    TestSupport::FirebirdServer *fb = server();
    // server() has already recorded a skip or failure.
    if (!fb)
        return;
    QTemporaryDir work;
    QProcessEnvironment environment =
        settingEnvironment(*fb, fb->databaseName(QStringLiteral("nosolex")), ReaderPassword, work);

    TestSupport::WindowProbe probe(environment, work.path());
    QCOMPARE(probe.waitFor({QStringLiteral("started"), QStringLiteral("failed")}), QStringLiteral("started"));
    // A first group chosen while the server runs, kept to compare with the list after the stop.
    const QString chapter = probe.ask(QStringLiteral("select 0"), QStringLiteral("rows "));
    QVERIFY2(chapter.startsWith(QStringLiteral("rows ")), qPrintable(chapter));

    // The shared server is stopped for the first time here and started again below, so the tests
    // after this one find it running.
    fb->stop();
    const QString box = probe.ask(QStringLiteral("select 1"), QStringLiteral("rows "));
    // An error box during the run, not the box of a failed start.
    QVERIFY2(box.startsWith(QStringLiteral("box ")) && !box.contains(QStringLiteral("Eroare la pornirea")),
             qPrintable(box));
    // Still usable on its rows: the list as it was, and the details of its current row.
    QCOMPARE(probe.ask(QStringLiteral("rows"), QStringLiteral("rows ")), chapter);
    const QString details = probe.ask(QStringLiteral("details"), QStringLiteral("details "));
    QVERIFY2(details.startsWith(QStringLiteral("details ")) && details.contains(QStringLiteral("A00.0")),
             qPrintable(details));

    // The server back: this copy keeps its lost attachment, a new start works.
    QVERIFY2(fb->start(), qPrintable(fb->error()));
    const QString again = probe.ask(QStringLiteral("select 2"), QStringLiteral("rows "));
    // The old attachment stays lost after the restart: this copy still answers with a box.
    QVERIFY2(again.startsWith(QStringLiteral("box ")), qPrintable(again));
    probe.send(QStringLiteral("quit"));
    QVERIFY(probe.process().waitForFinished(-1));

    // Same environment, so the same setting: a fresh start attaches anew and reads both tree and
    // list again.
    TestSupport::WindowProbe restarted(environment, work.path());
    QCOMPARE(restarted.waitFor({QStringLiteral("started"), QStringLiteral("failed")}),
             QStringLiteral("started"));
    const QString rows = restarted.ask(QStringLiteral("select 2"), QStringLiteral("rows "));
    QVERIFY2(rows.startsWith(QStringLiteral("rows ")) && rows.endsWith(QStringLiteral(" total 10660")),
             qPrintable(rows));
    restarted.send(QStringLiteral("quit"));
    QVERIFY(restarted.process().waitForFinished(-1));
    QCOMPARE(restarted.process().exitCode(), 0);
}

// Generates main, which runs every private slot of TestServer as a test; each _data slot feeds the
// rows of the test of the same name.
QTEST_MAIN(TestServer)
// A service or a cron job starts the program in the C locale, which spells no letter beyond ASCII,
// while the database lies in a folder named in Romanian: built there by nosolex-mkdb and opened
// from there (the private copy of it too), or named on the server.
void TestServer::databaseAtAPathBeyondAsciiInTheCLocale_data()
{
    // False builds a local database with nosolex-mkdb; true copies the server's database under the
    // folder.
    QTest::addColumn<bool>("onTheServer");
    QTest::newRow("local file") << false;
    QTest::newRow("on the server") << true;
}

void TestServer::databaseAtAPathBeyondAsciiInTheCLocale()
{
    QFETCH(bool, onTheServer);
    auto place = TestSupport::makePlace();
    QProcessEnvironment environment = placeEnvironment(*place);
    // Removes every locale variable the runner may have, so nothing but the LC_ALL=C below decides
    // the locale.
    for (const char *name : {"LANG", "LANGUAGE", "LC_CTYPE", "LC_MESSAGES"})
        environment.remove(QLatin1String(name));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    const QString folder = QStringLiteral("cod sursă");
    QString name;
    if (onTheServer) {
        TestSupport::FirebirdServer *fb = server();
        if (!fb)
            return;
        // The path lies under the server's root, in a folder whose name has a letter beyond ASCII.
        const QString path = fb->root() + QStringLiteral("/data/") + folder + QStringLiteral("/nosolex.fdb");
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        // aliasPath is the database that startServer prepared, so the copy holds the full
        // classification.
        QVERIFY(QFile::copy(fb->aliasPath(), path));
        name = fb->databaseName(path);
        writeFile(place->root.filePath(QStringLiteral("etc/nosolex.conf")),
                  readerSetting(name, ReaderPassword));
    } else {
        name = place->root.filePath(folder + QStringLiteral("/nosolex.gdb"));
        QVERIFY(QDir().mkpath(QFileInfo(name).absolutePath()));
        TestSupport::RunOptions options;
        options.environment = environment;
        // The builder runs in the same C-locale environment as the program, so it too must create
        // a file under a folder beyond ASCII.
        const TestSupport::ProcessRun built = TestSupport::runProcess(
            QStringLiteral(MKDB_PATH), {QStringLiteral(SOURCE_DIR "/data/sample-icd10.xml"), name}, options);
        QVERIFY2(built.exitCode == 0, qPrintable(built.output + built.error));
        QVERIFY(QFile::exists(name));
        // The path is written as UTF-8 bytes, whatever the locale the program is started in.
        writeFile(place->root.filePath(QStringLiteral("etc/nosolex.conf")),
                  "[database]\nname=" + name.toUtf8() + '\n');
        // The private copy the program opens lies below a folder beyond ASCII as well.
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), place->root.filePath(QStringLiteral("cache ă")));
    }

    TestSupport::WindowProbe probe(environment, place->work, false, place->probe);
    const QString started = probe.waitFor({QStringLiteral("started"), QStringLiteral("failed")});
    // On failure the probe's whole transcript is shown.
    QVERIFY2(started == u"started", qPrintable(probe.seen().join(u'\n')));
    const QString rows = probe.ask(QStringLiteral("rows"), QStringLiteral("rows "));
    QVERIFY2(rows.startsWith(QStringLiteral("rows ")) && !rows.startsWith(QStringLiteral("rows 0 ")),
             qPrintable(rows));
    probe.send(QStringLiteral("quit"));
    // The program must end normally after quit, with exit code 0 and no error log.
    QVERIFY(probe.process().waitForFinished(-1));
    QCOMPARE(probe.process().exitCode(), 0);
    QVERIFY(!QFile::exists(QDir(place->work).filePath(QStringLiteral("nosolexd.log"))));
}

#include "tst_server.moc"
