#include "shell/CheckPrevious.h"

#include "shell/AppError.h"
#include "shell/PrivateDirectory.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(const QString &what)
{
    return QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
}

// A file descriptor that closes itself; closing drops any flock() held through it.
class FileLock final
{
public:
    FileLock() = default;
    explicit FileLock(int fd) : m_fd(fd) {}
    ~FileLock() { reset(); }
    FileLock(FileLock &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FileLock &operator=(FileLock &&other) noexcept
    {
        reset();
        m_fd = std::exchange(other.m_fd, -1);
        return *this;
    }

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    bool lock(bool wait) { return ::flock(m_fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0; }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

// The slot this copy holds while it runs; the kernel releases it at process end.
FileLock admittedSlot;

QString recordName(const QString &programPath)
{
    // A hash of the whole path: merely dropping the separators would let /a/bc and /ab/c share
    // one record.
    const QString path = QFileInfo(programPath).absoluteFilePath();
    return QStringLiteral("nosolexd-") +
           QString::fromLatin1(
               QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex().left(20));
}

QString resolvedProgramPath(const QString &programPath)
{
    return programPath.isEmpty() ? QCoreApplication::applicationFilePath() : programPath;
}

PrivateDirectory recordDirectory()
{
    const QString chosen = qEnvironmentVariable("NOSOLEX_INSTANCE_DIR");
    return chosen.isEmpty() ? PrivateDirectory::state().subdirectory(QStringLiteral("instances"))
                            : PrivateDirectory::existing(chosen);
}

// The user id of the process at the other end of a local socket, or -1 when it cannot be told.
qint64 peerUid(qintptr descriptor)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (descriptor < 0 || ::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0)
        return -1;
    return credentials.uid;
}

QByteArray readAll(int fd)
{
    QByteArray content;
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return content;
        content.append(buffer, n);
    }
}

void askToComeForward(const QString &serverName)
{
    if (serverName.isEmpty())
        return;
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(2000))
        return;
    // Only a copy of this same user is asked; the request names no one else's window.
    if (peerUid(socket.socketDescriptor()) != qint64(::geteuid()))
        return;
    socket.write("activate\n");
    socket.waitForBytesWritten(2000);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(1000);
}

} // namespace

QString InstanceRecordDirectory()
{
    return recordDirectory().path();
}

InstanceActivationServer::InstanceActivationServer(QObject *parent) : QObject(parent)
{
    const QString name =
        recordDirectory().filePath(QStringLiteral("activate-%1").arg(QCoreApplication::applicationPid()));
    QLocalServer::removeServer(name);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    m_server.listen(name);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            // Another user may not bring this user's window forward, nor learn that it runs.
            if (peerUid(socket->socketDescriptor()) != qint64(::geteuid())) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().startsWith("activate"))
                    emit activationRequested();
            });
        }
    });
}

bool CheckPreviousInstance(const QString &WindowHandle, int MaxInstances, const QString &programPath)
{
    const QString name = recordName(resolvedProgramPath(programPath));
    const PrivateDirectory directory = recordDirectory();
    FileLock guard(directory.openFile(name + QStringLiteral(".lock"), O_RDWR | O_CREAT));
    if (!guard.isOpen() || !guard.lock(true))
        throw AppError(systemError(QStringLiteral("Cannot open the instance record")));

    const QString windowName = name + QStringLiteral(".window");
    for (int slot = 0; slot < MaxInstances; ++slot) {
        FileLock candidate(directory.openFile(name + QStringLiteral(".slot%1").arg(slot), O_RDWR | O_CREAT));
        if (!candidate.isOpen())
            throw AppError(systemError(QStringLiteral("Cannot open the instance record")));
        if (candidate.lock(false)) {
            admittedSlot = std::move(candidate);
            const FileLock window(directory.openFile(windowName, O_WRONLY | O_CREAT | O_TRUNC));
            const QByteArray handle = WindowHandle.toUtf8();
            if (window.isOpen() && ::write(window.fd(), handle.constData(), size_t(handle.size())) < 0)
                throw AppError(systemError(QStringLiteral("Cannot write the instance record")));
            return false;
        }
    }

    const FileLock window(directory.openFile(windowName, O_RDONLY));
    askToComeForward(window.isOpen() ? QString::fromUtf8(readAll(window.fd())) : QString());
    return true;
}

int RunningInstanceCount(const QString &programPath)
{
    const QString name = recordName(resolvedProgramPath(programPath));
    const PrivateDirectory directory = recordDirectory();
    int count = 0;
    const QStringList slotFiles =
        QDir(directory.path()).entryList({name + QStringLiteral(".slot*")}, QDir::Files);
    for (const QString &slotFile : slotFiles) {
        FileLock probe(directory.openFile(slotFile, O_RDONLY));
        if (probe.isOpen() && !probe.lock(false))
            ++count;
    }
    return count;
}
