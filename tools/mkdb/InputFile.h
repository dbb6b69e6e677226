#pragma once

#include <QIODevice>
#include <QString>

// An input of the builder (the XML, the title overlay, the notes), read from its beginning to its
// end: a regular file, or a pipe read whole as a file would be (/dev/stdin, a shell's <(...), a
// FIFO). Anything else (a directory, a character device such as /dev/zero, a socket, a block
// device) is refused, naming it. Waiting for a pipe's writer, or for its next bytes, ends at the
// first SIGINT, SIGTERM or SIGHUP (installInterruptCleanup): the read then fails, and
// throwIfFailed() reports the interruption.
class InputFile final : public QIODevice
{
public:
    // Opens path for reading; throws AppError naming it when it cannot be opened or is no file.
    explicit InputFile(const QString &path);
    ~InputFile() override;
    InputFile(const InputFile &) = delete;
    InputFile &operator=(const InputFile &) = delete;

    // Read in one pass, never sought: a pipe and a file alike.
    bool isSequential() const override { return true; }
    // Only once a read has found the end: a pipe's bytes may still be on their way.
    bool atEnd() const override;

    // Throws AppError with the interruption's text or the read's error when a read failed.
    void throwIfFailed() const;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QString m_path;
    int m_fd = -1;
    bool m_regular = false;
    bool m_ended = false;
    QString m_failure;
};
