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

// Copies the file open at source (a regular file, read from its start) into directory under a fresh
// name and checks that the copy has the file's size and, read back, the same bytes. Copies there of
// processes that no longer run are removed first. Returns the copy's path, or an empty text (and no
// file) when any step fails.
QString makeVerifiedCopy(int source, const QString &directory);
// The same for the file at a path.
QString makeVerifiedCopy(const QString &source, const QString &directory);

// Whose local database files may be opened. A file the user named may belong to anyone; one that is
// only found lying in a directory, where any user who may write there could have put it, must be
// the user's own or root's, and is never reached through a symbolic link that another user could
// have planted.
enum class FileOwners
{
    Anyone,
    UserOrRoot
};

// How a local file is attached.
struct LocalFileRules
{
    FileOwners owners = FileOwners::Anyone;
    // For a check, which must not change a byte of the file: a name that exists on this machine is
    // a local file whatever characters it holds, and the file is only ever read through a copy.
    bool copyOnly = false;
};

// Whether name is attached as a local file under rules.
bool isLocalDatabaseName(const QString &name, const LocalFileRules &rules);

// Attaches connection to the database name. A local file is opened once, by this process, and
// checked on that descriptor (its kind, and with FileOwners::UserOrRoot its owner and how it was
// reached); the engine attaches to a private copy made from the same descriptor, so that no one can
// put another file under the name between the check and the attach. Only when no copy can be made
// is a file opened in place, as a single user always could, and then only in a directory no other
// user may write. A server's database is attached as it is. Error texts name the installed file,
// never the copy. A file that rules pass over for another that may lie elsewhere throws AppError
// with the reason, which passedOver gets as well. Returns the name the engine opened: the copy's
// path or name itself.
QString attachPrivately(FbConnection &connection, const QString &name, const QString &user,
                        const QString &password, int dialect, const QString &role = QString(),
                        const LocalFileRules &rules = {}, QString *passedOver = nullptr);
