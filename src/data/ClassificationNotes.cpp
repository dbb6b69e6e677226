#include "data/ClassificationNotes.h"

#include "data/DatabaseContract.h"
#include "data/Firebird.h"

#include <zlib.h>

bool ClassificationNotes::open(FbTransaction &transaction)
{
    close();
    // The builder writes the notes' digest only beside the notes: a digest alone is notes lost.
    if (!DatabaseContract::tableExists(transaction, DatabaseContract::NotesTableName))
        return !DatabaseContract::tableExists(transaction, DatabaseContract::NotesDigestTableName);
    {
        FbStatement pieces(transaction);
        pieces.prepare(DatabaseContract::notesStatement());
        pieces.execute();
        while (pieces.fetch())
            m_text += pieces.text(0);
    }
    if (DatabaseContract::tableExists(transaction, DatabaseContract::NotesDigestTableName)) {
        FbStatement stored(transaction);
        stored.prepare(QStringLiteral("select digest from %1")
                           .arg(QLatin1String(DatabaseContract::NotesDigestTableName)));
        stored.execute();
        QStringList digests;
        while (stored.fetch())
            digests.append(stored.text(0));
        if (digests != QStringList{QString::fromLatin1(digest())}) {
            close();
            return false;
        }
    }
    // The edition is the first record; the rest waits until asked for.
    const qsizetype end = m_text.indexOf(u'\n');
    if (const auto first = NoteText::parseRecord(QStringView(m_text).left(end));
        first && first->type == NoteText::Record::Type::Edition)
        m_edition = first->code.toString();
    m_available = true;
    return true;
}

void ClassificationNotes::close()
{
    m_text.clear();
    m_available = false;
    m_edition.clear();
    m_sorted = false;
    m_rubricsOf.clear();
    m_nodeOf.clear();
    m_nodeOfRange.clear();
}

QByteArray ClassificationNotes::digest() const
{
    const QByteArray bytes = m_text.toUtf8();
    const uLong crc = crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef *>(bytes.constData()),
                              size_t(bytes.size()));
    return QByteArray::number(bytes.size()) + ' ' +
           QByteArray::number(quint32(crc), 16).rightJustified(8, '0');
}

void ClassificationNotes::sortOut() const
{
    if (m_sorted)
        return;
    m_sorted = true;
    for (const QStringView line : QStringView(m_text).split(u'\n', Qt::SkipEmptyParts)) {
        const std::optional<NoteText::Record> record = NoteText::parseRecord(line);
        if (!record)
            continue;
        switch (record->type) {
        case NoteText::Record::Type::Node:
            m_nodeOf.insert(record->code.toString(), {record->parent.toString(), record->nodeId});
            if (!record->range.isEmpty())
                m_nodeOfRange.insert(record->range.toString(), record->nodeId);
            break;
        case NoteText::Record::Type::Rubric:
            m_rubricsOf[record->code.toString()].append(line);
            break;
        case NoteText::Record::Type::Edition:
            break;
        }
    }
}

QList<ClassificationNotes::Rubric> ClassificationNotes::rubricsOf(const QStringList &codes) const
{
    sortOut();
    QList<Rubric> rubrics;
    for (const QString &code : codes) {
        for (const QStringView line : m_rubricsOf.value(code)) {
            const std::optional<NoteText::Record> record = NoteText::parseRecord(line);
            const std::optional<NoteText::Kind> kind =
                record ? NoteText::kindFromName(record->kind) : std::nullopt;
            if (record && kind)
                rubrics.append({code, *kind, record->structure.toString(), record->body.toString()});
        }
    }
    return rubrics;
}

QString ClassificationNotes::nodeParent(const QString &code) const
{
    sortOut();
    return m_nodeOf.value(code).parent;
}

QList<NoteText::Origin> ClassificationNotes::lineage(const QString &code) const
{
    return NoteText::lineage(code, [this](const QString &node) { return nodeParent(node); });
}

int ClassificationNotes::nodeOfRange(const QString &range) const
{
    sortOut();
    return m_nodeOfRange.value(range, -1);
}

QHash<QString, QString> ClassificationNotes::inclusionTerms() const
{
    sortOut();
    QHash<QString, QString> terms;
    const QString inclusion = NoteText::kindName(NoteText::Kind::Inclusion);
    for (auto it = m_rubricsOf.constBegin(); it != m_rubricsOf.constEnd(); ++it) {
        QStringList own;
        for (const QStringView line : it.value()) {
            const std::optional<NoteText::Record> record = NoteText::parseRecord(line);
            if (record && record->kind == inclusion)
                own.append(NoteText::plainText(NoteText::layOut(record->structure, record->body)));
        }
        if (!own.isEmpty())
            terms.insert(it.key(), own.join(u'\n'));
    }
    return terms;
}
