/*
 * Tests the single-instance guard by starting the instance probe as separate processes, each given
 * a limit and a program path, and reading the first line it prints, "admitted" or "refused". init
 * gives every test function a fresh record directory through NOSOLEX_INSTANCE_DIR, and cleanup
 * kills and reaps every probe started through start before that directory is removed.
 * RunningInstanceCount is checked against the probes still alive. A refused probe passes an
 * activation to a running one, which that probe reports as an "activated xdg=… x11=…" line on its
 * output.
 */
#include "TestPaths.h"
#include "shell/CheckPrevious.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

#include <csignal>

// Every copy is a real process (the probe), sharing a private record directory.
class TestInstanceGuard : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void secondCopyIsRefusedAndBringsTheFirstForward();
    void limitOfTwo();
    void killedCopyDoesNotBlock();
    void copiesAtOtherPathsCountSeparately();
    void simultaneousStartsAdmitOne();
    void refusedCopyHandsOverItsTokens_data();
    void refusedCopyHandsOverItsTokens();
    void unsoundRequestsBringNoToken_data();
    void unsoundRequestsBringNoToken();

private:
    QProcess *start(int limit, const QString &programPath = QStringLiteral("/opt/nosolex/nosolexd"),
                    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());
    static QString firstLine(QProcess *process);
    static bool waitForLine(QProcess *process, const QByteArray &line);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

void TestInstanceGuard::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // start's default environment is read from this process at each call, so every probe inherits
    // this directory and the two unset token variables below.
    qputenv("NOSOLEX_INSTANCE_DIR", m_dir->path().toUtf8());
    // The copies start as from a terminal, without a launcher's tokens unless a test gives them.
    qunsetenv("XDG_ACTIVATION_TOKEN");
    qunsetenv("DESKTOP_STARTUP_ID");
}

void TestInstanceGuard::cleanup()
{
    // Kills even probes that have already ended; waiting without a timeout reaps each one before
    // the directory they write to is removed.
    for (auto &process : m_processes) {
        process->kill();
        process->waitForFinished(-1);
    }
    m_processes.clear();
    m_dir.reset();
}

QProcess *TestInstanceGuard::start(int limit, const QString &programPath,
                                   const QProcessEnvironment &environment)
{
    // m_processes owns every probe, so the returned pointer stays valid until cleanup.
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment);
    process->start(QStringLiteral(INSTANCE_PROBE_PATH), {QString::number(limit), programPath});
    m_processes.push_back(std::move(process));
    return m_processes.back().get();
}

QString TestInstanceGuard::firstLine(QProcess *process)
{
    // Blocks until a whole line has arrived. If the probe ends first, this returns whatever
    // partial output there is, possibly empty, so a crashed probe fails the comparison instead of
    // hanging the test.
    while (!process->canReadLine()) {
        if (!process->waitForReadyRead(-1))
            return QString::fromUtf8(process->readAll()).trimmed();
    }
    return QString::fromUtf8(process->readLine()).trimmed();
}

bool TestInstanceGuard::waitForLine(QProcess *process, const QByteArray &line)
{
    while (true) {
        // Lines that do not match are read and dropped. The result is false once no more output
        // can come, for example after the probe has exited.
        while (process->canReadLine()) {
            if (process->readLine().trimmed() == line)
                return true;
        }
        if (!process->waitForReadyRead(-1))
            return false;
    }
}

void TestInstanceGuard::secondCopyIsRefusedAndBringsTheFirstForward()
{
    QProcess *first = start(1);
    QCOMPARE(firstLine(first), QStringLiteral("admitted"));
    QCOMPARE(RunningInstanceCount(QStringLiteral("/opt/nosolex/nosolexd")), 1);

    QProcess *second = start(1);
    QCOMPARE(firstLine(second), QStringLiteral("refused"));
    QVERIFY(second->waitForFinished(-1));
    QCOMPARE(second->exitCode(), 0);
    // Both tokens are empty because init unset the launcher variables and start passes that
    // environment on.
    QVERIFY(waitForLine(first, "activated xdg= x11="));
    QCOMPARE(RunningInstanceCount(QStringLiteral("/opt/nosolex/nosolexd")), 1);

    // After the first ends normally the next start is a first start again.
    first->terminate();
    // terminate sends SIGTERM, so the probe ends normally. Its record is gone, the count drops to
    // 0 and the next probe is admitted again.
    QVERIFY(first->waitForFinished(-1));
    QCOMPARE(RunningInstanceCount(QStringLiteral("/opt/nosolex/nosolexd")), 0);
    QCOMPARE(firstLine(start(1)), QStringLiteral("admitted"));
}

void TestInstanceGuard::limitOfTwo()
{
    QProcess *first = start(2);
    QCOMPARE(firstLine(first), QStringLiteral("admitted"));
    QProcess *second = start(2);
    QCOMPARE(firstLine(second), QStringLiteral("admitted"));
    QCOMPARE(RunningInstanceCount(QStringLiteral("/opt/nosolex/nosolexd")), 2);

    QProcess *third = start(2);
    QCOMPARE(firstLine(third), QStringLiteral("refused"));
    // The copy admitted last is the one asked to come forward.
    QVERIFY(waitForLine(second, "activated xdg= x11="));
    // Waits at most 300 ms for any late output, so showing that no activation reached the first
    // probe is bounded in time.
    first->waitForReadyRead(300);
    QVERIFY(!first->readAll().contains("activated"));
}

void TestInstanceGuard::killedCopyDoesNotBlock()
{
    QProcess *first = start(1);
    QCOMPARE(firstLine(first), QStringLiteral("admitted"));
    // The name is built before the kill because processId() returns 0 once the process has ended.
    const QString left = QStringLiteral("activate-%1").arg(first->processId());
    ::kill(pid_t(first->processId()), SIGKILL);
    QVERIFY(first->waitForFinished(-1));
    // SIGKILL leaves the probe no chance to remove its own record, yet it no longer counts.
    QCOMPARE(RunningInstanceCount(QStringLiteral("/opt/nosolex/nosolexd")), 0);
    // The killed copy's activation socket stays behind it until the next start removes it; that
    // start's own is the only one then.
    const auto sockets = [this] {
        // Sockets are not regular files, so only the System filter lists them.
        return QDir(m_dir->path()).entryList({QStringLiteral("activate-*")}, QDir::System);
    };
    QCOMPARE(sockets(), QStringList{left});
    QProcess *next = start(1);
    QCOMPARE(firstLine(next), QStringLiteral("admitted"));
    QCOMPARE(sockets(), QStringList{QStringLiteral("activate-%1").arg(next->processId())});
}

void TestInstanceGuard::copiesAtOtherPathsCountSeparately()
{
    // The two paths have the same characters and differ only in where a slash falls, so a key that
    // merged them would refuse the second.
    QCOMPARE(firstLine(start(1, QStringLiteral("/a/bc/nosolexd"))), QStringLiteral("admitted"));
    QCOMPARE(firstLine(start(1, QStringLiteral("/ab/c/nosolexd"))), QStringLiteral("admitted"));
    // With a limit of 1 this refusal shows that the first path's copy is counted, while the second
    // path's copy did not add to it.
    QCOMPARE(firstLine(start(1, QStringLiteral("/a/bc/nosolexd"))), QStringLiteral("refused"));
}

void TestInstanceGuard::simultaneousStartsAdmitOne()
{
    // All eight probes are started before any answer is read, so they race for the single place.
    std::vector<QProcess *> copies;
    copies.reserve(8);
    for (int i = 0; i < 8; ++i)
        copies.push_back(start(1));
    int admitted = 0;
    for (QProcess *copy : copies) {
        const QString answer = firstLine(copy);
        // Any other answer, such as the empty output of a crashed probe, fails and is shown.
        QVERIFY2(answer == u"admitted" || answer == u"refused", qPrintable(answer));
        // The bool adds 1 for an admission and 0 for a refusal.
        admitted += answer == u"admitted";
    }
    QCOMPARE(admitted, 1);
}

void TestInstanceGuard::refusedCopyHandsOverItsTokens_data()
{
    QTest::addColumn<QString>("xdg");
    QTest::addColumn<QString>("x11");
    QTest::addColumn<QByteArray>("activated");
    QTest::newRow("both") << QStringLiteral("kwin-12") << QStringLiteral("host-4711_TIME123456")
                          << QByteArray("activated xdg=kwin-12 x11=host-4711_TIME123456");
    QTest::newRow("wayland only") << QStringLiteral("6f1c-9a=") << QString()
                                  << QByteArray("activated xdg=6f1c-9a= x11=");
    QTest::newRow("longest") << QString(512, u'a') << QString()
                             << "activated xdg=" + QByteArray(512, 'a') + " x11=";
    // Never passed on: a token that would split the request or carries control characters, or one
    // longer than any desktop's.
    QTest::newRow("blank") << QStringLiteral("a b") << QStringLiteral("c")
                           << QByteArray("activated xdg= x11=c");
    QTest::newRow("line end") << QStringLiteral("a\nactivate xdg=b") << QString()
                              << QByteArray("activated xdg= x11=");
    QTest::newRow("control") << QStringLiteral("a\x1b[2Jb") << QString() << QByteArray("activated xdg= x11=");
    // Each token is judged on its own: the 513-character xdg token is dropped while x11 "d" still
    // comes through. The 512-character row above is the longest accepted.
    QTest::newRow("too long") << QString(513, u'a') << QStringLiteral("d")
                              << QByteArray("activated xdg= x11=d");
}

void TestInstanceGuard::refusedCopyHandsOverItsTokens()
{
    QFETCH(QString, xdg);
    QFETCH(QString, x11);
    QFETCH(QByteArray, activated);
    QProcess *first = start(1);
    QCOMPARE(firstLine(first), QStringLiteral("admitted"));
    // An empty QString still sets the variable, but as empty, as in the "wayland only" row, and it
    // comes through as an empty x11.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), xdg);
    environment.insert(QStringLiteral("DESKTOP_STARTUP_ID"), x11);
    QCOMPARE(firstLine(start(1, QStringLiteral("/opt/nosolex/nosolexd"), environment)),
             QStringLiteral("refused"));
    QVERIFY(waitForLine(first, activated));
}

void TestInstanceGuard::unsoundRequestsBringNoToken_data()
{
    // The request column holds raw bytes written to the socket as they are, including or lacking
    // the final newline.
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("activated"); // empty: no activation at all
    // A request with no keys still activates the window, with both tokens empty.
    QTest::newRow("bare") << QByteArray("activate\n") << QByteArray("activated xdg= x11=");
    // The unknown key is ignored while the known one is kept.
    QTest::newRow("unknown key") << QByteArray("activate pid=1 x11=ok\n")
                                 << QByteArray("activated xdg= x11=ok");
    // Only the value with the control character is dropped; x11 in the same request passes.
    QTest::newRow("control character")
        << QByteArray("activate xdg=a\x01z x11=ok\n") << QByteArray("activated xdg= x11=ok");
    QTest::newRow("not a request") << QByteArray("hello\n") << QByteArray();
    // 5000 bytes with no line end must bring no activation.
    QTest::newRow("never ends") << QByteArray("activate xdg=") + QByteArray(5000, 'a') << QByteArray();
}

// Requests written straight to the running copy's activation socket, as another program of the same
// user could: whatever comes, no token that is not sound reaches the window system.
void TestInstanceGuard::unsoundRequestsBringNoToken()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, activated);
    QProcess *first = start(1);
    QCOMPARE(firstLine(first), QStringLiteral("admitted"));
    // The admitted probe leaves exactly one *.window record, whose content is the name of its
    // activation server.
    const QStringList windows = QDir(m_dir->path()).entryList({QStringLiteral("*.window")}, QDir::Files);
    QCOMPARE(windows.size(), 1);
    QFile record(QDir(m_dir->path()).filePath(windows.first()));
    QVERIFY(record.open(QIODevice::ReadOnly));
    const QString server = QString::fromUtf8(record.readAll());

    QLocalSocket socket;
    socket.connectToServer(server);
    QVERIFY(socket.waitForConnected(-1));
    socket.write(request);
    QVERIFY(socket.waitForBytesWritten(-1));
    // The copy hangs up once it has taken (or refused) the request; a request sent after that
    // tells what, if anything, the first one brought.
    QVERIFY(socket.state() == QLocalSocket::UnconnectedState || socket.waitForDisconnected(-1));
    QLocalSocket after;
    after.connectToServer(server);
    QVERIFY(after.waitForConnected(-1));
    after.write("activate x11=after\n");
    QVERIFY(after.waitForBytesWritten(-1));
    QList<QByteArray> lines;
    // Gathers every line the first probe prints up to the reply to the "after" request. The
    // comparison below then shows that the unsound request brought exactly the expected line, or
    // nothing, before it.
    while (!lines.contains("activated xdg= x11=after")) {
        while (first->canReadLine())
            lines.append(first->readLine().trimmed());
        if (!lines.contains("activated xdg= x11=after"))
            QVERIFY(first->waitForReadyRead(-1));
    }
    QList<QByteArray> expected;
    if (!activated.isEmpty())
        expected.append(activated);
    expected.append("activated xdg= x11=after");
    QCOMPARE(lines, expected);
}

// Runs with a QCoreApplication and no GUI, enough for QProcess and QLocalSocket.
QTEST_GUILESS_MAIN(TestInstanceGuard)
#include "tst_instanceguard.moc"
