#pragma once

// Helpers shared by the test programs: waiting on a condition, fresh copies of the fixture
// databases, and a private X server for the checks that need a real one.

#include "TestPaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>

namespace TestSupport {

// What a condition may take on a busy machine (parallel tests, other programs): far more than it
// ever needs, so that only a condition that never comes fails the test.
constexpr int Patience = 600000;

// Polls a condition, the events processed between two looks, until it holds or the generous
// deadline passes; a busy machine only slows it. For a wait that a program the test started must
// end (its window going after it was told to quit, its own end), or one on no program at all.
template<typename Condition> bool waitUntil(Condition condition, int timeoutMs = Patience)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(20);
    }
    return true;
}

// Waits for a condition that a running child brings about (its window, a line in its log): false
// as soon as the child has ended and the condition, looked at once more after the end, still does
// not hold, so that a crashed program fails the test at once instead of after the whole patience.
template<typename Condition>
bool waitWhileRunning(const QProcess &child, Condition condition, int timeoutMs = Patience)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Read before the look: a child that ended meanwhile gets that one last look.
        const bool ended = child.state() == QProcess::NotRunning;
        if (condition())
            return true;
        if (ended || clock.elapsed() > timeoutMs)
            return false;
        QTest::qWait(20);
    }
}

// Ends a helper process: asked first, killed when it does not end.
inline void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(-1);
    }
}

// The whole content of a file; empty when it cannot be read.
inline QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes bytes the whole content of the file at path, its directory made first; a file that cannot
// be written fails the test.
inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate),
             qPrintable(path + u' ' + file.errorString()));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

// The embedded engine opens a database file exclusively, so every test works on its own copy.
inline QString copyDatabase(const QString &source, const QString &directory,
                            const QString &name = QStringLiteral("nosolex.gdb"))
{
    QString target = QDir(directory).filePath(name);
    QFile::remove(target);
    if (!QFile::copy(source, target))
        return {};
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return target;
}

// The main window as xdotool's --name matches it; the splash's name ends with the same caption.
inline QString mainWindowName()
{
    return QStringLiteral("^Clasificatorul");
}

// Whether each fragment occurs in text, each after the one before it, whatever the case.
inline bool containsInOrder(const QString &text, const QStringList &fragments)
{
    qsizetype from = 0;
    for (const QString &fragment : fragments) {
        const qsizetype at = text.indexOf(fragment, from, Qt::CaseInsensitive);
        if (at < 0)
            return false;
        from = at + fragment.size();
    }
    return true;
}

inline bool haveFullDatabase()
{
    return QFile::exists(QStringLiteral(FULL_DB));
}

// Xvfb on a display it picks itself (-displayfd), so parallel tests never collide; stopped when
// the object goes. It never resets: by default the server starts over when its last client leaves,
// and a program connecting in that moment is refused ("could not connect to display").
class XvfbServer
{
public:
    XvfbServer()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            return;
        m_process.start(QStringLiteral("Xvfb"),
                        {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                         QStringLiteral("0"), QStringLiteral("1280x800x24"), QStringLiteral("-nolisten"),
                         QStringLiteral("tcp"), QStringLiteral("-noreset")});
        if (!m_process.waitForStarted(-1))
            return;
        QByteArray number;
        // However long a busy machine makes it take; a server that cannot start ends.
        while (!number.endsWith('\n') && m_process.waitForReadyRead(-1))
            number += m_process.readAllStandardOutput();
        if (!number.trimmed().isEmpty())
            m_display = u':' + QString::fromLatin1(number.trimmed());
    }
    ~XvfbServer()
    {
        m_process.terminate();
        m_process.waitForFinished(-1);
    }
    Q_DISABLE_COPY_MOVE(XvfbServer)

    bool isRunning() const { return !m_display.isEmpty(); }
    QString display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};

} // namespace TestSupport
