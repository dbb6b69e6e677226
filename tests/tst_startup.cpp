#include "DatabaseDamage.h"
#include "DatabaseFixtures.h"
#include "FirebirdServer.h"
#include "OtherUsers.h"
#include "ProgramPlace.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "WindowProbe.h"
#include "data/ClassificationDigest.h"
#include "data/DatabaseContract.h"
#include "data/FirebirdEngine.h"
#include "shell/ProjectTools.h"
#include "ui/DictionaryFormUnit.h"
#include "ui/StartUpFormUnit.h"
#include "ui/StartUpSequence.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>

#include <memory>

#include <csignal>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using TestSupport::fileBytes;
using TestSupport::nobodyUid;
using TestSupport::writeFile;

// The on-disk structure a database file's header declares: its major version after the page header
// and the page size, with the bit that marks a Firebird structure, and its minor version after the
// creator's platform (where ODS 12 and 13 keep it).
constexpr int OdsVersionOffset = 18;
constexpr quint16 OdsFirebirdFlag = 0x8000;
constexpr int OdsMinorOffset = 64;

OnDiskStructure onDiskStructure(const QByteArray &file)
{
    if (file.size() < OdsMinorOffset + 2)
        return {};
    return {qFromLittleEndian<quint16>(file.constData() + OdsVersionOffset) & ~OdsFirebirdFlag,
            qFromLittleEndian<quint16>(file.constData() + OdsMinorOffset)};
}

void writeOnDiskStructure(QByteArray &file, OnDiskStructure ods)
{
    qToLittleEndian<quint16>(quint16(ods.major) | OdsFirebirdFlag, file.data() + OdsVersionOffset);
    qToLittleEndian<quint16>(quint16(ods.minor), file.data() + OdsMinorOffset);
}

using TestSupport::containsInOrder;

bool giveTo(const QString &path, uid_t uid, mode_t mode)
{
    const QByteArray name = QFile::encodeName(path);
    return ::chown(name.constData(), uid, gid_t(-1)) == 0 && ::chmod(name.constData(), mode) == 0;
}

// fs.protected_symlinks for a scope, when a test asks for another value than the machine's and
// may set it: the kernel's own guard against links planted in sticky directories, which the
// program must not rely on.
class SymlinkProtection
{
public:
    explicit SymlinkProtection(const QByteArray &wanted)
    {
        m_machine = fileBytes(path()).trimmed();
        if (wanted.isEmpty() || wanted == m_machine)
            return;
        m_changed = write(wanted);
        m_failed = !m_changed;
    }
    ~SymlinkProtection()
    {
        if (m_changed)
            write(m_machine);
    }
    Q_DISABLE_COPY_MOVE(SymlinkProtection)

    bool failed() const { return m_failed; }

private:
    static QString path() { return QStringLiteral("/proc/sys/fs/protected_symlinks"); }
    static bool write(const QByteArray &value)
    {
        QFile file(path());
        return file.open(QIODevice::WriteOnly) && file.write(value + '\n') > 0 && file.flush();
    }

    QByteArray m_machine;
    bool m_changed = false;
    bool m_failed = false;
};

// A directory where every user may put files, as /tmp, holding what another user (nobody) put
// there: a classification of their own, and the log's name as a link to a file of this user's
// or as a file anyone may write. Returns the path of the file the link points to.
QString plantInSharedDirectory(const QString &shared, const QString &root, const QString &log)
{
    const QString planted = QDir(shared).filePath(QStringLiteral("nosolex.gdb"));
    DatabaseFixtures::build(planted, DatabaseFixtures::Fault::None);
    giveTo(planted, nobodyUid(), 0644);
    QString victim = QDir(root).filePath(QStringLiteral("own.txt"));
    writeFile(victim, "this user's own file\n");
    const QByteArray name = QFile::encodeName(QDir(shared).filePath(QStringLiteral("nosolexd.log")));
    if (log == u"link") {
        // Without the planted link there is nothing to try: the caller finds no victim.
        if (::symlink(QFile::encodeName(victim).constData(), name.constData()) != 0 ||
            ::lchown(name.constData(), nobodyUid(), gid_t(-1)) != 0)
            return {};
    } else if (log == u"file") {
        writeFile(QFile::decodeName(name), QByteArray());
        giveTo(QFile::decodeName(name), nobodyUid(), 0666);
    }
    return victim;
}

// Whether the process has a file of directory mapped: the engine maps its lock files once it
// attached a database.
bool mapsFileIn(qint64 pid, const QString &directory)
{
    const QByteArray maps = fileBytes(QStringLiteral("/proc/%1/maps").arg(pid));
    return maps.contains(QFile::encodeName(QFileInfo(directory).canonicalFilePath()) + '/');
}

// A place whose current directory every user may write in, as /tmp (root's, sticky), with the
// fixture beside the program; null when it could not be made.
std::unique_ptr<TestSupport::Place> sharedPlace()
{
    auto place = TestSupport::makePlace();
    if (!giveTo(place->root.path(), 0, 0755) || !giveTo(place->work, 0, 01777) ||
        TestSupport::copyDatabase(QStringLiteral(FIXTURE_DB), place->bin).isEmpty())
        return nullptr;
    return place;
}

// How a start through the probe went: the rows it shows and its exit once told to quit, "rows 20
// total 20, exit 0" for the fixture opened; otherwise what it answered.
QString rowsShownThenExit(TestSupport::WindowProbe &probe)
{
    const QString started = probe.waitFor({QStringLiteral("started"), QStringLiteral("failed")});
    if (started != u"started")
        return started + u' ' + probe.seen().join(u'\n');
    const QString rows = probe.ask(QStringLiteral("rows"), QStringLiteral("rows "));
    probe.send(QStringLiteral("quit"));
    probe.process().waitForFinished(-1);
    return probe.process().exitStatus() == QProcess::NormalExit
               ? rows + QStringLiteral(", exit %1").arg(probe.process().exitCode())
               : rows + QStringLiteral(", crashed");
}

} // namespace

class TestStartUp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void logLineFormat_data();
    void logLineFormat();
    void writeLogLineCreatesThenAppends();
    void failureMessageInProcess();

    void failedStartOfTheProgram_data();
    void failedStartOfTheProgram();
    void startsFromEitherPlace_data();
    void startsFromEitherPlace();
    void brokenDatabaseShowsItsCause_data();
    void brokenDatabaseShowsItsCause();
    void thisDebianReleaseIsKnown();
    void engineNamedByWhatItReads_data();
    void engineNamedByWhatItReads();
    void damagedDatabaseIsNamedAsFound_data();
    void damagedDatabaseIsNamedAsFound();
    void unwritableLogStillNamesTheCause_data();
    void unwritableLogStillNamesTheCause();
    void foreignDatabaseIsPassedOver_data();
    void foreignDatabaseIsPassedOver();
    void terminationEndsTheStart_data();
    void terminationEndsTheStart();
    void oddDirectoryNamesStillOpen_data();
    void oddDirectoryNamesStillOpen();
    void plantedLinkIsNotFollowed_data();
    void plantedLinkIsNotFollowed();
    void swappedFileIsNeverOpened();
    void settingsValueLogsOneLine();

private:
    using Place = TestSupport::Place;
    // The environment of a start as this user or as nobody, with a home of its own under root.
    static QProcessEnvironment probeEnvironment(const QString &root, bool asNobody);
    std::unique_ptr<QProcess> launch(const Place &place, const QStringList &extraEnv = {});
    QStringList visibleWindows(qint64 pid, const QString &name = QString()) const;

    std::unique_ptr<TestSupport::XvfbServer> m_xvfb;
};

void TestStartUp::initTestCase()
{
    m_xvfb = std::make_unique<TestSupport::XvfbServer>();
}

void TestStartUp::logLineFormat_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");
    const QString when = QStringLiteral("05/03/2026 07:08:09 - ");
    QTest::newRow("slash and colon") << "en_GB"
                                     << "boom" << when + "boom";
    QTest::newRow("German dots") << "de_DE"
                                 << "boom"
                                 << "05.03.2026 07:08:09 - boom";
    // Day and month always take two digits, whatever the locale's own short format does.
    QTest::newRow("Finnish time dots") << "fi_FI"
                                       << "x"
                                       << "05.03.2026 07.08.09 - x";
    QTest::newRow("two CR LF") << "en_GB"
                               << "one\r\ntwo\r\nthree" << when + "one; two; three";
    // A line break of any kind, or a character that reorders the text on screen, would let whoever
    // wrote the text make the log say more than the event.
    QTest::newRow("lone CR and LF, tab, control characters escaped")
        << "en_GB" << QString::fromUtf8("a\rb\nc\td\x1b\x7f\u0085e\u2028f\u2029g\u202eh")
        << when + QStringLiteral("a\\rb\\nc\\td\\x1b\\x7f\\x85e\\u2028f\\u2029g\\u202eh");
    QTest::newRow("empty message") << "en_GB"
                                   << "" << when;
}

void TestStartUp::logLineFormat()
{
    QFETCH(QString, locale);
    QFETCH(QString, message);
    QFETCH(QString, expected);
    const QDateTime when(QDate(2026, 3, 5), QTime(7, 8, 9));
    QCOMPARE(FormatLogLine(when, message, QLocale(locale)), expected);
}

void TestStartUp::writeLogLineCreatesThenAppends()
{
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());
    WriteLogLine(QStringLiteral("first"));
    WriteLogLine(QString::fromUtf8("a doua ţ"));
    QDir::setCurrent(previous);
    QCOMPARE(fileBytes(dir.filePath(QStringLiteral("nosolexd.log"))),
             QString::fromUtf8("first\r\na doua ţ\r\n").toUtf8());
}

void TestStartUp::failureMessageInProcess()
{
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(dir.path());

    QString shownText;
    bool splashVisible = false;
    bool mainWindowVisible = true;
    QTimer probe;
    probe.setInterval(20);
    connect(&probe, &QTimer::timeout, this, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            shownText = box->text();
            splashVisible = StartUpForm && StartUpForm->isVisible();
            mainWindowVisible = DictionaryForm && DictionaryForm->isVisible();
            box->accept();
        }
    });
    probe.start();
    const bool started = StartUp();
    probe.stop();
    QDir::setCurrent(previous);

    QVERIFY(!started);
    QVERIFY2(shownText.startsWith(QStringLiteral("Eroare la pornirea aplicatiei.\r\n")),
             qPrintable(shownText));
    QVERIFY(shownText.contains(QStringLiteral("nosolex.gdb")));
    QVERIFY(splashVisible);
    QVERIFY(!mainWindowVisible);
    const QByteArray log = fileBytes(dir.filePath(QStringLiteral("nosolexd.log")));
    QCOMPARE(log.count("\r\n"), 1);
    // The log holds the message on one line; the box shows it unchanged.
    QVERIFY(shownText.endsWith(QString::fromUtf8(log.mid(log.indexOf(" - ") + 3))
                                   .trimmed()
                                   .replace(QStringLiteral("; "), QStringLiteral("\r\n"))));
    ShutDown();
}

std::unique_ptr<QProcess> TestStartUp::launch(const Place &place, const QStringList &extraEnv)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_xvfb->display());
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("NOSOLEX_INSTANCE_DIR"), place.root.filePath(QStringLiteral("instances")));
    env.insert(QStringLiteral("FIREBIRD_LOCK"), place.root.filePath(QStringLiteral("locks")));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_GB.UTF-8"));
    for (const QString &assignment : extraEnv)
        env.insert(assignment.section(u'=', 0, 0), assignment.section(u'=', 1));
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(place.work);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(place.program, {});
    return process;
}

QStringList TestStartUp::visibleWindows(qint64 pid, const QString &name) const
{
    return TestSupport::visibleWindowsOf(m_xvfb->display(), pid, name);
}

void TestStartUp::failedStartOfTheProgram_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("where");
    // What the message holds, in this order.
    QTest::addColumn<QStringList>("expected");
    // Both places fail: the program's directory's error, then the current directory's.
    QTest::newRow("no database anywhere") << "missing"
                                          << ""
                                          << QStringList{"bin/nosolex.gdb", "No such file or directory",
                                                         "work/nosolex.gdb\"", "No such file or directory"};
    QTest::newRow("empty file") << "empty"
                                << "bin" << QStringList{"bin/nosolex.gdb", "work/nosolex.gdb\""};
    QTest::newRow("random bytes") << "random"
                                  << "bin" << QStringList{"bin/nosolex.gdb", "work/nosolex.gdb\""};
    // The list or the tree did not open: that is the cause, the refused name change follows.
    QTest::newRow("no tree view, found first")
        << "noview"
        << "cwd"
        << QStringList{"COMPLETE_DISEASES_TREE", "Cannot perform operation -- DB is currently open."};
    QTest::newRow("no tree view, found second") << "noview"
                                                << "bin" << QStringList{"COMPLETE_DISEASES_TREE"};
    QTest::newRow("code longer than ten") << "longcode"
                                          << "bin" << QStringList{"truncation"};
    QTest::newRow("damaged disease name") << "damaged"
                                          << "bin" << QStringList{"deteriorata"};
    QTest::newRow("lock directory not writable") << "lockdir"
                                                 << "cwd" << QStringList{};
}

void TestStartUp::failedStartOfTheProgram()
{
    if (!m_xvfb->isRunning())
        QSKIP("Xvfb is not installed");
    QFETCH(QString, fault);
    QFETCH(QString, where);
    QFETCH(QStringList, expected);

    auto place = TestSupport::makePlace();
    const QString dbDir = where == u"bin" ? place->bin : place->work;
    const QString db = QDir(dbDir).filePath(QStringLiteral("nosolex.gdb"));
    QStringList env;
    if (fault == u"empty") {
        writeFile(db, QByteArray());
    } else if (fault == u"random") {
        QByteArray noise(65536, '\0');
        for (char &c : noise)
            c = char(QRandomGenerator::global()->bounded(256));
        writeFile(db, noise);
    } else if (fault == u"noview") {
        DatabaseFixtures::build(db, DatabaseFixtures::Fault::NoView);
    } else if (fault == u"longcode") {
        DatabaseFixtures::build(db, DatabaseFixtures::Fault::LongCode);
    } else if (fault == u"damaged") {
        TestSupport::copyDatabase(QStringLiteral(FIXTURE_DB), dbDir);
        QVERIFY(DatabaseDamage::flipByte(db, DatabaseDamage::Place::DiseaseName) >= 0);
    } else if (fault == u"lockdir") {
        TestSupport::copyDatabase(QStringLiteral(FIXTURE_DB), dbDir);
        const QString blocker = place->root.filePath(QStringLiteral("not-a-directory"));
        writeFile(blocker, "x");
        env << QStringLiteral("FIREBIRD_LOCK=") + blocker + QStringLiteral("/firebird");
    }
    // A log from an earlier failure: the new line goes after it.
    const QString log = QDir(place->work).filePath(QStringLiteral("nosolexd.log"));
    writeFile(log, "earlier line\r\n");

    auto process = launch(*place, env);
    QVERIFY(process->waitForStarted());
    // A program that ended can write no line and show no box: the waits end with it.
    QVERIFY2(TestSupport::waitWhileRunning(*process, [&] { return fileBytes(log).count("\r\n") >= 2; }),
             "no log line was written");
    QVERIFY2(process->state() == QProcess::Running, "the program ended; its error output is above");
    // The error box is up, and the splash is still there beneath it.
    QVERIFY(TestSupport::waitWhileRunning(*process,
                                          [&] { return visibleWindows(process->processId()).size() >= 2; }));
    QCOMPARE(process->state(), QProcess::Running);
    process->terminate();
    QVERIFY(process->waitForFinished(60000));
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QVERIFY(process->exitCode() != 0);

    const QList<QByteArray> lines = fileBytes(log).split('\n');
    QCOMPARE(lines.size(), 3); // two lines and the empty rest after the last line end
    QCOMPARE(lines[0], QByteArray("earlier line\r"));
    const QString line = QString::fromUtf8(lines[1]);
    static const QRegularExpression format(
        QStringLiteral("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d - .+\r$"));
    QVERIFY2(format.match(line).hasMatch(), qPrintable(line));
    QVERIFY2(containsInOrder(line, expected), qPrintable(line));
    QVERIFY(!line.contains(u'\n'));
    QVERIFY(!QFile::exists(QDir(place->bin).filePath(QStringLiteral("nosolexd.log"))) || where == u"");
}

void TestStartUp::startsFromEitherPlace_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("current directory") << "cwd";
    QTest::newRow("program directory only") << "bin";
}

void TestStartUp::startsFromEitherPlace()
{
    if (!m_xvfb->isRunning())
        QSKIP("Xvfb is not installed");
    QFETCH(QString, where);
    auto place = TestSupport::makePlace();
    const QString db =
        TestSupport::copyDatabase(QStringLiteral(FIXTURE_DB), where == u"bin" ? place->bin : place->work);
    const QByteArray before = QCryptographicHash::hash(fileBytes(db), QCryptographicHash::Sha256);

    auto process = launch(*place);
    QVERIFY(process->waitForStarted());
    QVERIFY2(
        TestSupport::waitWhileRunning(
            *process,
            [&] { return !visibleWindows(process->processId(), TestSupport::mainWindowName()).isEmpty(); }),
        "the main window did not appear");
    QCOMPARE(process->state(), QProcess::Running);
    process->terminate();
    QVERIFY(process->waitForFinished(60000));
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(process->exitCode(), 0);
    QVERIFY(!QFile::exists(QDir(place->work).filePath(QStringLiteral("nosolexd.log"))));
    QCOMPARE(QCryptographicHash::hash(fileBytes(db), QCryptographicHash::Sha256), before);
}

QProcessEnvironment TestStartUp::probeEnvironment(const QString &root, bool asNobody)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "FIREBIRD_LOCK", "NOSOLEX_INSTANCE_DIR"})
        env.remove(QLatin1String(name));
    const QString home = root + (asNobody ? QStringLiteral("/home-nobody") : QStringLiteral("/home"));
    QDir().mkpath(home);
    giveTo(home, asNobody ? nobodyUid() : ::geteuid(), 0700);
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("NOSOLEX_SYSTEM_CONFIG"), root + QStringLiteral("/no-system.conf"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_GB.UTF-8"));
    return env;
}

void TestStartUp::brokenDatabaseShowsItsCause_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("causes"); // in the order they are told
    QTest::newRow("truncated") << "truncated"
                               << QStringList{QStringLiteral("File size is less than expected")};
    QTest::newRow("random bytes") << "random" << QStringList{QStringLiteral("is not a valid database")};
    // Each Debian release's engine reads only its own ODS and refuses the other releases' files, and
    // the user learns which engine made the file and how to make one for this engine; the name
    // follows the minor version as well (ODS 13.1 is Firebird 5.0's, which Firebird 4.0 refuses).
    const FirebirdRelease *own = releaseOfOds(onDiskStructure(fileBytes(QStringLiteral(FIXTURE_DB))));
    QVERIFY2(own, "the fixture's engine is no release the program knows");
    const QString rebuild = QStringLiteral("Reconstruiti baza de date din fisierul OMS cu nosolex-mkdb");
    const auto refusal = [&](const FirebirdRelease &maker) {
        return QStringList{QStringLiteral("unsupported on-disk structure"),
                           QStringLiteral("a fost construita de %1 (ODS %2); motorul acestui program, %3, "
                                          "citeste doar ODS %4.")
                               .arg(maker.displayName(), maker.ods.text(), own->displayName())
                               .arg(own->ods.major),
                           rebuild};
    };
    // The other Debian releases' engines, and every later one.
    for (const FirebirdRelease &release : firebirdReleases()) {
        const bool later =
            std::pair(release.ods.major, release.ods.minor) > std::pair(own->ods.major, own->ods.minor);
        if ((release.debian && release.ods.major != own->ods.major) || later)
            QTest::addRow("ODS %s of %s", qPrintable(release.ods.text()), qPrintable(release.displayName()))
                << QStringLiteral("ods %1").arg(release.ods.text()) << refusal(release);
    }
    QTest::newRow("an on-disk version of no known engine")
        << QStringLiteral("ods 99.0")
        << QStringList{QStringLiteral("unsupported on-disk structure"),
                       QStringLiteral("a fost construita de un motor Firebird pe care acest program nu il "
                                      "cunoaste (ODS 99.0)"),
                       rebuild};
    QTest::newRow("mode 000") << "unreadable" << QStringList{QStringLiteral("Permission denied")};
    QTest::newRow("a directory") << "directory" << QStringList{QStringLiteral("Is a directory")};
    QTest::newRow("a FIFO") << "fifo" << QStringList{QStringLiteral("is a FIFO, not a database file")};
    QTest::newRow("a symbolic link loop")
        << "loop" << QStringList{QStringLiteral("Too many levels of symbolic links")};
}

void TestStartUp::brokenDatabaseShowsItsCause()
{
    QFETCH(QString, fault);
    QFETCH(QStringList, causes);
    // Mode 000 keeps out everyone but root: root reads through it, so another user starts.
    const bool asNobody = fault == u"unreadable" && ::geteuid() == 0;
    auto place = TestSupport::makePlace();
    const QString db = QDir(place->work).filePath(QStringLiteral("nosolex.gdb"));
    const QByteArray fixture = fileBytes(QStringLiteral(FIXTURE_DB));
    QVERIFY(fixture.size() > 4096);
    if (fault == u"truncated") {
        writeFile(db, fixture.left(fixture.size() / 3));
    } else if (fault == u"random") {
        QByteArray noise(65536, '\0');
        for (char &c : noise)
            c = char(QRandomGenerator::global()->bounded(256));
        writeFile(db, noise);
    } else if (fault.startsWith(u"ods ")) {
        QByteArray other = fixture;
        const QString ods = fault.mid(4);
        writeOnDiskStructure(other, {ods.section(u'.', 0, 0).toInt(), ods.section(u'.', 1, 1).toInt()});
        writeFile(db, other);
    } else if (fault == u"unreadable") {
        writeFile(db, fixture);
        QVERIFY(QFile::setPermissions(db, {}));
    } else if (fault == u"directory") {
        QVERIFY(QDir().mkpath(db));
    } else if (fault == u"fifo") {
        QCOMPARE(::mkfifo(QFile::encodeName(db).constData(), 0644), 0);
    } else if (fault == u"loop") {
        QVERIFY(QFile::link(QStringLiteral("nosolex.gdb"), db));
    }
    if (asNobody) {
        QVERIFY(giveTo(place->root.path(), 0, 0755));
        QVERIFY(giveTo(place->work, nobodyUid(), 0755));
    }

    TestSupport::WindowProbe probe(probeEnvironment(place->root.path(), asNobody), place->work, asNobody,
                                   place->probe);
    const QString box = probe.waitFor({QStringLiteral("box ")});
    QCOMPARE(probe.waitFor({QStringLiteral("started"), QStringLiteral("failed")}), QStringLiteral("failed"));
    QVERIFY(probe.process().waitForFinished(-1));
    QCOMPARE(probe.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.process().exitCode(), 1);

    // The program's directory's error first, then the cause in the current directory.
    const QStringList order =
        QStringList{QStringLiteral("bin/nosolex.gdb"), QStringLiteral("No such file or directory")} + causes;
    const QString boxPrefix = QStringLiteral("box Eroare la pornirea aplicatiei.  ");
    QVERIFY2(box.startsWith(boxPrefix) && containsInOrder(box, order), qPrintable(box));
    const QList<QByteArray> lines =
        fileBytes(QDir(place->work).filePath(QStringLiteral("nosolexd.log"))).split('\n');
    QCOMPARE(lines.size(), 2);
    const QString line = QString::fromUtf8(lines[0]).chopped(1);
    QVERIFY2(containsInOrder(line, order), qPrintable(line));
    // The line and the box hold the same message: its line breaks are "; " in one, blanks in the
    // other.
    QCOMPARE(line.mid(line.indexOf(QStringLiteral(" - ")) + 3),
             box.mid(boxPrefix.size()).replace(QStringLiteral("  "), QStringLiteral("; ")));
}

// The Firebird release the program knows for this machine's Debian release is the one whose engine
// built the fixture, and the package it names holds the engine that the program opens files with.
void TestStartUp::thisDebianReleaseIsKnown()
{
    const QString codeName = QString::fromLatin1(fileBytes(QStringLiteral("/etc/os-release")))
                                 .section(QStringLiteral("\nVERSION_CODENAME="), 1, 1)
                                 .section(u'\n', 0, 0);
    const FirebirdRelease *release = releaseOfDebian(codeName);
    QVERIFY2(release,
             qPrintable(QStringLiteral("Debian %1 is no release of firebirdReleases()").arg(codeName)));
    QCOMPARE(release->ods.text(), onDiskStructure(fileBytes(QStringLiteral(FIXTURE_DB))).text());
    QCOMPARE(release->displayName(),
             QStringLiteral("Firebird ") + TestSupport::FirebirdInstallation::machine().series());
    const QString engine = TestSupport::FirebirdInstallation::machine().pluginsDirectory() +
                           QStringLiteral("/lib%1.so").arg(embeddedEngineProvider());
    const TestSupport::ProcessRun owner =
        TestSupport::runProcess(QStringLiteral("dpkg-query"), {QStringLiteral("--search"), engine});
    QVERIFY2(owner.output.startsWith(QLatin1String(release->enginePackage) + u':'), qPrintable(owner.output));
}

// The engine that refuses a file says which structures it reads; the program names it by them, its
// minor version included.
void TestStartUp::engineNamedByWhatItReads_data()
{
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<QString>("engine");
    QTest::newRow("12.0") << 12 << 0 << "Firebird 3.0";
    QTest::newRow("12.2, as Firebird 3.0 says") << 12 << 2 << "Firebird 3.0";
    QTest::newRow("13.0") << 13 << 0 << "Firebird 4.0";
    QTest::newRow("13.1") << 13 << 1 << "Firebird 5.0";
    QTest::newRow("11.2") << 11 << 2 << "Firebird 2.5";
    QTest::newRow("of no known engine") << 99 << 0 << "";
}

void TestStartUp::engineNamedByWhatItReads()
{
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(QString, engine);
    const FirebirdRelease *release = releaseReading({major, minor});
    QCOMPARE(release ? release->displayName() : QString(), engine);
}

void TestStartUp::damagedDatabaseIsNamedAsFound_data()
{
    QTest::addColumn<QString>("place");
    QTest::newRow("a disease name") << "name";
    QTest::newRow("the tree procedure's code") << "procedure";
    QTest::newRow("the tree view's code") << "view";
    QTest::newRow("the name of the tree's answers") << "answers";
}

// A damaged database is refused where it was found, by the name the user knows: not the private
// copy the engine opened, nor followed by the refusal to look elsewhere.
void TestStartUp::damagedDatabaseIsNamedAsFound()
{
    QFETCH(QString, place);
    auto where = TestSupport::makePlace();
    const QString db = TestSupport::copyDatabase(QStringLiteral(FIXTURE_DB), where->work);
    const QByteArray intact = fileBytes(db);
    if (place == u"name") {
        QVERIFY(DatabaseDamage::flipByte(db, DatabaseDamage::Place::DiseaseName) >= 0);
    } else if (place == u"answers") {
        const qint64 offset = DatabaseDamage::relationNameByte(
            db, QString::fromLatin1(DatabaseContract::NodeAnswersTableName), 3);
        QCOMPARE(DatabaseDamage::flipByteAt(db, offset), offset);
    } else {
        const auto code =
            place == u"view" ? DatabaseDamage::Code::TreeView : DatabaseDamage::Code::ChildrenProcedure;
        QVERIFY(DatabaseDamage::flipByteAt(db, DatabaseDamage::storedCodeByte(intact, db, code, 0.5)) >= 0);
    }
    // A sound database beside the program is not what the user asked for by starting here.
    TestSupport::copyDatabase(QStringLiteral(FIXTURE_DB), where->bin);

    TestSupport::WindowProbe probe(probeEnvironment(where->root.path(), false), where->work, false,
                                   where->probe);
    const QString box = probe.waitFor({QStringLiteral("box ")});
    QCOMPARE(probe.waitFor({QStringLiteral("started"), QStringLiteral("failed")}), QStringLiteral("failed"));
    const QString damaged = damagedDatabaseText(QFileInfo(db).canonicalFilePath());
    QCOMPARE(box, QStringLiteral("box Eroare la pornirea aplicatiei.  ") + damaged);
    const QByteArray log = fileBytes(QDir(where->work).filePath(QStringLiteral("nosolexd.log")));
    QVERIFY2(log.endsWith(" - " + damaged.toUtf8() + "\r\n") && log.count('\n') == 1, log.constData());
}

void TestStartUp::unwritableLogStillNamesTheCause_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("why");   // why the log was not written
    QTest::addColumn<QString>("cause"); // the current directory's part of the start-up error
    QTest::addColumn<QByteArray>("protection");
    QTest::newRow("log name taken by a directory") << "directory"
                                                   << "Is a directory"
                                                   << "work/nosolex.gdb\"" << QByteArray();
    QTest::newRow("working directory read-only") << "read-only"
                                                 << "Permission denied"
                                                 << "work/nosolex.gdb\"" << QByteArray();
    // Another user's link or file in a directory everyone may write to receives nothing, however
    // the kernel guards such links; that user's classification there is passed over.
    QTest::newRow("another user's link in a shared directory") << "link"
                                                               << "symbolic link"
                                                               << "belongs to user" << QByteArray();
    QTest::newRow("another user's link, kernel guard off") << "link"
                                                           << "symbolic link"
                                                           << "belongs to user" << QByteArray("0");
    QTest::newRow("another user's file in a shared directory") << "file"
                                                               << "belongs to user"
                                                               << "belongs to user" << QByteArray();
}

void TestStartUp::unwritableLogStillNamesTheCause()
{
    QFETCH(QString, fault);
    QFETCH(QString, why);
    QFETCH(QString, cause);
    QFETCH(QByteArray, protection);
    const bool shared = fault == u"link" || fault == u"file";
    if (shared && ::geteuid() != 0)
        QSKIP("files of another user need root");
    const SymlinkProtection guard(protection);
    if (guard.failed())
        QSKIP("fs.protected_symlinks cannot be set here");
    // Root writes into any directory: another user meets the read-only one.
    const bool asNobody = fault == u"read-only" && ::geteuid() == 0;
    auto place = TestSupport::makePlace();
    const QString log = QDir(place->work).filePath(QStringLiteral("nosolexd.log"));
    QString victim;
    if (fault == u"directory")
        QVERIFY(QDir().mkpath(log));
    else if (asNobody)
        QVERIFY(giveTo(place->root.path(), 0, 0755));
    else if (shared)
        QVERIFY(giveTo(place->work, 0, 01777));
    else
        QVERIFY(giveTo(place->work, ::geteuid(), 0555));
    if (shared)
        victim = plantInSharedDirectory(place->work, place->root.path(), fault);
    QVERIFY(!shared || !victim.isEmpty());

    QProcess program;
    program.setProcessEnvironment(probeEnvironment(place->root.path(), asNobody));
    program.setWorkingDirectory(place->work);
    program.setReadChannel(QProcess::StandardError);
    if (asNobody)
        program.start(QStringLiteral("setpriv"),
                      {QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                       QStringLiteral("--clear-groups"), QStringLiteral("--"), place->program});
    else
        program.start(place->program, {});
    QVERIFY(program.waitForStarted(-1));
    // The report of the log's error carries the start-up error it could not log.
    const QStringList order{QStringLiteral("nosolexd.log"),
                            why,
                            QStringLiteral("Eroare la pornirea aplicatiei."),
                            QStringLiteral("bin/nosolex.gdb"),
                            QStringLiteral("No such file or directory"),
                            cause};
    // The report is one line on the error output; its message's own line breaks are CR LF.
    const auto whole = [](const QString &text) {
        return text.contains(QStringLiteral("nosolexd: ")) && text.endsWith(u'\n') &&
               !text.endsWith(QStringLiteral("\r\n"));
    };
    QString report;
    while (!whole(report) && program.state() == QProcess::Running) {
        program.waitForReadyRead(-1);
        report += QString::fromUtf8(program.readAllStandardError());
    }
    report += QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(containsInOrder(report, order), qPrintable(report));
    // The report's box is up; the program ends with an error when it goes.
    QCOMPARE(program.state(), QProcess::Running);
    program.terminate();
    QVERIFY(program.waitForFinished(-1));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 2);
    if (shared) {
        QCOMPARE(fileBytes(victim), QByteArray("this user's own file\n"));
        if (fault == u"file")
            QCOMPARE(fileBytes(log), QByteArray());
    } else {
        QCOMPARE(QFileInfo(log).isFile(), false);
    }
}

void TestStartUp::foreignDatabaseIsPassedOver_data()
{
    QTest::addColumn<QString>("log");
    QTest::newRow("no log yet") << "none";
    QTest::newRow("log a link of the other user") << "link";
    QTest::newRow("log a file of the other user") << "file";
}

// Another user's classification in a shared current directory is passed over for the one beside
// the program, with a line in the log that says why, when the log may be written.
void TestStartUp::foreignDatabaseIsPassedOver()
{
    QFETCH(QString, log);
    if (::geteuid() != 0)
        QSKIP("files of another user need root");
    auto place = TestSupport::makePlace();
    QVERIFY(giveTo(place->work, 0, 01777));
    const QString victim = plantInSharedDirectory(place->work, place->root.path(), log);
    QVERIFY(!victim.isEmpty());
    TestSupport::copyDatabase(QStringLiteral(FIXTURE_DB), place->bin);

    TestSupport::WindowProbe probe(probeEnvironment(place->root.path(), false), place->work, false,
                                   place->probe);
    // The fixture's twenty rows beside the program, not the one row of the planted file.
    QCOMPARE(rowsShownThenExit(probe), QStringLiteral("rows 20 total 20, exit 0"));

    const QString logPath = QDir(place->work).filePath(QStringLiteral("nosolexd.log"));
    QCOMPARE(fileBytes(victim), QByteArray("this user's own file\n"));
    if (log == u"none") {
        const QString line = QString::fromUtf8(fileBytes(logPath));
        QVERIFY2(containsInOrder(line, {QDir(place->work).filePath(QStringLiteral("nosolex.gdb")),
                                        QStringLiteral("belongs to user nobody"),
                                        QStringLiteral("beside the program")}) &&
                     line.count(QStringLiteral("\r\n")) == 1,
                 qPrintable(line));
        QCOMPARE(QFileInfo(logPath).ownerId(), ::geteuid());
    } else if (log == u"file") {
        QCOMPARE(fileBytes(logPath), QByteArray());
    }
}

void TestStartUp::terminationEndsTheStart_data()
{
    QTest::addColumn<QString>("moment");
    QTest::newRow("as soon as it runs") << "exec";
    QTest::newRow("instance record made") << "instance";
    QTest::newRow("splash shown") << "splash";
    QTest::newRow("database attached") << "database";
    QTest::newRow("main window shown") << "main";
}

// SIGTERM at any moment of the start ends the program: a signal read before the event loop runs
// is not lost, and the main window never stays.
void TestStartUp::terminationEndsTheStart()
{
    if (!m_xvfb->isRunning())
        QSKIP("Xvfb is not installed");
    QFETCH(QString, moment);
    auto place = TestSupport::makePlace();
    // The full classification's database stage is long enough to be met.
    TestSupport::copyDatabase(
        TestSupport::haveFullDatabase() ? QStringLiteral(FULL_DB) : QStringLiteral(FIXTURE_DB), place->work);
    auto process = launch(*place);
    QVERIFY(process->waitForStarted());
    const qint64 pid = process->processId();
    const auto reached = [&] {
        if (moment == u"instance")
            return QFile::exists(place->root.filePath(QStringLiteral("instances/activate-%1").arg(pid)));
        if (moment == u"splash")
            return !visibleWindows(pid, QStringLiteral("^Nosolex")).isEmpty();
        if (moment == u"database")
            return mapsFileIn(pid, place->root.filePath(QStringLiteral("locks")));
        if (moment == u"main")
            return !visibleWindows(pid, TestSupport::mainWindowName()).isEmpty();
        return true;
    };
    TestSupport::waitWhileRunning(*process, reached);
    QCOMPARE(process->state(), QProcess::Running);
    QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
    QVERIFY(process->waitForFinished(-1));
    // At once the signal may come before the program blocked it, and its default action ends it.
    if (process->exitStatus() == QProcess::CrashExit)
        QCOMPARE(moment, QStringLiteral("exec"));
    else
        QCOMPARE(process->exitCode(), 0);
    QVERIFY(!QFile::exists(QDir(place->work).filePath(QStringLiteral("nosolexd.log"))));
}

void TestStartUp::oddDirectoryNamesStillOpen_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("where");
    // The database client reads "host:path"; Qt cannot spell bytes that are not UTF-8.
    QTest::newRow("colon, working directory") << QByteArray("clinic:2") << "work";
    QTest::newRow("colon, program directory") << QByteArray("clinic:2") << "bin";
    QTest::newRow("not UTF-8, working directory") << QByteArray("clinic\xff\xfe") << "work";
    QTest::newRow("not UTF-8, program directory") << QByteArray("clinic\xff\xfe") << "bin";
}

void TestStartUp::oddDirectoryNamesStillOpen()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, where);
    QTemporaryDir root;
    const QByteArray odd = QFile::encodeName(root.path()) + '/' + name;
    for (const QByteArray &dir : {odd, odd + "/work", odd + "/bin"})
        QCOMPARE(::mkdir(dir.constData(), 0755), 0);
    // The test reaches the directory through a plain name; the programs see only the odd one.
    const QString plain = root.filePath(QStringLiteral("plain"));
    QCOMPARE(::symlink(odd.constData(), QFile::encodeName(plain).constData()), 0);
    const QString work = plain + QStringLiteral("/work");
    const QString bin = plain + QStringLiteral("/bin");
    QVERIFY(!TestSupport::copyDatabase(QStringLiteral(FIXTURE_DB), where == u"bin" ? bin : work).isEmpty());
    const QString probeProgram = bin + QStringLiteral("/window_probe");
    QVERIFY(QFile::copy(QStringLiteral(WINDOW_PROBE_PATH), probeProgram));

    TestSupport::WindowProbe probe(probeEnvironment(root.path(), false), work, false, probeProgram);
    const QString answer = probe.waitFor({QStringLiteral("started"), QStringLiteral("failed")});
    QVERIFY2(answer == u"started", qPrintable(probe.seen().join(u'\n')));
    static const QRegularExpression rows(QStringLiteral("^rows (\\d+) total \\1$"));
    const QString counted = probe.ask(QStringLiteral("rows"), QStringLiteral("rows "));
    QVERIFY2(rows.match(counted).hasMatch() && !counted.startsWith(QStringLiteral("rows 0")),
             qPrintable(counted));
    probe.send(QStringLiteral("quit"));
    QVERIFY(probe.process().waitForFinished(-1));
    QCOMPARE(probe.process().exitCode(), 0);
    QVERIFY(!QFile::exists(work + QStringLiteral("/nosolexd.log")));
}

void TestStartUp::plantedLinkIsNotFollowed_data()
{
    QTest::addColumn<bool>("asNobody"); // whose start; the link is the other user's
    QTest::newRow("root's start, nobody's link") << false;
    QTest::newRow("nobody's start, root's link in a shared directory") << true;
}

// A link in a directory that other users may write reaches whatever its maker chose, a file of
// root's included: it is never followed to a database, the log says why, and the classification
// beside the program opens.
void TestStartUp::plantedLinkIsNotFollowed()
{
    QFETCH(bool, asNobody);
    if (::geteuid() != 0)
        QSKIP("files of another user need root");
    const auto place = sharedPlace();
    QVERIFY(place);
    // Root's file, readable by all, that is not the classification installed beside the program.
    const QString elsewhere = place->root.filePath(QStringLiteral("elsewhere.gdb"));
    DatabaseFixtures::build(elsewhere, DatabaseFixtures::Fault::None);
    QVERIFY(giveTo(elsewhere, 0, 0644));
    const QString link = QDir(place->work).filePath(QStringLiteral("nosolex.gdb"));
    const QByteArray linkName = QFile::encodeName(link);
    QCOMPARE(::symlink(QFile::encodeName(elsewhere).constData(), linkName.constData()), 0);
    QCOMPARE(::lchown(linkName.constData(), asNobody ? 0 : nobodyUid(), gid_t(-1)), 0);

    TestSupport::WindowProbe probe(probeEnvironment(place->root.path(), asNobody), place->work, asNobody,
                                   place->probe);
    // The fixture's twenty rows beside the program, not the one row the link leads to.
    QCOMPARE(rowsShownThenExit(probe), QStringLiteral("rows 20 total 20, exit 0"));
    const QString line =
        QString::fromUtf8(fileBytes(QDir(place->work).filePath(QStringLiteral("nosolexd.log"))));
    QVERIFY2(containsInOrder(line, {link, QStringLiteral("symbolic link in"), QStringLiteral("not followed"),
                                    QStringLiteral("beside the program")}) &&
                 line.count(QStringLiteral("\r\n")) == 1,
             qPrintable(line));
}

// Another user puts a classification of their own at the name and takes it away again, over and
// over, for the whole of every start: what the program checked is what it opens, so it never shows
// that user's rows.
void TestStartUp::swappedFileIsNeverOpened()
{
    if (::geteuid() != 0)
        QSKIP("files of another user need root");
    const auto place = sharedPlace();
    QVERIFY(place);
    const QString theirs = QDir(place->work).filePath(QStringLiteral("theirs.gdb"));
    DatabaseFixtures::build(theirs, DatabaseFixtures::Fault::None);
    QVERIFY(giveTo(theirs, nobodyUid(), 0644));

    // The other user: a process of its own, nobody's, renaming for as long as the starts last.
    const QByteArray from = QFile::encodeName(theirs);
    const QByteArray to = QFile::encodeName(QDir(place->work).filePath(QStringLiteral("nosolex.gdb")));
    const uid_t uid = nobodyUid();
    const gid_t gid = TestSupport::nogroupGid();
    const pid_t renamer = ::fork();
    QVERIFY(renamer >= 0);
    if (renamer == 0) {
        // Only system calls here: the child of a process with threads.
        if (::syscall(SYS_setgroups, 0, nullptr) != 0 || ::syscall(SYS_setresgid, gid, gid, gid) != 0 ||
            ::syscall(SYS_setresuid, uid, uid, uid) != 0)
            ::_exit(1);
        for (;;) {
            ::rename(from.constData(), to.constData());
            ::rename(to.constData(), from.constData());
        }
    }
    const auto stopRenamer = qScopeGuard([renamer] {
        ::kill(renamer, SIGKILL);
        ::waitpid(renamer, nullptr, 0);
    });

    for (int start = 0; start < 20; ++start) {
        TestSupport::WindowProbe probe(probeEnvironment(place->root.path(), false), place->work, false,
                                       place->probe);
        QCOMPARE(rowsShownThenExit(probe), QStringLiteral("rows 20 total 20, exit 0"));
    }
    // The renamer was at work all along.
    QCOMPARE(::waitpid(renamer, nullptr, WNOHANG), 0);
}

// A settings value holds line breaks and a control character: the start's failure is still one
// line of the log, with those characters written as escapes, and nothing of the value forms a line
// of its own.
void TestStartUp::settingsValueLogsOneLine()
{
    auto place = TestSupport::makePlace();
    const QProcessEnvironment environment = probeEnvironment(place->root.path(), false);
    writeFile(environment.value(QStringLiteral("XDG_CONFIG_HOME")) + QStringLiteral("/nosolex/nosolex.conf"),
              "[database]\nname=/nowhere\\n01/01/2026 00.00.00 - forged\\r02/01/2026 - also\\x0007bell\n");

    TestSupport::WindowProbe probe(environment, place->work, false, place->probe);
    QCOMPARE(probe.waitFor({QStringLiteral("started"), QStringLiteral("failed")}), QStringLiteral("failed"));
    QVERIFY(probe.process().waitForFinished(-1));
    const QByteArray log = fileBytes(QDir(place->work).filePath(QStringLiteral("nosolexd.log")));
    QVERIFY2(log.endsWith("\r\n") && log.count('\n') == 1 && log.count('\r') == 1 && !log.contains('\x07'),
             log.constData());
    QVERIFY2(log.contains("/nowhere\\n01/01/2026 00.00.00 - forged\\r02/01/2026 - also\\x07bell"),
             log.constData());
}

QTEST_MAIN(TestStartUp)
#include "tst_startup.moc"
