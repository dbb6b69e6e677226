#include "data/PrivateDatabaseCopy.h"

#include "data/Firebird.h"
#include "shell/AppError.h"
#include "shell/FileDescriptor.h"
#include "shell/PrivateDirectory.h"
#include "shell/StartUpTimeline.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The buffers the copy is compared through: small enough to be used again from the heap rather than
// mapped afresh, page fault by page fault, for every copy.
constexpr qint64 ChunkSize = 64 * 1024;

// Whether the two descriptors hold the same bytes from their start to their end.
bool sameContent(int first, int second, QByteArray &firstBuffer, QByteArray &secondBuffer)
{
    if (::lseek(first, 0, SEEK_SET) != 0 || ::lseek(second, 0, SEEK_SET) != 0)
        return false;
    for (;;) {
        qint64 got = 0;
        qint64 other = 0;
        if (!readFully(first, firstBuffer.data(), firstBuffer.size(), got) ||
            !readFully(second, secondBuffer.data(), secondBuffer.size(), other) || got != other)
            return false;
        if (got == 0)
            return true;
        if (std::memcmp(firstBuffer.constData(), secondBuffer.constData(), size_t(got)) != 0)
            return false;
    }
}

// A copy is unlinked once the engine holds it, so only a process that ended between making its
// copy and attaching leaves one behind; the name says which process made it.
void removeOrphanedCopies(const QString &directory)
{
    static const QRegularExpression name(QStringLiteral("^copy-(\\d+)-[0-9a-f]+\\.gdb$"));
    const QStringList entries = QDir(directory).entryList({QStringLiteral("copy-*.gdb")}, QDir::Files);
    for (const QString &entry : entries) {
        const QRegularExpressionMatch match = name.match(entry);
        if (!match.hasMatch())
            continue;
        const pid_t pid = pid_t(match.captured(1).toLongLong());
        if (::kill(pid, 0) != 0 && errno == ESRCH)
            QFile::remove(directory + u'/' + entry);
    }
}

QString foreignOwnerReason(const QString &path, uid_t owner)
{
    if (owner == ::geteuid() || owner == 0)
        return {};
    const passwd *account = ::getpwuid(owner);
    const QString who = account && account->pw_name
                            ? QStringLiteral("%1 (%2)").arg(QFile::decodeName(account->pw_name)).arg(owner)
                            : QString::number(owner);
    return QStringLiteral("%1 belongs to user %2, neither you nor root: another user may have put it there, "
                          "and it is not opened")
        .arg(path, who);
}

} // namespace

bool isServerDatabaseName(const QString &name)
{
    // The client library reads a colon as the end of a host part ("host:path", "host/3051:alias")
    // and knows the URL forms "inet://", "xnet://" and "wnet://"; a local file name has neither.
    return name.contains(u':');
}

QString privateCopyDirectory()
{
    try {
        return PrivateDirectory::state().subdirectory(QStringLiteral("copies")).path();
    } catch (const AppError &) {
        // No private place: the caller opens the installed file in place, as a single user
        // always could, and the engine reports whatever goes wrong with that.
        return {};
    }
}

QString makeVerifiedCopy(const QString &source, const QString &directory, uid_t *sourceOwner)
{
    if (directory.isEmpty())
        return {};
    removeOrphanedCopies(directory);
    const FileDescriptor in(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    if (!in.isOpen())
        return {};
    struct stat sourceInfo;
    if (::fstat(in.fd(), &sourceInfo) != 0 || !S_ISREG(sourceInfo.st_mode))
        return {};
    if (sourceOwner)
        *sourceOwner = sourceInfo.st_uid;

    QString target = QStringLiteral("%1/copy-%2-%3.gdb")
                         .arg(directory)
                         .arg(::getpid())
                         .arg(QRandomGenerator::system()->generate64(), 16, 16, QChar(u'0'));
    const QByteArray encodedTarget = QFile::encodeName(target);
    const FileDescriptor out(
        ::open(encodedTarget.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!out.isOpen())
        return {};

    QByteArray buffer(ChunkSize, Qt::Uninitialized);
    qint64 copied = 0;
    bool ok = true;
    // The kernel copies the file itself, without passing every byte through this process; a file
    // system that cannot send a file is copied through the buffer.
    bool sending = true;
    for (;;) {
        if (sending) {
            const ssize_t sent = ::sendfile(out.fd(), in.fd(), nullptr, size_t(ChunkSize));
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent < 0 && copied == 0 && (errno == EINVAL || errno == ENOSYS)) {
                sending = false;
                continue;
            }
            if (sent < 0)
                ok = false;
            if (sent <= 0)
                break;
            copied += sent;
            continue;
        }
        qint64 got = 0;
        if (!readFully(in.fd(), buffer.data(), buffer.size(), got)) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        if (!writeFully(out.fd(), buffer.constData(), got)) {
            ok = false;
            break;
        }
        copied += got;
    }
    // The copy must have the size the file had when it was opened, and the same bytes, read back.
    QByteArray other(ChunkSize, Qt::Uninitialized);
    ok = ok && copied == qint64(sourceInfo.st_size) && sameContent(in.fd(), out.fd(), buffer, other);
    if (!ok) {
        ::unlink(encodedTarget.constData());
        return {};
    }
    return target;
}

QString foreignFileReason(const QString &name)
{
    struct stat info;
    if (isServerDatabaseName(name) || ::stat(QFile::encodeName(name).constData(), &info) != 0)
        return {};
    return foreignOwnerReason(QFileInfo(name).absoluteFilePath(), info.st_uid);
}

QString attachPrivately(FbConnection &connection, const QString &name, const QString &user,
                        const QString &password, int dialect, const QString &role, FileOwners owners)
{
    if (owners == FileOwners::UserOrRoot) {
        if (const QString reason = foreignFileReason(name); !reason.isEmpty())
            throw AppError(reason);
    }
    const QFileInfo source(name);
    struct stat info;
    const int statError =
        isServerDatabaseName(name) || ::stat(QFile::encodeName(name).constData(), &info) == 0 ? 0 : errno;
    // The client library does not survive a name that loops through symbolic links, and cannot
    // read a name through a directory descriptor (whose path is no text) when the file is not
    // there: such names are reported as the library reports any file it cannot open.
    if (statError == ELOOP || (statError != 0 && name.startsWith(QStringLiteral("/proc/self/fd/"))))
        throw AppError(QStringLiteral("I/O error during \"open\" operation for file \"%1\"\r\n"
                                      "Error while trying to open file\r\n%2")
                           .arg(source.absoluteFilePath(), QString::fromLocal8Bit(std::strerror(statError))));
    if (isServerDatabaseName(name) || !source.isFile() || !source.isReadable()) {
        connection.attach(name, user, password, dialect, false, role);
        return name;
    }
    uid_t owner = ::geteuid();
    QString copy = makeVerifiedCopy(name, privateCopyDirectory(), &owner);
    StartUpStage("copied");
    if (copy.isEmpty()) {
        // Without a copy the file is opened in place, as a single user always could; only the
        // sharing with other users is lost while this copy runs.
        connection.attach(name, user, password, dialect, false, role);
        return name;
    }
    // The file copied is the one that counts: another user may have put it in place of the one
    // looked at above.
    if (const QString reason = foreignOwnerReason(source.absoluteFilePath(), owner);
        owners == FileOwners::UserOrRoot && !reason.isEmpty()) {
        QFile::remove(copy);
        throw AppError(reason);
    }
    try {
        connection.attach(copy, user, password, dialect, false, role);
    } catch (const AppError &error) {
        QFile::remove(copy);
        QString message = error.message();
        message.replace(copy, source.canonicalFilePath());
        throw AppError(message);
    }
    // The engine holds the file open; the name is no longer needed, and nothing is left behind
    // when the program ends, however it ends.
    QFile::remove(copy);
    return copy;
}
