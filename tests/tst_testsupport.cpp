// The test support itself, where a fault would hide others' faults: a wait on a child that has
// ended must end with it, not after the whole patience a busy machine is given.

#include "TestSupport.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestTestSupport : public QObject
{
    Q_OBJECT

private slots:
    void waitEndsWithTheChild_data();
    void waitEndsWithTheChild();
    void lastLookAfterTheEnd();
    void conditionWhileRunning();
};

void TestTestSupport::waitEndsWithTheChild_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QProcess::ExitStatus>("status");
    QTest::newRow("killed") << QStringLiteral("kill -KILL $$") << QProcess::CrashExit;
    QTest::newRow("crashed") << QStringLiteral("kill -SEGV $$") << QProcess::CrashExit;
    QTest::newRow("ended with an error") << QStringLiteral("exit 3") << QProcess::NormalExit;
}

// A child that dies at once, under a condition that never holds: the wait gives up at its first
// look after the end. Waiting on to the deadline would look again and again.
void TestTestSupport::waitEndsWithTheChild()
{
    QFETCH(QString, script);
    QFETCH(QProcess::ExitStatus, status);
    QProcess child;
    child.start(QStringLiteral("sh"), {QStringLiteral("-c"), script});
    QVERIFY(child.waitForStarted(-1));
    int looksAfterTheEnd = 0;
    const bool met = TestSupport::waitWhileRunning(child, [&] {
        looksAfterTheEnd += child.state() == QProcess::NotRunning;
        return false;
    });
    QVERIFY(!met);
    QCOMPARE(child.state(), QProcess::NotRunning);
    QCOMPARE(child.exitStatus(), status);
    QCOMPARE(looksAfterTheEnd, 1);
}

// What the child did last still counts: its file written just before it ended.
void TestTestSupport::lastLookAfterTheEnd()
{
    QTemporaryDir dir;
    const QString mark = dir.filePath(QStringLiteral("done"));
    QProcess child;
    child.start(QStringLiteral("sh"),
                {QStringLiteral("-c"), QStringLiteral("touch \"$1\""), QStringLiteral("sh"), mark});
    QVERIFY(child.waitForStarted(-1));
    QVERIFY(child.waitForFinished(-1));
    QVERIFY(TestSupport::waitWhileRunning(child, [&] { return QFile::exists(mark); }));
}

// A condition the running child brings about ends the wait while the child goes on.
void TestTestSupport::conditionWhileRunning()
{
    QTemporaryDir dir;
    const QString mark = dir.filePath(QStringLiteral("up"));
    QProcess child;
    child.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("touch \"$1\"; exec sleep 600"),
                                       QStringLiteral("sh"), mark});
    QVERIFY(child.waitForStarted(-1));
    QVERIFY(TestSupport::waitWhileRunning(child, [&] { return QFile::exists(mark); }));
    QCOMPARE(child.state(), QProcess::Running);
    TestSupport::stopProcess(child);
}

QTEST_GUILESS_MAIN(TestTestSupport)
#include "tst_testsupport.moc"
