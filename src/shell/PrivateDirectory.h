#pragma once

#include <QString>

#include <sys/types.h>

// A directory that only this user can change, held open while in use.
//
// Everything the program keeps between its own processes (the instance record and the activation
// socket, the engine's lock files, the private database copies) lives in one such directory of
// the user's own. Another local user who could create, replace or link names in it could make the
// program write where they choose, or hold its locks; so a directory is used only when it is a
// real directory owned by the effective user and writable by no one else, and every directory
// above it can be changed only by that user or by root. Files inside are opened relative to the
// open directory and never through a symbolic link.
class PrivateDirectory final
{
public:
    PrivateDirectory() = default;
    ~PrivateDirectory();
    PrivateDirectory(PrivateDirectory &&other) noexcept;
    PrivateDirectory &operator=(PrivateDirectory &&other) noexcept;
    Q_DISABLE_COPY(PrivateDirectory)

    // The user's private state directory: $XDG_RUNTIME_DIR/nosolex when the runtime directory is
    // the user's own and closed to others, otherwise nosolex/run in the user's cache directory
    // ($XDG_CACHE_HOME, else ~/.cache). Never a
    // shared place such as /tmp. Missing directories are made with mode 0700. Throws AppError
    // naming every place tried when none is fit.
    static PrivateDirectory state();

    // An existing directory that a caller named (a test's or an administrator's choice), held to
    // the same rules. Throws AppError when it is not fit.
    static PrivateDirectory existing(const QString &path);

    // The subdirectory name of this one, made with mode 0700 when missing. Throws AppError when
    // it cannot be made or is not fit.
    PrivateDirectory subdirectory(const QString &name) const;

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    // The directory's path with no symbolic link in it.
    const QString &path() const { return m_path; }
    QString filePath(const QString &name) const;

    // open(2) of a name directly inside, relative to the open directory, never following a
    // symbolic link; returns the descriptor or -1 with errno set.
    int openFile(const QString &name, int flags, mode_t mode = 0600) const;

private:
    PrivateDirectory(int fd, QString path) : m_fd(fd), m_path(std::move(path)) {}

    int m_fd = -1;
    QString m_path;
};

// A user as a refusal names them: the account's name and number ("nobody (65534)"), or the number
// alone when there is no such account.
QString userText(uid_t uid);
