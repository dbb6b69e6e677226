#pragma once

#include "shell/AppError.h"

#include <QApplication>
#include <QUrl>

// The application object. An error that escapes an event handler is shown in a message box with
// its text; the rest of that handler is skipped and the program goes on.
class TApplication final : public QApplication
{
    Q_OBJECT
public:
    TApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    static void ShowException(const QString &message);

    // SIGTERM, SIGINT and SIGHUP close the windows and end the event loop in order. They are
    // blocked in every thread before any thread exists and read from a signalfd by the event loop:
    // a handler that interrupts the embedded database engine leaves its detach spinning forever.
    static void BlockTerminationSignals();
    static void InstallTerminationHandlers();
    // Whether one of those signals came, also one still waiting to be read: start-up asks before
    // each step that would keep the program going, since the event loop that would end it on
    // such a signal does not run yet.
    static bool TerminationRequested();

    // Hands an address to the system's opener (shell/SystemOpener.h) through QDesktopServices, where
    // a handler of the caller's may stand in for the opener, as the tests' does. An address that is
    // not one absolute address of a kind the program opens is dropped. Failures are silent: the
    // window that asked stays as it is.
    static void OpenAddress(const QUrl &url);
};

// Runs a handler that Qt called and shows an error escaping it as the application shows any error
// that escapes an event handler; unwinding through Qt's own frames is not safe.
template<typename F> void guarded(F &&handler)
{
    try {
        handler();
    } catch (const std::exception &error) {
        TApplication::ShowException(errorText(error));
    }
}
