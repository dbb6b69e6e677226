#pragma once

#include <QString>
#include <QtGlobal>

#include <sys/types.h>

#include <utility>

// A descriptor of an open file that closes itself.
class FileDescriptor final
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            closeDescriptor(m_fd);
    }
    Q_DISABLE_COPY_MOVE(FileDescriptor)

    int fd() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    // Gives the descriptor up to a caller that closes it itself.
    int release() { return std::exchange(m_fd, -1); }

private:
    static void closeDescriptor(int fd);

    int m_fd;
};

// read(2) and write(2) until size bytes are done, the end of the file comes or an error other than
// an interruption does; false on such an error (errno says which). readFully sets got to the bytes
// read.
bool readFully(int fd, char *buffer, qint64 size, qint64 &got);
bool writeFully(int fd, const char *buffer, qint64 size);

// What a file of this mode is, for a refusal: "a directory", "a FIFO", "a character device", "a block
// device", "a socket", or "no regular file".
QString fileKindText(mode_t mode);
