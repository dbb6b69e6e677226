#pragma once

// What a test starts as another user must lie where that user may read it, and the tree the test
// runs from may not: a clone in a home that Debian makes 0700 (/root/src/...) keeps its build from
// everyone else. So a test copies the programs, the preload probe and the databases such a start
// needs into a directory of its own that it opens to all.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TestSupport {

// The unprivileged user nobody and its group nogroup, by the numbers this machine's accounts give
// them (Debian's base-passwd always has both); -1 where there is no such account.
inline uid_t nobodyUid()
{
    const passwd *entry = ::getpwnam("nobody");
    return entry ? entry->pw_uid : uid_t(-1);
}

inline gid_t nogroupGid()
{
    const group *entry = ::getgrnam("nogroup");
    return entry ? entry->gr_gid : gid_t(-1);
}

// A directory, made with its parents, of the given owner and mode; by default the test's own, as
// the files it makes are (its effective user and group). False when any step failed, or when the
// owner is an account the machine does not have (chown would read -1 as "leave it as it is").
inline bool makeDirectory(const QString &path, mode_t mode, uid_t owner = ::geteuid(),
                          gid_t group = ::getegid())
{
    const QByteArray name = QFile::encodeName(path);
    return owner != uid_t(-1) && group != gid_t(-1) && QDir().mkpath(path) &&
           ::chown(name.constData(), owner, group) == 0 && ::chmod(name.constData(), mode) == 0;
}

// Lets every user enter and list a directory of the test's (a QTemporaryDir is made for its owner
// only).
inline bool openToAll(const QString &directory)
{
    return QFile::setPermissions(directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther |
                                                QFile::ExeOther);
}

// A copy of file in directory (under the same name unless another is given) that every user may
// read, and run when the original is a program; empty when it could not be made.
inline QString copyForAll(const QString &file, const QString &directory, const QString &name = QString())
{
    const QString target = QDir(directory).filePath(name.isEmpty() ? QFileInfo(file).fileName() : name);
    QFile::remove(target);
    if (!QFile::copy(file, target))
        return {};
    QFile::Permissions permissions =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    if (QFileInfo(file).isExecutable())
        permissions |= QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
    return QFile::setPermissions(target, permissions) ? target : QString();
}

} // namespace TestSupport
