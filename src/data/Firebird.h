#pragma once

#include "data/FirebirdEngine.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <ibase.h>

#include <memory>
#include <vector>

// A thin RAII layer over Firebird's C client API: one attachment, explicit transactions and
// prepared statements. Every client error becomes an AppError whose text holds all lines of
// the status vector, joined with CR LF.

class AppError;

// Sets up the process for the embedded engine before its first attachment: its lock directory in
// the environment (FIREBIRD_LOCK) and a locale whose character type spells file names in UTF-8.
// Attaching and creating do it themselves; a program that attaches on another thread calls it
// on its main thread first, since it changes the environment and the locale that the process
// shares. Throws AppError when the user has no private directory for the locks, and then sets the
// lock directory again at the next call.
void prepareEmbeddedEngine();

// Throws AppError with the full text of the status vector when it reports an error, and the
// client's error numbers. A file of an on-disk structure the engine cannot read gets the
// explanation of otherOnDiskStructureText.
void throwIfFirebirdError(const ISC_STATUS *status);

// Whether the error says only that the database cannot be reached or does not let this user in
// (network, shutdown, a missing privilege), and nothing of what the database holds.
bool isConnectionError(const AppError &error);

// Text arriving from a column in character set NONE: the original data's code page.
QString decodeWindows1250(const char *bytes, int length);

class FbConnection final
{
public:
    // The client takes a user, password or role of at most this many bytes: their length is one
    // byte of the parameter buffer.
    static constexpr int MaxParameterBytes = 255;
    // The longest database name that can name anything: a path the system opens, here or on a
    // server, with its host part.
    static constexpr int MaxDatabaseNameBytes = 4095;

    FbConnection() = default;
    ~FbConnection();
    Q_DISABLE_COPY_MOVE(FbConnection)

    // The name is handed to the client unchanged: a local file or "host:/path/file.gdb". A local
    // file is opened by the embedded engine alone (embeddedEngineProvider), a server's by the server.
    // A role, when given, is the one the server grants its privileges through. A name, user,
    // password or role longer than the client takes, or holding a NUL, is refused before the
    // client sees it.
    void attach(const QString &databaseName, const QString &user, const QString &password, int dialect = 1,
                bool setReadOnly = false, const QString &role = QString());
    // Creates the database file and leaves this connection attached to it.
    void create(const QString &databaseName, const QString &user, const QString &password, int dialect = 1,
                const QString &defaultCharset = QStringLiteral("UTF8"));
    void detach();

    // The version of the engine that serves this attachment, as its first version line gives it
    // (engineVersionText), and the on-disk structure of the database.
    QString engineVersion();
    OnDiskStructure onDiskStructure();

    bool isAttached() const { return m_handle != 0; }
    isc_db_handle *handle() { return &m_handle; }
    int dialect() const { return m_dialect; }

private:
    isc_db_handle m_handle = 0;
    int m_dialect = 1;
};

class FbTransaction final
{
public:
    explicit FbTransaction(FbConnection &connection) : m_connection(connection) {}
    ~FbTransaction();
    Q_DISABLE_COPY_MOVE(FbTransaction)

    // readOnly: a read-only snapshot, the one transaction the program reads in.
    void start(bool readOnly);
    void commit();
    void rollback();
    // Runs one statement without result rows (DDL, inserts without parameters).
    void executeImmediate(const QString &sql);

    bool isActive() const { return m_handle != 0; }
    isc_tr_handle *handle() { return &m_handle; }
    FbConnection &connection() { return m_connection; }

private:
    FbConnection &m_connection;
    isc_tr_handle m_handle = 0;
};

class FbStatement final
{
public:
    explicit FbStatement(FbTransaction &transaction);
    ~FbStatement();
    Q_DISABLE_COPY_MOVE(FbStatement)

    void prepare(const QString &sql);
    void setInteger(int index, qint32 value);
    void setText(int index, const QString &value);
    void setNull(int index);

    // Runs the statement; for a select, the rows follow with fetch().
    void execute();
    // Moves to the next row; false at the end of the result set.
    bool fetch();
    // Closes the cursor, keeping the prepared statement.
    void closeCursor();

    int columnCount() const;
    QString columnName(int column) const;
    bool isNull(int column) const;
    QString text(int column) const;
    // The bytes of a blob column of the current row; empty for a null.
    QByteArray blob(int column);
    // Text columns as QString, integer columns as qint64 (or double when scaled), null as QVariant().
    QVariant value(int column) const;

private:
    void describe(bool input);

    FbTransaction &m_transaction;
    isc_stmt_handle m_handle = 0;
    std::unique_ptr<XSQLDA, void (*)(XSQLDA *)> m_out;
    std::unique_ptr<XSQLDA, void (*)(XSQLDA *)> m_in;
    std::vector<QByteArray> m_outData;
    std::vector<QByteArray> m_inData;
    std::vector<short> m_outNull;
    std::vector<short> m_inNull;
    bool m_cursorOpen = false;
    bool m_isSelect = false;
};
