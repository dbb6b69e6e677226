#pragma once

#include <QString>

class FbConnection;

// The embedded engine locks a database file for the one process that opens it, so a second user
// of the same machine, or an administrator's isql, could not open the installed database while
// the program runs. The program therefore attaches to a verified copy of a local database file,
// made in a directory only its user can enter and unlinked as soon as the engine holds it open:
// the installed file is only ever read, never locked, and the engine's lock files concern the
// copy alone.

// True for a name that the client library hands to a server ("host:path", "host/port:alias",
// "inet://..."), false for a local file.
bool isServerDatabaseName(const QString &name);

// The directory the copies are made in: "copies" in the user's private state directory (made
// with mode 0700 when missing); empty when the user has no fit private directory.
QString privateCopyDirectory();

// Copies source into directory under a fresh name and checks that the copy has the source's size
// and, read back, the same bytes. Copies there of processes that no longer run are removed first. Returns the
// copy's path, or an empty text (and no file) when any step fails.
QString makeVerifiedCopy(const QString &source, const QString &directory);

// Attaches connection to the database name. A local file that can be read is attached through
// its private copy; a server's database, a name that is no readable file, or a copy that cannot
// be made is attached as it is, so that the engine's own error text reaches the user. Error
// texts name the installed file, never the copy. Returns the name the engine opened: the copy's
// path or name itself.
QString attachPrivately(FbConnection &connection, const QString &name, const QString &user,
                        const QString &password, int dialect, const QString &role = QString());
