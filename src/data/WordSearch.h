#pragma once

#include "data/SearchWords.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// The search by words: every word of the search, in any order, found at the start of a word of a
// row's title, its inclusion terms, its long title or those of its category; words folded,
// stemmed, their synonyms and, for longer words, a typo forgiven; the rows ranked. Pure: built from
// texts, tested without a database or a screen.

// A search text read as words. Each word the user typed is a concept that a row must hold, one of
// its alternatives being enough; a phrase with a synonym ("heart attack") also gives another
// reading of the whole search with the phrase replaced, and so do two words that the
// classification writes as one ("heat stroke", "heatstroke").
class WordQuery final
{
public:
    WordQuery() = default;
    // known tells whether the classification has a word: two typed words are read as one only then.
    explicit WordQuery(QStringView text, const std::function<bool(const QString &word)> &known = {});

    struct Concept
    {
        // The typed word first (matched also as a prefix and with typos), then its synonyms.
        QStringList alternatives;
        bool typed = true;
        // A stop word: it never decides whether a row is listed. A modifier (acute, left, severe)
        // ranks the rows as any word does; a small word (of, with) only a little.
        bool optional = false;
        bool modifier = false;
        // The typed words it stands for, as bits of their place among the significant words.
        quint32 words = 0;
    };
    using Reading = QList<Concept>;

    const QString &text() const { return m_text; }
    bool isEmpty() const { return m_readings.isEmpty(); }
    // The first reading is the search as typed.
    const QList<Reading> &readings() const { return m_readings; }
    // How many words decide a match.
    int wordCount() const { return m_wordCount; }

private:
    QString m_text;
    QList<Reading> m_readings;
    int m_wordCount = 0;
};

class WordIndex final
{
public:
    // A code of the classification as the search reads it: a list row, or a category whose
    // subcategories are rows (its title and terms count for them).
    struct Entry
    {
        QString code;
        QString title;
        QString longTitle;
        QStringList terms;
        // The row of the list, -1 for a code that is no row.
        int row = -1;
    };
    void build(const QList<Entry> &entries);
    void clear();
    bool isEmpty() const { return m_codes.empty(); }
    // Rough bytes held, for the measurements.
    qsizetype memoryUse() const;

    // Where a listed row's match comes from.
    enum class Source
    {
        Title,
        LongTitle,
        Term,
        CategoryTitle,
        CategoryTerm
    };
    struct Hit
    {
        int row = -1;
        double score = 0;
        int words = 0; // how many of the search's words the row holds
        Source source = Source::Title;
        // The term or the category's title that holds what the row's own title lacks, and the code
        // it belongs to; empty when the row's title holds it all.
        QString via;
        QString viaCode;
    };
    struct Result
    {
        QList<Hit> hits; // best first
        int wordCount = 0;
        // How many words the listed rows hold: below wordCount, the match is partial.
        int matchedWords = 0;
        bool partial() const { return matchedWords < wordCount; }
        // The words of the classification, folded, that answered the search.
        QSet<QString> answering;
        // Where the words of text that answered the search lie, as pairs of start and length.
        QList<std::pair<qsizetype, qsizetype>> marks(QStringView text) const;
    };
    // The rows that answer query, ranked; allowed, when given, says which rows may be listed.
    Result search(const WordQuery &query, const std::function<bool(int row)> &allowed = {}) const;
    // The same of a text, read with this classification's words.
    Result search(QStringView text, const std::function<bool(int row)> &allowed = {}) const;
    // Whether the classification has the folded word.
    bool knows(const QString &word) const { return m_wordId.contains(word); }

private:
    struct Unit
    {
        int code = -1;
        Source kind = Source::Title;
        // An inclusion term that says "NOS": the code is the one for what the term names.
        bool generic = false;
        // A title that says "unspecified": the code for a search that does not specify.
        bool unspecified = false;
        // Its words that make it longer (SearchWords::Word::weight), in m_unitWords.
        int firstWord = 0;
        int wordEnd = 0;
        QString text;
    };
    struct UnitWord
    {
        int word = -1;
        float weight = 0;
    };
    struct Code
    {
        QString code;
        int parent = -1;
        int row = -1;
        int firstUnit = 0;
        int unitEnd = 0;
    };
    // The vocabulary's words that answer a wanted, with how well.
    void matchConcept(const WordQuery::Concept &wanted, std::vector<std::pair<int, float>> &out) const;
    int addWord(const QString &folded);

    // A search goes reading by reading (WordSearch.cpp): the units that hold its words, then each
    // row, ranked by its best unit; a row keeps its best reading.
    struct Pass;
    struct Candidate;
    void matchReading(Pass &pass, Result &result) const;
    // The row's units, its own and its category's, that hold a word of the reading.
    void collectRowUnits(int own, Pass &pass) const;
    // The row's score by its best unit; chosen is that unit's index in pass.rowUnits.
    double scoreRow(int own, const Pass &pass, int &chosen) const;
    // Why the row is listed: the unit that ranks it, or, when that is the own title, the unit that
    // holds most of the words the title lacks.
    void explainRow(int own, const Pass &pass, int chosen, Candidate &candidate) const;
    // The weight of a unit's words that no word of the reading answers.
    double unmatchedWeight(int unit, int number) const;
    void collectHits(const std::vector<Candidate> &best, Result &result) const;

    std::vector<Code> m_codes;
    std::vector<Unit> m_units;
    std::vector<UnitWord> m_unitWords;
    std::vector<int> m_codeOfRow;
    // The vocabulary: each folded word once, with the units that hold it.
    QStringList m_words;
    QHash<QString, int> m_wordId;
    std::vector<std::vector<int>> m_postings;
    // The vocabulary in order, for prefixes; by stem; by length with a mask of its letters, for typos.
    std::vector<int> m_sorted;
    QHash<QString, std::vector<int>> m_byStem;
    // The words that begin as compounds do (intra-, poly-, ...), by what follows that beginning.
    QHash<QString, std::vector<int>> m_byRemainder;
    std::vector<std::vector<std::pair<int, quint32>>> m_byLength;

    // Work space of a search, kept to spare allocating it again for every key.
    mutable std::vector<int> m_slotOfUnit;
    // Which words of the vocabulary answer the reading being searched: those equal to the search's
    // number answer it.
    mutable std::vector<int> m_answeredIn;
    mutable int m_searchNumber = 0;
};
