#pragma once

#include <QLoggingCategory>

// The stages of the program's start with the moment each was reached, for bench/bench_coldstart:
// lines of the category "nosolex.startup" at the info level, off unless the environment turns them
// on (QT_LOGGING_RULES="nosolex.startup.info=true"). Each line is the stage's name and the
// monotonic clock in milliseconds, the clock the tool read when it started the program:
//   nosolex.startup: attach-end 81234567.125
Q_DECLARE_LOGGING_CATEGORY(startUpTimeline)

// Logs the stage now. Stages reached before the application object exists (whose making reads
// the rules) are kept and logged with the first one after it; any thread may log.
void StartUpStage(const char *stage);
