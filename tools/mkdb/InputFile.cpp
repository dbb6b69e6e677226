#include "InputFile.h"

#include "SafeOutput.h"

#include "shell/AppError.h"
#include "shell/FileDescriptor.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString errnoText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Why the builder does not read what path names, or an empty text when it does.
QString notReadable(mode_t mode)
{
    if (S_ISREG(mode) || S_ISFIFO(mode))
        return {};
    if (S_ISDIR(mode) || S_ISCHR(mode) || S_ISBLK(mode) || S_ISSOCK(mode))
        return fileKindText(mode);
    return QStringLiteral("not a file");
}

void refuseUnlessReadable(const QString &path, mode_t mode)
{
    const QString what = notReadable(mode);
    if (!what.isEmpty())
        throw AppError(QStringLiteral("cannot read %1: it is %2; give a file or a pipe").arg(path, what));
}

} // namespace

InputFile::InputFile(const QString &path) : m_path(path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info = {};
    // Looked at before it is opened: opening a device may itself do something, and a socket
    // cannot be opened at all.
    if (::stat(name.constData(), &info) != 0)
        throw AppError(QStringLiteral("cannot read %1: %2").arg(path, errnoText(errno)));
    refuseUnlessReadable(path, info.st_mode);
    // Without blocking: opening a FIFO would otherwise wait for its writer where no signal ends the
    // wait (the C library restarts the call). readData() waits for it instead.
    m_fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (m_fd < 0)
        throw AppError(QStringLiteral("cannot read %1: %2").arg(path, errnoText(errno)));
    // What was opened is what is read, whatever the name meant a moment before.
    if (::fstat(m_fd, &info) != 0) {
        const int error = errno;
        ::close(m_fd);
        throw AppError(QStringLiteral("cannot read %1: %2").arg(path, errnoText(error)));
    }
    try {
        refuseUnlessReadable(path, info.st_mode);
    } catch (...) {
        ::close(m_fd);
        throw;
    }
    m_regular = S_ISREG(info.st_mode);
    QIODevice::open(QIODevice::ReadOnly);
}

InputFile::~InputFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool InputFile::atEnd() const
{
    return (m_ended || !m_failure.isEmpty()) && QIODevice::bytesAvailable() == 0;
}

void InputFile::throwIfFailed() const
{
    stopIfInterrupted();
    if (!m_failure.isEmpty())
        throw AppError(QStringLiteral("cannot read %1: %2").arg(m_path, m_failure));
}

qint64 InputFile::readData(char *data, qint64 maxSize)
{
    // QIODevice asks for nothing at times; no answer to that may be taken for the end.
    if (m_ended || maxSize <= 0)
        return 0;
    if (!m_failure.isEmpty())
        return -1;
    // The builder's signals are held back while it looks whether one came and are let in only
    // while ppoll waits, so that one coming at any moment ends the wait: none is lost between the
    // look and the wait. They are let in while it waits even when whoever started the builder
    // blocked them.
    sigset_t held;
    sigemptyset(&held);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&held, signalNumber);
    sigset_t previous;
    pthread_sigmask(SIG_BLOCK, &held, &previous);
    sigset_t waiting = previous;
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        sigdelset(&waiting, signalNumber);
    qint64 result = -1;
    for (;;) {
        if (!interruptionText().isEmpty()) {
            m_failure = interruptionText();
            break;
        }
        // A pipe is read once it has bytes, or has had a writer who is gone: a FIFO that nobody
        // has opened yet is waited for rather than taken for an empty file.
        if (!m_regular) {
            pollfd ready = {m_fd, POLLIN, 0};
            if (::ppoll(&ready, 1, nullptr, &waiting) < 0) {
                if (errno == EINTR)
                    continue;
                m_failure = errnoText(errno);
                break;
            }
        }
        const ssize_t got = ::read(m_fd, data, size_t(maxSize));
        if (got >= 0) {
            m_ended = got == 0;
            result = got;
            break;
        }
        if (errno != EINTR && errno != EAGAIN) {
            m_failure = errnoText(errno);
            break;
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return result;
}
