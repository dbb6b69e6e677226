#pragma once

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

// The settings files (data/SettingsFile.h), read in this order.
QStringList connectionSettingsFiles();

// The setting when the files name a database; nothing when neither file exists or no name is set.
// A file that exists but is refused (see data/SettingsFile.h), and a name, user, password or role
// longer than the Firebird client takes, raise AppError naming the file.
std::optional<ConnectionSettings> readConnectionSettings();
