#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class FbConnection;
class FbTransaction;

// What each node of the tree must let through. A node's block restriction is the answer of the
// children procedure, which the engine works out through an index at every click: a few bytes
// damaged in that index or in the procedure's stored code change the answer, or make it fail,
// without any error at connect. The builder therefore stores, beside the digest of the rows, the
// number and a checksum of the block ids of every node (from the classification it read, not from
// the engine), and checksums of the stored code of the procedure and of the tree's view. The
// program compares the code when it connects and each answer when it uses it. The tables are the
// database contract's (DatabaseContract::NodeAnswersTableName, CodeDigestTableName).

// The text stored for one node: the number of its block ids and a CRC-32 of them, in order.
QString nodeAnswerText(const QList<qint32> &blockIds);

// The node answers and code checksums a database holds, as read when the program connects.
class StoredAnswers final
{
public:
    // Reads them; a database made by an earlier builder holds none, and isPresent() is false.
    void read(FbTransaction &transaction);
    void clear() { *this = StoredAnswers(); }

    bool isPresent() const { return m_present; }
    // The stored answer of a node; empty when there is none.
    QString answer(qint32 node) const { return m_answers.value(node); }
    // Whether exactly the nodes given have one stored answer each.
    bool coversExactly(const QList<qint32> &nodes) const;
    // The stored code whose bytes differ from their stored checksum now, read through transaction.
    QStringList changedCode(FbTransaction &transaction) const;

private:
    bool m_present = false;
    bool m_repeated = false;
    QHash<qint32, QString> m_answers;
    QHash<QString, QString> m_code;
};

// Writes the tables of a finished database: each node's block ids, in the order the children
// procedure returns them, and the checksums of the code as the engine stored it.
void storeNodeAnswers(FbConnection &connection, const QHash<qint32, QList<qint32>> &answers);
