#pragma once

// A running copy of the program's start-up and main window (helpers/window_probe.cpp), driven one
// command line at a time, optionally as the unprivileged user nobody.

#include "TestPaths.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace TestSupport {

class WindowProbe
{
public:
    // program: a copy of the probe placed elsewhere, so that its own directory holds what a test puts there.
    // arguments: the probe's own, such as --instance-guard <program path>. errorFile: where its
    // standard error goes instead of the test's.
    WindowProbe(const QProcessEnvironment &environment, const QString &workingDirectory,
                bool asNobody = false, const QString &program = QStringLiteral(WINDOW_PROBE_PATH),
                const QStringList &arguments = {}, const QString &errorFile = {})
    {
        m_process.setProcessEnvironment(environment);
        m_process.setWorkingDirectory(workingDirectory);
        if (errorFile.isEmpty())
            m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        else
            m_process.setStandardErrorFile(errorFile);
        if (asNobody)
            m_process.start(QStringLiteral("setpriv"),
                            QStringList{QStringLiteral("--reuid=nobody"), QStringLiteral("--regid=nogroup"),
                                        QStringLiteral("--clear-groups"), QStringLiteral("--"), program} +
                                arguments);
        else
            m_process.start(program, arguments);
    }
    ~WindowProbe()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(30000)) {
                m_process.kill();
                m_process.waitForFinished();
            }
        }
    }
    Q_DISABLE_COPY_MOVE(WindowProbe)

    QProcess &process() { return m_process; }

    void send(const QString &command)
    {
        m_process.write(command.toUtf8() + '\n');
        m_process.waitForBytesWritten();
    }

    // The next line that starts with one of the prefixes; lines before it are kept in seen().
    // Empty when the probe ends or nothing comes within the (generous) time.
    QString waitFor(const QStringList &prefixes, int timeoutMs = 180000)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            while (m_process.canReadLine()) {
                QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                m_seen.append(line);
                for (const QString &prefix : prefixes) {
                    if (line.startsWith(prefix))
                        return line;
                }
            }
            if (m_process.state() == QProcess::NotRunning || timer.elapsed() > timeoutMs)
                return {};
            m_process.waitForReadyRead(1000);
        }
    }

    QString ask(const QString &command, const QString &answer)
    {
        send(command);
        return waitFor({answer, QStringLiteral("box ")});
    }

    const QStringList &seen() const { return m_seen; }

private:
    QProcess m_process;
    QStringList m_seen;
};

// The visible X windows of a process, optionally only those whose name matches.
inline QStringList visibleWindowsOf(const QString &display, qint64 pid, const QString &name = QString())
{
    QProcess xdotool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    xdotool.setProcessEnvironment(environment);
    QStringList arguments{QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                          QString::number(pid)};
    if (!name.isEmpty())
        arguments << QStringLiteral("--name") << name;
    xdotool.start(QStringLiteral("xdotool"), arguments);
    xdotool.waitForFinished();
    return QString::fromUtf8(xdotool.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace TestSupport
