/*
 * Writes the builder's checks into a finished database and compares them when the program
 * connects. storeChecks takes each digest from a TMainDataModule's own reading of the file and
 * stores it through an attachment of its own, then stores the node answers and last the record: a
 * description naming the tables, a sequence started at the names' checksum and a row of the code
 * checksums' table. Verifier::readRecord clears the verifier, so it goes first; codeUnchanged
 * reads the stored answers that rowsMatch, treeAnswered and answerMatches then consult.
 */
#include "data/DatabaseChecks.h"

#include "data/ClassificationDigest.h"
#include "data/ClassificationNotes.h"
#include "data/DatabaseContract.h"
#include "data/Firebird.h"
#include "data/MainDataModuleUnit.h"
#include "shell/AppError.h"

#include <zlib.h>

namespace DatabaseChecks {

namespace {

// The description begins with this text, the names follow it one after another, a blank apart.
QString descriptionPrefix()
{
    // The trailing blank keeps the prefix apart from the first name, so describedTables can cut
    // the names after it on blanks alone.
    return QStringLiteral("Check tables of nosolex-mkdb: ");
}

// A checksum of the names that fits an integer of SQL dialect 1, 32 bits.
qint64 namesChecksum(const QStringList &tables)
{
    const QByteArray names = tables.join(u' ').toLatin1();
    // crc32_z(0, nullptr, 0) gives the initial CRC. Clearing the top bit keeps the result in
    // 0..2147483647, so it fits a positive 32-bit integer as well as a sequence's start value.
    const uLong crc = crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef *>(names.constData()),
                              size_t(names.size()));
    return qint64(crc & 0x7fffffffU);
}

QString rowText(const QStringList &tables)
{
    // The table count, a blank, then the checksum in eight lowercase hex digits padded with zeros:
    // 5 tables with checksum 255 give "5 000000ff".
    return QStringLiteral("%1 %2").arg(tables.size()).arg(namesChecksum(tables), 8, 16, QChar(u'0'));
}

bool isPlainName(const QString &name)
{
    // An uppercase letter first, then only uppercase letters, digits and underscores: such a name
    // can go unquoted into the DDL of storeRecord and readRecord's count query.
    if (name.isEmpty() || !(name.front() >= u'A' && name.front() <= u'Z'))
        return false;
    for (const QChar c : name) {
        if (!((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'))
            return false;
    }
    return true;
}

bool exists(FbTransaction &transaction, const QString &table)
{
    return DatabaseContract::tableExists(transaction, table.toLatin1().constData());
}

QStringList firstColumn(FbTransaction &transaction, const QString &sql, const QString &parameter = QString())
{
    FbStatement statement(transaction);
    statement.prepare(sql);
    // A null parameter means the statement has no placeholder; an empty but non-null text is still
    // bound.
    if (!parameter.isNull())
        statement.setText(0, parameter);
    statement.execute();
    QStringList values;
    while (statement.fetch())
        values.append(statement.text(0));
    return values;
}

// The names the description records; empty when it records none.
QStringList describedTables(FbTransaction &transaction)
{
    FbStatement statement(transaction);
    statement.prepare(QStringLiteral("select rdb$description from rdb$database"));
    statement.execute();
    // Without a row the description stays null and fails startsWith below, giving no names.
    const QString description = statement.fetch() ? QString::fromUtf8(statement.blob(0)) : QString();
    statement.closeCursor();
    if (!description.startsWith(descriptionPrefix()))
        return {};
    // A description that is the prefix alone yields one empty name, which readRecord refuses as
    // not plain.
    return description.mid(descriptionPrefix().size()).split(u' ');
}

// The generator's value as it was created, which reading asks no privilege for (a server's reading
// role has none on the generator itself); -1 when there is no such generator.
qint64 generatorValue(FbTransaction &transaction)
{
    const QStringList values = firstColumn(
        transaction,
        QStringLiteral("select rdb$initial_value from rdb$generators where rdb$generator_name = ?"),
        QString::fromLatin1(RecordName));
    if (values.isEmpty())
        return -1;
    bool number = false;
    const qint64 value = values.constFirst().toLongLong(&number);
    // -2 for a value that is not a non-negative number; readRecord counts it, like -1, as no place
    // holding the record.
    return number && value >= 0 ? value : -2;
}

QStringList recordRows(FbTransaction &transaction)
{
    // Empty both when the table is missing and when it has no row named RecordName.
    const QString table = QString::fromLatin1(DatabaseContract::CodeDigestTableName);
    if (!exists(transaction, table))
        return {};
    return firstColumn(transaction, QStringLiteral("select digest from %1 where name = ?").arg(table),
                       QString::fromLatin1(RecordName));
}

// The digests a digest table holds; empty when there is no such table.
QStringList storedDigests(FbTransaction &transaction, const char *table)
{
    if (!DatabaseContract::tableExists(transaction, table))
        return {};
    return firstColumn(transaction, QStringLiteral("select digest from %1").arg(QLatin1String(table)));
}

// Opens a connection of the builder's own to the finished database at path.
void attachBuilt(FbConnection &connection, const QString &path)
{
    // The builder attaches with DatabaseContract's built-in user, not with the user of the
    // connection settings.
    connection.attach(path, DatabaseContract::builtInUser(), DatabaseContract::builtInPassword(),
                      DatabaseContract::Dialect);
}

void storeDigest(const QString &path, const QByteArray &digest, const char *table)
{
    FbConnection connection;
    attachBuilt(connection, path);
    {
        // The digest table is created and committed before the insert in a second transaction, so
        // the row goes into a committed table.
        FbTransaction ddl(connection);
        ddl.start(false);
        ddl.executeImmediate(DatabaseContract::digestTableStatement(table));
        ddl.commit();
    }
    FbTransaction data(connection);
    data.start(false);
    {
        FbStatement insert(data);
        insert.prepare(QStringLiteral("insert into %1 (digest) values (?)").arg(QLatin1String(table)));
        // The digest is stored as Latin-1 text; rowsMatch and notesMatch turn the computed digest
        // into text the same way before comparing.
        insert.setText(0, QString::fromLatin1(digest));
        insert.execute();
    }
    data.commit();
    connection.detach();
}

// What the program's data module reads from the database at path, taken by digest.
template<typename Take> QByteArray programReading(const QString &path, Take take)
{
    // A fresh data module connects its own Database to path, so the digest covers exactly what the
    // program's statements return from that file.
    TMainDataModule module;
    module.Database.setDBName(path);
    module.Database.setConnected(true);
    QByteArray digest = take(module);
    module.Database.setConnected(false);
    return digest;
}

void storeRecord(FbConnection &connection, const QStringList &tables)
{
    // Every name is checked before any DDL runs, so a refused name leaves no part of the record
    // behind.
    for (const QString &table : tables) {
        if (!isPlainName(table))
            throw AppError(QStringLiteral("Cannot record the check table %1: not a plain name").arg(table));
    }
    const QString name = QString::fromLatin1(RecordName);
    {
        FbTransaction ddl(connection);
        ddl.start(false);
        // The names go between single quotes as they are; a plain name holds no quote that could
        // end the text.
        ddl.executeImmediate(
            QStringLiteral("comment on database is '%1%2'").arg(descriptionPrefix(), tables.join(u' ')));
        // readRecord reads this start value back from rdb$initial_value and compares it with the
        // checksum of the described names.
        ddl.executeImmediate(
            QStringLiteral("create sequence %1 start with %2").arg(name).arg(namesChecksum(tables)));
        ddl.commit();
    }
    FbTransaction data(connection);
    data.start(false);
    {
        FbStatement row(data);
        row.prepare(QStringLiteral("insert into %1 (name, digest) values (?, ?)")
                        .arg(QLatin1String(DatabaseContract::CodeDigestTableName)));
        row.setText(0, name);
        row.setText(1, rowText(tables));
        row.execute();
    }
    data.commit();
}

} // namespace

// With notes: NOTES, the rows' digest, the notes' digest, the answers, the code checksums; without
// notes only the last three.
QStringList recordedTables(bool withNotes)
{
    QStringList tables;
    if (withNotes)
        tables.append(QString::fromLatin1(DatabaseContract::NotesTableName));
    tables.append(QString::fromLatin1(DatabaseContract::DigestTableName));
    if (withNotes)
        tables.append(QString::fromLatin1(DatabaseContract::NotesDigestTableName));
    tables.append(QString::fromLatin1(DatabaseContract::NodeAnswersTableName));
    tables.append(QString::fromLatin1(DatabaseContract::CodeDigestTableName));
    return tables;
}

void storeChecks(const BuiltDatabase &database, const std::function<void()> &betweenSteps)
{
    const QString &path = database.path;
    // betweenSteps runs before each of the steps below; the builder stops by throwing from it.
    betweenSteps();
    storeDigest(path,
                programReading(path,
                               [](const TMainDataModule &module) {
                                   return classificationDigest(module.Query, module.BlocksTree);
                               }),
                DatabaseContract::DigestTableName);
    if (database.withNotes) {
        betweenSteps();
        storeDigest(path,
                    programReading(path, [](const TMainDataModule &module) { return module.Notes.digest(); }),
                    DatabaseContract::NotesDigestTableName);
    }
    betweenSteps();
    // The answers and the record share one attachment; the record comes last so that it names only
    // tables already made.
    FbConnection connection;
    attachBuilt(connection, path);
    storeNodeAnswers(connection, database.answers);
    betweenSteps();
    storeRecord(connection, recordedTables(database.withNotes));
    connection.detach();
}

bool Verifier::readRecord(FbTransaction &transaction)
{
    // Clearing first resets every field, so a return of false leaves no tables or answers from an
    // earlier connection.
    clear();
    const QStringList described = describedTables(transaction);
    const qint64 generated = generatorValue(transaction);
    const QStringList rows = recordRows(transaction);
    // Each place found counts one: description, generator and row give 3; a file without any trace
    // gives 0 and is taken for an earlier builder's.
    const int places = int(!described.isEmpty()) + int(generated >= 0) + int(!rows.isEmpty());
    if (places == 0)
        return true;
    // One place without the others, or places that name different tables: damage reached the record.
    if (places != 3 || generated != namesChecksum(described) || rows != QStringList{rowText(described)})
        return false;
    // The builder's tables are those named, no fewer and no more.
    QStringList known = recordedTables(true);
    for (const QString &table : described) {
        // A name described twice is refused here rather than counted once.
        if (!isPlainName(table) || described.count(table) != 1)
            return false;
        if (!known.contains(table))
            known.append(table);
    }
    for (const QString &table : std::as_const(known)) {
        if (exists(transaction, table) != described.contains(table))
            return false;
    }
    for (const QString &table : described) {
        // Counting each table's rows proves that it can be read; a connection error is rethrown so
        // that a lost connection is not taken for damage, any other engine error keeps its text
        // for engineText().
        try {
            firstColumn(transaction, QStringLiteral("select count(*) from %1").arg(table));
        } catch (const AppError &error) {
            if (isConnectionError(error))
                throw;
            m_engineText = error.message();
            return false;
        }
    }
    // m_tables is set only when every check above passed; isComplete() needs it non-empty.
    m_tables = described;
    return true;
}

bool Verifier::codeUnchanged(FbTransaction &transaction)
{
    m_answers.read(transaction);
    // Without stored answers there are no code checksums to compare, and the code passes.
    return !m_answers.isPresent() || m_answers.changedCode(transaction).isEmpty();
}

bool Verifier::rowsMatch(FbTransaction &transaction, const FbDataSet &list, const FbDataSet &tree)
{
    const QStringList digests = storedDigests(transaction, DatabaseContract::DigestTableName);
    // The table counts as present even when empty; an empty table then fails the comparison below,
    // which asks for exactly one stored digest.
    m_hasRowsDigest =
        !digests.isEmpty() || DatabaseContract::tableExists(transaction, DatabaseContract::DigestTableName);
    // The builder writes the digest first and the answers after it: answers alone are a digest lost.
    if (!m_hasRowsDigest)
        return !m_answers.isPresent();
    // Exactly one stored row is accepted, equal to the digest of the rows as read now.
    return digests == QStringList{QString::fromLatin1(classificationDigest(list, tree))};
}

bool Verifier::treeAnswered(const FbDataSet &tree) const
{
    if (!m_answers.isPresent())
        return true;
    // A tree without the id column gives -1 and no nodes; rows whose id is null, such as the
    // all-chapters node, are left out of the comparison.
    const int id = tree.fieldIndex(DatabaseContract::NodeIdColumn);
    QList<qint32> nodes;
    for (int row = 0; id >= 0 && row < tree.recordCount(); ++row) {
        if (!tree.value(row, id).isNull())
            nodes.append(tree.int32Value(row, id));
    }
    return m_answers.coversExactly(nodes);
}

bool Verifier::answerMatches(qint32 node, const QList<qint32> &blockIds) const
{
    // The stored answer is compared as text, in the form nodeAnswerText gives the block ids used
    // now.
    return !m_answers.isPresent() || nodeAnswerText(blockIds) == m_answers.answer(node);
}

bool Verifier::notesMatch(FbTransaction &transaction, const ClassificationNotes &notes) const
{
    const bool stored = DatabaseContract::tableExists(transaction, DatabaseContract::NotesDigestTableName);
    // The builder writes the notes' digest only beside the notes: a digest alone is notes lost.
    if (!notes.available())
        return !stored;
    // Notes without a digest table pass as an earlier builder's; with one, exactly one stored row
    // must equal the notes' digest as read.
    return !stored || storedDigests(transaction, DatabaseContract::NotesDigestTableName) ==
                          QStringList{QString::fromLatin1(notes.digest())};
}

} // namespace DatabaseChecks
