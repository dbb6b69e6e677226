// Where the program keeps the files no other user may touch (instance record, activation socket,
// the engine's lock files, the private database copies), and what another local user can do about
// it: nothing. The attacks are real processes of the user nobody; the victim is root or an
// ordinary user, started as the program would be from cron, su or ssh (no XDG_RUNTIME_DIR). They
// run in a mount namespace whose /tmp is a fresh tmpfs, so the machine's /tmp is never touched.

#include "EnvironmentScope.h"
#include "OtherUsers.h"
#include "ScratchTmp.h"
#include "TestPaths.h"
#include "shell/AppError.h"
#include "shell/PrivateDirectory.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>
#include <vector>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// An ordinary user of the machine with no account entry: only its number matters to the kernel.
constexpr uid_t UserUid = 4711;

// Set in the copy of the test that runs inside the namespace with the scratch /tmp.
constexpr char ScratchTmpVariable[] = "NOSOLEX_TEST_SCRATCH_TMP";

// True only when the variable is set and the effective user is root. main sets the variable just
// before re-running the test under unshare, so only that copy sees both. Run as root without
// unshare, or as an ordinary user, it stays false and the namespace-only cases skip.
bool inScratchTmp()
{
    return qEnvironmentVariableIsSet(ScratchTmpVariable) && ::geteuid() == 0;
}

using TestSupport::makeDirectory;

// Returns false on a failed open, a short write, or a failing chown or chmod. The owner and group
// default to the test's own effective ids, so without root the chown leaves them as they are.
// chmod runs after chown because on Linux a chown can clear set-id bits, so the requested mode is
// what remains.
bool writeFile(const QString &path, const QByteArray &content, mode_t mode, uid_t owner = ::geteuid(),
               gid_t group = ::getegid())
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    file.close();
    const QByteArray name = QFile::encodeName(path);
    return ::chown(name.constData(), owner, group) == 0 && ::chmod(name.constData(), mode) == 0;
}

// Uses lstat, so a symlink is described as the link itself and never as its target. A failed lstat
// is ignored and the zeroed struct comes back, so an absent path reads as uid 0, gid 0, mode 0 and
// size 0.
struct stat lstatOf(const QString &path)
{
    struct stat info = {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

// What another user could have changed of a path: its kind, owner, mode, size, content or target.
QString describe(const QString &path)
{
    const struct stat info = lstatOf(path);
    // The mode is printed in octal and includes the file-type bits. For example, a root-owned
    // regular file of mode 0600 holding four bytes reads "/path 0:0 100600 4".
    QString text = QStringLiteral("%1 %2:%3 %4 %5")
                       .arg(path)
                       .arg(info.st_uid)
                       .arg(info.st_gid)
                       .arg(info.st_mode, 0, 8)
                       .arg(info.st_size);
    // A link gets its target appended, so re-pointing it shows even when nothing else changes. A
    // regular file gets the SHA-256 of its content, so a rewrite of the same size still shows. A
    // directory gets only the header; snapshot adds its entries.
    if (S_ISLNK(info.st_mode)) {
        text += QStringLiteral(" -> ") + QFile::symLinkTarget(path);
    } else if (S_ISREG(info.st_mode)) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            text += u' ' + QString::fromLatin1(
                               QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex());
    }
    return text;
}

// Every entry at and below path, described; an absent path gives "absent".
QStringList snapshot(const QString &path)
{
    // QFileInfo::exists follows links, so a dangling symlink counts as not existing. The isSymLink
    // test keeps such a link from being reported as absent, and a planted dangling link is
    // therefore still described.
    if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink())
        return {path + QStringLiteral(" absent")};
    QStringList entries{describe(path)};
    // Only real directories are walked. A symlink to a directory is described as a link and not
    // entered, so the snapshot never leaves the watched tree through a planted link.
    if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink()) {
        QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            entries.append(describe(it.next()));
    }
    // Sorting makes two snapshots comparable whatever order the iterator returned the entries in.
    entries.sort();
    return entries;
}

// The name under which the instance record of the program at programPath is kept.
QString recordName(const QString &programPath)
{
    // The first 20 hex digits of the SHA-1 of the UTF-8 path, after the prefix: any program path
    // gives a 29-character name. The test works it out for itself so that the attacker's links
    // carry exactly the names the program will look for.
    return QStringLiteral("nosolexd-") +
           QString::fromLatin1(
               QCryptographicHash::hash(programPath.toUtf8(), QCryptographicHash::Sha1).toHex().left(20));
}

// The suffix of the engine's lock file names for a database file: device and inode, as the engine
// spells them.
QString engineLockId(const QString &database)
{
    // lstat of the database copy, so the id matches the file the victim later opens. This must run
    // after makeVictim has copied the database.
    const struct stat info = lstatOf(database);
    QByteArray bytes;
    quint64 device = info.st_dev;
    quint64 inode = info.st_ino;
    // Both numbers are widened to 64 bits, and their in-memory bytes (host order) are appended as
    // they are. The hex text is always 32 digits: 16 for the device, then 16 for the inode.
    bytes.append(reinterpret_cast<const char *>(&device), sizeof device);
    bytes.append(reinterpret_cast<const char *>(&inode), sizeof inode);
    return QString::fromLatin1(bytes.toHex());
}

using TestSupport::EnvironmentScope;

// A process of the given user, its output read one line at a time.
class UserProcess
{
public:
    // setpriv sets the real and effective uid and gid and clears the supplementary groups, so the
    // child keeps none of root's groups. Changing ids this way needs the test to run as root.
    // Standard error goes to the test's own; standard output is left for nextLine.
    UserProcess(uid_t uid, gid_t gid, const QString &program, const QStringList &arguments,
                const QProcessEnvironment &environment, const QString &workingDirectory = QStringLiteral("/"))
    {
        m_process.setProcessEnvironment(environment);
        m_process.setWorkingDirectory(workingDirectory);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList command{QStringLiteral("--reuid=%1").arg(uid), QStringLiteral("--regid=%1").arg(gid),
                            QStringLiteral("--clear-groups"), QStringLiteral("--"), program};
        m_process.start(QStringLiteral("setpriv"), command + arguments);
    }
    // A case that fails and returns early still leaves no victim, attacker or holder process
    // running, because whatever is still running is killed and reaped here.
    ~UserProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    // The object owns a running child process, so it is neither copied nor moved.
    Q_DISABLE_COPY_MOVE(UserProcess)

    QProcess &process() { return m_process; }

    // The next line of output; empty when the process ends first.
    QString nextLine()
    {
        // Blocks until a whole line is buffered. waitForReadyRead(-1) has no timeout, so a probe
        // that neither writes nor exits stops the test here. Once the process has stopped, any
        // partial last line, or else everything left, is returned.
        while (!m_process.canReadLine()) {
            if (m_process.state() == QProcess::NotRunning || !m_process.waitForReadyRead(-1))
                return m_process.canReadLine() ? QString::fromUtf8(m_process.readLine()).trimmed()
                                               : QString::fromUtf8(m_process.readAll()).trimmed();
        }
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

    // The next line that starts with one of the prefixes, or an empty text when the process ends.
    QString waitFor(const QStringList &prefixes)
    {
        // A line that matches none of the prefixes is kept in m_seen. Only an empty line together
        // with a stopped process ends the loop; an empty line from a process that is still running
        // is recorded and reading goes on.
        for (;;) {
            QString line = nextLine();
            if (line.isEmpty() && m_process.state() == QProcess::NotRunning)
                return {};
            for (const QString &prefix : prefixes) {
                if (line.startsWith(prefix))
                    return line;
            }
            m_seen.append(line);
        }
    }

    // The lines waitFor passed over, in the order they arrived, kept for inspection.
    const QStringList &seen() const { return m_seen; }

private:
    QProcess m_process;
    QStringList m_seen;
};

// One user's start in the scratch /tmp: the home, the working directory with the database, and the
// files an attacker would like to change.
struct Victim
{
    uid_t uid;
    gid_t gid;
    QString home;
    QString work;
    // The directory holding the victim's own files, which the attacker's links point at and which
    // snapshot watches.
    QString files;
    QProcessEnvironment environment;

    // The probes, copied where the victim and the attacker may run them.
    QString instanceProbe;
    QString windowProbe;

    // The database lies in the working directory, where the window probe is started.
    QString database() const { return work + QStringLiteral("/nosolex.gdb"); }
    // Where the program is expected to settle when neither XDG_RUNTIME_DIR nor XDG_CACHE_HOME is
    // set: under $HOME/.cache.
    QString stateDirectory() const { return home + QStringLiteral("/.cache/nosolex/run"); }
};

} // namespace

// The first three cases build their trees in a QTemporaryDir and run as any user. The attack cases
// need root inside the scratch namespace and skip otherwise. cleanup empties the scratch /tmp
// after every case.
class TestPrivateDirectory : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void choosesThePlace_data();
    void choosesThePlace();
    void namedDirectoryHeldToTheSameRules_data();
    void namedDirectoryHeldToTheSameRules();
    void filesInsideAreNeverFollowed();

    void attacksChangeNothing_data();
    void attacksChangeNothing();
    void activationAnswersOnlyItsOwnUser();

private:
    std::unique_ptr<Victim> makeVictim(uid_t uid, const QString &name);
    void runAttacker(const QString &script, const QProcessEnvironment &environment);
};

void TestPrivateDirectory::choosesThePlace_data()
{
    QTest::addColumn<QString>("runtime");
    QTest::addColumn<QString>("cache");
    QTest::addColumn<QString>("leaf");
    QTest::addColumn<QString>("expected");
    // runtime/cache: how $XDG_RUNTIME_DIR / $XDG_CACHE_HOME are set; leaf: what already stands where
    // the first fit place would put the program's directory; expected: the place chosen.
    QTest::newRow("own runtime directory") << "own"
                                           << "unset"
                                           << "none"
                                           << "runtime";
    QTest::newRow("no runtime directory, cache directory set") << "unset"
                                                               << "own"
                                                               << "none"
                                                               << "cache";
    QTest::newRow("neither: the home's cache") << "unset"
                                               << "unset"
                                               << "none"
                                               << "home";
    // A runtime directory that others may write to is refused even with the sticky bit set, and
    // the choice falls through to the home's cache.
    QTest::newRow("runtime directory writable by others") << "open"
                                                          << "unset"
                                                          << "none"
                                                          << "home";
    QTest::newRow("runtime directory sticky and writable by others") << "sticky"
                                                                     << "unset"
                                                                     << "none"
                                                                     << "home";
    QTest::newRow("runtime directory of another user") << "foreign"
                                                       << "unset"
                                                       << "none"
                                                       << "home";
    // A link to a directory of our own is accepted, and the path chosen is the link's resolved
    // target, not the link itself.
    QTest::newRow("runtime directory a link to our own") << "link to own"
                                                         << "unset"
                                                         << "none"
                                                         << "linked runtime";
    QTest::newRow("runtime directory a link to another user's") << "link to foreign"
                                                                << "unset"
                                                                << "none"
                                                                << "home";
    QTest::newRow("runtime directory inside one others may change") << "in open parent"
                                                                    << "unset"
                                                                    << "none"
                                                                    << "home";
    QTest::newRow("relative cache directory") << "unset"
                                              << "relative"
                                              << "none"
                                              << "home";
    QTest::newRow("cache directory of another user") << "unset"
                                                     << "foreign"
                                                     << "none"
                                                     << "home";
    QTest::newRow("program's directory is a link") << "own"
                                                   << "unset"
                                                   << "link"
                                                   << "home";
    QTest::newRow("program's directory belongs to another user") << "own"
                                                                 << "unset"
                                                                 << "foreign"
                                                                 << "home";
    QTest::newRow("program's directory writable by others") << "own"
                                                            << "unset"
                                                            << "writable"
                                                            << "home";
    QTest::newRow("program's directory a plain file") << "own"
                                                      << "unset"
                                                      << "file"
                                                      << "home";
    // A program directory that already exists with mode 0755 is kept but tightened:
    // choosesThePlace later checks for exactly 0700.
    QTest::newRow("program's own directory readable by others is closed") << "own"
                                                                          << "unset"
                                                                          << "readable"
                                                                          << "runtime";
    // HOME points at a directory owned by nobody, and nothing else is set. No place is left, so
    // state() must throw, naming that home.
    QTest::newRow("home of another user and nothing else") << "unset"
                                                           << "unset"
                                                           << "foreign home"
                                                           << "none";
}

void TestPrivateDirectory::choosesThePlace()
{
    QFETCH(QString, runtime);
    QFETCH(QString, cache);
    QFETCH(QString, leaf);
    QFETCH(QString, expected);
    // Rows that need a directory owned by nobody must chown, so they need root; the other rows run
    // as any user.
    const bool needsOtherUser = runtime.contains(QStringLiteral("foreign")) || runtime == u"in open parent" ||
                                cache == u"foreign" || leaf.contains(QStringLiteral("foreign"));
    if (needsOtherUser && ::geteuid() != 0)
        QSKIP("making another user's directory needs root");

    QTemporaryDir scratch;
    QVERIFY(makeDirectory(scratch.path(), 0755));
    const QString run = scratch.filePath(QStringLiteral("run"));
    const QString cacheHome = scratch.filePath(QStringLiteral("cache"));
    const QString home = scratch.filePath(QStringLiteral("home"));
    const QString elsewhere = scratch.filePath(QStringLiteral("elsewhere"));
    QVERIFY(makeDirectory(home, 0700));
    QVERIFY(makeDirectory(elsewhere, 0700));

    EnvironmentScope environment;
    // HOME points at the nobody-owned directory only in the "foreign home" row.
    environment.set("HOME", leaf == u"foreign home" ? elsewhere : home);
    if (leaf == u"foreign home")
        QVERIFY(makeDirectory(elsewhere, 0700, TestSupport::nobodyUid(), TestSupport::nogroupGid()));

    // Starts as run. The "in open parent" and link rows point XDG_RUNTIME_DIR somewhere else,
    // while leafPath below is always made under run.
    QString runtimeUsed = run;
    if (runtime == u"unset") {
        environment.unset("XDG_RUNTIME_DIR");
    } else {
        if (runtime == u"own" || runtime.startsWith(QStringLiteral("link")))
            QVERIFY(makeDirectory(run, 0700));
        else if (runtime == u"open")
            QVERIFY(makeDirectory(run, 0777));
        else if (runtime == u"sticky")
            QVERIFY(makeDirectory(run, 01777));
        else if (runtime == u"foreign")
            QVERIFY(makeDirectory(run, 0700, TestSupport::nobodyUid(), TestSupport::nogroupGid()));
        // The runtime directory is our own and closed (0700), but its parent is nobody's and 0777.
        // Another user could therefore rename or replace it, and the row expects the home's cache.
        if (runtime == u"in open parent") {
            const QString parent = scratch.filePath(QStringLiteral("shared"));
            QVERIFY(makeDirectory(parent, 0777, TestSupport::nobodyUid(), TestSupport::nogroupGid()));
            runtimeUsed = parent + QStringLiteral("/run");
            QVERIFY(makeDirectory(runtimeUsed, 0700));
        }
        // run itself was also made 0700 above, but XDG_RUNTIME_DIR names run-link, which points at
        // real-run. real-run is ours for "link to own" and nobody's for "link to foreign".
        if (runtime.startsWith(QStringLiteral("link"))) {
            const QString target = scratch.filePath(QStringLiteral("real-run"));
            QVERIFY(runtime == u"link to own"
                        ? makeDirectory(target, 0700)
                        : makeDirectory(target, 0700, TestSupport::nobodyUid(), TestSupport::nogroupGid()));
            runtimeUsed = scratch.filePath(QStringLiteral("run-link"));
            QVERIFY(QFile::link(target, runtimeUsed));
        }
        environment.set("XDG_RUNTIME_DIR", runtimeUsed);
    }
    if (cache == u"unset") {
        environment.unset("XDG_CACHE_HOME");
    } else if (cache == u"relative") {
        // The relative value "cache" would resolve against whatever the working directory is, so
        // the row expects it to be refused.
        environment.set("XDG_CACHE_HOME", QStringLiteral("cache"));
    } else {
        QVERIFY(cache == u"own"
                    ? makeDirectory(cacheHome, 0700)
                    : makeDirectory(cacheHome, 0700, TestSupport::nobodyUid(), TestSupport::nogroupGid()));
        environment.set("XDG_CACHE_HOME", cacheHome);
    }

    // Always under run, the place the "own" runtime row would use. Only the "own" rows also name
    // run in XDG_RUNTIME_DIR, so only there does the leaf stand in the program's way.
    const QString leafPath = run + QStringLiteral("/nosolex");
    if (leaf == u"link")
        QVERIFY(QFile::link(elsewhere, leafPath));
    else if (leaf == u"foreign")
        QVERIFY(makeDirectory(leafPath, 0700, TestSupport::nobodyUid(), TestSupport::nogroupGid()));
    else if (leaf == u"writable")
        QVERIFY(makeDirectory(leafPath, 0777));
    else if (leaf == u"readable")
        QVERIFY(makeDirectory(leafPath, 0755));
    else if (leaf == u"file")
        QVERIFY(writeFile(leafPath, "x", 0600));
    // The snapshots are taken before the call, so a refusal can be shown to leave things
    // untouched. In the "link" row, for example, nothing may appear under elsewhere, which the
    // link points at.
    const QStringList elsewhereBefore = snapshot(elsewhere);
    const QStringList leafBefore = snapshot(leafPath);

    // The row passes only if state() throws AppError and the message names the home. If nothing is
    // thrown, message stays empty and QVERIFY2 fails.
    if (expected == u"none") {
        QString message;
        try {
            PrivateDirectory::state();
        } catch (const AppError &error) {
            message = error.message();
        }
        QVERIFY2(message.contains(elsewhere), qPrintable(message));
        QCOMPARE(snapshot(elsewhere), elsewhereBefore);
        return;
    }

    const PrivateDirectory directory = PrivateDirectory::state();
    QString wanted;
    // runtime gives run/nosolex; linked runtime gives the resolved real-run/nosolex; cache gives
    // cache/nosolex/run. Every other value gives the home's .cache/nosolex/run.
    if (expected == u"runtime")
        wanted = run + QStringLiteral("/nosolex");
    else if (expected == u"linked runtime")
        wanted = scratch.filePath(QStringLiteral("real-run/nosolex"));
    else if (expected == u"cache")
        wanted = cacheHome + QStringLiteral("/nosolex/run");
    else
        wanted = home + QStringLiteral("/.cache/nosolex/run");
    QCOMPARE(directory.path(), wanted);
    // Whichever place was chosen must be a real directory, owned by the effective user and of mode
    // exactly 0700.
    const struct stat info = lstatOf(directory.path());
    QVERIFY(S_ISDIR(info.st_mode));
    QCOMPARE(info.st_uid, ::geteuid());
    QCOMPARE(info.st_mode & 07777, mode_t(0700));
    // Whatever was refused stays as it was.
    QCOMPARE(snapshot(elsewhere), elsewhereBefore);
    // In the "runtime" rows leafPath is the chosen directory itself, which state() creates or
    // tightens, so it is left out of the comparison.
    if (expected != u"runtime")
        QCOMPARE(snapshot(leafPath), leafBefore);

    // The users of the directory each get a subdirectory of their own, made the same way.
    const PrivateDirectory locks = directory.subdirectory(QStringLiteral("firebird"));
    QCOMPARE(locks.path(), wanted + QStringLiteral("/firebird"));
    QCOMPARE(lstatOf(locks.path()).st_mode & 07777, mode_t(0700));
}

void TestPrivateDirectory::namedDirectoryHeldToTheSameRules_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("accepted");
    // existing() applies the checks to a directory it is given and does not create it: a missing
    // path is refused, while one readable by others is accepted.
    QTest::newRow("own, closed") << "own" << true;
    QTest::newRow("own, readable by others") << "readable" << true;
    QTest::newRow("writable by others") << "writable" << false;
    QTest::newRow("another user's") << "foreign" << false;
    QTest::newRow("a plain file") << "file" << false;
    QTest::newRow("missing") << "missing" << false;
    QTest::newRow("relative") << "relative" << false;
}

void TestPrivateDirectory::namedDirectoryHeldToTheSameRules()
{
    QFETCH(QString, kind);
    QFETCH(bool, accepted);
    if (kind == u"foreign" && ::geteuid() != 0)
        QSKIP("making another user's directory needs root");
    QTemporaryDir scratch;
    QString path = scratch.filePath(QStringLiteral("chosen"));
    if (kind == u"own")
        QVERIFY(makeDirectory(path, 0700));
    else if (kind == u"readable")
        QVERIFY(makeDirectory(path, 0755));
    else if (kind == u"writable")
        QVERIFY(makeDirectory(path, 0777));
    else if (kind == u"foreign")
        QVERIFY(makeDirectory(path, 0700, TestSupport::nobodyUid(), TestSupport::nogroupGid()));
    else if (kind == u"file")
        QVERIFY(writeFile(path, "x", 0600));
    else if (kind == u"relative")
        path = QStringLiteral("chosen");

    QString message;
    // QCOMPARE inside the try returns from the case on a mismatch. An accepted path leaves message
    // empty, and a refused one fills it.
    try {
        const PrivateDirectory directory = PrivateDirectory::existing(path);
        QCOMPARE(directory.path(), path);
    } catch (const AppError &error) {
        message = error.message();
    }
    // Accepted exactly when nothing was thrown. A refusal must also name the path, for example
    // "chosen" in the relative row.
    QCOMPARE(message.isEmpty(), accepted);
    if (!accepted)
        QVERIFY2(message.contains(path), qPrintable(message));
}

// The test expects openFile to refuse a name whose last component is a symlink: -1 with errno
// ELOOP, as open gives when it is told not to follow one. The target still reading "keep" shows
// that O_TRUNC never reached it.
void TestPrivateDirectory::filesInsideAreNeverFollowed()
{
    QTemporaryDir scratch;
    const QString target = scratch.filePath(QStringLiteral("target"));
    QVERIFY(writeFile(target, "keep", 0600));
    const QString dir = scratch.filePath(QStringLiteral("private"));
    QVERIFY(makeDirectory(dir, 0700));
    QVERIFY(QFile::link(target, dir + QStringLiteral("/record")));
    const PrivateDirectory directory = PrivateDirectory::existing(dir);
    QCOMPARE(directory.openFile(QStringLiteral("record"), O_WRONLY | O_CREAT | O_TRUNC), -1);
    // errno is compared straight after the call, before another call can overwrite it.
    QCOMPARE(errno, ELOOP);
    QFile kept(target);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("keep"));

    const int fd = directory.openFile(QStringLiteral("fresh"), O_WRONLY | O_CREAT | O_EXCL);
    QVERIFY(fd >= 0);
    ::close(fd);
    // A file created through openFile must come out 0600, with no group or other bits.
    QCOMPARE(lstatOf(dir + QStringLiteral("/fresh")).st_mode & 07777, mode_t(0600));
}

// Runs only in the namespace copy. Every /tmp entry but the one holding the test's tree is
// removed, so each attack row starts without the previous row's victim or planted links. Symlinks
// are removed as links and are never followed into.
void TestPrivateDirectory::cleanup()
{
    if (!inScratchTmp())
        return;
    // The scratch /tmp is the test's own: every case starts with it empty, but for the test's
    // own tree when that lies under /tmp.
    const QFileInfoList entries =
        QDir(QStringLiteral("/tmp"))
            .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        if (TestSupport::holdsTheTree(entry.filePath()))
            continue;
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.filePath()).removeRecursively();
        else
            QFile::remove(entry.filePath());
    }
}

// Builds /tmp/victim-<name>. base and programs stay the test's own, at 0755. home (0700), work and
// files (0755) belong to the victim. Any failed step gives nullptr, which the callers check with
// QVERIFY.
std::unique_ptr<Victim> TestPrivateDirectory::makeVictim(uid_t uid, const QString &name)
{
    auto victim = std::make_unique<Victim>();
    victim->uid = uid;
    // In both branches the group number equals the uid: 4711 gets group 4711, root gets group 0.
    victim->gid = uid == 0 ? 0 : gid_t(uid);
    const QString base = QStringLiteral("/tmp/victim-") + name;
    victim->home = base + QStringLiteral("/home");
    victim->work = base + QStringLiteral("/work");
    victim->files = base + QStringLiteral("/files");
    const QString programs = base + QStringLiteral("/programs");
    if (!makeDirectory(base, 0755) || !makeDirectory(programs, 0755) ||
        !makeDirectory(victim->home, 0700, uid, victim->gid) ||
        !makeDirectory(victim->work, 0755, uid, victim->gid) ||
        !makeDirectory(victim->files, 0755, uid, victim->gid))
        return nullptr;
    victim->instanceProbe = TestSupport::copyForAll(QStringLiteral(INSTANCE_PROBE_PATH), programs);
    victim->windowProbe = TestSupport::copyForAll(QStringLiteral(WINDOW_PROBE_PATH), programs);
    // An empty path from copying a probe is taken as a failed copy.
    if (victim->instanceProbe.isEmpty() || victim->windowProbe.isEmpty())
        return nullptr;
    // QFile::copy will not overwrite an existing file, so the old copy is removed first. The new
    // copy is then given to the victim at mode 0644.
    QFile::remove(victim->database());
    if (!QFile::copy(QStringLiteral(FIXTURE_DB), victim->database()) ||
        ::chown(QFile::encodeName(victim->database()).constData(), uid, victim->gid) != 0 ||
        !QFile::setPermissions(victim->database(),
                               QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther))
        return nullptr;
    // The victim's own files, only for the victim to read and write.
    for (const char *file : {"window", "lock", "slot", "engine", "monitor", "trace", "init"}) {
        // Seven files of mode 0600, each holding a line naming itself. A write through a planted
        // link would change a hash in the snapshot.
        if (!writeFile(victim->files + u'/' + QLatin1String(file),
                       QByteArray("the victim's own ") + file + " file\n", 0600, uid, victim->gid))
            return nullptr;
    }

    // Starts from the test's environment with the runtime, cache, engine-lock, instance-directory,
    // TMPDIR and activation variables removed, so the program has only HOME to find its place. The
    // activation lines checked later therefore carry both fields empty.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *variable : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "FIREBIRD_LOCK", "NOSOLEX_INSTANCE_DIR",
                                 "TMPDIR", "XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID", ScratchTmpVariable})
        environment.remove(QLatin1String(variable));
    environment.insert(QStringLiteral("HOME"), victim->home);
    environment.insert(QStringLiteral("USER"), name);
    environment.insert(QStringLiteral("LOGNAME"), name);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), victim->home + QStringLiteral("/.config"));
    // The system configuration is pointed at a file under base that is never created; the
    // offscreen platform needs no display.
    environment.insert(QStringLiteral("NOSOLEX_SYSTEM_CONFIG"), base + QStringLiteral("/no-system.conf"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    victim->environment = environment;
    return victim;
}

// Runs a shell script as nobody and waits for it to end.
void TestPrivateDirectory::runAttacker(const QString &script, const QProcessEnvironment &environment)
{
    // sh -euc stops at the first failing command and treats an unset variable as an error. A
    // non-zero exit fails the case, with the script as the message. The script runs as
    // nobody:nogroup with no supplementary groups.
    UserProcess attacker(TestSupport::nobodyUid(), TestSupport::nogroupGid(), QStringLiteral("/bin/sh"),
                         {QStringLiteral("-euc"), script}, environment);
    QVERIFY(attacker.process().waitForFinished(-1));
    QVERIFY2(attacker.process().exitCode() == 0, qPrintable(script));
}

void TestPrivateDirectory::attacksChangeNothing_data()
{
    QTest::addColumn<QString>("attack");
    QTest::addColumn<bool>("rootVictim");
    const char *const attacks[] = {
        "record names linked to the victim's files",
        "engine lock names linked to the victim's files",
        "slot held by the attacker",
        "places taken by plain files",
        "places of the attacker's own",
        "runtime directory of the attacker",
    };
    // Each attack runs twice, against root and against the ordinary user 4711, giving rows such as
    // "slot held by the attacker, root".
    for (const char *attack : attacks) {
        QTest::addRow("%s, root", attack) << QString::fromLatin1(attack) << true;
        QTest::addRow("%s, ordinary user", attack) << QString::fromLatin1(attack) << false;
    }
}

void TestPrivateDirectory::attacksChangeNothing()
{
    QFETCH(QString, attack);
    QFETCH(bool, rootVictim);
    if (!inScratchTmp())
        QSKIP("the attacks run as root, in a mount namespace with a scratch /tmp (unshare)");

    const uid_t uid = rootVictim ? 0 : UserUid;
    const auto victim = makeVictim(uid, rootVictim ? QStringLiteral("root") : QStringLiteral("user"));
    QVERIFY(victim);
    const QString program = QStringLiteral("/usr/lib/nosolex/nosolexd");
    const QString record = recordName(program);
    const QString files = victim->files;
    // Where the program used to keep its state when XDG_RUNTIME_DIR was unset.
    const QString records = QStringLiteral("/tmp/nosolexd-%1").arg(uid);
    // For the user these are /tmp/nosolexd-4711, /tmp/firebird-4711 and /tmp/nosolex-4711; for
    // root each ends in -0.
    const QString locks = QStringLiteral("/tmp/firebird-%1").arg(uid);
    const QString copies = QStringLiteral("/tmp/nosolex-%1").arg(uid);
    // Made by nobody with mode 0755 in the attacker-runtime row, and absent in every other row.
    const QString attackerRun = QStringLiteral("/tmp/attacker-run");
    // Files the attacker would like the victim to create.
    const QStringList wantedCreated{files + QStringLiteral("/created-by-lock"),
                                    files + QStringLiteral("/created-by-slot"),
                                    files + QStringLiteral("/created-by-socket")};

    QString script;
    // Taken from the victim's copied database, so the planted engine lock names match the ones the
    // engine would build for it.
    const QString lockId = engineLockId(victim->database());
    // Makes the directory writable by all and plants links under this program's record names.
    // window points at an existing victim file; lock, slot0 and activate-1 point at names in files
    // that do not exist yet. Following any of them would overwrite a victim file or create a
    // created-by-* file.
    const auto linkRecord = [&](const QString &dir) {
        return QStringLiteral("mkdir -p %1 && chmod 777 %1 && "
                              "ln -s %2/window %1/%3.window && ln -s %2/created-by-lock %1/%3.lock && "
                              "ln -s %2/created-by-slot %1/%3.slot0 && "
                              "ln -s %2/created-by-socket %1/activate-1\n")
            .arg(dir, files, record);
    };
    // Plants the engine's lock file names, with the database's id where they carry one. Each
    // points at one of the victim's own files: init, trace, engine or monitor.
    const auto linkEngine = [&](const QString &dir) {
        return QStringLiteral("mkdir -p %1 && chmod 777 %1 && ln -s %2/init %1/fb_init && "
                              "ln -s %2/trace %1/fb12_trace && ln -s %2/engine %1/fb_lock_%3 && "
                              "ln -s %2/monitor %1/fb12_monitor_%3\n")
            .arg(dir, files, lockId);
    };
    std::unique_ptr<UserProcess> holder;
    // Only the attacker-runtime row changes this copy, pointing XDG_RUNTIME_DIR at the
    // nobody-owned directory; the victim probes start with it.
    QProcessEnvironment victimEnvironment = victim->environment;
    if (attack == u"record names linked to the victim's files") {
        script = linkRecord(records);
    } else if (attack == u"engine lock names linked to the victim's files") {
        script = linkEngine(locks);
    } else if (attack == u"slot held by the attacker") {
        // The attacker creates the slot and lock files ahead of the victim in a directory writable
        // by all, and writes its own socket name into the window record.
        script = QStringLiteral("mkdir -p %1 && chmod 777 %1 && touch %1/%2.slot0 %1/%2.lock && "
                                "printf %s /tmp/attacker-socket > %1/%2.window\n")
                     .arg(records, record);
    } else if (attack == u"places taken by plain files") {
        // Plain files stand where the directories would go, so nothing can be made under those
        // names.
        script = QStringLiteral("touch %1 %2 %3\n").arg(records, locks, copies);
    } else if (attack == u"places of the attacker's own") {
        // Directories owned by nobody, with mode 0700, stand at the three names.
        script = QStringLiteral("mkdir -m 700 %1 %2 %3\n").arg(records, locks, copies);
    } else if (attack == u"runtime directory of the attacker") {
        script = QStringLiteral("mkdir -m 755 %1 && ln -s %2 %1/nosolex && ").arg(attackerRun, files) +
                 linkRecord(attackerRun + QStringLiteral("/nosolexd")) +
                 linkEngine(attackerRun + QStringLiteral("/firebird"));
        victimEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), attackerRun);
    }
    runAttacker(script, victim->environment);
    // A failed QVERIFY inside runAttacker returns only from runAttacker, so the case has to be
    // ended here.
    if (QTest::currentTestFailed())
        return;
    // flock takes the exclusive lock, then prints "held". exec cat keeps the lock until the
    // holder's standard input is closed. Waiting for "held" ensures the lock is taken before the
    // victim starts.
    if (attack == u"slot held by the attacker") {
        // The attacker keeps the slot locked for as long as the victim runs.
        holder = std::make_unique<UserProcess>(
            TestSupport::nobodyUid(), TestSupport::nogroupGid(), QStringLiteral("/usr/bin/flock"),
            QStringList{QStringLiteral("--exclusive"), records + u'/' + record + QStringLiteral(".slot0"),
                        QStringLiteral("sh"), QStringLiteral("-c"), QStringLiteral("echo held && exec cat")},
            victim->environment);
        QCOMPARE(holder->nextLine(), QStringLiteral("held"));
    }

    // Snapshots are taken after the attack is set up and before the victim runs. files is
    // included, so a write through any link shows there.
    const QStringList watched{records, locks, copies, attackerRun, files};
    std::vector<QStringList> before;
    for (const QString &path : watched)
        before.push_back(snapshot(path));

    // The victim's start: the instance guard admits it and a second start brings it forward...
    UserProcess first(uid, victim->gid, victim->instanceProbe, {QStringLiteral("1"), program},
                      victimEnvironment, victim->work);
    // The first probe must be admitted and the second refused, after which the first reports the
    // activation the second sent. In the slot row the attacker still holds its lock, so admission
    // cannot have gone through those files.
    QCOMPARE(first.nextLine(), QStringLiteral("admitted"));
    UserProcess second(uid, victim->gid, victim->instanceProbe, {QStringLiteral("1"), program},
                       victimEnvironment, victim->work);
    QCOMPARE(second.nextLine(), QStringLiteral("refused"));
    QCOMPARE(first.nextLine(), QStringLiteral("activated xdg= x11="));

    // ...and the program's start-up opens the database and shows its rows.
    UserProcess window(uid, victim->gid, victim->windowProbe, {}, victimEnvironment, victim->work);
    // Lines before "started" or "failed" are kept in seen(). The fixture database must answer
    // "rows 20 total 20" to the "rows" request.
    QCOMPARE(window.waitFor({QStringLiteral("started"), QStringLiteral("failed")}),
             QStringLiteral("started"));
    window.process().write("rows\n");
    QCOMPARE(window.waitFor({QStringLiteral("rows ")}), QStringLiteral("rows 20 total 20"));
    // Closing standard input lets the window probe end, and it must exit with 0.
    window.process().closeWriteChannel();
    QVERIFY(window.process().waitForFinished(-1));
    QCOMPARE(window.process().exitCode(), 0);
    // The first probe stays running as the admitted instance, so it is killed. Closing the
    // holder's input ends cat and releases the lock.
    first.process().kill();
    QVERIFY(first.process().waitForFinished(-1));
    if (holder) {
        holder->process().closeWriteChannel();
        QVERIFY(holder->process().waitForFinished(-1));
    }

    // Every watched tree must match its snapshot, without even a new entry. The wanted files are
    // also checked by name so that a failure names the file.
    for (qsizetype i = 0; i < watched.size(); ++i)
        QCOMPARE(snapshot(watched[i]), before[size_t(i)]);
    for (const QString &path : wantedCreated)
        QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
    // What the victim keeps lies in its own home, closed to everyone else.
    for (const QString &sub :
         {QString(), QStringLiteral("/instances"), QStringLiteral("/firebird"), QStringLiteral("/copies")}) {
        // The state directory and its instances, firebird and copies subdirectories must each be a
        // real directory owned by the victim, at mode 0700.
        const struct stat info = lstatOf(victim->stateDirectory() + sub);
        QVERIFY2(S_ISDIR(info.st_mode), qPrintable(sub));
        QCOMPARE(info.st_uid, uid);
        QCOMPARE(info.st_mode & 07777, mode_t(0700));
    }
}

void TestPrivateDirectory::activationAnswersOnlyItsOwnUser()
{
    if (!inScratchTmp())
        QSKIP("needs root, in a mount namespace with a scratch /tmp (unshare)");
    const auto victim = makeVictim(UserUid, QStringLiteral("user"));
    QVERIFY(victim);
    const QString program = QStringLiteral("/usr/lib/nosolex/nosolexd");
    UserProcess first(UserUid, victim->gid, victim->instanceProbe, {QStringLiteral("1"), program},
                      victim->environment, victim->work);
    QCOMPARE(first.nextLine(), QStringLiteral("admitted"));

    // Root can reach the socket, but it is another user: the copy closes the connection unheard.
    QFile window(victim->stateDirectory() + QStringLiteral("/instances/") + recordName(program) +
                 QStringLiteral(".window"));
    // The window record holds the activation socket's name, which must lie under the victim's
    // state directory, not in a shared place.
    QVERIFY(window.open(QIODevice::ReadOnly));
    const QString name = QString::fromUtf8(window.readAll());
    QVERIFY2(name.startsWith(victim->stateDirectory()), qPrintable(name));
    QLocalSocket other;
    other.connectToServer(name);
    QVERIFY(other.waitForConnected(-1));
    other.write("activate\n");
    other.flush();
    // Either the connection is already gone, or the test waits with no timeout for the instance to
    // close it; a connection that stays open stops the test here.
    QVERIFY(other.state() == QLocalSocket::UnconnectedState || other.waitForDisconnected(-1));

    // The same user is heard; the first line after the refusal is the one request.
    UserProcess second(UserUid, victim->gid, victim->instanceProbe, {QStringLiteral("1"), program},
                       victim->environment, victim->work);
    // The refusal is read before the first probe's line, so the line compared is the one sent
    // after the refusal.
    QCOMPARE(second.nextLine(), QStringLiteral("refused"));
    QCOMPARE(first.nextLine(), QStringLiteral("activated xdg= x11="));
}

// The attacks need a /tmp of their own: as root, the test starts itself again in a new mount
// namespace with a fresh tmpfs on /tmp.
int main(int argc, char *argv[])
{
    // The copy is made only when running as root, not already in the copy, and with unshare
    // executable. Otherwise the test runs in place, and the cases that need the namespace skip.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet(ScratchTmpVariable) &&
        ::access("/usr/bin/unshare", X_OK) == 0) {
        char self[PATH_MAX];
        // The variable is set before execv, so the child inherits it and does not start yet
        // another copy.
        if (::realpath("/proc/self/exe", self)) {
            ::setenv(ScratchTmpVariable, "1", 1);
            const QStringList prefix = TestSupport::inScratchTmp({});
            // The child's arguments are "unshare", the words from TestSupport::inScratchTmp, this
            // executable's path, then the original arguments without argv[0]. The list ends with
            // nullptr, as execv requires.
            std::vector<QByteArray> words{"unshare"};
            words.reserve(size_t(prefix.size()) + 1);
            for (const QString &word : prefix)
                words.push_back(QFile::encodeName(word));
            std::vector<char *> arguments;
            arguments.reserve(words.size() + size_t(argc) + 1);
            for (QByteArray &word : words)
                arguments.push_back(word.data());
            arguments.push_back(self);
            for (int i = 1; i < argc; ++i)
                arguments.push_back(argv[i]);
            arguments.push_back(nullptr);
            ::execv("/usr/bin/unshare", arguments.data());
            // execv returns only when it fails, so getting here means the copy never started.
            std::perror("unshare");
            return 1;
        }
    }
    // The QCoreApplication gives QProcess and QLocalSocket the application object they run under.
    QCoreApplication app(argc, argv);
    TestPrivateDirectory test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_privatedirectory.moc"
