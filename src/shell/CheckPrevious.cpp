#include "shell/CheckPrevious.h"

#include "shell/AppError.h"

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
    explicit FileLock(const QString &path)
        : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
    }
    ~FileLock() { reset(); }
    FileLock(FileLock &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    FileLock &operator=(FileLock &&other) noexcept
    {
        reset();
        m_fd = std::exchange(other.m_fd, -1);
        return *this;
    }

    bool isOpen() const { return m_fd >= 0; }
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

QString recordPath(const QString &programPath, const QString &suffix)
{
    return InstanceRecordDirectory() + u'/' + recordName(programPath) + suffix;
}

void askToComeForward(const QString &serverName)
{
    if (serverName.isEmpty())
        return;
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(2000))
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
    QString dir = qEnvironmentVariable("NOSOLEX_INSTANCE_DIR");
    if (dir.isEmpty()) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        dir = !runtime.isEmpty() && QFileInfo(runtime).isDir()
                  ? runtime + QStringLiteral("/nosolexd")
                  : QStringLiteral("/tmp/nosolexd-%1").arg(::getuid());
    }
    if (::mkdir(QFile::encodeName(dir).constData(), 0700) != 0 && errno != EEXIST)
        throw AppError(systemError(QStringLiteral("Cannot create %1").arg(dir)));
    return dir;
}

InstanceActivationServer::InstanceActivationServer(QObject *parent) : QObject(parent)
{
    const QString name = QStringLiteral("%1/activate-%2")
                             .arg(InstanceRecordDirectory())
                             .arg(QCoreApplication::applicationPid());
    QLocalServer::removeServer(name);
    m_server.listen(name);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket *socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().startsWith("activate"))
                    emit activationRequested();
            });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

bool CheckPreviousInstance(const QString &WindowHandle, int MaxInstances, const QString &programPath)
{
    const QString program = resolvedProgramPath(programPath);
    FileLock guard(recordPath(program, QStringLiteral(".lock")));
    if (!guard.isOpen() || !guard.lock(true))
        throw AppError(systemError(QStringLiteral("Cannot open the instance record")));

    for (int slot = 0; slot < MaxInstances; ++slot) {
        FileLock candidate(recordPath(program, QStringLiteral(".slot%1").arg(slot)));
        if (!candidate.isOpen())
            throw AppError(systemError(QStringLiteral("Cannot open the instance record")));
        if (candidate.lock(false)) {
            admittedSlot = std::move(candidate);
            QFile window(recordPath(program, QStringLiteral(".window")));
            if (window.open(QIODevice::WriteOnly | QIODevice::Truncate))
                window.write(WindowHandle.toUtf8());
            return false;
        }
    }

    QFile window(recordPath(program, QStringLiteral(".window")));
    const QString lastAdmitted =
        window.open(QIODevice::ReadOnly) ? QString::fromUtf8(window.readAll()) : QString();
    askToComeForward(lastAdmitted);
    return true;
}

int RunningInstanceCount(const QString &programPath)
{
    const QString program = resolvedProgramPath(programPath);
    const QDir dir(InstanceRecordDirectory());
    int count = 0;
    const QStringList slotFiles =
        dir.entryList({recordName(program) + QStringLiteral(".slot*")}, QDir::Files);
    for (const QString &slotFile : slotFiles) {
        FileLock probe(dir.filePath(slotFile));
        if (probe.isOpen() && !probe.lock(false))
            ++count;
    }
    return count;
}
