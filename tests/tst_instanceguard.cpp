#include "shell/CheckPrevious.h"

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

private:
    QProcess *start(int limit, const QString &programPath = QStringLiteral("/opt/nosolex/nosolexd"));
    static QString firstLine(QProcess *process);
    static bool waitForLine(QProcess *process, const QByteArray &line);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

void TestInstanceGuard::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    qputenv("NOSOLEX_INSTANCE_DIR", m_dir->path().toUtf8());
}

void TestInstanceGuard::cleanup()
{
    for (auto &process : m_processes) {
        process->kill();
        process->waitForFinished(-1);
    }
    m_processes.clear();
    m_dir.reset();
}

QProcess *TestInstanceGuard::start(int limit, const QString &programPath)
{
    auto process = std::make_unique<QProcess>();
    process->start(QStringLiteral(INSTANCE_PROBE_PATH), {QString::number(limit), programPath});
    m_processes.push_back(std::move(process));
    return m_processes.back().get();
}

QString TestInstanceGuard::firstLine(QProcess *process)
{
    while (!process->canReadLine()) {
        if (!process->waitForReadyRead(-1))
            return QString::fromUtf8(process->readAll()).trimmed();
    }
    return QString::fromUtf8(process->readLine()).trimmed();
}

bool TestInstanceGuard::waitForLine(QProcess *process, const QByteArray &line)
{
    while (true) {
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
    QVERIFY(waitForLine(first, "activated"));
    QCOMPARE(RunningInstanceCount(QStringLiteral("/opt/nosolex/nosolexd")), 1);

    // After the first ends normally the next start is a first start again.
    first->terminate();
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
    QVERIFY(waitForLine(second, "activated"));
    first->waitForReadyRead(300);
    QVERIFY(!first->readAll().contains("activated"));
}

void TestInstanceGuard::killedCopyDoesNotBlock()
{
    QProcess *first = start(1);
    QCOMPARE(firstLine(first), QStringLiteral("admitted"));
    ::kill(pid_t(first->processId()), SIGKILL);
    QVERIFY(first->waitForFinished(-1));
    QCOMPARE(RunningInstanceCount(QStringLiteral("/opt/nosolex/nosolexd")), 0);
    QCOMPARE(firstLine(start(1)), QStringLiteral("admitted"));
}

void TestInstanceGuard::copiesAtOtherPathsCountSeparately()
{
    QCOMPARE(firstLine(start(1, QStringLiteral("/a/bc/nosolexd"))), QStringLiteral("admitted"));
    QCOMPARE(firstLine(start(1, QStringLiteral("/ab/c/nosolexd"))), QStringLiteral("admitted"));
    QCOMPARE(firstLine(start(1, QStringLiteral("/a/bc/nosolexd"))), QStringLiteral("refused"));
}

void TestInstanceGuard::simultaneousStartsAdmitOne()
{
    std::vector<QProcess *> copies;
    copies.reserve(8);
    for (int i = 0; i < 8; ++i)
        copies.push_back(start(1));
    int admitted = 0;
    for (QProcess *copy : copies) {
        const QString answer = firstLine(copy);
        QVERIFY2(answer == u"admitted" || answer == u"refused", qPrintable(answer));
        admitted += answer == u"admitted";
    }
    QCOMPARE(admitted, 1);
}

QTEST_GUILESS_MAIN(TestInstanceGuard)
#include "tst_instanceguard.moc"
