/*
 * Reads the program's settings from INI text. settingsFiles names the system's file and then the
 * user's, and readSettingsGroup reads them in that order through readSettingsFile, so a later
 * file's key replaces an earlier one's. readSettingsFile gets checked bytes from regularFileBytes,
 * turns them into text with decodedText, and passes each line to readSettingsLine, which resolves
 * names with nameText and values with valueText. Every refusal throws AppError naming the file, so
 * a bad file stops the read instead of counting as empty.
 */
#include "data/SettingsFile.h"

#include "shell/AppError.h"
#include "shell/FileDescriptor.h"
#include "shell/PrivateDirectory.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads errno at the moment it is called, so each caller calls it right after the system call that
// failed.
QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Always throws, so the refusing cases of the switch in readSettingsFile need no break.
[[noreturn]] void refuse(const QString &path, const QString &why)
{
    throw AppError(QStringLiteral("The settings file %1 is refused: %2").arg(path, why));
}

// The bytes of a regular file, read without ever waiting on a FIFO or a device: such a file is
// looked at but never opened, and what is opened must be a regular file too. Null when there is
// no file at path.
QByteArray regularFileBytes(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    // stat follows a symbolic link, so a link to a regular file passes. ENOENT or ENOTDIR mean
    // there is no file, which reads as empty.
    if (::stat(name.constData(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {};
        throw AppError(QStringLiteral("Cannot read the settings file %1: %2").arg(path, errnoText()));
    }
    // Checking the kind before opening keeps open from waiting on a FIFO or a device. O_NONBLOCK
    // covers a file that is swapped for one of those between the stat and the open.
    if (!S_ISREG(info.st_mode))
        refuse(path, QStringLiteral("it is %1, not a regular file").arg(fileKindText(info.st_mode)));
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        throw AppError(QStringLiteral("Cannot read the settings file %1: %2").arg(path, errnoText()));
    QByteArray bytes;
    QString failure;
    // The checks run again on the opened descriptor, because the path may name another file by
    // now.
    if (::fstat(fd, &info) != 0) {
        failure = errnoText();
    } else if (!S_ISREG(info.st_mode)) {
        failure = QStringLiteral("it is %1, not a regular file").arg(fileKindText(info.st_mode));
    } else if (info.st_uid != ::geteuid() && info.st_uid != 0) {
        // As OpenSSH refuses such a configuration: another user could name any database in it.
        failure = QStringLiteral("it belongs to user %1, neither you nor root").arg(userText(info.st_uid));
    } else if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        failure = QStringLiteral("users other than its owner may write it (mode %1)")
                      .arg(info.st_mode & 07777, 4, 8, QChar(u'0'));
    } else {
        // EINTR retries the read. The loop stops at end of file, or at the first read that takes
        // the total past the limit: with a 1048576-byte limit, sixteen full 65536-byte reads still
        // pass and a seventeenth refuses the file.
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                failure = errnoText();
                break;
            }
            if (n == 0)
                break;
            bytes.append(buffer, n);
            if (bytes.size() > MaxSettingsFileBytes) {
                failure = QStringLiteral("it is larger than %1 bytes, far more than a settings file holds")
                              .arg(MaxSettingsFileBytes);
                break;
            }
        }
    }
    ::close(fd);
    // The descriptor is closed before any refusal throws.
    if (!failure.isEmpty())
        refuse(path, failure);
    return bytes;
}

// The text of the file's bytes: UTF-8, with or without its byte order mark, or UTF-16 or UTF-32
// announced by theirs.
QString decodedText(const QString &path, const QByteArray &bytes)
{
    struct Mark
    {
        QByteArray bytes;
        QStringConverter::Encoding encoding;
        const char *name;
        qsizetype unit; // bytes per code unit
    };
    // UTF-32LE before UTF-16LE: its mark begins with UTF-16LE's.
    const Mark marks[] = {
        {QByteArray("\xEF\xBB\xBF", 3), QStringConverter::Utf8, "UTF-8", 1},
        {QByteArray("\xFF\xFE\x00\x00", 4), QStringConverter::Utf32LE, "UTF-32LE", 4},
        {QByteArray("\x00\x00\xFE\xFF", 4), QStringConverter::Utf32BE, "UTF-32BE", 4},
        {QByteArray("\xFF\xFE", 2), QStringConverter::Utf16LE, "UTF-16LE", 2},
        {QByteArray("\xFE\xFF", 2), QStringConverter::Utf16BE, "UTF-16BE", 2},
    };
    // Without a mark, the whole file is read as UTF-8 and nothing is cut from it.
    QByteArray body = bytes;
    QStringConverter::Encoding encoding = QStringConverter::Utf8;
    const char *encodingName = "UTF-8";
    qsizetype unit = 1;
    bool marked = false;
    // The first mark that matches wins, which is why the marks' order matters.
    for (const Mark &mark : marks) {
        if (bytes.startsWith(mark.bytes)) {
            body = bytes.mid(mark.bytes.size());
            encoding = mark.encoding;
            encodingName = mark.name;
            unit = mark.unit;
            marked = true;
            break;
        }
    }
    if (!marked && bytes.contains('\0'))
        refuse(path, QStringLiteral("it holds NUL bytes, as UTF-16 or UTF-32 text without a byte order mark "
                                    "does; save it as UTF-8"));
    // Stateless, because the whole body is decoded in one call.
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
    QString text = decoder(body);
    // The decoder lets a cut unit or an unpaired surrogate through: neither is text.
    if (decoder.hasError() || body.size() % unit != 0 || !text.isValidUtf16())
        refuse(path, marked ? QStringLiteral("its byte order mark says %1, but it is not valid %1")
                                  .arg(QLatin1String(encodingName))
                            : QStringLiteral("it is not UTF-8 text (another encoding, such as Latin-2 or "
                                             "Windows-1250?); save it as UTF-8"));
    // A NUL can still appear here after decoding a marked UTF-16 or UTF-32 file, whose raw bytes
    // were not checked for NUL.
    if (text.contains(QChar(0)))
        refuse(path, QStringLiteral("it holds a NUL character"));
    return text;
}

// Returns -1 for anything that is not a hex digit, and callers test for >= 0.
int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// A value as written after "=": blanks at its ends dropped, quotes and escapes resolved. Quotes
// only keep what they enclose from that trimming.
QString valueText(QStringView written)
{
    // Trimming happens before quotes are dropped, so `  " a b "  ` gives " a b ". A double quote
    // anywhere is dropped unless a backslash escapes it.
    written = written.trimmed();
    QString value;
    for (qsizetype i = 0; i < written.size(); ++i) {
        const QChar c = written[i];
        if (c == u'"')
            continue;
        // A backslash at the very end has nothing after it and is kept as itself.
        if (c == u'\\' && i + 1 < written.size()) {
            const QChar e = written[++i];
            switch (e.unicode()) {
            case u'n':
                value += u'\n';
                break;
            case u'r':
                value += u'\r';
                break;
            case u't':
                value += u'\t';
                break;
            case u'x': {
                int code = 0;
                int digits = 0;
                // Takes at most four hex digits, so "\x41z" gives "Az". With no digit at all, "\x"
                // stands for a plain x.
                while (digits < 4 && i + 1 < written.size() && hexValue(written[i + 1]) >= 0) {
                    code = code * 16 + hexValue(written[++i]);
                    ++digits;
                }
                value += digits > 0 ? QChar(char16_t(code)) : QChar(u'x');
                break;
            }
            default:
                value += e;
                break;
            }
            continue;
        }
        value += c;
    }
    // QSettings writes a text that begins with "@" with a second one before it.
    if (value.startsWith(QStringLiteral("@@")))
        value.remove(0, 1);
    return value;
}

// QSettings writes characters outside plain names in keys and groups as %XX or %UXXXX.
QString nameText(QStringView written)
{
    QString name;
    for (qsizetype i = 0; i < written.size(); ++i) {
        // "%U" is followed by four hex digits and a plain "%" by two: "%20" gives a space and
        // "%U0041" gives "A". With too few characters or a non-hex digit, the "%" is copied as it
        // stands.
        const bool wide = written[i] == u'%' && i + 1 < written.size() && written[i + 1] == u'U';
        const int width = wide ? 4 : 2;
        const qsizetype start = i + (wide ? 2 : 1);
        if (written[i] == u'%' && start + width <= written.size()) {
            int code = 0;
            bool valid = true;
            for (int k = 0; k < width && valid; ++k) {
                const int digit = hexValue(written[start + k]);
                valid = digit >= 0;
                code = code * 16 + digit;
            }
            if (valid) {
                name += QChar(char16_t(code));
                // Moves to the last digit, so the loop's ++i continues after the escape.
                i = start + width - 1;
                continue;
            }
        }
        name += written[i];
    }
    return name;
}

} // namespace

QStringList settingsFiles()
{
    // An empty variable counts as unset.
    QString system = qEnvironmentVariable("NOSOLEX_SYSTEM_CONFIG");
    if (system.isEmpty())
        system = QStringLiteral("/etc/nosolex.conf");
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, and the path falls back to ~/.config under the home
    // directory.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return {system, config + QStringLiteral("/nosolex/nosolex.conf")};
}

SettingsLine readSettingsLine(QStringView line)
{
    // Only whole lines are comments. A ; or # after "=" stays in the value.
    line = line.trimmed();
    if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
        return {};
    if (line.startsWith(u'[')) {
        // "[a]" names group a, with blanks inside the brackets trimmed; "[]" names a group with an
        // empty name.
        if (!line.endsWith(u']'))
            return {SettingsLine::Kind::UnclosedGroup, {}, {}};
        return {SettingsLine::Kind::Group, nameText(line.mid(1, line.size() - 2).trimmed()), {}};
    }
    const qsizetype equals = line.indexOf(u'=');
    // No "=" (-1) or a leading "=" (0, an empty key) makes the line malformed.
    if (equals <= 0)
        return {SettingsLine::Kind::Malformed, {}, {}};
    return {SettingsLine::Kind::Key, nameText(line.left(equals).trimmed()), valueText(line.mid(equals + 1))};
}

QHash<QString, QHash<QString, QString>> readSettingsFile(const QString &path)
{
    const QByteArray bytes = regularFileBytes(path);
    QHash<QString, QHash<QString, QString>> groups;
    // An empty file skips decoding entirely, and a missing file arrives here empty as well.
    if (bytes.isEmpty())
        return groups;
    const QString text = decodedText(path, bytes);
    // Keys before any header go to the first group.
    QString group = settingsFirstGroup();
    qsizetype lineNumber = 0;
    // Lines are split on \n only; the \r of a CRLF line is removed when readSettingsLine trims the
    // line.
    for (const QStringView line : QStringView(text).split(u'\n')) {
        ++lineNumber;
        const SettingsLine read = readSettingsLine(line);
        switch (read.kind) {
        case SettingsLine::Kind::Blank:
            break;
        case SettingsLine::Kind::Group:
            group = read.name;
            break;
        case SettingsLine::Kind::Key:
            // insert replaces an existing key, so the last line wins, even across repeated headers
            // of the same group.
            groups[group].insert(read.name, read.value);
            break;
        case SettingsLine::Kind::UnclosedGroup:
            refuse(
                path,
                QStringLiteral("line %1 opens a group with [ but does not close it with ]").arg(lineNumber));
        case SettingsLine::Kind::Malformed:
            refuse(path, QStringLiteral("line %1 is neither a [group] nor key=value").arg(lineNumber));
        }
    }
    return groups;
}

SettingsGroup readSettingsGroup(const QString &group)
{
    SettingsGroup values;
    for (const QString &path : settingsFiles()) {
        // A group the file lacks gives an empty hash. Because the files come in order, the user's
        // values overwrite the system's, and each value records which file gave it.
        const QHash<QString, QString> keys = readSettingsFile(path).value(group);
        for (auto it = keys.constBegin(); it != keys.constEnd(); ++it)
            values.insert(it.key(), SettingValue{it.value(), path});
    }
    return values;
}
