#pragma once

#include <QString>

// Steps of the program's start after the single-instance check: saved locale, title, splash,
// windows, the guarded database stage, and on failure the log line and the message box.
// Returns true when the main window may be shown; false after a failure was reported, or when a
// termination signal came meanwhile.
bool StartUp();

// Shows the main window after a successful start.
void ShowMainWindow();

// Whether StartUp reported a failure; a start that a termination signal stopped did not fail.
bool StartUpFailed();

// The text of the start-up failure message box.
QString StartUpErrorText(const QString &message);

// Releases the windows and the data module that StartUp made.
void ShutDown();

inline constexpr const char *ApplicationTitle =
    "Clasificatorul International al Maladiilor, Revizia a 10-a O.M.S.";
