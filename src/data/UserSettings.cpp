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
#include <QScopeGuard>
#include <QStringDecoder>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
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

// How often a file that another program keeps changing is read again before the program gives up.
constexpr int MaxRewrites = 100;

// The file's bytes with key of group set to value. The lines are edited as UTF-8: a file in
// another encoding is left as the user saved it.
QByteArray withSetting(const QString &path, QByteArray current, const QString &group, const QString &key,
                       const QString &value)
{
    const QByteArray utf8Mark("\xEF\xBB\xBF", 3);
    const bool marked = current.startsWith(utf8Mark);
    if (marked)
        current.remove(0, utf8Mark.size());
    QStringDecoder decoder(QStringConverter::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder(current);
    if (decoder.hasError() || decoded.contains(QChar(0)))
        throw AppError(
            QStringLiteral("%1 is not UTF-8 text; the program rewrites only UTF-8 settings files").arg(path));
    return (marked ? utf8Mark : QByteArray()) + iniWithValue(current, group, key, value);
}

// Writes bytes whole, flushed to the disk, beside the file name under a fresh name of its own,
// with the file's mode; returns that name. A reader, or a crash, later sees the old file or the
// new one, never a part of either.
QByteArray writtenBeside(const PrivateDirectory &directory, const QString &name, const QByteArray &bytes,
                         mode_t mode)
{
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
    QByteArray temporaryName = QFile::encodeName(temporary);
    try {
        if (::fchmod(fd.fd(), mode) != 0 || !writeFully(fd.fd(), bytes.constData(), bytes.size()) ||
            ::fsync(fd.fd()) != 0 || ::close(fd.release()) != 0)
            throw AppError(QStringLiteral("%1: %2").arg(directory.filePath(temporary), errnoText()));
    } catch (...) {
        ::unlinkat(directory.fd(), temporaryName.constData(), 0);
        throw;
    }
    return temporaryName;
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

ReferenceVolume readReferenceVolumeSetting()
{
    const QString key = QStringLiteral("volume2003");
    const SettingValue setting = readSettingsGroup(QStringLiteral("reference")).value(key);
    const QString text = setting.text.trimmed();
    if (text.isEmpty())
        return {};
    // What the system's opener gets: a web address, or a folder of this machine. Any other scheme
    // (javascript:, data:, a file that is no folder) or none at all is not handed on.
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    const bool web = (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
    const bool folder = scheme == u"file" && url.isLocalFile() && url.toLocalFile().startsWith(u'/') &&
                        QFileInfo(url.toLocalFile()).isDir();
    if (url.isValid() && (web || folder))
        return {text, {}};
    return {
        {},
        QStringLiteral("The settings file %1 sets %2 in [reference] to \"%3\", which is neither an http or "
                       "https address nor a local folder (file:); the link opens the WHO's browser instead.")
            .arg(setting.file, key, text)};
}

QByteArray iniWithValue(const QByteArray &ini, const QString &group, const QString &key, const QString &value)
{
    const QByteArray newline = ini.contains("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
    const QByteArray line = key.toUtf8() + '=' + value.toUtf8();
    QList<QByteArray> lines = ini.split('\n');
    // The lines as the reader takes them: of a key set more than once, in one group or in several
    // groups of the same name, the last line counts, so that is the one to change.
    qsizetype keyLine = -1;
    // After the header or the last key of the group's last appearance; -1 while there is none. Blank
    // lines and comments before the next group stay with it.
    qsizetype insertAt = -1;
    QString current = settingsFirstGroup();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const SettingsLine read = readSettingsLine(QString::fromUtf8(lines[i]));
        if (read.kind == SettingsLine::Kind::Group) {
            current = read.name;
            if (current == group)
                insertAt = i + 1;
        } else if (read.kind == SettingsLine::Kind::Key && current == group) {
            insertAt = i + 1;
            if (read.name == key)
                keyLine = i;
        }
    }
    if (keyLine >= 0) {
        lines[keyLine] = line + (lines[keyLine].endsWith('\r') ? "\r" : "");
        return lines.join('\n');
    }
    if (insertAt < 0) {
        QByteArray result = ini;
        if (!result.isEmpty() && !result.endsWith('\n'))
            result += newline;
        if (!result.isEmpty())
            result += newline;
        return result + '[' + group.toUtf8() + ']' + newline + line + newline;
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

    // This user's other programs that rewrite the file wait for this one.
    while (::flock(directory.fd(), LOCK_EX) != 0 && errno == EINTR) {
    }
    const auto unlock = qScopeGuard([&directory] { ::flock(directory.fd(), LOCK_UN); });
    for (int attempt = 1;; ++attempt) {
        mode_t mode = 0600;
        const QByteArray current = readOwnFile(directory, name, mode);
        const QByteArray temporaryName = writtenBeside(
            directory, name, withSetting(directory.filePath(name), current, group, key, value), mode);
        try {
            // A key another program wrote into the file since it was read would be lost with the
            // rename: the file is replaced only as it was read, and rewritten from what it holds now
            // otherwise.
            mode_t now = 0600;
            if (readOwnFile(directory, name, now) == current) {
                if (::renameat(directory.fd(), temporaryName.constData(), directory.fd(),
                               QFile::encodeName(name).constData()) != 0)
                    throw AppError(QStringLiteral("%1: %2").arg(directory.filePath(name), errnoText()));
                break;
            }
            if (attempt == MaxRewrites)
                throw AppError(QStringLiteral("%1 changed again at each of %2 attempts to rewrite it")
                                   .arg(directory.filePath(name))
                                   .arg(MaxRewrites));
        } catch (...) {
            ::unlinkat(directory.fd(), temporaryName.constData(), 0);
            throw;
        }
        ::unlinkat(directory.fd(), temporaryName.constData(), 0);
    }
    // The rename itself lasts once the directory is on the disk.
    ::fsync(directory.fd());
}
