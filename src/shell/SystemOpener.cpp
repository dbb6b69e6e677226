#include "shell/SystemOpener.h"

#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

bool isOpenableAddress(const QUrl &url)
{
    if (!url.isValid() || url.isRelative() || url.toEncoded().startsWith('-'))
        return false;
    const QString scheme = url.scheme();
    if (scheme == u"http" || scheme == u"https")
        return !url.host().isEmpty();
    if (scheme == u"mailto")
        return !url.path().isEmpty();
    if (scheme == u"file")
        return url.isLocalFile() && url.toLocalFile().startsWith(u'/');
    return false;
}

bool openWithSystem(const QUrl &url)
{
    if (!isOpenableAddress(url))
        return false;
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return false;
    // Everything the children need is made here: between fork and exec a child of a process with
    // threads may only make calls that are safe in a signal handler.
    const QByteArray path = QFile::encodeName(opener);
    QByteArray address = url.toEncoded();
    char name[] = "xdg-open";
    char *const arguments[] = {name, address.data(), nullptr};
    struct sigaction byDefault = {};
    byDefault.sa_handler = SIG_DFL;
    sigset_t none;
    sigemptyset(&none);

    // Started through a child that ends at once, so that the opener belongs to no process of ours
    // and is never left a zombie, however long it runs.
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            for (int signal = 1; signal < NSIG; ++signal) {
                if (signal != SIGKILL && signal != SIGSTOP)
                    ::sigaction(signal, &byDefault, nullptr);
            }
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::execve(path.constData(), arguments, environ);
            ::_exit(127);
        }
        ::_exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
