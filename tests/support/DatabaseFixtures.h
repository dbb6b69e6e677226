#pragma once

// Databases with one fault each, made with the builder's schema and hand-written rows.

#include "data/DatabaseContract.h"
#include "data/Firebird.h"
#include "mkdb/DatabaseBuilder.h"

#include <QString>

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

} // namespace DatabaseFixtures
