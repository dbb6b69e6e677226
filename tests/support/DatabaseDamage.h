#pragma once

// Damage on disk as a failing disk or a careless copy leaves it: one byte of a database file
// flipped in a place that the program's statements read.

#include "data/DatabaseContract.h"
#include "data/FbDataSet.h"
#include "data/Firebird.h"
#include "data/MainDataModuleUnit.h"

#include <QFile>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QtEndian>

namespace DatabaseDamage {

enum class Place
{
    DiseaseName, // a character inside one disease name, in a data page of the table the list is read from
    ListKey,     // a leaf page of the index the list is read through: the stored list's key, or the
                 // groups' key that the list statement joins its groups through
    TreeTitle,   // a character inside the title of a tree node, in a data page
    Note         // a character inside the WHO's notes, in a data page
};

// The on-disk page layout of the engine's b-tree pages, the same in ODS 12 (Firebird 3.0) and ODS 13
// (Firebird 4.0).
constexpr int PageTypeData = 5;
constexpr int DataRelationOffset = 20;
constexpr int PageTypeIndex = 7;
constexpr int IndexRelationOffset = 28;
constexpr int IndexLengthOffset = 30;
constexpr int IndexIdOffset = 32;
constexpr int IndexLevelOffset = 33;
constexpr int IndexNodesOffset = 40;

// Runs sql on the database at path in a read-only transaction and hands each row it selects to
// row, the statement standing on it.
template<typename Row> void selectRows(const QString &path, const QString &sql, Row row)
{
    FbConnection connection;
    connection.attach(path, DatabaseContract::builtInUser(), DatabaseContract::builtInPassword(),
                      DatabaseContract::Dialect);
    FbTransaction transaction(connection);
    transaction.start(true);
    {
        FbStatement statement(transaction);
        statement.prepare(sql);
        statement.execute();
        while (statement.fetch())
            row(statement);
    }
    transaction.commit();
    connection.detach();
}

// The first column of every row that sql selects from the database at path, as text.
inline QStringList selectedTexts(const QString &path, const QString &sql)
{
    QStringList texts;
    selectRows(path, sql, [&texts](FbStatement &statement) { texts.append(statement.text(0)); });
    return texts;
}

inline int relationId(const QString &path, const QString &relation)
{
    return selectedTexts(path, QStringLiteral(
                                   "select rdb$relation_id from rdb$relations where rdb$relation_name = '%1'")
                                   .arg(relation))
        .value(0, QStringLiteral("-1"))
        .toInt();
}

inline int indexId(const QString &path, const QString &relation, const QString &index)
{
    // The primary key's index has a generated name; the one of the relation's primary key
    // constraint.
    return selectedTexts(
               path,
               index.isEmpty()
                   ? QStringLiteral("select i.rdb$index_id from rdb$relation_constraints c join "
                                    "rdb$indices i on i.rdb$index_name = c.rdb$index_name where "
                                    "c.rdb$relation_name = '%1' and c.rdb$constraint_type = 'PRIMARY KEY'")
                         .arg(relation)
                   : QStringLiteral("select rdb$index_id from rdb$indices where rdb$index_name = '%1'")
                         .arg(index))
        .value(0, QStringLiteral("-1"))
        .toInt();
}

// The nodes of the index's leaf pages, found by their page headers: the offset in the file of each
// page's first node and where its nodes end.
inline QList<std::pair<qint64, qint64>> indexLeafNodes(const QByteArray &file, int relation, int index)
{
    QList<std::pair<qint64, qint64>> nodes;
    const int pageSize = qFromLittleEndian<quint16>(file.constData() + 16);
    for (qint64 page = 0; pageSize > 0 && (page + 1) * pageSize <= file.size(); ++page) {
        const char *p = file.constData() + page * pageSize;
        if (p[0] != PageTypeIndex || qFromLittleEndian<quint16>(p + IndexRelationOffset) != relation ||
            quint8(p[IndexIdOffset]) != index - 1 || p[IndexLevelOffset] != 0)
            continue;
        const int length = qFromLittleEndian<quint16>(p + IndexLengthOffset);
        if (length > IndexNodesOffset + 2)
            nodes.append({page * pageSize + IndexNodesOffset, page * pageSize + length});
    }
    return nodes;
}

// Offset of a byte in the middle of the first leaf page of the index, -1 when there is none.
inline qint64 indexByte(const QByteArray &file, int relation, int index)
{
    const auto nodes = indexLeafNodes(file, relation, index);
    return nodes.isEmpty() ? -1 : (nodes.first().first + nodes.first().second) / 2;
}

// Offset of the byte at fraction (0 to 1) of the way through the nodes of every leaf page of the
// index, taken one after another; -1 when there is none.
inline qint64 indexLeafByte(const QByteArray &file, int relation, int index, double fraction)
{
    const auto nodes = indexLeafNodes(file, relation, index);
    qint64 total = 0;
    for (const auto &[begin, end] : nodes)
        total += end - begin;
    qint64 at = qint64(double(total - 1) * fraction);
    for (const auto &[begin, end] : nodes) {
        if (at < end - begin)
            return begin + at;
        at -= end - begin;
    }
    return -1;
}

// The stored code (BLR) the engine runs for the program's statements.
enum class Code
{
    ChildrenProcedure,
    TreeView
};

// Offset of the byte at fraction (0 to 1) of the way through the stored code, found in the file
// by its bytes; -1 when it is not stored there once and whole.
inline qint64 storedCodeByte(const QByteArray &file, const QString &path, Code code, double fraction)
{
    const QString statement = code == Code::TreeView
                                  ? QStringLiteral("select rdb$view_blr from rdb$relations where "
                                                   "rdb$relation_name = 'COMPLETE_DISEASES_TREE'")
                                  : QStringLiteral("select rdb$procedure_blr from rdb$procedures where "
                                                   "rdb$procedure_name = 'GETCHILDRENBLOCKS'");
    QByteArray bytes;
    selectRows(path, statement, [&bytes](FbStatement &select) {
        if (bytes.isEmpty())
            bytes = select.blob(0);
    });
    const qint64 at = bytes.isEmpty() ? -1 : file.indexOf(bytes);
    if (at < 0 || file.indexOf(bytes, at + 1) >= 0)
        return -1;
    return at + qint64(double(bytes.size() - 1) * fraction);
}

// Flips the lowest bit of the byte at offset of the file at path; returns the offset, -1 when it
// could not.
inline qint64 flipByteAt(const QString &path, qint64 offset)
{
    QFile file(path);
    if (offset < 0 || !file.open(QIODevice::ReadWrite) || !file.seek(offset))
        return -1;
    char byte = 0;
    if (file.read(&byte, 1) != 1 || !file.seek(offset))
        return -1;
    byte = char(byte ^ 0x01);
    return file.write(&byte, 1) == 1 ? offset : -1;
}

// The relation whose data page holds the byte at offset; -1 on a page of any other kind.
inline int dataPageRelation(const QByteArray &file, qint64 offset)
{
    const int pageSize = qFromLittleEndian<quint16>(file.constData() + 16);
    const char *page = file.constData() + offset / pageSize * pageSize;
    return page[0] == PageTypeData ? qFromLittleEndian<quint16>(page + DataRelationOffset) : -1;
}

// Offset of the middle byte of run when the file holds run once and plainly (in the data pages of
// relation, when one is given) and that byte is ASCII (a character of its own); -1 otherwise.
inline qint64 middleOfUniqueRun(const QByteArray &file, const QByteArray &run, int relation = -1)
{
    qsizetype found = -1;
    for (qsizetype at = file.indexOf(run); at >= 0; at = file.indexOf(run, at + 1)) {
        if (relation >= 0 && dataPageRelation(file, at) != relation)
            continue;
        if (found >= 0)
            return -1;
        found = at;
    }
    if (found < 0 || quint8(run[run.size() / 2]) >= 0x80)
        return -1;
    return found + run.size() / 2;
}

// The table the program reads the list from: the builder's stored list, or for an earlier
// builder's database the diseases the list statement reads.
inline QString listTable(const QString &path)
{
    const QString stored = QString::fromLatin1(DatabaseContract::ListTableName);
    return relationId(path, stored) >= 0 ? stored : QStringLiteral("DISEASES");
}

// Offset of the middle character of a text that the list (a disease name) or the tree (a title)
// shows, stored once and plainly in the data pages of the table it is read from.
inline qint64 textByte(const QByteArray &file, const QString &path, bool tree)
{
    const int relation = relationId(path, tree ? QStringLiteral("BLOCKS") : listTable(path));
    TMainDataModule module;
    module.Database.setDBName(path);
    module.Database.setConnected(true);
    const FbDataSet &list = tree ? module.BlocksTree : module.Query;
    const int column = list.fieldIndex(tree ? QStringLiteral("TITLE") : QStringLiteral("NAME"));
    for (int row = list.recordCount() / 2; row < list.recordCount(); ++row) {
        const QByteArray name = list.text(row, column).toUtf8();
        if (name.size() < 12)
            continue;
        if (const qint64 at = middleOfUniqueRun(file, name, relation); at >= 0)
            return at;
    }
    return -1;
}

// Offset of the middle character of a run of the notes' text, stored once and plainly in the file.
inline qint64 noteByte(const QByteArray &file, const QString &path)
{
    const QStringList pieces = selectedTexts(path, DatabaseContract::notesStatement());
    const QString text = pieces.value(pieces.size() / 2);
    for (qsizetype at = text.size() / 2; at + 24 <= text.size(); at += 24) {
        const QByteArray run = text.mid(at, 24).toUtf8();
        if (const qint64 found = run.size() == 24 ? middleOfUniqueRun(file, run) : -1; found >= 0)
            return found;
    }
    return -1;
}

// Whether flipping the byte at offset of a copy of the database at path makes the engine lose the
// table relation: the place that names it, and not a version of a row the engine no longer reads.
inline bool flipLosesRelation(const QString &path, const QString &relation, qint64 offset)
{
    const QString copy = path + QStringLiteral(".probe");
    QFile::remove(copy);
    const bool lost =
        QFile::copy(path, copy) && flipByteAt(copy, offset) == offset && relationId(copy, relation) < 0;
    QFile::remove(copy);
    return lost;
}

// Offset of the byte at index of a table's name where the engine's list of tables (RDB$RELATIONS)
// stores it, found by trying each place of its data pages that holds the name plainly; -1 when
// flipping none loses the table.
inline qint64 relationNameByte(const QString &path, const QString &relation, int index)
{
    const QByteArray file = [&path] {
        QFile in(path);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }();
    const int pageSize = file.size() > 18 ? qFromLittleEndian<quint16>(file.constData() + 16) : 0;
    const int relations = relationId(path, QStringLiteral("RDB$RELATIONS"));
    const QByteArray name = relation.toLatin1();
    const auto nameChar = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; };
    for (qsizetype at = file.indexOf(name); pageSize > 0 && at >= 0; at = file.indexOf(name, at + 1)) {
        const char *page = file.constData() + at / pageSize * pageSize;
        const bool whole = (at == 0 || !nameChar(file[at - 1])) &&
                           (at + name.size() >= file.size() || !nameChar(file[at + name.size()]));
        if (whole && page[0] == PageTypeData &&
            qFromLittleEndian<quint16>(page + DataRelationOffset) == relations &&
            flipLosesRelation(path, relation, at + index))
            return at + index;
    }
    return -1;
}

// Offset of a byte of a table's name in the engine's index on the names of the tables, where the
// key is stored after the part it shares with the key before it; -1 when flipping none loses the
// table.
inline qint64 relationKeyByte(const QString &path, const QString &relation)
{
    const QByteArray file = [&path] {
        QFile in(path);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }();
    const auto nodes =
        indexLeafNodes(file, relationId(path, QStringLiteral("RDB$RELATIONS")),
                       indexId(path, QStringLiteral("RDB$RELATIONS"), QStringLiteral("RDB$INDEX_0")));
    const QByteArray name = relation.toLatin1();
    for (qsizetype length = name.size(); length >= 3; --length) {
        const QByteArray tail = name.right(length);
        for (const auto &[begin, end] : nodes) {
            const QByteArray keys = file.mid(begin, end - begin);
            for (qsizetype at = keys.indexOf(tail); at >= 0; at = keys.indexOf(tail, at + 1)) {
                const qint64 offset = begin + at + length - 1;
                if (flipLosesRelation(path, relation, offset))
                    return offset;
            }
        }
    }
    return -1;
}

// Flips the lowest bit of one byte of the database at path; returns its offset, -1 when the place
// was not found.
inline qint64 flipByte(const QString &path, Place place)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = file.readAll();
    file.close();
    qint64 offset = -1;
    switch (place) {
    case Place::DiseaseName:
        offset = textByte(bytes, path, false);
        break;
    case Place::ListKey: {
        const QString table = listTable(path) == u"DISEASES" ? QStringLiteral("BLOCKS") : listTable(path);
        offset = indexByte(bytes, relationId(path, table), indexId(path, table, QString()));
        break;
    }
    case Place::TreeTitle:
        offset = textByte(bytes, path, true);
        break;
    case Place::Note:
        offset = noteByte(bytes, path);
        break;
    }
    return flipByteAt(path, offset);
}

} // namespace DatabaseDamage

Q_DECLARE_METATYPE(DatabaseDamage::Place)
