// The setting that names the database, and the program against a real Firebird server.

#include "TestSupport.h"
#include "WindowProbe.h"
#include "data/ConnectionSettings.h"

#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

Q_DECLARE_METATYPE(std::optional<ConnectionSettings>)

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestServer : public QObject
{
    Q_OBJECT

private slots:
    void settingsFiles_data();
    void settingsFiles();
    void settingOverridesBothPlaces_data();
    void settingOverridesBothPlaces();
    void unreadableSystemSetting();

private:
    // A place to start the probe from: its own copy in bin/, the current directory work/.
    struct Place
    {
        QTemporaryDir root;
        QString work;
        QString bin;
        QString probe;
        QProcessEnvironment environment;
    };
    std::unique_ptr<Place> makePlace();
};

void TestServer::settingsFiles_data()
{
    QTest::addColumn<QByteArray>("system");
    QTest::addColumn<QByteArray>("user");
    QTest::addColumn<QStringList>("expected"); // name, user, password, role; empty: no setting

    QTest::newRow("no files") << QByteArray() << QByteArray() << QStringList();
    QTest::newRow("system file") << QByteArray(
                                        "[database]\nname=db1/3051:nosolex\nuser=READER\npassword=secret\n"
                                        "role=NOSOLEX_READ\n")
                                 << QByteArray()
                                 << QStringList{"db1/3051:nosolex", "READER", "secret", "NOSOLEX_READ"};
    QTest::newRow("user file") << QByteArray() << QByteArray("[database]\nname=/srv/nosolex.gdb\n")
                               << QStringList{"/srv/nosolex.gdb", "", "", ""};
    QTest::newRow("user overrides key by key")
        << QByteArray("[database]\nname=db1:nosolex\nuser=READER\npassword=one\n")
        << QByteArray("[database]\npassword=two\n") << QStringList{"db1:nosolex", "READER", "two", ""};
    QTest::newRow("user turns it off") << QByteArray("[database]\nname=db1:nosolex\nuser=READER\n")
                                       << QByteArray("[database]\nname=\n") << QStringList();
    QTest::newRow("comma and semicolon kept")
        << QByteArray() << QByteArray("[database]\nname=db1:x\npassword=\"a,b;c\"\n")
        << QStringList{"db1:x", "", "a,b;c", ""};
    QTest::newRow("unquoted comma") << QByteArray() << QByteArray("[database]\nname=db1:x\npassword=a,b\n")
                                    << QStringList{"db1:x", "", "a,b", ""};
    QTest::newRow("other group only")
        << QByteArray("[general]\nname=db1:nosolex\n") << QByteArray() << QStringList();
}

void TestServer::settingsFiles()
{
    QFETCH(QByteArray, system);
    QFETCH(QByteArray, user);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    const QString systemFile = dir.filePath(QStringLiteral("etc/nosolex.conf"));
    const QString config = dir.filePath(QStringLiteral("config"));
    if (!system.isNull())
        writeFile(systemFile, system);
    if (!user.isNull())
        writeFile(config + QStringLiteral("/nosolex/nosolex.conf"), user);
    qputenv("NOSOLEX_SYSTEM_CONFIG", QFile::encodeName(systemFile));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    QCOMPARE(connectionSettingsFiles(),
             (QStringList{systemFile, config + QStringLiteral("/nosolex/nosolex.conf")}));

    const std::optional<ConnectionSettings> settings = readConnectionSettings();
    qunsetenv("NOSOLEX_SYSTEM_CONFIG");
    qunsetenv("XDG_CONFIG_HOME");
    if (expected.isEmpty()) {
        QVERIFY(!settings);
        return;
    }
    QVERIFY(settings);
    QCOMPARE((QStringList{settings->name, settings->user, settings->password, settings->role}), expected);
}

std::unique_ptr<TestServer::Place> TestServer::makePlace()
{
    auto place = std::make_unique<Place>();
    place->work = place->root.filePath(QStringLiteral("work"));
    place->bin = place->root.filePath(QStringLiteral("bin"));
    QDir().mkpath(place->work);
    QDir().mkpath(place->bin);
    QDir().mkpath(place->root.filePath(QStringLiteral("locks")));
    place->probe = QDir(place->bin).filePath(QStringLiteral("window_probe"));
    QFile::copy(QStringLiteral(WINDOW_PROBE_PATH), place->probe);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NOSOLEX_SYSTEM_CONFIG"),
                       place->root.filePath(QStringLiteral("etc/nosolex.conf")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), place->root.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("FIREBIRD_LOCK"), place->root.filePath(QStringLiteral("locks")));
    environment.insert(QStringLiteral("TMPDIR"), place->root.path());
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_GB.UTF-8"));
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    place->environment = environment;
    return place;
}

void TestServer::settingOverridesBothPlaces_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("outcome");
    QTest::newRow("no setting: the current directory") << ""
                                                       << "rows";
    QTest::newRow("a file elsewhere") << "elsewhere"
                                      << "rows";
    QTest::newRow("a missing file: no second place") << "missing"
                                                     << "missing.gdb";
    QTest::newRow("turned off by the user") << "off"
                                            << "rows";
}

// Databases lie in the current directory and beside the program. With a setting, neither counts:
// the named database opens, or its error is the one reported.
void TestServer::settingOverridesBothPlaces()
{
    QFETCH(QString, setting);
    QFETCH(QString, outcome);
    auto place = makePlace();
    QVERIFY(!TestSupport::copyDatabase(QStringLiteral(FIXTURE_DB), place->work).isEmpty());
    const QString elsewhere = place->root.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere);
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

    TestSupport::WindowProbe probe(place->environment, place->work, false, place->probe);
    const QString started = probe.waitFor({QStringLiteral("started"), QStringLiteral("failed")});
    if (outcome == u"rows") {
        QCOMPARE(started, QStringLiteral("started"));
        const QString rows = probe.ask(QStringLiteral("rows"), QStringLiteral("rows "));
        QVERIFY2(rows.startsWith(QStringLiteral("rows ")) && !rows.startsWith(QStringLiteral("rows 0 ")),
                 qPrintable(rows));
        probe.send(QStringLiteral("quit"));
        QVERIFY(probe.process().waitForFinished(60000));
        QVERIFY(!QFile::exists(QDir(place->work).filePath(QStringLiteral("nosolexd.log"))));
        return;
    }
    QCOMPARE(started, QStringLiteral("failed"));
    const QString box = probe.seen().filter(QStringLiteral("box ")).value(0);
    QVERIFY2(box.startsWith(QStringLiteral("box Eroare la pornirea aplicatiei.")), qPrintable(box));
    QVERIFY2(box.contains(outcome), qPrintable(box));
    const QByteArray log = fileBytes(QDir(place->work).filePath(QStringLiteral("nosolexd.log")));
    QCOMPARE(log.count("\r\n"), 1);
    QVERIFY2(log.contains(outcome.toUtf8()), log.constData());
}

// The administrator's file that this user may not read is an error of the start, not a quiet
// fall back to the local file.
void TestServer::unreadableSystemSetting()
{
    if (::getuid() != 0)
        QSKIP("starting a copy as another user needs root");
    auto place = makePlace();
    QFile::setPermissions(place->root.path(), QFileDevice::Permissions(0x7755));
    QVERIFY(!TestSupport::copyDatabase(QStringLiteral(FIXTURE_DB), place->work).isEmpty());
    const QString systemFile = place->root.filePath(QStringLiteral("etc/nosolex.conf"));
    writeFile(systemFile, "[database]\nname=db1:nosolex\npassword=secret\n");
    QFile::setPermissions(systemFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile::setPermissions(place->root.filePath(QStringLiteral("etc")), QFileDevice::Permissions(0x7755));
    QFile::setPermissions(place->work, QFileDevice::Permissions(0x7777));
    QVERIFY(::chown(QFile::encodeName(place->root.filePath(QStringLiteral("locks"))).constData(), 65534,
                    65534) == 0);
    place->environment.insert(QStringLiteral("HOME"), place->work);
    place->environment.insert(QStringLiteral("NOSOLEX_INSTANCE_DIR"), place->work);

    TestSupport::WindowProbe probe(place->environment, place->work, true);
    QCOMPARE(probe.waitFor({QStringLiteral("started"), QStringLiteral("failed")}), QStringLiteral("failed"));
    const QString box = probe.seen().filter(QStringLiteral("box ")).value(0);
    QVERIFY2(box.contains(QStringLiteral("Cannot read the settings file ") + systemFile), qPrintable(box));
}

QTEST_MAIN(TestServer)
#include "tst_server.moc"
