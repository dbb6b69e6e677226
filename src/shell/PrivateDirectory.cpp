#include "shell/PrivateDirectory.h"

#include "shell/AppError.h"

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString joined(const QString &directory, const QString &name)
{
    return directory.endsWith(u'/') ? directory + name : directory + u'/' + name;
}

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Why the directory open at fd may not hold private state, or an empty text when it may.
QString unfitReason(int fd)
{
    struct stat info;
    if (::fstat(fd, &info) != 0)
        return errnoText();
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("not a directory");
    if (info.st_uid != ::geteuid())
        return QStringLiteral("owned by user %1").arg(info.st_uid);
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("writable by other users");
    return {};
}

// Why a directory above the canonical path would let another user rename or replace what lies
// below it, or an empty text. A sticky directory such as /tmp lets nobody rename another's entry.
QString unsafeAncestor(const QByteArray &canonical)
{
    QByteArray prefix = canonical;
    while (prefix != "/") {
        const qsizetype slash = prefix.lastIndexOf('/');
        if (slash < 0)
            return QStringLiteral("not an absolute path");
        prefix = slash == 0 ? QByteArray("/") : prefix.left(slash);
        struct stat info;
        if (::lstat(prefix.constData(), &info) != 0)
            return QStringLiteral("%1: %2").arg(QFile::decodeName(prefix), errnoText());
        const bool trustedOwner = info.st_uid == 0 || info.st_uid == ::geteuid();
        const bool othersMayRename =
            (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (info.st_mode & S_ISVTX) == 0;
        if (!S_ISDIR(info.st_mode) || !trustedOwner || othersMayRename)
            return QStringLiteral("%1 can be changed by another user").arg(QFile::decodeName(prefix));
    }
    return {};
}

// Opens a directory that exists already, by its canonical path. Returns -1 and the reason when it
// is not fit.
int openTop(const QString &path, QString &canonicalPath, QString &reason)
{
    if (path.isEmpty() || !path.startsWith(u'/')) {
        reason = QStringLiteral("not an absolute path");
        return -1;
    }
    char resolved[PATH_MAX];
    if (!::realpath(QFile::encodeName(path).constData(), resolved)) {
        reason = errnoText();
        return -1;
    }
    const int fd = ::open(resolved, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        reason = errnoText();
        return -1;
    }
    reason = unfitReason(fd);
    if (reason.isEmpty())
        reason = unsafeAncestor(QByteArray(resolved));
    if (!reason.isEmpty()) {
        ::close(fd);
        return -1;
    }
    canonicalPath = QFile::decodeName(resolved);
    return fd;
}

// Opens the subdirectory name of the directory at parent, making it with mode 0700 when missing.
// tighten: a directory of the program's own is closed to other users also when it was readable.
int openChild(int parent, const QString &name, bool tighten, QString &reason)
{
    const QByteArray encoded = QFile::encodeName(name);
    if (::mkdirat(parent, encoded.constData(), 0700) != 0 && errno != EEXIST) {
        reason = errnoText();
        return -1;
    }
    const int fd = ::openat(parent, encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // A symbolic link in place of the directory fails here with ELOOP or ENOTDIR.
        reason = errno == ELOOP ? QStringLiteral("a symbolic link") : errnoText();
        return -1;
    }
    reason = unfitReason(fd);
    struct stat info;
    if (reason.isEmpty() && tighten && ::fstat(fd, &info) == 0 && (info.st_mode & 077) != 0 &&
        ::fchmod(fd, 0700) != 0)
        reason = errnoText();
    if (!reason.isEmpty()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

PrivateDirectory::~PrivateDirectory()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

PrivateDirectory::PrivateDirectory(PrivateDirectory &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path))
{
}

PrivateDirectory &PrivateDirectory::operator=(PrivateDirectory &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
    }
    return *this;
}

PrivateDirectory PrivateDirectory::existing(const QString &path)
{
    QString canonical;
    QString reason;
    const int fd = openTop(path, canonical, reason);
    if (fd < 0)
        throw AppError(QStringLiteral("Cannot use %1 for private files: %2").arg(path, reason));
    return PrivateDirectory(fd, canonical);
}

PrivateDirectory PrivateDirectory::subdirectory(const QString &name) const
{
    QString reason;
    const int fd = openChild(m_fd, name, true, reason);
    if (fd < 0)
        throw AppError(QStringLiteral("Cannot use %1 for private files: %2").arg(filePath(name), reason));
    return PrivateDirectory(fd, filePath(name));
}

QString PrivateDirectory::filePath(const QString &name) const
{
    return joined(m_path, name);
}

PrivateDirectory PrivateDirectory::state()
{
    QStringList tried;
    // A top directory and the names below it that the program makes its own.
    const auto attempt = [&tried](const QString &top, const QStringList &below) -> PrivateDirectory {
        QString canonical;
        QString reason;
        int fd = openTop(top, canonical, reason);
        QString path = canonical;
        for (qsizetype i = 0; fd >= 0 && i < below.size(); ++i) {
            // The user's cache directory is shared with other programs: its mode is theirs too.
            const bool own = below[i] != u".cache";
            const int child = openChild(fd, below[i], own, reason);
            ::close(fd);
            fd = child;
            path = joined(path, below[i]);
        }
        if (fd >= 0)
            return PrivateDirectory(fd, path);
        tried.append(QStringLiteral("%1: %2").arg(path.isEmpty() ? top : path, reason));
        return {};
    };

    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        if (PrivateDirectory directory = attempt(runtime, {QStringLiteral("nosolex")}); directory.isOpen())
            return directory;
    }
    const QStringList inCache{QStringLiteral("nosolex"), QStringLiteral("run")};
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    // The base directory specification ignores a relative cache path.
    if (cache.startsWith(u'/')) {
        if (PrivateDirectory directory = attempt(cache, inCache); directory.isOpen())
            return directory;
    }
    // ~ is $HOME, as for every other program; the account's entry only when HOME is unset.
    QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty()) {
        if (const passwd *account = ::getpwuid(::geteuid()); account && account->pw_dir)
            home = QFile::decodeName(account->pw_dir);
    }
    if (!home.isEmpty()) {
        if (PrivateDirectory directory = attempt(home, QStringList{QStringLiteral(".cache")} + inCache);
            directory.isOpen())
            return directory;
    }
    if (tried.isEmpty())
        tried.append(QStringLiteral("neither XDG_RUNTIME_DIR, XDG_CACHE_HOME nor HOME names a directory"));
    throw AppError(QStringLiteral("No private directory for the program's files: ") +
                   tried.join(QStringLiteral("; ")));
}

int PrivateDirectory::openFile(const QString &name, int flags, mode_t mode) const
{
    return ::openat(m_fd, QFile::encodeName(name).constData(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

QString userText(uid_t uid)
{
    const passwd *account = ::getpwuid(uid);
    return account && account->pw_name
               ? QStringLiteral("%1 (%2)").arg(QFile::decodeName(account->pw_name)).arg(uid)
               : QString::number(uid);
}
