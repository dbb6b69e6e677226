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
    m_movedTo.clear();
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
        case NoteText::Record::Type::Move:
            m_movedTo.insert(record->code.toString(), record->movedTo.toString());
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

namespace {

// The kind's field of a rubric's record, "R<tab>code<tab>kind<tab>...", found without taking the
// record apart: a code may have many thousands of rubrics.
QStringView kindField(QStringView line)
{
    const qsizetype first = line.indexOf(u'\t');
    const qsizetype second = first < 0 ? -1 : line.indexOf(u'\t', first + 1);
    const qsizetype third = second < 0 ? -1 : line.indexOf(u'\t', second + 1);
    return third < 0 ? QStringView() : line.mid(second + 1, third - second - 1);
}

} // namespace

ClassificationNotes::Shown ClassificationNotes::rubricsShown(const QString &code, int limit) const
{
    sortOut();
    const QList<NoteText::Kind> &kinds = NoteText::shownKinds();
    QList<QList<QStringView>> byKind(kinds.size());
    for (const QStringView line : m_rubricsOf.value(code)) {
        const std::optional<NoteText::Kind> kind = NoteText::kindFromName(kindField(line));
        if (kind)
            byKind[kinds.indexOf(*kind)].append(line);
    }
    Shown shown;
    for (const QList<QStringView> &lines : std::as_const(byKind)) {
        for (const QStringView line : lines) {
            // Past the limit only counted: the records were found by sortOut(), their kinds above.
            if (shown.rubrics.size() >= limit) {
                ++shown.omitted;
                continue;
            }
            const std::optional<NoteText::Record> record = NoteText::parseRecord(line);
            const std::optional<NoteText::Kind> kind =
                record ? NoteText::kindFromName(record->kind) : std::nullopt;
            if (record && kind)
                shown.rubrics.append({code, *kind, record->structure.toString(), record->body.toString()});
        }
    }
    return shown;
}

std::optional<QString> ClassificationNotes::movedTo(const QString &code) const
{
    sortOut();
    const auto found = m_movedTo.constFind(code);
    return found == m_movedTo.constEnd() ? std::nullopt : std::optional<QString>(*found);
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

QList<QHash<QString, QString>> ClassificationNotes::textsOfKinds(const QList<NoteText::Kind> &kinds) const
{
    sortOut();
    QStringList names;
    for (const NoteText::Kind kind : kinds)
        names.append(NoteText::kindName(kind));
    QList<QHash<QString, QString>> texts(kinds.size());
    for (auto it = m_rubricsOf.constBegin(); it != m_rubricsOf.constEnd(); ++it) {
        QList<QStringList> own(kinds.size());
        for (const QStringView line : it.value()) {
            const std::optional<NoteText::Record> record = NoteText::parseRecord(line);
            const qsizetype kind = record ? names.indexOf(record->kind) : -1;
            if (kind >= 0)
                own[kind].append(NoteText::plainText(NoteText::layOut(record->structure, record->body)));
        }
        for (qsizetype kind = 0; kind < kinds.size(); ++kind) {
            if (!own[kind].isEmpty())
                texts[kind].insert(it.key(), own[kind].join(u'\n'));
        }
    }
    return texts;
}
