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
    DiseaseName,     // a character inside one disease name, in a data page
    GroupPrimaryKey, // a leaf page of the index the list joins its groups through
    TreeTitle,       // a character inside the title of a tree node, in a data page
    Note             // a character inside the WHO's notes, in a data page
};

// The on-disk page layout of the engine's b-tree pages, the same in ODS 12 (Firebird 3.0) and ODS 13
// (Firebird 4.0).
constexpr int PageTypeIndex = 7;
constexpr int IndexRelationOffset = 28;
constexpr int IndexLengthOffset = 30;
constexpr int IndexIdOffset = 32;
constexpr int IndexLevelOffset = 33;
constexpr int IndexNodesOffset = 40;

// The first column of every row that sql selects from the database at path, as text.
inline QStringList selectedTexts(const QString &path, const QString &sql)
{
    FbConnection connection;
    connection.attach(path, DatabaseContract::builtInUser(), DatabaseContract::builtInPassword(),
                      DatabaseContract::Dialect);
    FbTransaction transaction(connection);
    transaction.start(true);
    QStringList texts;
    {
        FbStatement statement(transaction);
        statement.prepare(sql);
        statement.execute();
        while (statement.fetch())
            texts.append(statement.text(0));
    }
    transaction.commit();
    connection.detach();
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

// Offset of a byte in the middle of the first leaf page of the index, -1 when there is none.
inline qint64 indexByte(const QByteArray &file, int relation, int index)
{
    const int pageSize = qFromLittleEndian<quint16>(file.constData() + 16);
    for (qint64 page = 0; pageSize > 0 && (page + 1) * pageSize <= file.size(); ++page) {
        const char *p = file.constData() + page * pageSize;
        if (p[0] != PageTypeIndex || qFromLittleEndian<quint16>(p + IndexRelationOffset) != relation ||
            quint8(p[IndexIdOffset]) != index - 1 || p[IndexLevelOffset] != 0)
            continue;
        const int length = qFromLittleEndian<quint16>(p + IndexLengthOffset);
        if (length > IndexNodesOffset + 2)
            return page * pageSize + (IndexNodesOffset + length) / 2;
    }
    return -1;
}

// Offset of the middle character of a text that the list (a disease name) or the tree (a title)
// shows, stored once and plainly in the file.
inline qint64 textByte(const QByteArray &file, const QString &path, bool tree)
{
    TMainDataModule module;
    module.Database.setDBName(path);
    module.Database.setConnected(true);
    const FbDataSet &list = tree ? module.BlocksTree : module.Query;
    const int column = list.fieldIndex(tree ? QStringLiteral("TITLE") : QStringLiteral("NAME"));
    for (int row = list.recordCount() / 2; row < list.recordCount(); ++row) {
        const QByteArray name = list.text(row, column).toUtf8();
        if (name.size() < 12)
            continue;
        const qsizetype at = file.indexOf(name);
        if (at >= 0 && file.indexOf(name, at + 1) < 0 && quint8(name[name.size() / 2]) < 0x80)
            return at + name.size() / 2;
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
        const qsizetype found = file.indexOf(run);
        if (run.size() == 24 && found >= 0 && file.indexOf(run, found + 1) < 0 && quint8(run[12]) < 0x80)
            return found + 12;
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
    case Place::GroupPrimaryKey:
        offset = indexByte(bytes, relationId(path, QStringLiteral("BLOCKS")),
                           indexId(path, QStringLiteral("BLOCKS"), QString()));
        break;
    case Place::TreeTitle:
        offset = textByte(bytes, path, true);
        break;
    case Place::Note:
        offset = noteByte(bytes, path);
        break;
    }
    if (offset < 0 || !file.open(QIODevice::ReadWrite) || !file.seek(offset))
        return -1;
    const char flipped = char(bytes[offset] ^ 0x01);
    return file.write(&flipped, 1) == 1 ? offset : -1;
}

} // namespace DatabaseDamage

Q_DECLARE_METATYPE(DatabaseDamage::Place)
