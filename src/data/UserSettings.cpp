#include "data/UserSettings.h"

#include "data/ConnectionSettings.h"
#include "data/SettingsFile.h"
#include "shell/AppError.h"
#include "shell/FileDescriptor.h"
#include "shell/PrivateDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

bool isGroupLine(const QByteArray &trimmed)
{
    return trimmed.startsWith('[') && trimmed.endsWith(']');
}

// The current file's bytes and mode; empty and 0600 when there is none yet.
QByteArray readOwnFile(const PrivateDirectory &directory, const QString &name, mode_t &mode)
{
    mode = 0600;
    const FileDescriptor fd(directory.openFile(name, O_RDONLY | O_NONBLOCK));
    if (fd.fd() < 0) {
        if (errno == ENOENT)
            return {};
        // A symbolic link in place of the file fails here with ELOOP.
        throw AppError(errno == ELOOP ? QStringLiteral("%1 is a symbolic link").arg(directory.filePath(name))
                                      : QStringLiteral("%1: %2").arg(directory.filePath(name), errnoText()));
    }
    struct stat info;
    if (::fstat(fd.fd(), &info) != 0)
        throw AppError(QStringLiteral("%1: %2").arg(directory.filePath(name), errnoText()));
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
        throw AppError(QStringLiteral("%1 is not a file of this user's own").arg(directory.filePath(name)));
    if (info.st_size > MaxSettingsFileBytes)
        throw AppError(QStringLiteral("%1 is larger than %2 bytes")
                           .arg(directory.filePath(name))
                           .arg(MaxSettingsFileBytes));
    mode = info.st_mode & 0666;
    // One byte more than the file may hold tells a file that grew meanwhile.
    QByteArray bytes(MaxSettingsFileBytes + 1, Qt::Uninitialized);
    qint64 got = 0;
    if (!readFully(fd.fd(), bytes.data(), bytes.size(), got))
        throw AppError(QStringLiteral("%1: %2").arg(directory.filePath(name), errnoText()));
    if (got > MaxSettingsFileBytes)
        throw AppError(QStringLiteral("%1 is larger than %2 bytes")
                           .arg(directory.filePath(name))
                           .arg(MaxSettingsFileBytes));
    bytes.truncate(got);
    return bytes;
}

// A check box of the search box, kept under [search].
bool readSearchSwitch(const QString &key)
{
    const QString value = readSettingsGroup(QStringLiteral("search")).value(key).text.trimmed();
    return value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || value == u"1";
}

void writeSearchSwitch(const QString &key, bool on)
{
    writeUserSetting(QStringLiteral("search"), key, on ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace

bool readTermSearchSetting()
{
    return readSearchSwitch(QStringLiteral("inclusionTerms"));
}

void writeTermSearchSetting(bool on)
{
    writeSearchSwitch(QStringLiteral("inclusionTerms"), on);
}

bool readWordSearchSetting()
{
    return readSearchSwitch(QStringLiteral("words"));
}

void writeWordSearchSetting(bool on)
{
    writeSearchSwitch(QStringLiteral("words"), on);
}

QString readReferenceVolumeSetting()
{
    const QString key = QStringLiteral("volume2003");
    return readSettingsGroup(QStringLiteral("reference")).value(key).text.trimmed();
}

QByteArray iniWithValue(const QByteArray &ini, const QString &group, const QString &key, const QString &value)
{
    const QByteArray newline = ini.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
    const QByteArray line = key.toUtf8() + '=' + value.toUtf8();
    const QByteArray header = '[' + group.toUtf8() + ']';
    QList<QByteArray> lines = ini.split('\n');
    // The line after the group's header or last key; -1 while the group is not found.
    qsizetype insertAt = -1;
    bool inGroup = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray trimmed = lines[i].trimmed();
        if (isGroupLine(trimmed)) {
            if (inGroup)
                break;
            inGroup = trimmed == header;
            if (inGroup)
                insertAt = i + 1;
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype equals = trimmed.indexOf('=');
        if (equals > 0 && trimmed.left(equals).trimmed() == key.toUtf8()) {
            lines[i] = line + (lines[i].endsWith('\r') ? "\r" : "");
            return lines.join('\n');
        }
        // After the group's last key: blank lines and comments before the next group stay with it.
        if (equals > 0)
            insertAt = i + 1;
    }
    QByteArray result = ini;
    if (insertAt < 0) {
        if (!result.isEmpty() && !result.endsWith('\n'))
            result += newline;
        if (!result.isEmpty())
            result += newline;
        return result + header + newline + line + newline;
    }
    lines.insert(insertAt, line + (newline == "\r\n" ? "\r" : ""));
    return lines.join('\n');
}

void writeUserSetting(const QString &group, const QString &key, const QString &value)
{
    const QFileInfo file(connectionSettingsFiles().last());
    const QString folder = file.absolutePath();
    const QString configHome = QFileInfo(folder).absolutePath();
    // The user's configuration directory may not exist yet on a fresh account.
    if (!QFileInfo::exists(configHome) && !QDir().mkpath(configHome))
        throw AppError(QStringLiteral("Cannot make the directory %1").arg(configHome));
    const PrivateDirectory directory =
        PrivateDirectory::existing(configHome).subdirectory(QFileInfo(folder).fileName());
    const QString name = file.fileName();

    mode_t mode = 0600;
    QByteArray current = readOwnFile(directory, name, mode);
    // The lines are edited as UTF-8: a file in another encoding is left as the user saved it.
    const QByteArray utf8Mark("\xEF\xBB\xBF", 3);
    const bool marked = current.startsWith(utf8Mark);
    if (marked)
        current.remove(0, utf8Mark.size());
    QStringDecoder decoder(QStringConverter::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder(current);
    if (decoder.hasError() || decoded.contains(QChar(0)))
        throw AppError(QStringLiteral("%1 is not UTF-8 text; the program rewrites only UTF-8 settings files")
                           .arg(directory.filePath(name)));
    const QByteArray updated = (marked ? utf8Mark : QByteArray()) + iniWithValue(current, group, key, value);

    // Written whole beside the file under a fresh name, then renamed over it: a reader, or a crash,
    // sees the old file or the new one, never a part of either.
    QString temporary;
    int raw = -1;
    for (int attempt = 0; raw < 0; ++attempt) {
        temporary = QStringLiteral(".%1.%2").arg(name).arg(QRandomGenerator::system()->generate(), 8, 16,
                                                           QLatin1Char('0'));
        raw = directory.openFile(temporary, O_WRONLY | O_CREAT | O_EXCL, mode);
        if (raw < 0 && (errno != EEXIST || attempt > 100))
            throw AppError(QStringLiteral("%1: %2").arg(directory.filePath(temporary), errnoText()));
    }
    FileDescriptor fd(raw);
    const QByteArray temporaryName = QFile::encodeName(temporary);
    try {
        if (::fchmod(fd.fd(), mode) != 0)
            throw AppError(QStringLiteral("%1: %2").arg(directory.filePath(temporary), errnoText()));
        if (!writeFully(fd.fd(), updated.constData(), updated.size()))
            throw AppError(QStringLiteral("%1: %2").arg(directory.filePath(temporary), errnoText()));
        if (::fsync(fd.fd()) != 0 || ::close(fd.release()) != 0)
            throw AppError(QStringLiteral("%1: %2").arg(directory.filePath(temporary), errnoText()));
        if (::renameat(directory.fd(), temporaryName.constData(), directory.fd(),
                       QFile::encodeName(name).constData()) != 0)
            throw AppError(QStringLiteral("%1: %2").arg(directory.filePath(name), errnoText()));
    } catch (...) {
        ::unlinkat(directory.fd(), temporaryName.constData(), 0);
        throw;
    }
    // The rename itself lasts once the directory is on the disk.
    ::fsync(directory.fd());
}
