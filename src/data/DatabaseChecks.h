#pragma once

#include "data/NodeAnswers.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class ClassificationNotes;
class FbConnection;
class FbDataSet;
class FbTransaction;

// Every check of a database against what its builder stored, in one place.
//
// A database damaged on disk can still open and show wrong names, lose rows, answer a node wrongly
// or lose its notes without any error from the engine. The builder therefore stores, in tables of
// their own, what the program must find, and the program compares when it connects:
//
//   check              what the builder stores                         written  checked
//   rows               digest of the list's and the tree's rows as     1        3, after reading them
//                      the program reads them (ClassificationDigest.h)
//   notes              digest of the notes' text (ClassificationNotes)  2        5, after reading them
//   tree answers       each node's block ids (NodeAnswers.h)           3        4, every node once; each
//                                                                                answer when it is used
//   code               checksums of the procedure's and the view's     3        2, before the statements
//                      stored code (NodeAnswers.h)                              run that code
//   record             which of those tables the file holds            4        1, says what the rest
//                                                                                must find
//
// The builder writes them in that order because each later one reads what the earlier ones
// stored: the notes' digest is read by a program that checks the rows' digest, answers without a
// digest are refused, and the record names the tables the others made. A database of an earlier
// builder lacks some or all of them. Damage that erased one of those tables' names would make a
// file look like such an earlier one and open unchecked, so the record lives in three places that
// no one damaged byte can reach together: the database's own description (the names), the value a
// generator was created with and a row of the code checksums' table (each a checksum of the
// names). Only a file without a trace of a record is taken for an earlier builder's and checked as
// far as its tables go.
//
// Adding a check: its table in DatabaseContract, its name in recordedTables(), its writing in
// storeChecks() and its comparison in Verifier, called where the program reads what it covers.
namespace DatabaseChecks {

// The name of the generator, and of the row in the code checksums' table, that hold the record.
inline constexpr const char *RecordName = "NOSOLEX_CHECKS";

// The tables a database records, in the order the builder writes them: the notes with the rows,
// then the rows' digest, the notes' digest, the tree's answers and the code checksums.
QStringList recordedTables(bool withNotes);

// What the builder hands over for the checks of a finished database.
struct BuiltDatabase
{
    QString path;
    // Each node's block ids, from the classification the builder read, not from the engine.
    QHash<qint32, QList<qint32>> answers;
    bool withNotes = false;
};

// Writes every check into the finished database, in the order above, by the program's own reading
// of it (its data module). betweenSteps runs before each one (the builder stops there when it is
// interrupted). Throws AppError.
void storeChecks(const BuiltDatabase &database, const std::function<void()> &betweenSteps);

// The program's side: the checks of one connection, called in the order above. Each returns false
// when the database is damaged; an error of the connection itself is thrown as the client's error.
class Verifier final
{
public:
    void clear() { *this = Verifier(); }

    // 1. The record and every table it names: false when the places disagree, or a table named is
    // missing or cannot be read (engineText() then says why, when the engine said it).
    bool readRecord(FbTransaction &transaction);
    // 2. The stored code of the procedure and the view; reads the tree's stored answers as well.
    bool codeUnchanged(FbTransaction &transaction);
    // 3. The rows of the list and the tree as read, against their digest.
    bool rowsMatch(FbTransaction &transaction, const FbDataSet &list, const FbDataSet &tree);
    // 4. Exactly the tree's nodes have one stored answer each; and each answer, when it is used.
    bool treeAnswered(const FbDataSet &tree) const;
    bool answerMatches(qint32 node, const QList<qint32> &blockIds) const;
    // 5. The notes as read (or their absence) against their digest.
    bool notesMatch(FbTransaction &transaction, const ClassificationNotes &notes) const;

    // Whether the database records its checks and holds the rows' digest and the tree's answers:
    // whether it was made by this builder.
    bool isComplete() const { return !m_tables.isEmpty() && m_hasRowsDigest && m_answers.isPresent(); }
    // Whether the tree's answers are stored: a statement of the tree that fails is then damage.
    bool holdsAnswers() const { return m_answers.isPresent(); }
    // The engine's text when a table named could not be read.
    const QString &engineText() const { return m_engineText; }

private:
    QStringList m_tables;
    QString m_engineText;
    StoredAnswers m_answers;
    bool m_hasRowsDigest = false;
};

} // namespace DatabaseChecks
