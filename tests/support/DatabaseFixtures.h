#pragma once

// Databases with one fault each, made with the builder's schema and hand-written rows.

#include "data/DatabaseChecks.h"
#include "data/DatabaseContract.h"
#include "data/Firebird.h"
#include "mkdb/DatabaseBuilder.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <ibase.h>

namespace DatabaseFixtures {

enum class Fault
{
    None,
    NoView,
    NoProcedure,
    LongCode
};

inline void build(const QString &path, Fault fault)
{
    FbConnection connection;
    connection.create(path, DatabaseContract::builtInUser(), DatabaseContract::builtInPassword(),
                      DatabaseContract::Dialect);
    FbTransaction transaction(connection);
    transaction.start(false);
    createSchema(transaction);
    transaction.commit();
    transaction.start(false);
    transaction.executeImmediate(QStringLiteral("insert into blocks (id, parent_id, series, block_no, title, "
                                                "order_field) values (1, null, null, null, 'I. Test', 1)"));
    transaction.executeImmediate(QStringLiteral("insert into blocks (id, parent_id, series, block_no, title, "
                                                "order_field) values (2, 1, 'A', 0, 'Holera', 2)"));
    const QString adsign = fault == Fault::LongCode ? QStringLiteral("'123456789'") : QStringLiteral("null");
    transaction.executeImmediate(
        QStringLiteral(
            "insert into diseases (id, block, disease_id, adsign, name) values (1, 2, '0', %1, 'Holera')")
            .arg(adsign));
    if (fault == Fault::NoView)
        transaction.executeImmediate(QStringLiteral("drop view complete_diseases_tree"));
    if (fault == Fault::NoProcedure)
        transaction.executeImmediate(QStringLiteral("drop procedure getchildrenblocks"));
    transaction.commit();
    connection.detach();
}

// Rows of a finished, read-only database rewritten, as damage that kept the format or a tool that
// knows it would leave them: the file made writable, the statements run, read-only again. Throws
// AppError.
inline void rewriteRows(const QString &path, const QStringList &statements)
{
    const QByteArray name = QFile::encodeName(path);
    const QByteArray user = DatabaseContract::builtInUser().toUtf8();
    QByteArray dpb;
    dpb.append(char(isc_dpb_version1));
    dpb.append(char(isc_dpb_user_name)).append(char(user.size())).append(user);
    dpb.append(char(isc_dpb_set_db_readonly)).append(char(1)).append(char(0));
    ISC_STATUS_ARRAY status;
    isc_db_handle handle = 0;
    isc_attach_database(status, 0, name.constData(), &handle, short(dpb.size()), dpb.constData());
    throwIfFirebirdError(status);
    isc_detach_database(status, &handle);
    {
        FbConnection connection;
        connection.attach(path, DatabaseContract::builtInUser(), DatabaseContract::builtInPassword(),
                          DatabaseContract::Dialect);
        FbTransaction transaction(connection);
        transaction.start(false);
        for (const QString &statement : statements)
            transaction.executeImmediate(statement);
        transaction.commit();
        connection.detach();
    }
    FbConnection readOnly;
    readOnly.attach(path, DatabaseContract::builtInUser(), DatabaseContract::builtInPassword(),
                    DatabaseContract::Dialect, true);
    readOnly.detach();
}

// The statements that take the record of its checks (data/DatabaseChecks.h) from a database built
// here, as builders before the record wrote none.
inline QStringList withoutCheckRecord()
{
    const QString record = QString::fromLatin1(DatabaseChecks::RecordName);
    return {QStringLiteral("comment on database is null"), QStringLiteral("drop sequence %1").arg(record),
            QStringLiteral("delete from %1 where name = '%2'")
                .arg(QLatin1String(DatabaseContract::CodeDigestTableName), record)};
}

} // namespace DatabaseFixtures
