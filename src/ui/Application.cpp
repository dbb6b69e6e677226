#include "ui/Application.h"

#include "shell/AppError.h"
#include "shell/SystemOpener.h"
#include "ui/QtTranslation.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QSocketNotifier>

#include <csignal>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace {

int terminationFd = -1;
bool terminationRead = false;

// Reads every signal waiting and remembers that one came.
void readTerminationSignals()
{
    signalfd_siginfo info;
    while (terminationFd >= 0 && ::read(terminationFd, &info, sizeof info) == sizeof info)
        terminationRead = true;
}

sigset_t terminationSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&set, signal);
    return set;
}

// The window system, chosen before Qt picks one. In a Wayland session the program is a native Wayland
// client, with X11 (XWayland) only where the Wayland platform cannot start; a choice of the user's
// in QT_QPA_PLATFORM stands. Qt would otherwise take X11 on GNOME (with a warning) and Wayland
// elsewhere, so that the same desktop behaved differently by name alone. Returns argc unchanged.
int &withWindowSystemChosen(int &argc, QByteArray &chosen)
{
    chosen.clear();
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return argc;
    const bool waylandSession = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
                                qgetenv("XDG_SESSION_TYPE").compare("wayland", Qt::CaseInsensitive) == 0;
    if (waylandSession) {
        chosen = "wayland;xcb";
        qputenv("QT_QPA_PLATFORM", chosen);
    }
    return argc;
}

QByteArray chosenWindowSystem;

// Stands in for Qt's own opener, which starts xdg-open with this program's blocked signals and
// hands it whatever it is given.
const char *const OpenedSchemes[] = {"http", "https", "mailto", "file"};

class SystemOpenerHandler final : public QObject
{
    Q_OBJECT
public:
    explicit SystemOpenerHandler(QObject *parent) : QObject(parent)
    {
        for (const char *scheme : OpenedSchemes)
            QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
    // Qt warns of a handler that goes while it is still registered.
    ~SystemOpenerHandler() override
    {
        for (const char *scheme : OpenedSchemes)
            QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
    Q_DISABLE_COPY_MOVE(SystemOpenerHandler)

    Q_INVOKABLE void open(const QUrl &url) { openWithSystem(url); }
};

} // namespace

TApplication::TApplication(int &argc, char **argv)
    : QApplication(withWindowSystemChosen(argc, chosenWindowSystem), argv)
{
    // Only this program's choice: the programs it starts (browser, mail) make their own.
    if (!chosenWindowSystem.isEmpty())
        qunsetenv("QT_QPA_PLATFORM");
    installQtTranslation();
    new SystemOpenerHandler(this);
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
    terminationFd = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (terminationFd < 0)
        return;
    auto *notifier = new QSocketNotifier(terminationFd, QSocketNotifier::Read, qApp);
    connect(notifier, &QSocketNotifier::activated, qApp, [] {
        // Read here, it is also remembered for start-up, in case no loop runs yet that would quit.
        readTerminationSignals();
        closeAllWindows();
        quit();
    });
}

bool TApplication::TerminationRequested()
{
    readTerminationSignals();
    return terminationRead;
}

void TApplication::OpenAddress(const QUrl &url)
{
    if (isOpenableAddress(url))
        QDesktopServices::openUrl(url);
}

#include "Application.moc"
