#include "SafeOutput.h"

#include "shell/AppError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The files of the build under way, as the signal handler needs them: plain bytes, set before the
// handler may run and never reallocated.
char interruptedTemporary[PATH_MAX];
char interruptedLock[PATH_MAX];
volatile sig_atomic_t interruptArmed = 0;

volatile sig_atomic_t interruptedBy = 0;

// The files go at once; the build itself stops at its next row. Ending the process here could
// stop the embedded engine inside one of the mutexes it shares with every other process of the
// same lock directory, and they would all wait for it forever.
void removeOnInterrupt(int signalNumber)
{
    if (interruptArmed) {
        ::unlink(interruptedTemporary);
        ::unlink(interruptedLock);
    }
    interruptedBy = signalNumber;
}

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The names of one build: ".<output>.<random>.building" is the lock that a running build holds,
// ".<output>.<random>.tmp" the database it writes.
QString buildFilePrefix(const QString &outputPath)
{
    const QFileInfo info(outputPath);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + u'.';
}

QString temporaryForLock(const QString &lockPath)
{
    return lockPath.chopped(int(std::strlen(".building"))) + QStringLiteral(".tmp");
}

// Resolved path of a file that may not exist yet: its directory resolved, its own name kept.
QString resolvedPath(const QString &path)
{
    const QFileInfo info(path);
    QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    const QString directory = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (directory.isEmpty() ? info.absolutePath() : directory) + u'/' + info.fileName();
}

void copyPath(char (&target)[PATH_MAX], const QString &path)
{
    const QByteArray bytes = QFile::encodeName(path);
    const size_t size = std::min(size_t(bytes.size()), sizeof target - 1);
    std::memcpy(target, bytes.constData(), size);
    target[size] = '\0';
}

} // namespace

void refuseOverwritingInputs(const QStringList &inputs, const QString &outputPath)
{
    struct stat output;
    const bool outputExists = ::stat(QFile::encodeName(outputPath).constData(), &output) == 0;
    const QString outputResolved = resolvedPath(outputPath);
    for (const QString &input : inputs) {
        struct stat source;
        const bool sameInode = outputExists && ::stat(QFile::encodeName(input).constData(), &source) == 0 &&
                               source.st_dev == output.st_dev && source.st_ino == output.st_ino;
        if (sameInode || resolvedPath(input) == outputResolved)
            throw AppError(QStringLiteral("the output %1 is the input %2 itself; write the database to "
                                          "another file")
                               .arg(outputPath, input));
    }
}

void removeStrayBuildFiles(const QString &outputPath)
{
    const QFileInfo info(outputPath);
    const QDir directory(info.absolutePath());
    const QRegularExpression lockName(QStringLiteral("^\\.%1\\.[A-Za-z0-9]{8}\\.building$")
                                          .arg(QRegularExpression::escape(info.fileName())));
    const QStringList entries = directory.entryList({u'.' + info.fileName() + QStringLiteral(".*.building")},
                                                    QDir::Files | QDir::Hidden);
    for (const QString &entry : entries) {
        if (!lockName.match(entry).hasMatch())
            continue;
        const QString lockPath = directory.filePath(entry);
        const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A build that still runs holds its lock; the lock of a killed one is free.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            QFile::remove(temporaryForLock(lockPath));
            QFile::remove(lockPath);
        }
        ::close(fd);
    }
}

void installInterruptCleanup()
{
    struct sigaction action = {};
    action.sa_handler = removeOnInterrupt;
    // A second signal ends the builder at once, as if there were no handler.
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal the caller chose to ignore (nohup, a background job) stays ignored.
        struct sigaction previous = {};
        if (::sigaction(signalNumber, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        ::sigaction(signalNumber, &action, nullptr);
    }
}

QString interruptionText()
{
    const int signalNumber = interruptedBy;
    if (signalNumber == 0)
        return {};
    return QStringLiteral("interrupted by signal %1 (%2); the old database is intact")
        .arg(signalNumber)
        .arg(QString::fromLocal8Bit(::strsignal(signalNumber)));
}

void stopIfInterrupted()
{
    if (interruptedBy != 0)
        throw AppError(interruptionText());
}

void endAsInterrupted()
{
    const int signalNumber = interruptedBy;
    if (signalNumber == 0)
        return;
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

PendingOutput::PendingOutput(const QString &outputPath) : m_outputPath(outputPath)
{
    const QString directory = QFileInfo(outputPath).absolutePath();
    if (!QFileInfo(directory).isDir())
        throw AppError(QStringLiteral("directory %1 does not exist").arg(directory));
    const QString prefix = buildFilePrefix(outputPath);
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; m_lockFd < 0; ++attempt) {
        QString random;
        for (int i = 0; i < 8; ++i)
            random += QLatin1Char(letters[QRandomGenerator::system()->bounded(int(sizeof letters) - 1)]);
        m_lockPath = prefix + random + QStringLiteral(".building");
        m_lockFd = ::open(QFile::encodeName(m_lockPath).constData(),
                          O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_lockFd < 0 && (errno != EEXIST || attempt > 100))
            throw AppError(QStringLiteral("cannot write in %1: %2").arg(directory, errnoText()));
    }
    // Held until the process ends: the next run knows by it that this build is still alive.
    ::flock(m_lockFd, LOCK_EX);
    m_temporaryPath = temporaryForLock(m_lockPath);
    copyPath(interruptedTemporary, m_temporaryPath);
    copyPath(interruptedLock, m_lockPath);
    interruptArmed = 1;
}

PendingOutput::~PendingOutput()
{
    if (!m_committed)
        removeFiles();
}

void PendingOutput::removeFiles()
{
    interruptArmed = 0;
    // The database first: a lock without its database is harmless, the reverse would stay forever.
    QFile::remove(m_temporaryPath);
    QFile::remove(m_lockPath);
    if (m_lockFd >= 0)
        ::close(m_lockFd);
    m_lockFd = -1;
}

void PendingOutput::commit()
{
    const QByteArray temporary = QFile::encodeName(m_temporaryPath);
    const QByteArray output = QFile::encodeName(m_outputPath);
    if (::chmod(temporary.constData(), 0644) != 0)
        throw AppError(QStringLiteral("cannot set the mode of %1: %2").arg(m_temporaryPath, errnoText()));
    const int fd = ::open(temporary.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const QString reason = errnoText();
        if (fd >= 0)
            ::close(fd);
        throw AppError(QStringLiteral("cannot flush %1 to disk: %2").arg(m_temporaryPath, reason));
    }
    ::close(fd);
    stopIfInterrupted();
    // rename() replaces the old file in one step: whoever opens the output sees the old database
    // or the new one, and a program that has the old one open keeps reading it.
    if (::rename(temporary.constData(), output.constData()) != 0)
        throw AppError(
            QStringLiteral("cannot move the database into place as %1: %2").arg(m_outputPath, errnoText()));
    m_committed = true;
    // The new name is durable only once the directory is on disk too.
    const int directoryFd = ::open(QFile::encodeName(QFileInfo(m_outputPath).absolutePath()).constData(),
                                   O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directoryFd >= 0) {
        ::fsync(directoryFd);
        ::close(directoryFd);
    }
    removeFiles();
}
