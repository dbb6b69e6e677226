#include "data/WordSearch.h"

#include "data/NoteText.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>

namespace {

// How well a word answers a wanted, best first. A word found through a synonym counts a little
// less than the word typed, so that the clinician's own word ranks first where both are found.
constexpr double WholeWord = 1.0;
constexpr double SameStem = 0.9;
constexpr double SynonymFactor = 0.85;
constexpr double OneTypo = 0.6;
constexpr double TwoTypos = 0.45;
constexpr double ThreeTypos = 0.35;
double typoQuality(int distance)
{
    return distance == 1 ? OneTypo : distance == 2 ? TwoTypos : ThreeTypos;
}
// A prefix counts more the more of the word it covers, never as much as the whole word.
double prefixQuality(qsizetype typed, qsizetype word)
{
    // One or two letters begin too many words to say much: "c" in "hepatitis c" is the letter
    // before it is the beginning of "chronic".
    if (typed <= 2)
        return typed == 1 ? 0.3 : 0.45;
    return 0.55 + 0.3 * double(typed) / double(word);
}

// How much a unit's words count, by where they lie for the row. A term that says "NOS" names what
// the code is for, as much as its title does.
double unitWeight(WordIndex::Source kind, bool own, bool generic)
{
    switch (kind) {
    case WordIndex::Source::Title:
        return own ? 1.0 : 0.72;
    case WordIndex::Source::LongTitle:
        return own ? 0.95 : 0.72;
    case WordIndex::Source::Term:
    case WordIndex::Source::CategoryTerm:
    case WordIndex::Source::CategoryTitle:
        if (generic)
            return own ? 0.96 : 0.75;
        return own ? 0.88 : 0.66;
    }
    return 0;
}

// Between rows that match as well: the one whose own title says less beside the search, and says
// "unspecified", first.
constexpr double OwnTitleWordCost = 0.005;
constexpr double UnspecifiedBonus = 0.006;

// A word that matches nothing of the classification is looked for inside longer words, weakly:
// its root after a beginning that only grades it (dyslipidemia, hyperlipidemia), or a word it
// ends in (angioedema, edema).
constexpr double SameRoot = 0.45;
constexpr double EndsInWord = 0.4;
constexpr qsizetype ShortestRoot = 5;
const std::array<QLatin1StringView, 10> GradingBeginnings{
    QLatin1StringView("hyper"), QLatin1StringView("hypo"),  QLatin1StringView("dys"),
    QLatin1StringView("poly"),  QLatin1StringView("oligo"), QLatin1StringView("brady"),
    QLatin1StringView("tachy"), QLatin1StringView("hemi"),  QLatin1StringView("an"),
    QLatin1StringView("a")};

// The word without a grading beginning, empty when it has none or too little is left.
QStringView rootOf(QStringView word)
{
    for (const QLatin1StringView beginning : GradingBeginnings) {
        if (word.size() - beginning.size() >= ShortestRoot && word.startsWith(beginning))
            return word.mid(beginning.size());
    }
    return {};
}

// What the words of the search that a row holds outside its best unit count, beside those in it.
constexpr double ElsewhereFactor = 0.7;
// What a small word of the search (of, with) that the row holds adds to its rank.
constexpr double OptionalWordBonus = 0.03;
// A later reading (the search with a synonym's phrase replaced) ranks a little below the search as
// typed.
constexpr double RewrittenReading = 0.97;

bool isDigitWord(QStringView word)
{
    return !word.isEmpty() && word.front().isDigit();
}

quint32 letterMask(QStringView word)
{
    quint32 mask = 0;
    for (const QChar c : word)
        mask |= c >= u'a' && c <= u'z' ? 1u << (c.unicode() - u'a') : 1u << 31;
    return mask;
}

// Whether a word typed is a phrase's word of the synonyms: the same, of the same stem, or the same
// but for a typo.
bool sameStemAs(const QString &phraseWord, const QString &typed)
{
    if (phraseWord == typed || SearchWords::stem(phraseWord) == SearchWords::stem(typed))
        return true;
    const int allowed = SearchWords::typosAllowed(phraseWord.size());
    return allowed > 0 && SearchWords::typoDistance(phraseWord, typed, allowed) <= allowed;
}

// Two forms of one word that the stems miss: after five letters or more in common, the shorter
// ends at most two letters later and the longer at most five (pancreas and pancreatic, larynx and
// laryngeal); never an organ and its inflammation (gastric and gastritis).
constexpr qsizetype NearFormStem = 5;
constexpr double NearForm = 0.75;
bool nearForms(QStringView a, QStringView b)
{
    const qsizetype shorter = std::min(a.size(), b.size());
    const qsizetype longer = std::max(a.size(), b.size());
    qsizetype common = 0;
    while (common < shorter && a[common] == b[common])
        ++common;
    if (common < NearFormStem || common < shorter - 2 || longer - common > 5 || a == b)
        return false;
    const auto inflamed = [](QStringView word) { return word.endsWith(u"itis") || word.endsWith(u"itides"); };
    return !inflamed(a) && !inflamed(b);
}

// A word within a longer one after one of these beginnings: cerebral in intracerebral,
// neuropathy in polyneuropathy.
constexpr double WithinCompound = 0.7;
constexpr qsizetype ShortestWithinCompound = 5;
// Not "sub" nor "para": subacute is not acute, paratyphoid is not typhoid.
const std::array<QLatin1StringView, 9> CompoundBeginnings{
    QLatin1StringView("endo"),  QLatin1StringView("epi"),   QLatin1StringView("extra"),
    QLatin1StringView("infra"), QLatin1StringView("inter"), QLatin1StringView("intra"),
    QLatin1StringView("peri"),  QLatin1StringView("poly"),  QLatin1StringView("supra")};

// What follows a compound's beginning, empty when the word has none.
QStringView withinCompound(QStringView word)
{
    for (const QLatin1StringView beginning : CompoundBeginnings) {
        if (word.size() - beginning.size() >= ShortestWithinCompound && word.startsWith(beginning))
            return word.mid(beginning.size());
    }
    return {};
}

using Concept = WordQuery::Concept;
using Reading = WordQuery::Reading;

// The search as typed: a concept for each word, with its synonyms of one word as alternatives.
Reading readAsTyped(const QList<SearchWords::Word> &typed, int &wordCount)
{
    const bool allStop = std::all_of(typed.cbegin(), typed.cend(), [](const SearchWords::Word &word) {
        return SearchWords::isStopWord(word.folded);
    });
    Reading asTyped;
    for (const SearchWords::Word &word : typed) {
        Concept wanted;
        wanted.alternatives.append(word.folded);
        wanted.optional = !allStop && SearchWords::isStopWord(word.folded);
        wanted.modifier = wanted.optional && SearchWords::isModifierWord(word.folded);
        if (!wanted.optional)
            wanted.words = 1u << wordCount++;
        for (const SearchWords::Synonym &synonym : SearchWords::synonyms()) {
            if (synonym.phrase.size() != 1 || !sameStemAs(synonym.phrase.front(), word.folded))
                continue;
            for (const QStringList &meaning : synonym.meanings) {
                if (meaning.size() == 1 && !wanted.alternatives.contains(meaning.front()))
                    wanted.alternatives.append(meaning.front());
            }
        }
        asTyped.append(wanted);
    }
    return asTyped;
}

// A phrase of the search that another reading replaces by one of its options.
struct Rewrite
{
    qsizetype first = 0;
    qsizetype count = 0;
    QList<QList<Concept>> options;
};

// The options of a synonym whose phrase covers the typed words covered.
QList<QList<Concept>> synonymOptions(const SearchWords::Synonym &synonym, bool singleWords, quint32 covered)
{
    const auto meaningConcept = [covered](const QStringList &alternatives) {
        Concept wanted;
        wanted.alternatives = alternatives;
        wanted.typed = false;
        wanted.words = covered;
        return wanted;
    };
    if (singleWords) {
        QStringList alternatives;
        for (const QStringList &meaning : synonym.meanings)
            alternatives.append(meaning.front());
        return {{meaningConcept(alternatives)}};
    }
    QList<QList<Concept>> options;
    for (const QStringList &meaning : synonym.meanings) {
        QList<Concept> option;
        for (const QString &word : meaning) {
            if (!SearchWords::isStopWord(word))
                option.append(meaningConcept({word}));
        }
        options.append(option);
    }
    return options;
}

// Phrases with a synonym of several words, or of several words with a synonym.
QList<Rewrite> synonymRewrites(const QList<SearchWords::Word> &typed, const Reading &asTyped)
{
    QList<Rewrite> rewrites;
    for (qsizetype at = 0; at < typed.size(); ++at) {
        for (const SearchWords::Synonym &synonym : SearchWords::synonyms()) {
            const qsizetype length = synonym.phrase.size();
            const bool singleWords =
                std::all_of(synonym.meanings.cbegin(), synonym.meanings.cend(),
                            [](const QStringList &meaning) { return meaning.size() == 1; });
            if ((length == 1 && singleWords) || at + length > typed.size())
                continue;
            bool matches = true;
            for (qsizetype k = 0; k < length && matches; ++k)
                matches = sameStemAs(synonym.phrase[k], typed[at + k].folded);
            if (!matches)
                continue;
            quint32 covered = 0;
            for (qsizetype k = 0; k < length; ++k)
                covered |= asTyped[at + k].words;
            rewrites.append({at, length, synonymOptions(synonym, singleWords, covered)});
            at += length - 1;
            break;
        }
    }
    return rewrites;
}

// Two words that the classification writes as one: "heat stroke" is "heatstroke". Added to
// rewrites, in the order of the search.
void addJoinedWords(const QList<SearchWords::Word> &typed, const Reading &asTyped,
                    const std::function<bool(const QString &word)> &known, QList<Rewrite> &rewrites)
{
    const auto covered = [&rewrites](qsizetype at) {
        return std::any_of(rewrites.cbegin(), rewrites.cend(), [at](const Rewrite &rewrite) {
            return at >= rewrite.first && at < rewrite.first + rewrite.count;
        });
    };
    QList<Rewrite> joined;
    for (qsizetype at = 0; at + 1 < typed.size(); ++at) {
        const QString word = typed[at].folded + typed[at + 1].folded;
        if (covered(at) || covered(at + 1) || asTyped[at].optional || asTyped[at + 1].optional ||
            !known(word))
            continue;
        Concept wanted;
        wanted.alternatives = {word};
        wanted.typed = false;
        wanted.words = asTyped[at].words | asTyped[at + 1].words;
        joined.append({at, 2, {{wanted}}});
        ++at;
    }
    rewrites.append(joined);
    std::sort(rewrites.begin(), rewrites.end(),
              [](const Rewrite &a, const Rewrite &b) { return a.first < b.first; });
}

// Every combination of the rewrites' options, a few at most, each as a reading of the search.
QList<Reading> rewrittenReadings(const Reading &asTyped, const QList<Rewrite> &rewrites)
{
    QList<QList<int>> choices{{}};
    for (const Rewrite &rewrite : rewrites) {
        QList<QList<int>> longer;
        for (const QList<int> &choice : choices) {
            for (int option = 0; option < rewrite.options.size() && longer.size() < 8; ++option)
                longer.append(choice + QList<int>{option});
        }
        choices = longer;
    }
    QList<Reading> readings;
    for (const QList<int> &choice : choices) {
        if (choice.isEmpty())
            continue;
        Reading reading;
        qsizetype next = 0;
        for (int r = 0; r < rewrites.size(); ++r) {
            for (; next < rewrites[r].first; ++next)
                reading.append(asTyped[next]);
            reading.append(rewrites[r].options[choice[r]]);
            next = rewrites[r].first + rewrites[r].count;
        }
        for (; next < asTyped.size(); ++next)
            reading.append(asTyped[next]);
        readings.append(reading);
    }
    return readings;
}

} // namespace

WordQuery::WordQuery(QStringView text, const std::function<bool(const QString &word)> &known)
    : m_text(text.toString())
{
    QList<SearchWords::Word> typed;
    for (const SearchWords::Word &word : SearchWords::words(text)) {
        if (!word.joined)
            typed.append(word);
    }
    // Only 32 words can be told apart; a longer search keeps its first ones.
    if (typed.size() > 32)
        typed.resize(32);
    if (typed.isEmpty())
        return;
    const Reading asTyped = readAsTyped(typed, m_wordCount);
    m_readings.append(asTyped);
    // Phrases with a synonym, and words written as one: each gives the readings with the phrase
    // replaced by one of its meanings.
    QList<Rewrite> rewrites = synonymRewrites(typed, asTyped);
    if (known)
        addJoinedWords(typed, asTyped, known, rewrites);
    m_readings.append(rewrittenReadings(asTyped, rewrites));
}

QList<std::pair<qsizetype, qsizetype>> WordIndex::Result::marks(QStringView text) const
{
    QList<std::pair<qsizetype, qsizetype>> found;
    if (answering.isEmpty())
        return found;
    for (const SearchWords::Word &word : SearchWords::words(text)) {
        if (!answering.contains(word.folded))
            continue;
        // A joined word covers its parts: mark it once.
        while (!found.isEmpty() && found.last().first >= word.start)
            found.removeLast();
        found.append({word.start, word.length});
    }
    return found;
}

void WordIndex::clear()
{
    m_codes.clear();
    m_units.clear();
    m_unitWords.clear();
    m_codeOfRow.clear();
    m_words.clear();
    m_wordId.clear();
    m_postings.clear();
    m_sorted.clear();
    m_byStem.clear();
    m_byRemainder.clear();
    m_byLength.clear();
    m_slotOfUnit.clear();
    m_answeredIn.clear();
}

int WordIndex::addWord(const QString &folded)
{
    const auto found = m_wordId.constFind(folded);
    if (found != m_wordId.constEnd())
        return *found;
    const int id = int(m_words.size());
    m_words.append(folded);
    m_wordId.insert(folded, id);
    m_postings.emplace_back();
    return id;
}

void WordIndex::build(const QList<Entry> &entries)
{
    clear();
    QHash<QString, int> codeIndex;
    codeIndex.reserve(entries.size());
    m_codes.reserve(size_t(entries.size()));
    SearchWords::FoldCache folded;
    const auto addUnit = [this, &folded](int code, Source kind, const QString &text) {
        const int unit = int(m_units.size());
        const int firstWord = int(m_unitWords.size());
        bool generic = false;
        bool unspecified = false;
        for (const SearchWords::Word &word : SearchWords::words(text, &folded)) {
            const int id = addWord(word.folded);
            if (word.weight > 0)
                m_unitWords.push_back({id, word.weight});
            generic = generic || word.folded == u"nos";
            unspecified = unspecified || word.folded == u"unspecified";
            std::vector<int> &posting = m_postings[size_t(id)];
            if (posting.empty() || posting.back() != unit)
                posting.push_back(unit);
        }
        m_units.push_back({code, kind, generic, unspecified, firstWord, int(m_unitWords.size()), text});
    };
    for (const Entry &entry : entries) {
        const int code = int(m_codes.size());
        codeIndex.insert(entry.code, code);
        Code indexed;
        indexed.code = entry.code;
        indexed.row = entry.row;
        indexed.firstUnit = int(m_units.size());
        m_codes.push_back(indexed);
        addUnit(code, Source::Title, entry.title);
        if (!entry.longTitle.isEmpty())
            addUnit(code, Source::LongTitle, entry.longTitle);
        for (const QString &term : entry.terms)
            addUnit(code, Source::Term, term);
        m_codes.back().unitEnd = int(m_units.size());
        if (entry.row >= 0) {
            if (size_t(entry.row) >= m_codeOfRow.size())
                m_codeOfRow.resize(size_t(entry.row) + 1, -1);
            m_codeOfRow[size_t(entry.row)] = code;
        }
    }
    for (Code &code : m_codes)
        code.parent = codeIndex.value(NoteText::parentCode(code.code), -1);

    m_sorted.resize(size_t(m_words.size()));
    for (int id = 0; id < int(m_words.size()); ++id)
        m_sorted[size_t(id)] = id;
    std::sort(m_sorted.begin(), m_sorted.end(), [this](int a, int b) { return m_words[a] < m_words[b]; });
    for (int id = 0; id < int(m_words.size()); ++id) {
        const QString &word = m_words[id];
        m_byStem[SearchWords::stem(word)].push_back(id);
        if (const QStringView rest = withinCompound(word); !rest.isEmpty())
            m_byRemainder[rest.toString()].push_back(id);
        if (size_t(word.size()) >= m_byLength.size())
            m_byLength.resize(size_t(word.size()) + 1);
        m_byLength[size_t(word.size())].emplace_back(id, letterMask(word));
    }
}

qsizetype WordIndex::memoryUse() const
{
    qsizetype bytes = qsizetype(m_codes.size() * sizeof(Code)) + qsizetype(m_units.size() * sizeof(Unit));
    for (const Code &code : m_codes)
        bytes += code.code.capacity() * 2;
    for (const Unit &unit : m_units)
        bytes += unit.text.capacity() * 2;
    for (const QString &word : m_words)
        bytes += word.capacity() * 2 + 32;
    bytes += m_words.size() * 48; // the hash of words
    for (const std::vector<int> &posting : m_postings)
        bytes += qsizetype(posting.capacity() * sizeof(int)) + qsizetype(sizeof(std::vector<int>));
    bytes += qsizetype(m_sorted.size() * sizeof(int));
    for (auto it = m_byStem.cbegin(); it != m_byStem.cend(); ++it)
        bytes += it.key().capacity() * 2 + qsizetype(it.value().capacity() * sizeof(int)) + 64;
    for (auto it = m_byRemainder.cbegin(); it != m_byRemainder.cend(); ++it)
        bytes += it.key().capacity() * 2 + qsizetype(it.value().capacity() * sizeof(int)) + 64;
    for (const auto &bucket : m_byLength)
        bytes += qsizetype(bucket.capacity() * sizeof(std::pair<int, quint32>));
    bytes += qsizetype(m_codeOfRow.size() * sizeof(int) + m_unitWords.size() * sizeof(UnitWord));
    return bytes;
}

void WordIndex::matchConcept(const WordQuery::Concept &wanted, std::vector<std::pair<int, float>> &out) const
{
    out.clear();
    for (qsizetype k = 0; k < wanted.alternatives.size(); ++k) {
        const QString &alternative = wanted.alternatives[k];
        const bool asTyped = k == 0 && wanted.typed;
        const double factor = asTyped ? 1.0 : SynonymFactor;
        if (const int id = m_wordId.value(alternative, -1); id >= 0)
            out.emplace_back(id, float(WholeWord * factor));
        for (const int id : m_byStem.value(SearchWords::stem(alternative)))
            out.emplace_back(id, float(SameStem * factor));
        if (!asTyped || isDigitWord(alternative))
            continue;
        auto it = std::lower_bound(m_sorted.cbegin(), m_sorted.cend(), alternative,
                                   [this](int id, const QString &text) { return m_words[id] < text; });
        for (; it != m_sorted.cend() && m_words[*it].startsWith(alternative); ++it) {
            if (m_words[*it].size() > alternative.size())
                out.emplace_back(*it, float(prefixQuality(alternative.size(), m_words[*it].size())));
        }
        if (alternative.size() >= NearFormStem) {
            const QString stemPart = alternative.left(NearFormStem);
            auto near = std::lower_bound(m_sorted.cbegin(), m_sorted.cend(), stemPart,
                                         [this](int id, const QString &text) { return m_words[id] < text; });
            for (; near != m_sorted.cend() && m_words[*near].startsWith(stemPart); ++near) {
                if (nearForms(alternative, m_words[*near]))
                    out.emplace_back(*near, float(NearForm));
            }
        }
        for (const int id : m_byRemainder.value(alternative))
            out.emplace_back(id, float(WithinCompound));
        const int allowed = SearchWords::typosAllowed(alternative.size());
        if (allowed == 0)
            continue;
        const quint32 mask = letterMask(alternative);
        const qsizetype shortest = alternative.size() - allowed;
        const qsizetype longest = std::min(alternative.size() + allowed, qsizetype(m_byLength.size()) - 1);
        for (qsizetype length = shortest; length <= longest; ++length) {
            for (const auto &[id, letters] : m_byLength[size_t(length)]) {
                if (std::popcount(letters ^ mask) > 2 * allowed)
                    continue;
                const int distance = SearchWords::typoDistance(alternative, m_words[id], allowed);
                if (distance >= 1 && distance <= allowed)
                    out.emplace_back(id, float(typoQuality(distance)));
            }
        }
    }
    if (!out.empty() || !wanted.typed || wanted.alternatives.isEmpty())
        return;
    // Nothing answers the word as typed: its root, or a word it ends in, answers it weakly.
    const QString &typed = wanted.alternatives.front();
    const QStringView root = rootOf(typed);
    for (int id = 0; id < int(m_words.size()); ++id) {
        const QString &word = m_words[id];
        if (!root.isEmpty() && (word.endsWith(root) || rootOf(word) == root))
            out.emplace_back(id, float(SameRoot));
        else if (word.size() >= ShortestRoot && word.size() < typed.size() && typed.endsWith(word))
            out.emplace_back(id, float(EndsInWord));
    }
}

WordIndex::Result WordIndex::search(QStringView text, const std::function<bool(int row)> &allowed) const
{
    return search(WordQuery(text, [this](const QString &word) { return knows(word); }), allowed);
}

// The best of every reading for a row.
struct WordIndex::Candidate
{
    double score = -1e9;
    int words = -1;
    int via = -1; // the unit that holds what the own title lacks
    Source source = Source::Title;
};

// One reading of the search against the index.
struct WordIndex::Pass
{
    struct RowUnit
    {
        int unit;
        int slot;
        double weight;
    };

    Pass(const WordQuery::Reading &reading, int number)
        : reading(reading), concepts(size_t(reading.size())), number(number), weight(concepts, 0.0),
          bestOf(concepts, 0.0)
    {
    }
    // How well the touched unit in slot answers concept j; 0 when it does not.
    float quality(int slot, size_t j) const { return qualities[size_t(slot) * concepts + j]; }
    bool isRanked(size_t j) const { return (ranked >> j & 1) != 0; }
    bool isRequired(size_t j) const { return (required >> j & 1) != 0; }

    const WordQuery::Reading &reading;
    size_t concepts;
    int number;
    // The units that hold a word of the reading, each with a slot of qualities, one per concept.
    std::vector<int> touched;
    std::vector<float> qualities;
    // Each concept's weight (rare words weigh more than common ones); the concepts that decide
    // which rows are listed, and those that rank them.
    std::vector<double> weight;
    quint32 required = 0;
    quint32 ranked = 0;
    double rankedWeight = 0;
    // The concepts each code's units answer.
    std::vector<quint32> codeMask;
    // The row being ranked: its units that answer, and the best quality of each concept among them.
    std::vector<RowUnit> rowUnits;
    std::vector<double> bestOf;
};

void WordIndex::matchReading(Pass &pass, Result &result) const
{
    const size_t concepts = pass.concepts;
    std::vector<int> unitsWith(concepts, 0);
    std::vector<std::pair<int, float>> matches;
    for (size_t j = 0; j < concepts; ++j) {
        matchConcept(pass.reading[qsizetype(j)], matches);
        for (const auto &[word, q] : matches) {
            m_answeredIn[size_t(word)] = pass.number;
            result.answering.insert(m_words[word]);
            for (const int unit : m_postings[size_t(word)]) {
                int &slot = m_slotOfUnit[size_t(unit)];
                if (slot < 0) {
                    slot = int(pass.touched.size());
                    pass.touched.push_back(unit);
                    pass.qualities.resize(pass.qualities.size() + concepts, 0.0f);
                }
                float &held = pass.qualities[size_t(slot) * concepts + j];
                if (held == 0)
                    ++unitsWith[j];
                held = std::max(held, q);
            }
        }
    }
    for (size_t j = 0; j < concepts; ++j) {
        pass.weight[j] = std::log(1.0 + double(m_units.size()) / (1.0 + unitsWith[j]));
        const WordQuery::Concept &wanted = pass.reading[qsizetype(j)];
        if (!wanted.optional)
            pass.required |= 1u << j;
        if (!wanted.optional || wanted.modifier) {
            pass.ranked |= 1u << j;
            pass.rankedWeight += pass.weight[j];
        }
    }
    pass.codeMask.assign(m_codes.size(), 0);
    for (size_t slot = 0; slot < pass.touched.size(); ++slot) {
        quint32 mask = 0;
        for (size_t j = 0; j < concepts; ++j) {
            if (pass.quality(int(slot), j) > 0)
                mask |= 1u << j;
        }
        pass.codeMask[size_t(m_units[size_t(pass.touched[slot])].code)] |= mask;
    }
}

void WordIndex::collectRowUnits(int own, Pass &pass) const
{
    pass.rowUnits.clear();
    std::fill(pass.bestOf.begin(), pass.bestOf.end(), 0.0);
    for (int code = own, depth = 0; code >= 0 && depth < 4; code = m_codes[size_t(code)].parent, ++depth) {
        const Code &holder = m_codes[size_t(code)];
        for (int unit = holder.firstUnit; unit < holder.unitEnd; ++unit) {
            const int slot = m_slotOfUnit[size_t(unit)];
            if (slot < 0)
                continue;
            const Unit &u = m_units[size_t(unit)];
            const double held = unitWeight(u.kind, depth == 0, u.generic);
            pass.rowUnits.push_back({unit, slot, held});
            for (size_t j = 0; j < pass.concepts; ++j)
                pass.bestOf[j] = std::max(pass.bestOf[j], pass.quality(slot, j) * held);
        }
    }
}

double WordIndex::unmatchedWeight(int unit, int number) const
{
    double weight = 0;
    const Unit &u = m_units[size_t(unit)];
    for (int w = u.firstWord; w < u.wordEnd; ++w) {
        const UnitWord &unitWord = m_unitWords[size_t(w)];
        if (m_answeredIn[size_t(unitWord.word)] != number)
            weight += unitWord.weight;
    }
    return weight;
}

double WordIndex::scoreRow(int own, const Pass &pass, int &chosen) const
{
    // The row ranks by the unit that matches the search best: the words it holds, those the row
    // holds elsewhere counting less, and how closely it matches (a title or term with words to spare
    // matches more loosely, the more so the shorter the search).
    const double sought = double(std::popcount(pass.ranked));
    double score = -1;
    chosen = -1;
    for (qsizetype i = 0; i < qsizetype(pass.rowUnits.size()); ++i) {
        const Pass::RowUnit &rowUnit = pass.rowUnits[size_t(i)];
        double held = 0;
        double elsewhere = 0;
        int matched = 0;
        for (size_t j = 0; j < pass.concepts; ++j) {
            if (!pass.isRanked(j))
                continue;
            const double q = pass.quality(rowUnit.slot, j);
            if (q > 0) {
                held += pass.weight[j] * q * rowUnit.weight;
                ++matched;
            } else {
                elsewhere += pass.weight[j] * pass.bestOf[j];
            }
        }
        // What the row's own title adds counts too where the match is its category's: a
        // subcategory says more than its category.
        double extra = unmatchedWeight(rowUnit.unit, pass.number);
        if (m_units[size_t(rowUnit.unit)].code != own)
            extra += unmatchedWeight(m_codes[size_t(own)].firstUnit, pass.number);
        const double closeness = (matched + sought) / (matched + sought + extra);
        const double unitScore = (held + ElsewhereFactor * elsewhere) / pass.rankedWeight * closeness;
        if (unitScore > score) {
            score = unitScore;
            chosen = int(i);
        }
    }
    for (size_t j = 0; j < pass.concepts; ++j) {
        if (!pass.isRanked(j))
            score += OptionalWordBonus * pass.bestOf[j];
    }
    const int ownTitle = m_codes[size_t(own)].firstUnit;
    score -= OwnTitleWordCost * std::min(unmatchedWeight(ownTitle, pass.number), 10.0);
    if (m_units[size_t(ownTitle)].unspecified)
        score += UnspecifiedBonus;
    return score;
}

void WordIndex::explainRow(int own, const Pass &pass, int chosen, Candidate &candidate) const
{
    const Pass::RowUnit &best = pass.rowUnits[size_t(chosen)];
    int via = best.unit;
    if (m_units[size_t(via)].code == own && m_units[size_t(via)].kind == Source::Title) {
        via = -1;
        int most = 0;
        for (const Pass::RowUnit &rowUnit : pass.rowUnits) {
            int lacking = 0;
            for (size_t j = 0; j < pass.concepts; ++j) {
                lacking += pass.isRequired(j) && pass.quality(best.slot, j) <= 0 &&
                           pass.quality(rowUnit.slot, j) > 0;
            }
            if (lacking > most) {
                most = lacking;
                via = rowUnit.unit;
            }
        }
    }
    candidate.via = via;
    if (via < 0) {
        candidate.source = Source::Title;
        return;
    }
    const Unit &u = m_units[size_t(via)];
    candidate.source =
        u.code == own ? u.kind : (u.kind == Source::Term ? Source::CategoryTerm : Source::CategoryTitle);
}

void WordIndex::collectHits(const std::vector<Candidate> &best, Result &result) const
{
    int most = 0;
    for (const Candidate &candidate : best)
        most = std::max(most, candidate.words);
    result.matchedWords = most;
    if (most == 0)
        return;
    for (size_t row = 0; row < best.size(); ++row) {
        const Candidate &candidate = best[row];
        if (candidate.words != most)
            continue;
        Hit hit;
        hit.row = int(row);
        hit.score = candidate.score;
        hit.words = candidate.words;
        hit.source = candidate.source;
        if (candidate.via >= 0) {
            const Unit &unit = m_units[size_t(candidate.via)];
            hit.via = unit.text;
            hit.viaCode = m_codes[size_t(unit.code)].code;
        }
        result.hits.append(hit);
    }
    std::stable_sort(result.hits.begin(), result.hits.end(),
                     [](const Hit &a, const Hit &b) { return a.score > b.score; });
}

WordIndex::Result WordIndex::search(const WordQuery &query, const std::function<bool(int row)> &allowed) const
{
    Result result;
    result.wordCount = query.wordCount();
    if (query.isEmpty() || m_codes.empty())
        return result;
    m_slotOfUnit.resize(m_units.size(), -1);
    m_answeredIn.resize(size_t(m_words.size()), 0);
    std::vector<Candidate> best(m_codeOfRow.size());
    const quint32 allWords = query.wordCount() >= 32 ? ~0u : (1u << query.wordCount()) - 1;
    const QList<WordQuery::Reading> &readings = query.readings();
    for (qsizetype r = 0; r < readings.size(); ++r) {
        Pass pass(readings[r], ++m_searchNumber);
        matchReading(pass, result);
        for (size_t row = 0; row < m_codeOfRow.size(); ++row) {
            const int own = m_codeOfRow[row];
            if (own < 0)
                continue;
            quint32 mask = 0;
            for (int code = own, depth = 0; code >= 0 && depth < 4;
                 code = m_codes[size_t(code)].parent, ++depth)
                mask |= pass.codeMask[size_t(code)];
            if ((mask & pass.required) == 0 || (allowed && !allowed(int(row))))
                continue;
            quint32 missing = 0;
            for (size_t j = 0; j < pass.concepts; ++j) {
                if (pass.isRequired(j) && !(mask >> j & 1))
                    missing |= pass.reading[qsizetype(j)].words;
            }
            const int words = std::popcount(allWords & ~missing);
            Candidate &candidate = best[row];
            if (words < candidate.words || words == 0)
                continue;
            collectRowUnits(own, pass);
            int chosen = -1;
            double score = scoreRow(own, pass, chosen);
            if (r > 0)
                score *= RewrittenReading;
            if (words > candidate.words || score > candidate.score) {
                candidate.words = words;
                candidate.score = score;
                explainRow(own, pass, chosen, candidate);
            }
        }
        for (const int unit : pass.touched)
            m_slotOfUnit[size_t(unit)] = -1;
    }
    collectHits(best, result);
    return result;
}
