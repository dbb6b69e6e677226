/*
 * Runs one program through QProcess, writes the whole input at once and closes it, then blocks
 * until the program ends or the timeout passes. Standard output is gathered into a ProcessRun,
 * whose exitCode stays -1 unless the program exited normally.
 */
#include "ProcessRun.h"

#include <QProcess>

namespace TestSupport {

ProcessRun runProcess(const QString &program, const QStringList &arguments, const RunOptions &options)
{
    QProcess process;
    process.setProcessChannelMode(options.mergeErrors ? QProcess::MergedChannels
                                                      : QProcess::ForwardedErrorChannel);
    process.setProcessEnvironment(options.environment);
    if (!options.workingDirectory.isEmpty())
        process.setWorkingDirectory(options.workingDirectory);
    process.start(program, arguments);
    ProcessRun run;
    if (!process.waitForStarted(-1)) {
        run.error = process.errorString();
        return run;
    }
    process.write(options.input);
    process.closeWriteChannel();
    // A tool that times out is killed and reaped; what it printed before is kept, but exitCode
    // stays -1 and error stays empty.
    if (!process.waitForFinished(options.timeoutMs)) {
        process.kill();
        process.waitForFinished(-1);
        run.output = QString::fromLocal8Bit(process.readAllStandardOutput());
        return run;
    }
    run.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    if (process.exitStatus() == QProcess::NormalExit)
        run.exitCode = process.exitCode();
    return run;
}

} // namespace TestSupport
