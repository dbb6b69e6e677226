#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

// The program's settings files, the one way every setting is read. Two files of INI text, the
// system's and the user's; the user's file overrides the system's key by key:
//
//     ; a comment (or #)
//     [group]
//     key=value
//
// A value is the text after "=" without the blanks at its ends; double quotes keep blanks and
// the backslash escapes \" \\ \n \r \t and \xHHHH stand for their characters, as QSettings writes
// them. A file is read only when it is a regular file (a link to one counts) of at most
// MaxSettingsFileBytes, in UTF-8, or in UTF-16 or UTF-32 with a byte order mark, that belongs to
// the user or root and that no one else may write. Anything else (a FIFO, a device, a directory,
// another user's file or one others may write, a larger file, another encoding, a line that is no
// INI line) is refused at once with the file's name and the reason, never read as no setting.

inline constexpr qint64 MaxSettingsFileBytes = qint64(1) << 20;

// The files read, in order: $NOSOLEX_SYSTEM_CONFIG (default /etc/nosolex.conf), then
// $XDG_CONFIG_HOME/nosolex/nosolex.conf (default ~/.config/nosolex/nosolex.conf).
QStringList settingsFiles();

// A value and the file it came from, to name in a refusal.
struct SettingValue
{
    QString text;
    QString file;
};
using SettingsGroup = QHash<QString, SettingValue>;

// One group of keys from every settings file, each key as the last file that sets it gives it.
// A file that is missing counts as empty; one that is refused throws AppError.
SettingsGroup readSettingsGroup(const QString &group);

// One line of a settings file as the reader takes it: blank (or a comment), a group's header, a
// key with its value, or a line the reader refuses. The names and the value with escapes resolved.
struct SettingsLine
{
    enum class Kind
    {
        Blank,
        Group,
        Key,
        UnclosedGroup,
        Malformed
    };
    Kind kind = Kind::Blank;
    QString name;
    QString value;
};
SettingsLine readSettingsLine(QStringView line);
// The group of the keys before the first group header.
inline QString settingsFirstGroup()
{
    return QStringLiteral("General");
}

// Every group of one file, keys and values as text; a key set twice, in one group or in two groups
// of the same name, as its last line gives it; nothing when there is no such file. Throws
// AppError naming the file when it exists and is refused.
QHash<QString, QHash<QString, QString>> readSettingsFile(const QString &path);
