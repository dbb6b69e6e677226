#include "shell/CheckPrevious.h"

#include "shell/AppError.h"
#include "shell/FileDescriptor.h"
#include "shell/PrivateDirectory.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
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

// The address of the socket file at path; false when the path does not fit into one.
bool socketAddress(const QString &path, sockaddr_un &address)
{
    const QByteArray encoded = QFile::encodeName(path);
    address = {};
    address.sun_family = AF_UNIX;
    if (encoded.isEmpty() || size_t(encoded.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    return true;
}

void askToComeForward(const QString &serverName, const ActivationToken &token)
{
    sockaddr_un address;
    if (serverName.isEmpty() || !socketAddress(serverName, address))
        return;
    const FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.isOpen())
        return;
    // A copy that takes neither the connection nor the request within two seconds is not waited
    // for: connecting to a full queue and writing to a full buffer wait no longer than this.
    const timeval limit{2, 0};
    ::setsockopt(socket.fd(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (::connect(socket.fd(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        return;
    // Only a copy of this same user is asked; the request names no one else's window.
    if (peerUid(socket.fd()) != qint64(::geteuid()))
        return;
    const QByteArray request = activationRequest(token);
    for (qsizetype sent = 0; sent < request.size();) {
        // A copy that hangs up early ends the request, never this process (no SIGPIPE).
        const ssize_t n =
            ::send(socket.fd(), request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        sent += n;
    }
}

// One connection to the activation socket: its request line read as it arrives, handed on when
// it is whole (or the other end stopped), and the connection closed.
class ActivationRequest final : public QObject
{
public:
    ActivationRequest(int fd, std::function<void(const ActivationToken &)> take, QObject *parent)
        : QObject(parent), m_socket(fd), m_notifier(fd, QSocketNotifier::Read), m_take(std::move(take))
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] { readAvailable(); });
    }

private:
    void readAvailable()
    {
        bool ended = false;
        char buffer[512];
        // A line longer than any request is not read further; it is dropped below.
        while (!ended && m_pending.size() <= RequestLimit) {
            const ssize_t n = ::recv(m_socket.fd(), buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0)
                m_pending.append(buffer, n);
            else if (n < 0 && errno == EINTR)
                continue;
            else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            else
                ended = true;
        }
        const qsizetype end = m_pending.indexOf('\n');
        if (end < 0 && !ended && m_pending.size() <= RequestLimit)
            return;
        // One request per connection: the other end then reads the end of the stream.
        m_notifier.setEnabled(false);
        deleteLater();
        const QByteArray line = end < 0 ? m_pending : m_pending.left(end);
        if (line.size() <= RequestLimit) {
            if (const std::optional<ActivationToken> token = parseActivationRequest(line))
                m_take(*token);
        }
    }

    FileDescriptor m_socket;
    QSocketNotifier m_notifier;
    std::function<void(const ActivationToken &)> m_take;
    QByteArray m_pending;
};

} // namespace

QString InstanceRecordDirectory()
{
    return recordDirectory().path();
}

// The listening socket; each connection it accepts from this user becomes an ActivationRequest.
class InstanceActivationServer::Listener final : public QObject
{
public:
    Listener(int fd, InstanceActivationServer *server)
        : m_socket(fd), m_notifier(fd, QSocketNotifier::Read), m_server(server)
    {
        connect(&m_notifier, &QSocketNotifier::activated, this, [this] { acceptWaiting(); });
    }

private:
    void acceptWaiting()
    {
        for (;;) {
            const int fd = ::accept4(m_socket.fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0 && errno == EINTR)
                continue;
            if (fd < 0)
                return;
            // Another user may not bring this user's window forward, nor learn that it runs.
            if (peerUid(fd) != qint64(::geteuid())) {
                ::close(fd);
                continue;
            }
            new ActivationRequest(
                fd, [this](const ActivationToken &token) { emit m_server->activationRequested(token); },
                this);
        }
    }

    FileDescriptor m_socket;
    QSocketNotifier m_notifier;
    InstanceActivationServer *m_server;
};

InstanceActivationServer::InstanceActivationServer(QObject *parent) : QObject(parent)
{
    const PrivateDirectory directory = recordDirectory();
    removeLeftSockets(directory);
    const QByteArray entry =
        QFile::encodeName(QStringLiteral("activate-%1").arg(QCoreApplication::applicationPid()));
    const QString path = directory.filePath(QFile::decodeName(entry));
    // A socket of an earlier process that ran under this number.
    ::unlinkat(directory.fd(), entry.constData(), 0);
    sockaddr_un address;
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (!socketAddress(path, address) || !socket.isOpen() ||
        ::bind(socket.fd(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0)
        return;
    // Only this user may connect: the directory is closed to others, and the socket is too.
    if (::fchmodat(directory.fd(), entry.constData(), 0600, 0) != 0 ||
        ::listen(socket.fd(), SOMAXCONN) != 0) {
        ::unlinkat(directory.fd(), entry.constData(), 0);
        return;
    }
    m_listener = std::make_unique<Listener>(socket.release(), this);
    m_name = path;
}

InstanceActivationServer::~InstanceActivationServer()
{
    if (!m_listener)
        return;
    m_listener.reset();
    ::unlink(QFile::encodeName(m_name).constData());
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
