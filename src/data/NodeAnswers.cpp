/*
 * Stores and checks fingerprints of what the tree's children procedure answers for each node, and
 * of the stored code of that procedure and of the tree's view. Each fingerprint is a count and a
 * CRC-32 in one text. storeNodeAnswers writes them for a finished database, creating the tables in
 * one transaction and the rows in another. StoredAnswers::read loads them at connect,
 * coversExactly checks the set of nodes, and changedCode recomputes the code checksums with the
 * same queries used when writing, so both sides hash the same bytes.
 */
#include "data/NodeAnswers.h"

#include "data/DatabaseContract.h"
#include "data/Firebird.h"

#include <QtEndian>

#include <zlib.h>

namespace {

// The stored code the program's statements run, and where the engine keeps it.
struct StoredCode
{
    // The object's name in the engine's system tables, bound as the statement's one parameter.
    const char *name;
    const char *statement;
};

// These entries decide which objects get a checksum when the database is built and are checked at
// connect; a database without the digest of an entry reports it as changed.
constexpr StoredCode Code[] = {
    {"GETCHILDRENBLOCKS", "select rdb$procedure_blr from rdb$procedures where rdb$procedure_name = ?"},
    {"COMPLETE_DISEASES_TREE", "select rdb$view_blr from rdb$relations where rdb$relation_name = ?"},
};

QString checksumText(qsizetype count, uLong crc)
{
    // The count in decimal, then the CRC as eight zero-padded lowercase hex digits: three ids with
    // CRC 0x1a2b give "3 00001a2b".
    return QStringLiteral("%1 %2").arg(count).arg(quint32(crc), 8, 16, QChar(u'0'));
}

QByteArray storedCode(FbTransaction &transaction, const StoredCode &code)
{
    FbStatement statement(transaction);
    statement.prepare(QString::fromLatin1(code.statement));
    statement.setText(0, QString::fromLatin1(code.name));
    statement.execute();
    QByteArray bytes;
    // An object the query does not find yields no row and so empty bytes, with the count 0 in its
    // checksum text.
    if (statement.fetch())
        bytes = statement.blob(0);
    statement.closeCursor();
    return bytes;
}

QString codeText(const QByteArray &bytes)
{
    // Passing a null buffer to crc32_z gives the CRC's initial value, from which the bytes are
    // hashed.
    return checksumText(bytes.size(),
                        crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef *>(bytes.constData()),
                                size_t(bytes.size())));
}

} // namespace

QString nodeAnswerText(const QList<qint32> &blockIds)
{
    uLong crc = crc32_z(0, nullptr, 0);
    for (const qint32 id : blockIds) {
        // Each id is hashed as four little-endian bytes, so the checksum does not depend on the
        // host's byte order; the order of the ids changes it, so both sides must list them in the
        // same order.
        const qint32 little = qToLittleEndian(id);
        crc = crc32_z(crc, reinterpret_cast<const Bytef *>(&little), sizeof little);
    }
    return checksumText(blockIds.size(), crc);
}

void StoredAnswers::read(FbTransaction &transaction)
{
    // Starts empty, so a read after another database keeps nothing of it.
    clear();
    // A file without the table leaves isPresent() false and no answers.
    if (!DatabaseContract::tableExists(transaction, DatabaseContract::NodeAnswersTableName))
        return;
    m_present = true;
    FbStatement answers(transaction);
    answers.prepare(QStringLiteral("select node, answer from %1")
                        .arg(QLatin1String(DatabaseContract::NodeAnswersTableName)));
    answers.execute();
    while (answers.fetch()) {
        const qint32 node = qint32(answers.value(0).toLongLong());
        // A node stored twice is remembered, since the hash keeps only its last answer;
        // coversExactly then fails.
        m_repeated = m_repeated || m_answers.contains(node);
        m_answers.insert(node, answers.text(1));
    }
    // Without its code checksums the table is not as the builder left it: nothing matches.
    if (!DatabaseContract::tableExists(transaction, DatabaseContract::CodeDigestTableName))
        return;
    // Here the digest table exists; without it m_code stays empty and changedCode reports every
    // entry of Code.
    FbStatement code(transaction);
    code.prepare(QStringLiteral("select name, digest from %1")
                     .arg(QLatin1String(DatabaseContract::CodeDigestTableName)));
    code.execute();
    while (code.fetch())
        m_code.insert(code.text(0), code.text(1));
}

bool StoredAnswers::coversExactly(const QList<qint32> &nodes) const
{
    // Equal counts, and each given node found among the stored ones: with distinct nodes, the
    // stored set is exactly the given one.
    if (m_repeated || nodes.size() != m_answers.size())
        return false;
    for (const qint32 node : nodes) {
        if (!m_answers.contains(node))
            return false;
    }
    return true;
}

QStringList StoredAnswers::changedCode(FbTransaction &transaction) const
{
    QStringList changed;
    for (const StoredCode &code : Code) {
        const QString name = QString::fromLatin1(code.name);
        const auto stored = m_code.constFind(name);
        // A missing digest and a differing checksum both count as changed; the code is read
        // through the caller's transaction.
        if (stored == m_code.constEnd() || *stored != codeText(storedCode(transaction, code)))
            changed.append(name);
    }
    return changed;
}

void storeNodeAnswers(FbConnection &connection, const QHash<qint32, QList<qint32>> &answers)
{
    {
        // The tables are created and committed in their own transaction first, so the inserts
        // below work on committed tables.
        FbTransaction ddl(connection);
        ddl.start(false);
        for (const QString &statement : DatabaseContract::nodeAnswersSchemaStatements())
            ddl.executeImmediate(statement);
        ddl.commit();
    }
    // The answers and the code checksums are committed together at the end.
    FbTransaction data(connection);
    data.start(false);
    {
        FbStatement insert(data);
        insert.prepare(QStringLiteral("insert into %1 (node, answer) values (?, ?)")
                           .arg(QLatin1String(DatabaseContract::NodeAnswersTableName)));
        for (auto it = answers.constBegin(); it != answers.constEnd(); ++it) {
            insert.setInteger(0, it.key());
            // Stored as the count-and-CRC text, not as the ids themselves.
            insert.setText(1, nodeAnswerText(it.value()));
            insert.execute();
        }
        FbStatement code(data);
        code.prepare(QStringLiteral("insert into %1 (name, digest) values (?, ?)")
                         .arg(QLatin1String(DatabaseContract::CodeDigestTableName)));
        for (const StoredCode &stored : Code) {
            code.setText(0, QString::fromLatin1(stored.name));
            // The code is read back through this transaction with the same query the check at
            // connect uses, so the digest covers the bytes the engine stored.
            code.setText(1, codeText(storedCode(data, stored)));
            code.execute();
        }
    }
    // The statements' scope has ended, so they are released before the commit.
    data.commit();
}
