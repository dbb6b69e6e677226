#pragma once

#include "data/Firebird.h"
#include "data/PrivateDatabaseCopy.h"

#include <QString>

#include <functional>
#include <memory>

// The connection component: a database name that can change only while closed, fixed connection
// parameters, and an after-connect handler. Errors of the handler name the user's file, never the
// private copy the engine opened.
class FbDatabase final
{
public:
    FbDatabase() = default;
    Q_DISABLE_COPY_MOVE(FbDatabase)

    QString dbName() const { return m_dbName; }
    // Throws AppError on an open connection when the name differs.
    void setDBName(const QString &name);
    void setConnectParams(const QString &user, const QString &password, int dialect);
    void setRole(const QString &role) { m_role = role; }
    // Whose local files this connection may open (the next time it connects).
    void setFileOwners(FileOwners owners) { m_owners = owners; }

    // The database as the user knows it: a local file's full path, a server's name as given.
    QString displayName() const;
    // An error text of the engine with the private copy it opened named as the user's file.
    QString shownText(const QString &engineText) const;

    bool connected() const { return m_connection.isAttached(); }
    void setConnected(bool connected);

    FbConnection &connection() { return m_connection; }
    FbTransaction &transaction() { return *m_transaction; }

    std::function<void()> AfterConnect;
    std::function<void()> BeforeDisconnect;

private:
    QString m_dbName;
    QString m_user;
    QString m_password;
    QString m_role;
    int m_dialect = 1;
    FileOwners m_owners = FileOwners::Anyone;
    // The name the engine opened: the private copy of a local file, or the name itself.
    QString m_openedName;
    FbConnection m_connection;
    std::unique_ptr<FbTransaction> m_transaction = std::make_unique<FbTransaction>(m_connection);
};
