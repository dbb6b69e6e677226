#include "ui/Application.h"

#include "shell/AppError.h"
#include "ui/QtTranslation.h"

#include <QMessageBox>
#include <QSocketNotifier>

#include <csignal>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

sigset_t terminationSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&set, signal);
    return set;
}

} // namespace

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    installQtTranslation();
}

bool TApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        ShowException(errorText(error));
    }
    return true;
}

void TApplication::ShowException(const QString &message)
{
    QMessageBox::critical(activeWindow(), applicationDisplayName(), message);
}

void TApplication::BlockTerminationSignals()
{
    const sigset_t set = terminationSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void TApplication::InstallTerminationHandlers()
{
    const sigset_t set = terminationSignals();
    const int fd = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd < 0)
        return;
    auto *notifier = new QSocketNotifier(fd, QSocketNotifier::Read, qApp);
    connect(notifier, &QSocketNotifier::activated, qApp, [fd] {
        signalfd_siginfo info;
        while (::read(fd, &info, sizeof info) == sizeof info) {
        }
        closeAllWindows();
        quit();
    });
}
