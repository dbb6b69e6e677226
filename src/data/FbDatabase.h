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
    void setFileOwners(FileOwners owners) { m_rules.owners = owners; }
    // For a check: the file is read through a private copy alone, never opened in place.
    void setCopyOnly(bool copyOnly) { m_rules.copyOnly = copyOnly; }
    // Why the last connect passed the local file over (another user's, reached through a link
    // another user could have planted), empty when it did not.
    const QString &passedOverReason() const { return m_passedOver; }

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
    LocalFileRules m_rules;
    QString m_passedOver;
    // The name the engine opened: the private copy of a local file, or the name itself.
    QString m_openedName;
    FbConnection m_connection;
    std::unique_ptr<FbTransaction> m_transaction = std::make_unique<FbTransaction>(m_connection);
};
