#pragma once

#include <QString>
#include <QStringList>

// The builder replaces a database that people use. The new file is built under a temporary name
// beside the old one, flushed to disk and renamed over it in one step, so that a build that fails
// or is killed at any moment leaves either the old database or the new one, whole.

// Throws AppError when outputPath names the same file as one of inputs: the same device and inode
// (also through hard or symbolic links) or the same resolved path. Nothing is written before.
void refuseOverwritingInputs(const QStringList &inputs, const QString &outputPath);

// Removes the temporary files that builds of outputPath killed before they finished left beside
// it. Builds still running hold a lock on theirs and keep them.
void removeStrayBuildFiles(const QString &outputPath);

// SIGINT, SIGTERM and SIGHUP remove the temporary files of the build under way at once; the build
// stops at its next step (stopIfInterrupted), and endAsInterrupted() then ends the builder as the
// signal would have. A second signal ends it at once.
void installInterruptCleanup();
// Throws AppError with interruptionText() when one of those signals came.
void stopIfInterrupted();
// What a build stopped by one of those signals tells its user; empty when none came. Until the
// new database is renamed into place, the old one is untouched.
QString interruptionText();
// Raises the signal that came, with its default action; returns when none came.
void endAsInterrupted();

// The temporary database of one build. Until commit() succeeds, destroying it removes its files.
class PendingOutput final
{
public:
    // Reserves the temporary names beside outputPath; throws AppError when the directory is
    // missing or cannot be written.
    explicit PendingOutput(const QString &outputPath);
    ~PendingOutput();
    PendingOutput(const PendingOutput &) = delete;
    PendingOutput &operator=(const PendingOutput &) = delete;

    // Where the engine creates the new database; no file is there yet.
    const QString &temporaryPath() const { return m_temporaryPath; }
    // Makes the temporary database readable by all, flushes it to disk and renames it over the
    // output in one step.
    void commit();

private:
    void removeFiles();

    QString m_outputPath;
    QString m_temporaryPath;
    QString m_lockPath;
    int m_lockFd = -1;
    bool m_committed = false;
};
