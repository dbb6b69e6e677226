#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

// An administrator's choice of the database every start attaches to, typically one Firebird
// server for a whole clinic. INI files, group [database]:
//
//     [database]
//     name=fbserver/3050:nosolex
//     user=NOSOLEX_READER
//     password=...
//     role=NOSOLEX_READ
//
// The system file comes first, the user's own file overrides it key by key; a user file with an
// empty name= turns the system's choice off for that user.
struct ConnectionSettings
{
    QString name;     // as the client library understands it: host[/port]:path-or-alias, or a file
    QString user;     // empty: the program's built-in user and password
    QString password; // the user's password
    QString role;     // empty: none
};

// The files read, in order: $NOSOLEX_SYSTEM_CONFIG (default /etc/nosolex.conf), then
// $XDG_CONFIG_HOME/nosolex/nosolex.conf (default ~/.config/nosolex/nosolex.conf).
QStringList connectionSettingsFiles();

// The setting when the files name a database; nothing when neither file exists or no name is set.
// A file that exists but cannot be read, or is not a valid INI file, raises AppError.
std::optional<ConnectionSettings> readConnectionSettings();

// The values that the files give the keys of group, the user's file overriding the system's key
// by key; a key neither file sets is absent. Raises AppError as readConnectionSettings() does.
QHash<QString, QString> readSettingsGroup(const QString &group, const QStringList &keys);
