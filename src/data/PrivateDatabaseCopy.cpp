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
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>

namespace {

// The buffers the copy is compared through: small enough to be used again from the heap rather than
// mapped afresh, page fault by page fault, for every copy.
constexpr qint64 ChunkSize = qint64(64) * 1024;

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
    return QStringLiteral("%1 belongs to user %2, neither you nor root: another user may have put it there, "
                          "and it is not opened")
        .arg(path, userText(owner));
}

// Whether a user other than this one and root may create, rename or remove names in the directory
// (a sticky one included, where others may still add names).
bool othersMayWrite(const QString &directory)
{
    struct stat info;
    if (::stat(QFile::encodeName(directory).constData(), &info) != 0)
        return true;
    return (info.st_uid != ::geteuid() && info.st_uid != 0) || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// The engine's own text for a file it cannot open, for the files this process opens in its place.
QString openErrorText(const QString &path, int error)
{
    return QStringLiteral("I/O error during \"open\" operation for file \"%1\"\r\nError while trying to open "
                          "file\r\n%2")
        .arg(path, QString::fromLocal8Bit(std::strerror(error)));
}

// Opens the local file source once, for reading; with refuseLinks a symbolic link at its name is
// passed over (passOver makes the error) rather than followed. Returns the descriptor.
template<typename PassOver>
int openUnfollowed(const QFileInfo &source, const QByteArray &encoded, bool refuseLinks,
                   const PassOver &passOver)
{
    const QString path = source.absoluteFilePath();
    const int fd = ::open(encoded.constData(),
                          O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (refuseLinks ? O_NOFOLLOW : 0));
    if (fd >= 0)
        return fd;
    const int error = errno;
    struct stat link;
    if (refuseLinks && error == ELOOP && ::lstat(encoded.constData(), &link) == 0 && S_ISLNK(link.st_mode))
        throw passOver(QStringLiteral("%1 is a symbolic link in %2, a directory other users may write: it "
                                      "is not followed")
                           .arg(path, source.absolutePath()));
    throw AppError(openErrorText(path, error));
}

// Why a file found by name (info, of the file opened) may have been put there by another user: its
// owner, the owner of the link it was reached through, or other names of it in a directory others
// may write (shared); empty when there is no such reason.
QString plantedFileReason(const QString &path, const QByteArray &encoded, const struct stat &info,
                          bool shared)
{
    if (QString reason = foreignOwnerReason(path, info.st_uid); !reason.isEmpty())
        return reason;
    struct stat link;
    if (::lstat(encoded.constData(), &link) == 0 && S_ISLNK(link.st_mode) && link.st_uid != ::geteuid() &&
        link.st_uid != 0)
        return QStringLiteral("%1 is a symbolic link of user %2, neither you nor root: it is not followed")
            .arg(path, userText(link.st_uid));
    if (shared && S_ISREG(info.st_mode) && info.st_nlink > 1)
        return QStringLiteral("%1 has other names (hard links) besides this one, in a directory other "
                              "users may write: it is not opened")
            .arg(path);
    return {};
}

// Throws AppError, in the engine's words where it has them, for anything but a regular file.
void requireDatabaseFileKind(const QString &path, const struct stat &info)
{
    if (S_ISDIR(info.st_mode))
        throw AppError(openErrorText(path, EISDIR));
    if (!S_ISREG(info.st_mode))
        throw AppError(QStringLiteral("%1 is %2, not a database file").arg(path, fileKindText(info.st_mode)));
}

// Attaches, through attach, a private copy of the open file fd (the file name), removed again as
// soon as the engine holds it; without a copy, the file in place where rules and its directory
// allow it. Returns the name attached.
template<typename Attach>
QString attachCopy(int fd, const QString &name, bool shared, const LocalFileRules &rules,
                   const Attach &attach)
{
    const QFileInfo source(name);
    const QString path = source.absoluteFilePath();
    QString copyDirectory = privateCopyDirectory();
    std::optional<QTemporaryDir> scratch;
    if (copyDirectory.isEmpty() && rules.copyOnly) {
        // A directory of its own for this one copy, which goes as soon as the engine holds it.
        scratch.emplace();
        if (scratch->isValid())
            copyDirectory = scratch->path();
    }
    QString copy = makeVerifiedCopy(fd, copyDirectory);
    StartUpStage("copied");
    if (copy.isEmpty()) {
        if (rules.copyOnly)
            throw AppError(QStringLiteral("%1 could not be copied to a private directory, where it is read "
                                          "without changing a byte of it")
                               .arg(path));
        // Without a copy the file is opened in place, as a single user always could; only the
        // sharing with other users is lost while this copy runs. The engine opens it by name, so
        // no one else may be able to put another file there.
        const QString canonical = source.canonicalFilePath();
        if (shared || canonical.isEmpty() || othersMayWrite(QFileInfo(canonical).absolutePath()))
            throw AppError(QStringLiteral("%1 could not be copied to a private directory, and it lies in a "
                                          "directory other users may write: it is not opened in place, "
                                          "where another file could take its name")
                               .arg(path));
        return attach(name);
    }
    try {
        attach(copy);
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

} // namespace

bool isServerDatabaseName(const QString &name)
{
    // The client library reads a colon as the end of a host part ("host:path", "host/3051:alias")
    // and knows the URL forms "inet://", "xnet://" and "wnet://"; a local file name has neither.
    return name.contains(u':');
}

bool isLocalDatabaseName(const QString &name, const LocalFileRules &rules)
{
    struct stat info;
    return !isServerDatabaseName(name) ||
           (rules.copyOnly && ::lstat(QFile::encodeName(name).constData(), &info) == 0);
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

QString makeVerifiedCopy(int source, const QString &directory)
{
    struct stat sourceInfo;
    if (directory.isEmpty() || ::fstat(source, &sourceInfo) != 0 || !S_ISREG(sourceInfo.st_mode) ||
        ::lseek(source, 0, SEEK_SET) != 0)
        return {};
    removeOrphanedCopies(directory);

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
            const ssize_t sent = ::sendfile(out.fd(), source, nullptr, size_t(ChunkSize));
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
        if (!readFully(source, buffer.data(), buffer.size(), got)) {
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
    ok = ok && copied == qint64(sourceInfo.st_size) && sameContent(source, out.fd(), buffer, other);
    if (!ok) {
        ::unlink(encodedTarget.constData());
        return {};
    }
    return target;
}

QString makeVerifiedCopy(const QString &source, const QString &directory)
{
    const FileDescriptor in(
        ::open(QFile::encodeName(source).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    return in.isOpen() ? makeVerifiedCopy(in.fd(), directory) : QString();
}

QString attachPrivately(FbConnection &connection, const QString &name, const QString &user,
                        const QString &password, int dialect, const QString &role,
                        const LocalFileRules &rules, QString *passedOver)
{
    if (passedOver)
        passedOver->clear();
    const auto attach = [&](const QString &file) {
        connection.attach(file, user, password, dialect, false, role);
        return file;
    };
    if (!isLocalDatabaseName(name, rules))
        return attach(name);
    const QFileInfo source(name);
    const QString path = source.absoluteFilePath();
    const QString directory = source.absolutePath();
    const auto passOver = [passedOver](const QString &reason) {
        if (passedOver)
            *passedOver = reason;
        return AppError(reason);
    };

    // Anyone who may write in the directory could put a link there at any moment: a file found
    // by name is then opened only where the name itself lies.
    const bool shared = othersMayWrite(directory);
    const bool foundByName = rules.owners == FileOwners::UserOrRoot;
    const QByteArray encoded = QFile::encodeName(name);
    const FileDescriptor file(openUnfollowed(source, encoded, foundByName && shared, passOver));
    struct stat info;
    if (::fstat(file.fd(), &info) != 0)
        throw AppError(openErrorText(path, errno));
    if (foundByName) {
        if (const QString reason = plantedFileReason(path, encoded, info, shared); !reason.isEmpty())
            throw passOver(reason);
    }
    requireDatabaseFileKind(path, info);
    return attachCopy(file.fd(), name, shared, rules, attach);
}
