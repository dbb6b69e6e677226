/*
 * Thin POSIX helpers: the out-of-line close behind FileDescriptor's destructor, read and write
 * loops that retry interrupted calls until size bytes move, and the kind of a non-regular file.
 */
#include "shell/FileDescriptor.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

void FileDescriptor::closeDescriptor(int fd)
{
    ::close(fd);
}

bool readFully(int fd, char *buffer, qint64 size, qint64 &got)
{
    got = 0;
    while (got < size) {
        // Asks only for what is still missing: after 3 of 10 bytes, it reads 7 at buffer + 3.
        const ssize_t n = ::read(fd, buffer + got, size_t(size - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += n;
    }
    return true;
}

bool writeFully(int fd, const char *buffer, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, buffer, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte write ends with false rather than looping without progress.
        if (n <= 0)
            return false;
        buffer += n;
        size -= n;
    }
    return true;
}

QString fileKindText(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a directory");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("no regular file");
}
