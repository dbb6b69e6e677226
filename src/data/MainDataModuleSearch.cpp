/*
 * Implements the word search of TMainDataModule. buildWordIndex runs once per connection. It makes
 * one entry per list row, adds entries for categories that have no row of their own, fills in
 * inclusion terms and long titles from the notes, and hands everything to m_wordIndex. searchWords
 * builds the index on demand and searches it within the tree's group restriction. refilterByWords
 * keeps the result and a row-to-hit map for wordHit and wordMarks, then shows the hit rows.
 * treeRowOfRange finds a tree node by its range.
 */
#include "data/MainDataModuleUnit.h"

#include "data/DatabaseContract.h"
#include "data/Firebird.h"

#include <QSet>

void TMainDataModule::setWordSearch(bool on)
{
    m_wordSearch = on;
}

void TMainDataModule::buildWordIndex()
{
    // Returns without building when the list is not open, leaving m_wordIndexBuilt false so a
    // later call tries again; once built, the index is reused until the disconnect resets the
    // flag.
    if (m_wordIndexBuilt || !Query.active())
        return;
    const int codeColumn = Query.fieldIndex(QStringLiteral("COMPLETE_CODE"));
    const int nameColumn = Query.fieldIndex(QStringLiteral("NAME"));
    QList<WordIndex::Entry> entries;
    // Room for every list row and a quarter more for the category entries appended below.
    entries.reserve(Query.recordCount() + Query.recordCount() / 4);
    // Codes already indexed from the list, so a category that has its own list row is not added a
    // second time.
    QSet<QString> listed;
    for (int row = 0; row < Query.recordCount(); ++row) {
        WordIndex::Entry entry;
        entry.code = Query.text(row, codeColumn);
        entry.title = Query.text(row, nameColumn);
        entry.row = row;
        listed.insert(entry.code);
        entries.append(entry);
    }
    // The categories the list shows by their subcategories lend them their titles.
    FbStatement categories(ReadTransaction);
    categories.prepare(DatabaseContract::categoryTitlesStatement());
    categories.execute();
    while (categories.fetch()) {
        // The category code is the first column's text followed by the number, padded to two
        // digits: "E" with 5 gives "E05", with 11 gives "E11".
        const qint64 number = categories.value(1).toLongLong();
        WordIndex::Entry entry;
        entry.code =
            categories.text(0) + (number < 10 ? QStringLiteral("0") : QString()) + QString::number(number);
        entry.title = categories.text(2);
        if (!listed.contains(entry.code))
            entries.append(entry);
    }
    if (Notes.available()) {
        const QList<QHash<QString, QString>> texts =
            Notes.textsOfKinds({NoteText::Kind::Inclusion, NoteText::Kind::LongTitle});
        // The two hashes come in the order the kinds were asked for, each keyed by code.
        const QHash<QString, QString> &terms = texts[0];
        const QHash<QString, QString> &longTitles = texts[1];
        for (WordIndex::Entry &entry : entries) {
            // A code's inclusion terms are stored one a line; empty lines are dropped, and a code
            // without terms gets an empty list.
            entry.terms = terms.value(entry.code).split(u'\n', Qt::SkipEmptyParts);
            entry.longTitle = longTitles.value(entry.code);
        }
    }
    m_wordIndex.build(entries);
    m_wordIndexBuilt = true;
}

std::function<bool(int row)> TMainDataModule::restrictionTest() const
{
    // An empty function means no restriction: no tree node restricts the list and no block ids are
    // set.
    if (!m_restricted && FilterBlockIds.isEmpty())
        return {};
    // A set copied from FilterBlockIds for lookup; the test captures this copy, so a later change
    // of FilterBlockIds does not reach a test already handed out. A restricted node with an empty
    // answer gives an empty set that rejects every row.
    const QSet<qint32> blocks(FilterBlockIds.cbegin(), FilterBlockIds.cend());
    const int column = Query.fieldIndex(QStringLiteral("BLOCK"));
    return [this, blocks, column](int row) { return blocks.contains(Query.int32Value(row, column)); };
}

WordIndex::Result TMainDataModule::searchWords(const QString &text)
{
    buildWordIndex();
    return m_wordIndex.search(text, restrictionTest());
}

void TMainDataModule::refilterByWords(const QString &text)
{
    WordIndex::Result result = searchWords(text);
    std::vector<int> rows;
    rows.reserve(size_t(result.hits.size()));
    // Each hit's list row mapped to its index in result.hits, for wordHit.
    QHash<int, qsizetype> hitOfRow;
    hitOfRow.reserve(result.hits.size());
    for (qsizetype i = 0; i < result.hits.size(); ++i) {
        rows.push_back(result.hits[i].row);
        hitOfRow.insert(result.hits[i].row, i);
    }
    // Moved only after the rows and the map were taken from it; the map's indexes point into
    // m_wordResult.hits, so both are replaced together.
    m_wordResult = std::move(result);
    m_hitOfRow = std::move(hitOfRow);
    Query.showRows(std::move(rows));
}

const WordIndex::Hit *TMainDataModule::wordHit(int row) const
{
    const auto found = m_hitOfRow.constFind(row);
    // The pointer points into m_wordResult and holds only until the next refilter or disconnect
    // replaces it.
    return found == m_hitOfRow.constEnd() ? nullptr : &m_wordResult.hits[*found];
}

QList<std::pair<qsizetype, qsizetype>> TMainDataModule::wordMarks(QStringView text) const
{
    return m_wordResult.marks(text);
}

int TMainDataModule::treeRowOfRange(const QString &range) const
{
    const QString wanted = range.trimmed();
    const int id = BlocksTree.fieldIndex(QStringLiteral("ID"));
    const int title = BlocksTree.fieldIndex(QStringLiteral("TITLE"));
    // Without a range, or when the tree lacks either column, there is nothing to find.
    if (wanted.isEmpty() || id < 0 || title < 0)
        return -1;
    // The notes know each node's range; without them a group's title begins with its range and a
    // chapter's ends with it in parentheses.
    const int node = Notes.available() ? Notes.nodeOfRange(wanted.toUpper()) : -1;
    for (int row = 0; row < BlocksTree.recordCount(); ++row) {
        // Rows without an id can match neither by node nor by caption.
        if (BlocksTree.value(row, id).isNull())
            continue;
        const QString caption = BlocksTree.text(row, title);
        // Matching ignores case. With "J09-J18", the caption "J09-J18 Influenza" matches by its
        // start and "Chapter (J09-J18)" by its end. The space keeps a shorter range such as
        // "J09-J1" from matching "J09-J18 …".
        if ((node >= 0 && BlocksTree.int32Value(row, id) == node) ||
            caption.startsWith(wanted + u' ', Qt::CaseInsensitive) ||
            caption.endsWith(u'(' + wanted + u')', Qt::CaseInsensitive))
            return row;
    }
    return -1;
}
