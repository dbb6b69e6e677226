// Several users of one machine on one installed database at once: every copy of the program
// attaches to a verified copy of the file in a directory of its user's own, so the installed
// file is never locked nor written and an administrator's isql works on it meanwhile.

#include "EnvironmentScope.h"
#include "OtherUsers.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "WindowProbe.h"
#include "data/DatabaseContract.h"
#include "data/MainDataModuleUnit.h"
#include "data/PrivateDatabaseCopy.h"
#include "shell/AppError.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray digest(const QString &path)
{
    // Returns the SHA-256 of the whole file, or an empty array when the file cannot be opened or
    // read to the end, so an unreadable file never yields a real digest.
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return {};
    return hash.result();
}

// lstat describes a symbolic link itself rather than its target, which lets the directory checks
// reject links; when the call fails the zero-initialised struct is returned unchanged.
struct stat statOf(const QString &path)
{
    struct stat info = {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

using TestSupport::makeDirectory;
using TestSupport::nobodyUid;
using TestSupport::nogroupGid;

using TestSupport::EnvironmentScope;

// isql-fb as an administrator would run it, with the system's configuration (exclusive embedded
// engine) and lock files of its own. Its output, or "failed: ..." when it could not query.
QString isqlCount(const QString &database)
{
    // A fresh lock directory per call keeps this isql's lock files apart from the test's
    // FIREBIRD_LOCK, so it runs like a separate session; the directory is deleted when the
    // function returns.
    QTemporaryDir locks;
    QProcess isql;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FIREBIRD_LOCK"), locks.path());
    // Without FIREBIRD in its environment, isql uses the system's installation rather than a root
    // directory the test environment might point at.
    environment.remove(QStringLiteral("FIREBIRD"));
    isql.setProcessEnvironment(environment);
    // Merged channels put isql's error text into the same output that is searched for "Statement
    // failed".
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(QStringLiteral("isql-fb"),
               {QStringLiteral("-q"), QStringLiteral("-user"), DatabaseContract::builtInUser(), database});
    // The query goes in on standard input; closing the write channel ends that input, so isql
    // exits after the one statement instead of waiting for more.
    isql.write("select count(*) from diseases;\n");
    isql.closeWriteChannel();
    if (!isql.waitForFinished(-1))
        return QStringLiteral("failed: isql did not run");
    const QString output = QString::fromLocal8Bit(isql.readAll());
    // Output containing "Statement failed" counts as a failure even when the exit code is 0.
    return isql.exitCode() == 0 && !output.contains(QStringLiteral("Statement failed"))
               ? output
               : QStringLiteral("failed: ") + output;
}

QStringList filesIn(const QString &directory)
{
    // Hidden and System are added so dot-files, sockets and FIFOs are counted too; QDir::Files
    // keeps out "." and "..", so an empty result means no file entry at all.
    return QDir(directory).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

// Qt Test runs initTestCase first, then each slot in declaration order; each *_data slot supplies
// the rows for the slot of the same name, which runs once per row.
class TestMultiUser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void serverNames_data();
    void serverNames();
    void privateDirectory_data();
    void privateDirectory();
    void verifiedCopy();

    void installedFileStaysFree();
    void errorsNameTheInstalledFile_data();
    void errorsNameTheInstalledFile();
    void withoutPrivateDirectoryOpensInPlace();

    void twoUsersAtOnce();

private:
    // Lock directory for every engine embedded in this test process; it lives, and is removed,
    // with the test object.
    QTemporaryDir m_locks;
    // Parent of the tmp and cache directories set up in initTestCase.
    QTemporaryDir m_scratch;
};

void TestMultiUser::initTestCase()
{
    qputenv("FIREBIRD_LOCK", QFile::encodeName(m_locks.path()));
    // With no runtime directory the private copies fall back to the cache, which is the first row
    // of privateDirectory.
    qunsetenv("XDG_RUNTIME_DIR");
    // The test's directories land here, not in the machine's /tmp; another user must be able to reach them.
    QVERIFY(makeDirectory(m_scratch.path(), 0755));
    const QString tmp = m_scratch.filePath(QStringLiteral("tmp"));
    // 01777 is world-writable with the sticky bit, as /tmp is: anyone may create files there, but
    // only a file's owner may remove it.
    QVERIFY(makeDirectory(tmp, 01777));
    qputenv("TMPDIR", QFile::encodeName(tmp));
    // The private copies go to a cache directory of the test's own, not to the home's.
    const QString cache = m_scratch.filePath(QStringLiteral("cache"));
    QVERIFY(makeDirectory(cache, 0700));
    // Set before any connection, so every private copy made by the other tests lands under this
    // 0700 directory.
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache));
}

void TestMultiUser::serverNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("server");
    QTest::newRow("bare file name") << "nosolex.gdb" << false;
    QTest::newRow("relative path") << "data/nosolex.gdb" << false;
    QTest::newRow("absolute path") << "/var/lib/nosolex/nosolex.gdb" << false;
    QTest::newRow("host and path") << "fbserver:/srv/nosolex.fdb" << true;
    QTest::newRow("host, port and alias") << "127.0.0.1/3051:nosolex" << true;
    QTest::newRow("loopback") << "localhost:nosolex" << true;
    QTest::newRow("url form") << "inet://fbserver:3050/nosolex" << true;
}

void TestMultiUser::serverNames()
{
    QFETCH(QString, name);
    QFETCH(bool, server);
    QCOMPARE(isServerDatabaseName(name), server);
}

void TestMultiUser::privateDirectory_data()
{
    // runtime is the state of XDG_RUNTIME_DIR: "none" unset, "private" own 0700, "open" 0777,
    // "foreign" owned by nobody.
    QTest::addColumn<QString>("runtime");
    // cacheEntry is what already stands at <cache>/nosolex before the call: nothing, an own 0700
    // directory, one writable by all, one of another user, or a link.
    QTest::addColumn<QString>("cacheEntry");
    // expected names the base the result must lie under: the runtime directory, the cache, or
    // HOME's .cache.
    QTest::addColumn<QString>("expected");
    QTest::newRow("no runtime directory") << "none"
                                          << "absent"
                                          << "cache";
    // Only a runtime directory that is the caller's own and closed to others is used.
    QTest::newRow("own runtime directory") << "private"
                                           << "absent"
                                           << "runtime";
    QTest::newRow("runtime directory writable by others") << "open"
                                                          << "absent"
                                                          << "cache";
    QTest::newRow("runtime directory of another user") << "foreign"
                                                       << "absent"
                                                       << "cache";
    QTest::newRow("earlier directory of our own") << "none"
                                                  << "private"
                                                  << "cache";
    // Once the entry in the cache is unfit, the result moves under HOME/.cache even though
    // XDG_CACHE_HOME is still set.
    QTest::newRow("directory writable by others") << "none"
                                                  << "open"
                                                  << "home";
    QTest::newRow("directory of another user") << "none"
                                               << "foreign"
                                               << "home";
    // The link's target is a 0700 directory of our own, yet the row expects "home": the link
    // itself is refused, not judged by where it leads.
    QTest::newRow("symbolic link to our own directory") << "none"
                                                        << "symlink"
                                                        << "home";
}

void TestMultiUser::privateDirectory()
{
    QFETCH(QString, runtime);
    QFETCH(QString, cacheEntry);
    QFETCH(QString, expected);
    // A scratch directory per row, so no row sees entries left by another.
    QTemporaryDir scratch;
    const QString cache = scratch.filePath(QStringLiteral("cache"));
    const QString home = scratch.filePath(QStringLiteral("home"));
    const QString run = scratch.filePath(QStringLiteral("run"));
    QVERIFY(makeDirectory(cache, 0700));
    QVERIFY(makeDirectory(home, 0700));
    EnvironmentScope environment;
    environment.set("XDG_CACHE_HOME", QFile::encodeName(cache));
    environment.set("HOME", QFile::encodeName(home));
    if (runtime == u"none") {
        environment.unset("XDG_RUNTIME_DIR");
    } else {
        // "foreign" gives the directory to nobody and nogroup, so its owner differs from the
        // test's uid.
        QVERIFY(runtime == u"foreign" ? makeDirectory(run, 0700, nobodyUid(), nogroupGid())
                                      : makeDirectory(run, runtime == u"open" ? 0777 : 0700));
        environment.set("XDG_RUNTIME_DIR", QFile::encodeName(run));
    }
    // Where the program's directory in the cache goes; what stands there already.
    const QString entry = cache + QStringLiteral("/nosolex");
    if (cacheEntry == u"private")
        QVERIFY(makeDirectory(entry, 0700));
    else if (cacheEntry == u"open")
        QVERIFY(makeDirectory(entry, 0777));
    else if (cacheEntry == u"foreign")
        QVERIFY(makeDirectory(entry, 0700, nobodyUid(), nogroupGid()));
    else if (cacheEntry == u"symlink")
        QVERIFY(makeDirectory(scratch.filePath(QStringLiteral("elsewhere")), 0700) &&
                QFile::link(scratch.filePath(QStringLiteral("elsewhere")), entry));

    // Besides the path, the checks below require the result to be a real directory (not a link, as
    // lstat is used) owned by the caller with mode exactly 0700.
    const QString directory = privateCopyDirectory();
    // Default is the "home" case; with home /s/home the result must be
    // /s/home/.cache/nosolex/run/copies.
    QString wanted = home + QStringLiteral("/.cache/nosolex/run/copies");
    if (expected == u"runtime")
        wanted = run + QStringLiteral("/nosolex/copies");
    else if (expected == u"cache")
        wanted = entry + QStringLiteral("/run/copies");
    QCOMPARE(directory, wanted);
    const struct stat info = statOf(directory);
    QVERIFY(S_ISDIR(info.st_mode));
    QCOMPARE(info.st_uid, ::getuid());
    // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
    // file-type bits.
    QCOMPARE(info.st_mode & 07777, mode_t(0700));
}

void TestMultiUser::verifiedCopy()
{
    QTemporaryDir target;
    const QString source = QStringLiteral(FIXTURE_DB);
    // The return value is the new copy's path inside the target, or an empty string on failure, as
    // the checks at the end show.
    const QString copy = makeVerifiedCopy(source, target.path());
    QVERIFY(!copy.isEmpty());
    QCOMPARE(QFileInfo(copy).absolutePath(), target.path());
    QCOMPARE(digest(copy), digest(source));
    // 0600: only the owner may read or write the copy.
    QCOMPARE(statOf(copy).st_mode & 07777, mode_t(0600));
    // A second copy never reuses the first one's name.
    const QString second = makeVerifiedCopy(source, target.path());
    QVERIFY(!second.isEmpty() && second != copy);

    // What a process killed between copying and attaching left behind goes; a living one's stays.
    QProcess ended;
    // The pid is read before waitForFinished, because QProcess reports 0 as processId once the
    // process has ended.
    ended.start(QStringLiteral("true"), {});
    QVERIFY(ended.waitForStarted());
    const qint64 endedPid = ended.processId();
    QVERIFY(ended.waitForFinished());
    // Both names follow the copy-<pid>-<hex>.gdb pattern; one carries the pid of a finished
    // process, the other this test's own.
    const QString orphan = target.filePath(QStringLiteral("copy-%1-00ff.gdb").arg(endedPid));
    const QString living =
        target.filePath(QStringLiteral("copy-%1-00ff.gdb").arg(QCoreApplication::applicationPid()));
    for (const QString &path : {orphan, living}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // This call must sweep away the file of the dead pid and keep the one of the living pid.
    const QString third = makeVerifiedCopy(source, target.path());
    QVERIFY(!third.isEmpty());
    QVERIFY(!QFile::exists(orphan));
    QVERIFY(QFile::exists(living));
    // Cleaning up leaves exactly copy and second, which the final count of 2 relies on.
    QVERIFY(QFile::remove(living) && QFile::remove(third));

    // Failing cases: a missing source, a source that is a directory, an empty target, and a target
    // that does not exist; each must return empty and leave no file behind.
    QCOMPARE(makeVerifiedCopy(target.filePath(QStringLiteral("missing.gdb")), target.path()), QString());
    QCOMPARE(makeVerifiedCopy(target.path(), target.path()), QString());
    QCOMPARE(makeVerifiedCopy(source, QString()), QString());
    QCOMPARE(makeVerifiedCopy(source, target.filePath(QStringLiteral("no-such-directory"))), QString());
    QCOMPARE(filesIn(target.path()).size(), 2);
}

void TestMultiUser::installedFileStaysFree()
{
    // The full database is used when it has been built, otherwise the fixture; the exact row count
    // is checked only for the full one.
    const bool full = TestSupport::haveFullDatabase();
    QTemporaryDir installed;
    const QString database = TestSupport::copyDatabase(
        full ? QStringLiteral(FULL_DB) : QStringLiteral(FIXTURE_DB), installed.path());
    const QByteArray before = digest(database);
    // The modification time is kept as well as the digest, so even a write that restores the bytes
    // would show.
    const qint64 modified = QFileInfo(database).lastModified().toMSecsSinceEpoch();

    // Two modules in one process open the same installed name at once and both must connect.
    TMainDataModule first;
    first.Database.setDBName(database);
    first.Database.setConnected(true);
    TMainDataModule second;
    second.Database.setDBName(database);
    second.Database.setConnected(true);
    QVERIFY(first.Query.recordCount() > 0);
    QCOMPARE(second.Query.recordCount(), first.Query.recordCount());
    if (full)
        QCOMPARE(first.Query.recordCount(), 10660);

    // The copies are gone from the directory as soon as the engine holds them open.
    QCOMPARE(filesIn(privateCopyDirectory()), QStringList());
    // isql runs while both modules are still connected; its success shows the installed file is
    // not held by them.
    const QString counted = isqlCount(database);
    QVERIFY2(!counted.startsWith(QStringLiteral("failed")), qPrintable(counted));

    // The open copies still answer after the file was read by someone else.
    first.BlocksTree.setCurrentIndex(0);
    // Choosing the first block and refiltering makes the first module query its open database
    // again after isql has read the file.
    first.SetBlockRestriction();
    first.Refilter();
    QVERIFY(first.Query.acceptedCount() > 0);
    // Both disconnect before the file is compared, so the comparison comes after every engine has
    // let go.
    first.Database.setConnected(false);
    second.Database.setConnected(false);
    QCOMPARE(digest(database), before);
    QCOMPARE(QFileInfo(database).lastModified().toMSecsSinceEpoch(), modified);
    // No lock, temporary or copy file may be left beside the installed file.
    QCOMPARE(filesIn(installed.path()), QStringList{QStringLiteral("nosolex.gdb")});
}

void TestMultiUser::errorsNameTheInstalledFile_data()
{
    QTest::addColumn<QByteArray>("content");
    // Neither row is a database: an empty file and 64 KiB of random bytes that differ on each run.
    QTest::newRow("empty file") << QByteArray();
    QByteArray noise(65536, '\0');
    for (char &c : noise)
        c = char(QRandomGenerator::global()->bounded(256));
    QTest::newRow("random bytes") << noise;
}

void TestMultiUser::errorsNameTheInstalledFile()
{
    QFETCH(QByteArray, content);
    QTemporaryDir installed;
    const QString database = installed.filePath(QStringLiteral("nosolex.gdb"));
    QFile file(database);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    TMainDataModule module;
    module.Database.setDBName(database);
    QString message;
    try {
        // If this does not throw, message stays empty and the check below fails on it.
        module.Database.setConnected(true);
    } catch (const AppError &error) {
        message = error.message();
    }
    // The message must name the file that was configured, never the private copy directory, and no
    // copy may be left in that directory.
    QVERIFY2(message.contains(database), qPrintable(message));
    QVERIFY2(!message.contains(privateCopyDirectory()), qPrintable(message));
    QCOMPARE(filesIn(privateCopyDirectory()), QStringList());
}

void TestMultiUser::withoutPrivateDirectoryOpensInPlace()
{
    QTemporaryDir installed;
    const QString database = TestSupport::copyDatabase(QStringLiteral(FIXTURE_DB), installed.path());
    // A plain file that serves as HOME below, so no directory can be made under it.
    QFile blocker(installed.filePath(QStringLiteral("not-a-directory")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // No runtime nor cache directory, and a home that is no directory: no private place at all.
    EnvironmentScope environment;
    environment.unset("XDG_CACHE_HOME");
    // XDG_RUNTIME_DIR was already unset in initTestCase.
    environment.set("HOME", QFile::encodeName(blocker.fileName()));

    TMainDataModule module;
    module.Database.setDBName(database);
    module.Database.setConnected(true);
    // Even with no private place the module connects and reads rows.
    QVERIFY(module.Query.recordCount() > 0);
    // Opened in place: the engine holds the installed file itself, as it always did.
    QVERIFY(isqlCount(database).contains(QStringLiteral("incompatible")));
    module.Database.setConnected(false);

    // Where other users may write, the engine would open whatever file has the name by then: the
    // file is not opened in place at all.
    QVERIFY(makeDirectory(installed.path(), 01777));
    TMainDataModule shared;
    shared.Database.setDBName(database);
    try {
        shared.Database.setConnected(true);
        // Reached only if connecting did not throw.
        QFAIL("opened in place in a directory other users may write");
    } catch (const AppError &error) {
        QVERIFY2(
            TestSupport::containsInOrder(error.message(), {database, QStringLiteral("not opened in place")}),
            qPrintable(error.message()));
    }
    // After the refused connection isql must be able to read the file, so the failed attempt left
    // no hold on it.
    QVERIFY2(!isqlCount(database).startsWith(QStringLiteral("failed")), "the file was left locked");
}

void TestMultiUser::twoUsersAtOnce()
{
    // The expected counts belong to the full database; switching to another uid and starting an X
    // server are both required too.
    if (!TestSupport::haveFullDatabase())
        QSKIP("the full classification database has not been built");
    if (::getuid() != 0)
        QSKIP("starting a copy as another user needs root");
    TestSupport::XvfbServer xvfb;
    if (!xvfb.isRunning())
        QSKIP("Xvfb could not be started");

    // The installed database: root's, readable by everyone, in a directory everyone may enter.
    QTemporaryDir root;
    // QTemporaryDir creates its directory 0700; 0755 lets nobody pass through it.
    QVERIFY(makeDirectory(root.path(), 0755));
    const QString installed = root.filePath(QStringLiteral("nosolex"));
    QVERIFY(makeDirectory(installed, 0755));
    const QString database = TestSupport::copyDatabase(QStringLiteral(FULL_DB), installed);
    const QByteArray before = digest(database);
    const qint64 modified = QFileInfo(database).lastModified().toMSecsSinceEpoch();
    const QString tmp = root.filePath(QStringLiteral("tmp"));
    QVERIFY(makeDirectory(tmp, 01777));
    // The program and its probe as installed: where every user may run them.
    const QString bin = root.filePath(QStringLiteral("bin"));
    QVERIFY(makeDirectory(bin, 0755));
    // copyForAll places the binaries where every user may run them; an empty path means the copy
    // failed.
    const QString programPath = TestSupport::copyForAll(QStringLiteral(NOSOLEXD_PATH), bin);
    const QString probeProgram = TestSupport::copyForAll(QStringLiteral(WINDOW_PROBE_PATH), bin);
    QVERIFY(!programPath.isEmpty() && !probeProgram.isEmpty());

    struct User
    {
        QString name;
        uid_t uid;
        gid_t gid;
        QString home;
        QString locks;
        QProcessEnvironment environment;
    };
    // root keeps uid and gid 0, the other user is nobody/nogroup; home, locks and environment are
    // filled in by the loop.
    std::vector<User> users{{QStringLiteral("root"), 0, 0, {}, {}, {}},
                            {QStringLiteral("nobody"), nobodyUid(), nogroupGid(), {}, {}, {}}};
    for (User &user : users) {
        user.home = root.filePath(QStringLiteral("home-") + user.name);
        user.locks = user.home + QStringLiteral("/locks");
        // Each directory belongs to its user with mode 0700, so neither user can enter the
        // other's.
        QVERIFY(makeDirectory(user.home, 0700, user.uid, user.gid));
        QVERIFY(makeDirectory(user.locks, 0700, user.uid, user.gid));
        QVERIFY(makeDirectory(user.home + QStringLiteral("/instances"), 0700, user.uid, user.gid));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), user.home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), user.home + QStringLiteral("/config"));
        // Pointed at a path that no step here creates.
        environment.insert(QStringLiteral("NOSOLEX_SYSTEM_CONFIG"),
                           root.filePath(QStringLiteral("no-system.conf")));
        environment.insert(QStringLiteral("NOSOLEX_INSTANCE_DIR"), user.home + QStringLiteral("/instances"));
        environment.insert(QStringLiteral("FIREBIRD_LOCK"), user.locks);
        environment.insert(QStringLiteral("TMPDIR"), tmp);
        // With both XDG variables removed, the copies must go under HOME, at the path checked
        // later.
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        environment.remove(QStringLiteral("XDG_CACHE_HOME"));
        environment.insert(QStringLiteral("DISPLAY"), xvfb.display());
        // xcb makes the programs draw on the Xvfb display, where their windows are looked for.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        user.environment = environment;
    }

    // Both users start the program and the probe of its window at the same time.
    std::vector<std::unique_ptr<QProcess>> programs;
    std::vector<std::unique_ptr<TestSupport::WindowProbe>> probes;
    for (const User &user : users) {
        auto program = std::make_unique<QProcess>();
        program->setProcessEnvironment(user.environment);
        program->setWorkingDirectory(installed);
        // The program's stderr goes to the test's stderr; its stdout is left unread.
        program->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        if (user.uid == 0)
            program->start(programPath, {});
        else
            program->start(QStringLiteral("setpriv"),
                           {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                            QStringLiteral("--clear-groups"), QStringLiteral("--"), programPath});
        programs.push_back(std::move(program));
        // Each probe gets the user's environment, the installed directory, whether to run as
        // nobody, and the probe binary.
        probes.push_back(std::make_unique<TestSupport::WindowProbe>(user.environment, installed,
                                                                    user.uid != 0, probeProgram));
    }
    for (auto &probe : probes) {
        // waitFor returns whichever of the given words came first, so a "failed" shows up as a
        // mismatch with its text.
        QCOMPARE(probe->waitFor({QStringLiteral("started"), QStringLiteral("failed")}),
                 QStringLiteral("started"));
        QCOMPARE(probe->ask(QStringLiteral("rows"), QStringLiteral("rows ")),
                 QStringLiteral("rows 10660 total 10660"));
    }
    for (auto &program : programs) {
        QVERIFY(program->waitForStarted());
        // The program must have shown its main window on the display and still be running
        // afterwards; a program that showed it and then quit fails on the state check.
        const bool shown = TestSupport::waitWhileRunning(*program, [&] {
            return !TestSupport::visibleWindowsOf(xvfb.display(), program->processId(),
                                                  TestSupport::mainWindowName())
                        .isEmpty();
        });
        QCOMPARE(program->state(), QProcess::Running);
        QVERIFY(shown);
    }

    // While all four run: an administrator's isql, and a group chosen in each window.
    const QString counted = isqlCount(database);
    QVERIFY2(counted.contains(QStringLiteral("10196")), qPrintable(counted));
    for (auto &probe : probes) {
        // After "select 0 0" each window must show fewer rows than the total, while the total
        // itself stays the same.
        const QString rows = probe->ask(QStringLiteral("select 0 0"), QStringLiteral("rows "));
        QVERIFY2(rows.startsWith(QStringLiteral("rows ")) && rows.endsWith(QStringLiteral(" total 10660")) &&
                     rows != QStringLiteral("rows 10660 total 10660"),
                 qPrintable(rows));
        QCOMPARE(probe->waitFor({QStringLiteral("status ")}), QStringLiteral("status Total maladii: 10660"));
    }

    // Every user's engine keeps its lock files in that user's private directory.
    for (const User &user : users) {
        QVERIFY(!filesIn(user.locks).isEmpty());
        // An engine that runs as root hands its lock files to the server's account when there is
        // one; they stay inside root's private directory all the same.
        const passwd *service = ::getpwnam("firebird");
        // An empty lock directory would fail above; every file in it must be the user's, or, for
        // root, the firebird account's when that account exists.
        for (const QString &name : filesIn(user.locks)) {
            const uid_t owner = statOf(user.locks + u'/' + name).st_uid;
            QVERIFY2(owner == user.uid || (user.uid == 0 && service && owner == service->pw_uid),
                     qPrintable(name));
        }
        QCOMPARE(statOf(user.locks).st_mode & 07777, mode_t(0700));
        const QString copies = user.home + QStringLiteral("/.cache/nosolex/run/copies");
        QCOMPARE(statOf(copies).st_uid, user.uid);
        QCOMPARE(statOf(copies).st_mode & 07777, mode_t(0700));
        // No copy file may remain visible in the copies directory while the programs run.
        QCOMPARE(filesIn(copies), QStringList());
    }

    for (auto &probe : probes) {
        // Probes quit first and must exit with 0; the programs are then terminated.
        probe->send(QStringLiteral("quit"));
        QVERIFY(probe->process().waitForFinished(-1));
        QCOMPARE(probe->process().exitCode(), 0);
    }
    for (auto &program : programs) {
        // On Unix terminate sends SIGTERM; the program must exit normally with code 0.
        program->terminate();
        QVERIFY(program->waitForFinished(-1));
        QCOMPARE(program->exitCode(), 0);
    }
    // Once every process has ended, the installed file must be byte-for-byte and time-for-time
    // unchanged, alone in its directory.
    QCOMPARE(digest(database), before);
    QCOMPARE(QFileInfo(database).lastModified().toMSecsSinceEpoch(), modified);
    QCOMPARE(filesIn(installed), QStringList{QStringLiteral("nosolex.gdb")});
}

// Generates main, which creates the application and runs the slots; the moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestMultiUser)
#include "tst_multiuser.moc"
