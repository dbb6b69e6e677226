#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace TestSupport {

struct ProcessRun
{
    int exitCode = -1; // -1: it did not start, crashed or was stopped
    QString output;    // standard output, with standard error too when merged
    QString error;     // why it did not start, when it did not
};

struct RunOptions
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString workingDirectory;
    bool mergeErrors = true; // false: standard error goes to the test's own, for the log
    int timeoutMs = -1;      // -1: none, a hung tool is CTest's to stop; else killed after it
    QByteArray input;        // its standard input, closed after it
};

// Runs a tool to its end and keeps what it printed (decoded from the locale's encoding).
ProcessRun runProcess(const QString &program, const QStringList &arguments, const RunOptions &options = {});

} // namespace TestSupport
