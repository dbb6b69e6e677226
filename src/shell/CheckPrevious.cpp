#include "shell/CheckPrevious.h"

#include "shell/AppError.h"
#include "shell/PrivateDirectory.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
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

// The most of a request line that is read: "activate" and two tokens of the longest kind.
constexpr qsizetype RequestLimit = 2 * MaxActivationTokenLength + 64;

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

// A token value as passed on: printable ASCII without blanks, so that it cannot split the request
// line or reach the window system as anything but the one word it was.
bool soundTokenValue(const QByteArray &value)
{
    if (value.isEmpty() || value.size() > MaxActivationTokenLength)
        return false;
    return std::all_of(value.begin(), value.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

// "activate", then " xdg=<token>" and " x11=<id>" for the values this copy was started with.
QByteArray activationRequest(const ActivationToken &token)
{
    QByteArray request("activate");
    const auto add = [&request](const char *key, const QString &value) {
        const QByteArray bytes = value.toUtf8();
        if (soundTokenValue(bytes))
            request += ' ' + QByteArray(key) + '=' + bytes;
    };
    add("xdg", token.wayland);
    add("x11", token.x11);
    return request + '\n';
}

// The request line without its line end; values that are not sound, and keys not known, are dropped.
std::optional<ActivationToken> parseActivationRequest(const QByteArray &line)
{
    const QList<QByteArray> words = line.split(' ');
    if (words.value(0) != "activate")
        return std::nullopt;
    ActivationToken token;
    for (qsizetype i = 1; i < words.size(); ++i) {
        const qsizetype equals = words[i].indexOf('=');
        const QByteArray key = words[i].left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : words[i].mid(equals + 1);
        if (!soundTokenValue(value))
            continue;
        if (key == "xdg")
            token.wayland = QString::fromLatin1(value);
        else if (key == "x11")
            token.x11 = QString::fromLatin1(value);
    }
    return token;
}

// The activation socket of a copy that was killed stays behind it: the next start removes every
// one whose process is gone. A process that runs under that number keeps its socket.
void removeLeftSockets(const PrivateDirectory &directory)
{
    static const QRegularExpression name(QStringLiteral("^activate-(\\d+)$"));
    const QStringList entries =
        QDir(directory.path()).entryList({QStringLiteral("activate-*")}, QDir::System);
    for (const QString &entry : entries) {
        const QRegularExpressionMatch match = name.match(entry);
        if (!match.hasMatch())
            continue;
        const pid_t pid = pid_t(match.captured(1).toLongLong());
        struct stat info;
        const QByteArray encoded = QFile::encodeName(entry);
        if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH &&
            ::fstatat(directory.fd(), encoded.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISSOCK(info.st_mode))
            ::unlinkat(directory.fd(), encoded.constData(), 0);
    }
}

void askToComeForward(const QString &serverName, const ActivationToken &token)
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
    socket.write(activationRequest(token));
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
    const PrivateDirectory directory = recordDirectory();
    removeLeftSockets(directory);
    const QString name =
        directory.filePath(QStringLiteral("activate-%1").arg(QCoreApplication::applicationPid()));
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
            // One request line per connection, read as it arrives; a line longer than any request
            // is dropped unread.
            auto pending = std::make_shared<QByteArray>();
            const auto take = [this, socket, pending](bool ended) {
                const qsizetype end = pending->indexOf('\n');
                if (end < 0 && !ended && pending->size() <= RequestLimit)
                    return;
                const QByteArray line = end < 0 ? *pending : pending->left(end);
                pending->clear();
                socket->disconnect(this);
                if (line.size() <= RequestLimit) {
                    if (const std::optional<ActivationToken> token = parseActivationRequest(line))
                        emit activationRequested(*token);
                }
                if (!ended)
                    socket->abort();
            };
            connect(socket, &QLocalSocket::readyRead, this, [socket, pending, take] {
                pending->append(socket->readAll());
                take(false);
            });
            connect(socket, &QLocalSocket::disconnected, this, [socket, pending, take] {
                pending->append(socket->readAll());
                if (!pending->isEmpty())
                    take(true);
            });
        }
    });
}

ActivationToken ActivationTokenFromEnvironment()
{
    return {qEnvironmentVariable("XDG_ACTIVATION_TOKEN"), qEnvironmentVariable("DESKTOP_STARTUP_ID")};
}

bool CheckPreviousInstance(const QString &WindowHandle, int MaxInstances, const QString &programPath,
                           const ActivationToken &token)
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
    askToComeForward(window.isOpen() ? QString::fromUtf8(readAll(window.fd())) : QString(), token);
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
