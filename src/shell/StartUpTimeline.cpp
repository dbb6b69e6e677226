/*
 * Timestamps start-up stages with the monotonic clock in milliseconds; stages reported before the
 * Qt application object exists wait in a mutex-guarded list until the next stage flushes them.
 */
#include "shell/StartUpTimeline.h"

#include <QCoreApplication>

#include <ctime>
#include <mutex>
#include <utility>
#include <vector>

Q_LOGGING_CATEGORY(startUpTimeline, "nosolex.startup", QtWarningMsg)

namespace {

double monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

std::mutex earlyMutex;
std::vector<std::pair<const char *, double>> early;

} // namespace

void StartUpStage(const char *stage)
{
    const double now = monotonicMs();
    const std::lock_guard lock(earlyMutex);
    if (!QCoreApplication::instance()) {
        early.emplace_back(stage, now);
        return;
    }
    if (startUpTimeline().isInfoEnabled()) {
        for (const auto &[name, when] : early)
            qCInfo(startUpTimeline, "%s %.3f", name, when);
        qCInfo(startUpTimeline, "%s %.3f", stage, now);
    }
    // Cleared even when info logging is off, so each buffered stage is printed at most once.
    early.clear();
}
