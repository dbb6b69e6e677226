#pragma once

// What the timed tools share: the process's memory and CPU time, medians, and figures of a run of
// the tool itself in a process of its own.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <vector>

namespace BenchSupport {

// A figure of /proc/self/status in kB: "VmRSS:" now, "VmHWM:" at its peak.
inline qint64 statusKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// The CPU time of every thread of the process, the engine's included: on a busy machine it says
// more about the work done than the time on the clock.
inline double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

inline double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

using Figures = std::map<QString, double>;

// Runs this program with the arguments mode and database, runs times, each in a process of its
// own that prints "name value" lines; the median of each figure. Empty when a run failed.
inline Figures measure(const QString &mode, const QString &database, int runs)
{
    std::map<QString, std::vector<double>> all;
    for (int i = 0; i < runs; ++i) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {mode, database});
        if (!child.waitForFinished(-1) || child.exitCode() != 0) {
            std::fprintf(stderr, "%s on %s failed\n", qPrintable(mode), qPrintable(database));
            return {};
        }
        for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            if (words.size() == 2)
                all[QString::fromLatin1(words[0])].push_back(words[1].toDouble());
        }
    }
    Figures figures;
    for (auto &[key, values] : all)
        figures[key] = medianOf(values);
    return figures;
}

} // namespace BenchSupport
