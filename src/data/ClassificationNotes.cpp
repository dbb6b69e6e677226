/*
 * Reads the classification's notes, stored as ordered text pieces, and answers lookups on them: a
 * code's rubrics, where a code moved, a node's parent and the node of a range. open() streams
 * every piece once to take a digest and the edition from the first record, and keeps the whole
 * text only when asked to. Otherwise text() reads it later through the same transaction and
 * refuses it if its digest differs from the one taken at open. sortOut() splits the text into
 * lines once and sorts them by record type, and each lookup calls it first, so the first lookup
 * pays for loading and sorting.
 */
#include "data/ClassificationNotes.h"

#include "data/ClassificationDigest.h"
#include "data/DatabaseContract.h"
#include "data/Firebird.h"
#include "shell/AppError.h"

#include <zlib.h>

namespace {

// Reads the notes' pieces in order and hands each one's text to take.
template<typename Take> void readPieces(FbTransaction &transaction, Take take)
{
    // Each call prepares and runs the statement afresh, so open() and a later text() each read
    // every piece from the first.
    FbStatement pieces(transaction);
    pieces.prepare(DatabaseContract::notesStatement());
    pieces.execute();
    while (pieces.fetch())
        take(pieces.text(0));
}

// The digest of the notes' text fed to it piece by piece: its UTF-8 bytes' count and CRC-32, as the
// builder stores it. A piece holds whole characters (the builder writes each as text of its own),
// so the bytes of the pieces are those of the whole text.
class NotesDigest final
{
public:
    void add(const QString &piece)
    {
        // CRC and count run over the UTF-8 bytes, not the UTF-16 units, so a piece "é" adds 2 to
        // the size.
        const QByteArray bytes = piece.toUtf8();
        m_crc = crc32_z(m_crc, reinterpret_cast<const Bytef *>(bytes.constData()), size_t(bytes.size()));
        m_size += bytes.size();
    }
    QByteArray text() const
    {
        // The form is the byte count, a space and the CRC in eight lowercase hex digits: a text of
        // 300 bytes gives "300 " followed by its eight digits.
        return QByteArray::number(m_size) + ' ' +
               QByteArray::number(quint32(m_crc), 16).rightJustified(8, '0');
    }

private:
    uLong m_crc = crc32_z(0, nullptr, 0);
    qsizetype m_size = 0;
};

} // namespace

void ClassificationNotes::open(FbTransaction &transaction, const QString &databaseName, bool keepText)
{
    // Clearing first means a database without the notes table leaves the object unavailable, with
    // no edition or text from an earlier open.
    close();
    if (!DatabaseContract::tableExists(transaction, DatabaseContract::NotesTableName))
        return;
    // Read through for the digest and the first record, the edition; the text itself is kept only
    // when asked to, else it waits until it is asked for.
    NotesDigest digest;
    QString head;
    QString text;
    // Without keepText, head stops growing once it holds a line break, so only the pieces up to
    // the first record's end are kept, yet the digest still covers every piece.
    readPieces(transaction, [&](const QString &piece) {
        digest.add(piece);
        if (keepText)
            text += piece;
        else if (!head.contains(u'\n'))
            head += piece;
    });
    // The kept text squeezed, head becomes its first line, or all of it when it has no line break.
    if (keepText) {
        text.squeeze();
        head = text.left(text.indexOf(u'\n'));
    }
    m_digest = digest.text();
    const qsizetype end = head.indexOf(u'\n');
    // The edition is set only when the first record parses and is of the edition type; otherwise
    // it stays empty.
    if (const auto first = NoteText::parseRecord(QStringView(head).left(end));
        first && first->type == NoteText::Record::Type::Edition)
        m_edition = first->code.toString();
    m_text = std::move(text);
    // The transaction is kept for a later text(), so it must stay open until the text is read or
    // close() is called.
    m_transaction = &transaction;
    m_databaseName = databaseName;
    m_available = true;
}

void ClassificationNotes::close()
{
    m_transaction = nullptr;
    m_databaseName.clear();
    m_digest.clear();
    m_text.clear();
    m_available = false;
    m_edition.clear();
    m_sorted = false;
    m_rubricsOf.clear();
    m_nodeOf.clear();
    m_nodeOfRange.clear();
    m_movedTo.clear();
}

const QString &ClassificationNotes::text() const
{
    // The text is read here only when nothing is held yet, the notes were opened and a transaction
    // is kept; a closed object returns its empty text.
    if (!m_text.isEmpty() || !m_available || !m_transaction)
        return m_text;
    NotesDigest digest;
    QString text;
    readPieces(*m_transaction, [&](const QString &piece) {
        digest.add(piece);
        text += piece;
    });
    // The same transaction reads the same rows; should they differ all the same, they are refused
    // as at start.
    if (digest.text() != m_digest)
        throw AppError(damagedDatabaseText(m_databaseName));
    // Reached only when the digest matched, so the kept text is the one checked at open.
    text.squeeze();
    m_text = std::move(text);
    return m_text;
}

void ClassificationNotes::sortOut() const
{
    if (m_sorted)
        return;
    const QString &notes = text();
    // Set after text() returns, so if the read throws as damaged, the next lookup tries again
    // rather than using empty indexes.
    m_sorted = true;
    for (const QStringView line : QStringView(notes).split(u'\n', Qt::SkipEmptyParts)) {
        const std::optional<NoteText::Record> record = NoteText::parseRecord(line);
        if (!record)
            continue;
        switch (record->type) {
        case NoteText::Record::Type::Node:
            // The node's parent and identifier are kept under its code; a later record with the
            // same code replaces the earlier.
            m_nodeOf.insert(record->code.toString(), {record->parent.toString(), record->nodeId});
            if (!record->range.isEmpty())
                m_nodeOfRange.insert(record->range.toString(), record->nodeId);
            break;
        case NoteText::Record::Type::Rubric:
            // Rubric lines are kept whole and parsed again only when asked for, in the order they
            // stand in the text.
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
        // Codes are taken in the given order, and a record whose kind has no known name is left
        // out.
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
    // For "R\tX\tK\tB" the tabs stand at 1, 3 and 5, and the field is "K"; with fewer than three
    // tabs an empty view is returned.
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
    // One list per shown kind, so the rubrics come out in the order of NoteText::shownKinds(), and
    // within a kind in text order.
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
                // With limit 2 and five lines, two are shown and three counted; a limit of 0
                // counts all of them.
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
    // A code with no node record gives an empty parent.
    return m_nodeOf.value(code).parent;
}

QList<NoteText::Origin> ClassificationNotes::lineage(const QString &code) const
{
    return NoteText::lineage(code, [this](const QString &node) { return nodeParent(node); });
}

int ClassificationNotes::nodeOfRange(const QString &range) const
{
    sortOut();
    // A range with no node gives -1.
    return m_nodeOfRange.value(range, -1);
}

QList<QHash<QString, QString>> ClassificationNotes::textsOfKinds(const QList<NoteText::Kind> &kinds) const
{
    sortOut();
    QStringList names;
    for (const NoteText::Kind kind : kinds)
        names.append(NoteText::kindName(kind));
    // The result has one hash per asked kind, in the same order; a code is entered in a hash only
    // when it has at least one rubric of that kind.
    QList<QHash<QString, QString>> texts(kinds.size());
    for (auto it = m_rubricsOf.constBegin(); it != m_rubricsOf.constEnd(); ++it) {
        QList<QStringList> own(kinds.size());
        for (const QStringView line : it.value()) {
            const std::optional<NoteText::Record> record = NoteText::parseRecord(line);
            // Kinds are matched by name: when a kind is asked twice, only its first place gets the
            // texts.
            const qsizetype kind = record ? names.indexOf(record->kind) : -1;
            if (kind >= 0)
                own[kind].append(NoteText::plainText(NoteText::layOut(record->structure, record->body)));
        }
        for (qsizetype kind = 0; kind < kinds.size(); ++kind) {
            // Several rubrics of one kind for one code are joined by line breaks into one plain
            // text.
            if (!own[kind].isEmpty())
                texts[kind].insert(it.key(), own[kind].join(u'\n'));
        }
    }
    return texts;
}
