/*
 * Holds the connection settings of one database, attaches to it and detaches from it. Attaching
 * may open a private copy of a local file, and shownText and displayName put the user's own file
 * name back into texts that would otherwise name that copy.
 */
#include "data/FbDatabase.h"

#include "shell/AppError.h"
#include "shell/StartUpTimeline.h"

#include <QFileInfo>

void FbDatabase::setDBName(const QString &name)
{
    if (name == m_dbName)
        return;
    if (connected())
        throw AppError(QStringLiteral("Cannot perform operation -- DB is currently open."));
    m_dbName = name;
}

QString FbDatabase::displayName() const
{
    if (!isLocalDatabaseName(m_dbName, m_rules))
        return m_dbName;
    const QFileInfo file(m_dbName);
    const QString canonical = file.canonicalFilePath();
    // canonicalFilePath is empty when the file does not exist, so the absolute path is shown
    // instead.
    return canonical.isEmpty() ? file.absoluteFilePath() : canonical;
}

QString FbDatabase::shownText(const QString &engineText) const
{
    // Nothing to replace before the first attach, or when the engine opened the name as given.
    if (m_openedName.isEmpty() || m_openedName == m_dbName)
        return engineText;
    QString text = engineText;
    return text.replace(m_openedName, displayName());
}

void FbDatabase::setConnectParams(const QString &user, const QString &password, int dialect)
{
    m_user = user;
    m_password = password;
    m_dialect = dialect;
}

void FbDatabase::setConnected(bool connected)
{
    if (connected == this->connected())
        return;
    if (connected) {
        StartUpStage("attach-begin");
        m_openedName = attachPrivately(m_connection, m_dbName, m_user, m_password, m_dialect, m_role, m_rules,
                                       &m_passedOver);
        StartUpStage("attach-end");
        try {
            if (AfterConnect)
                AfterConnect();
        } catch (const AppError &error) {
            // Only AfterConnect errors are renamed here; the connection is already attached and
            // stays attached.
            throw AppError(shownText(error.message()), error.clientCodes());
        }
        return;
    }
    if (BeforeDisconnect)
        BeforeDisconnect();
    // The open transaction is rolled back before the detach.
    if (m_transaction->isActive())
        m_transaction->rollback();
    m_connection.detach();
}
