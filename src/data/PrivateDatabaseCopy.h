#pragma once

#include <QString>

#include <sys/types.h>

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
// copy's path, or an empty text (and no file) when any step fails. sourceOwner, when given, gets the
// owner of the file the copy was made from.
QString makeVerifiedCopy(const QString &source, const QString &directory, uid_t *sourceOwner = nullptr);

// Whose local database files may be opened. A file the user named may belong to anyone; one that is
// only found lying in a directory, where any user who may write there could have put it, must be
// the user's own or root's.
enum class FileOwners
{
    Anyone,
    UserOrRoot
};

// Why a local file of another ordinary user (neither this user nor root) is not opened; empty when
// name is no such file.
QString foreignFileReason(const QString &name);

// Attaches connection to the database name. A local file that can be read is attached through
// its private copy; a server's database, a name that is no readable file, or a copy that cannot
// be made is attached as it is, so that the engine's own error text reaches the user. Error
// texts name the installed file, never the copy. Returns the name the engine opened: the copy's
// path or name itself.
QString attachPrivately(FbConnection &connection, const QString &name, const QString &user,
                        const QString &password, int dialect, const QString &role = QString(),
                        FileOwners owners = FileOwners::Anyone);
