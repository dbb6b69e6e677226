#pragma once

#include <QString>
#include <QStringList>

class FbConnection;
class FbTransaction;

// The builder's checks of what it wrote live in tables of their own (the rows' digest,
// data/ClassificationDigest.h; the notes' digest, data/ClassificationNotes.h; the tree's answers
// and the code checksums, data/NodeAnswers.h), and a database of an earlier builder lacks some or
// all of them. Damage that erased one of those tables' names would make a file look like such an
// earlier one and open unchecked. The builder therefore records which of these tables a file
// holds, the notes among them, in three places that no one damaged byte can reach together: the
// database's own description (the names), the value a generator was created with and a row of
// the code checksums' table (each a checksum of the names). The program reads the record before anything
// else and refuses the file as damaged when the places disagree, or when a table they name is
// missing or cannot be read; only a file without a trace of a record is taken for an earlier
// builder's and checked as far as its tables go.
namespace DatabaseChecks {

// The name of the generator, and of the row in the code checksums' table, that hold the record.
inline constexpr const char *RecordName = "NOSOLEX_CHECKS";

// The tables a database records, in the order the builder writes them: the notes with the rows,
// then the rows' digest, the notes' digest, the tree's answers and the code checksums.
QStringList recordedTables(bool withNotes);

// Writes the record of tables into the finished database. Throws AppError.
void storeRecord(FbConnection &connection, const QStringList &tables);

// The record of a database as the program reads it when it connects.
class Record final
{
public:
    // Reads the record and every table it names. False when the database is damaged: the places
    // disagree, or a table named is missing or cannot be read (engineText() then says why, when
    // the engine said it). An error of the connection itself is thrown as the client's error.
    bool read(FbTransaction &transaction);

    // Whether the database records its checks, all of them found whole.
    bool isPresent() const { return !m_tables.isEmpty(); }
    const QStringList &tables() const { return m_tables; }
    // The engine's text when a table named could not be read.
    const QString &engineText() const { return m_engineText; }

private:
    QStringList m_tables;
    QString m_engineText;
};

} // namespace DatabaseChecks
