#pragma once

// Helpers shared by the test programs: fresh copies of the fixture databases, and a private X
// server for the checks that need a real one.

#include "TestPaths.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QThread>

namespace TestSupport {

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
