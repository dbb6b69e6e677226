/*
 * Turns text into words that a search can compare. fold lowers a word, decomposing it and dropping
 * marks when it is not ASCII, then americanizes its spelling; FoldCache keeps that result, and
 * whether the word is free, for each distinct raw word. words splits a title into Words weighted
 * by clause, brackets and word lists, and adds a joined Word for each hyphenated or
 * letter-and-digit compound. stem, typoDistance with typosAllowed, the sorted word lists and the
 * synonyms table give the further ways a search word may meet a title word.
 */
#include "data/SearchWords.h"

#include <QChar>

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace SearchWords {

namespace {

// Declared ahead because words() weighs population words before the list is defined below.
bool isPopulationWord(QStringView folded);

bool isAsciiLetter(QChar c)
{
    // Only a-z: stem leaves a word holding any other character, an upper-case letter included,
    // unstemmed.
    return c >= u'a' && c <= u'z';
}

// An empty suffix always matches, which the -our rule relies on for a word that ends in "our".
bool endsWith(const QString &word, const char *suffix)
{
    const qsizetype length = qsizetype(std::strlen(suffix));
    if (word.size() < length)
        return false;
    const QChar *tail = word.constData() + word.size() - length;
    for (qsizetype i = 0; i < length; ++i) {
        if (tail[i] != QLatin1Char(suffix[i]))
            return false;
    }
    return true;
}

// The British spellings turned American, on a case-folded word without marks. It runs for every
// word of the classification when the index is built: each rule looks first at what it needs.
void americanize(QString &word)
{
    // Words of three characters or fewer are never changed; "grey" is the shortest whole-word
    // entry.
    if (word.size() < 4)
        return;
    static const std::array<std::pair<QLatin1StringView, QLatin1StringView>, 9> whole{{
        {QLatin1StringView("ageing"), QLatin1StringView("aging")},
        {QLatin1StringView("grey"), QLatin1StringView("gray")},
        {QLatin1StringView("mould"), QLatin1StringView("mold")},
        {QLatin1StringView("defence"), QLatin1StringView("defense")},
        {QLatin1StringView("offence"), QLatin1StringView("offense")},
        {QLatin1StringView("licence"), QLatin1StringView("license")},
        {QLatin1StringView("programme"), QLatin1StringView("program")},
        {QLatin1StringView("programmes"), QLatin1StringView("programs")},
        {QLatin1StringView("aluminium"), QLatin1StringView("aluminum")},
    }};
    for (const auto &[british, american] : whole) {
        // Length and first letter are compared before the whole text, so most words fail at once.
        // A whole-word swap returns straight away, so "programmes" becomes "programs" and no
        // suffix rule sees it.
        if (word.size() == british.size() && word.front() == QLatin1Char(british.front()) &&
            word == british) {
            word = american;
            return;
        }
    }
    // ae and oe inside a word: haemorrhage, oedema, diarrhoea. A Latin plural keeps its ending
    // (vertebrae), and so do toe, toes and their like.
    for (qsizetype i = 0; i + 2 < word.size(); ++i) {
        // The pair is never the last two characters (i + 2 < size), so a final ae or oe stays.
        // "haemorrhage" becomes "hemorrhage", "oedema" "edema", "diarrhoea" "diarrhea". The
        // removal shifts the rest left, and the loop then reads the character after the new "e".
        if ((word[i] == u'a' || word[i] == u'o') && word[i + 1] == u'e') {
            // "oes" closing a word, as in "toes" or "heroes", keeps its "oe".
            const bool pluralOfToe = word[i] == u'o' && i + 3 == word.size() && word[i + 2] == u's';
            if (!pluralOfToe) {
                word.remove(i + 1, 1);
                word[i] = u'e';
            }
        }
    }
    // Read once, before the rules below change the word, so the -ise test sees the ending the word
    // had before -re became -er.
    const QChar last = word.back();
    // -our: tumour, labour, behaviour; only after two letters or more, and not after c or t
    // (scour, contour, detour keep theirs).
    if (word.contains(QLatin1StringView("our"))) {
        static const std::array<const char *, 8> afterOur{"", "s", "ed", "ing", "ite", "ites", "able", "al"};
        for (const char *tail : afterOur) {
            // at is where "our" must start for tail to follow it. "tumours" with tail "s": at = 7
            // - 1 - 3 = 3, "our" sits there after "m", and removing the "u" at 4 gives "tumors".
            // at >= 2 wants two letters before it, so "hour" stays.
            const qsizetype at = word.size() - qsizetype(std::strlen(tail)) - 3;
            if (at >= 2 && QStringView(word).mid(at, 3) == u"our" && endsWith(word, tail) &&
                word[at - 1] != u'c' && word[at - 1] != u't') {
                word.remove(at + 1, 1);
                break;
            }
        }
    }
    // -tre, -bre, -vre at the end: centre, fibre, manoeuvre.
    if (last == u'e' || last == u's') {
        for (const char *tail : {"re", "res"}) {
            const qsizetype length = qsizetype(std::strlen(tail));
            // At least three characters must precede the ending. "fibre" has 'b' before "re", so
            // its last two become "er": "fiber"; "centres" through "res" becomes "centers". A word
            // ends in at most one of the two tails.
            if (word.size() > length + 2 && endsWith(word, tail)) {
                const QChar before = word[word.size() - length - 1];
                if (before == u't' || before == u'b' || before == u'v') {
                    word[word.size() - length] = u'e';
                    word[word.size() - length + 1] = u'r';
                }
            }
        }
    }
    // -ise, -isation, -ised, -ising; -yse, -ysed, -ysing.
    if (last == u'e' || last == u's' || last == u'd' || last == u'g' || last == u'n') {
        static const std::array<const char *, 10> ise{"isations", "isation", "ised", "ises",  "ising",
                                                      "ise",      "ysed",    "yses", "ysing", "yse"};
        // Each tail starts with i or y, and the s after it becomes z: "organisation" (12
        // characters, tail "isation") has its 's' at 6 turned, giving "organization"; "analyse"
        // gives "analyze". At least three characters must precede the tail, so "rise" stays. Only
        // the first tail that fits is used.
        for (const char *tail : ise) {
            const qsizetype length = qsizetype(std::strlen(tail));
            if (word.size() > length + 2 && endsWith(word, tail)) {
                word[word.size() - length + 1] = u'z';
                break;
            }
        }
    }
    // The "ph" at 3 and 4 becomes "f": "sulphate" gives "sulfate".
    if (word.front() == u's' && word.startsWith(QLatin1StringView("sulph")))
        word.replace(3, 2, QStringLiteral("f"));
}

// A letter of another script that carries no mark to drop but stands for a Latin one.
QChar plainLetter(QChar c)
{
    switch (c.unicode()) {
    case 0x0131: // dotless i
        return u'i';
    case 0x0142: // l with stroke
        return u'l';
    case 0x00F8: // o with stroke
        return u'o';
    case 0x0111: // d with stroke
        return u'd';
    default:
        return c;
    }
}

} // namespace

QString fold(QStringView word)
{
    // Pure ASCII takes the fast path, where only A-Z are lowered. Anything else is case-folded,
    // decomposed by NFKD and stripped of combining marks, so "Ménière" folds to "meniere"; æ, œ, ß
    // and ẞ, which decomposition leaves whole, are spelled out.
    const bool ascii = std::all_of(word.cbegin(), word.cend(), [](QChar c) { return c.unicode() < 0x80; });
    QString folded;
    if (ascii) {
        folded.resize(word.size());
        QChar *out = folded.data();
        for (const QChar c : word)
            *out++ = c >= u'A' && c <= u'Z' ? QChar(c.unicode() + 32) : c;
    } else {
        const QString decomposed = word.toString().toCaseFolded().normalized(QString::NormalizationForm_KD);
        folded.clear();
        for (const QChar c : decomposed) {
            if (c.isMark())
                continue;
            if (c == QChar(0x00E6)) // æ
                folded += QStringLiteral("ae");
            else if (c == QChar(0x00DF) || c == QChar(0x1E9E)) // ß, ẞ: what full case folding makes of them
                folded += QStringLiteral("ss");
            else if (c == QChar(0x0153)) // œ
                folded += QStringLiteral("oe");
            else
                folded += plainLetter(c);
        }
    }
    // Both paths end in the same spelling rules, so "Tumour" and "tumor" fold alike.
    americanize(folded);
    return folded;
}

// Keys are the raw words as written, before folding, so "Tumour" and "tumour" take separate
// entries with the same result.
const FoldCache::Folded &FoldCache::get(QStringView word)
{
    // The key borrows the text's characters while it is looked up.
    const auto found = m_folded.constFind(QString::fromRawData(word.data(), word.size()));
    if (found != m_folded.constEnd())
        return *found;
    Folded folded;
    folded.word = fold(word);
    folded.free = isFreeWord(folded.word);
    // toString gives the stored key characters of its own, so the entry no longer borrows the
    // caller's text.
    return *m_folded.insert(word.toString(), folded);
}

namespace {

// The length a word of the clause that word opens adds: 1 after "with" or "due", 0.5 after
// "without", 0 after "not" or "unspecified as"; any other word goes on in the clause.
float clauseFrom(const QString &word, const QList<Word> &before, float clause)
{
    // "with" and "due" restore full weight even after "not"; any other word keeps the current
    // value until punctuation resets it.
    if (word == u"with" || word == u"due")
        return 1;
    if (word == u"without")
        return 0.5f;
    if (word == u"not" || (word == u"as" && !before.isEmpty() && before.last().folded == u"unspecified"))
        return 0;
    return clause;
}

} // namespace

QList<Word> words(QStringView text, FoldCache *cache)
{
    QList<Word> found;
    // A guess of one word per six characters, plus two, to spare most regrowth.
    found.reserve(text.size() / 6 + 2);
    int depth = 0;
    // The length a word of the clause being read adds: 1 outside a clause, 0.5 after "without",
    // 0 after "not" or "unspecified as".
    float clause = 1;
    // The first of the parts of the hyphenated or letter-and-digit word being read, for their
    // joined form; -1 between words.
    qsizetype compoundFirst = -1;
    qsizetype i = 0;
    const qsizetype size = text.size();
    // Marks count as word characters, so a base letter with a combining mark stays one word.
    const auto isWordChar = [](QChar c) { return c.isLetterOrNumber() || c.isMark(); };
    const auto endCompound = [&] {
        // At least two parts are needed: "covid-19" yields "covid", "19" and a joined "covid19"
        // spanning both parts and the hyphen. A lone word also opens a compound but adds nothing
        // here.
        if (compoundFirst >= 0 && found.size() - compoundFirst >= 2) {
            Word joined;
            joined.start = found[compoundFirst].start;
            joined.length = found.last().start + found.last().length - joined.start;
            // Its parts already count for the title's length.
            joined.weight = 0;
            joined.joined = true;
            for (qsizetype p = compoundFirst; p < found.size(); ++p)
                joined.folded += found[p].folded;
            found.append(joined);
        }
        compoundFirst = -1;
    };
    while (i < size) {
        const QChar c = text[i];
        if (!isWordChar(c)) {
            // Every word inside brackets weighs 0; a closing bracket with none open is ignored. A
            // comma, semicolon, colon or full stop restores full weight.
            if (c == u'(' || c == u'[')
                ++depth;
            else if ((c == u')' || c == u']') && depth > 0)
                --depth;
            else if (c == u',' || c == u';' || c == u':' || c == u'.')
                clause = 1;
            const bool hyphen = c == u'-' || c == QChar(0x2010) || c == QChar(0x2011);
            // Only a hyphen with word characters on both sides keeps the compound open; any other
            // separator, or a hyphen at either end of the text, closes it.
            const bool continues =
                hyphen && i > 0 && i + 1 < size && isWordChar(text[i - 1]) && isWordChar(text[i + 1]);
            if (!continues)
                endCompound();
            // A possessive 's ends here: Alzheimer's, Bell's.
            if ((c == u'\'' || c == QChar(0x2019)) && i + 1 < size && text[i + 1].toLower() == u's' &&
                (i + 2 == size || !isWordChar(text[i + 2])) && i > 0 && isWordChar(text[i - 1]))
                i += 2;
            else
                ++i;
            continue;
        }
        const bool digits = c.isDigit();
        const qsizetype start = i;
        // A run also stops where digits meet letters, so "B12" gives "b" and "12"; with no
        // separator between them the compound stays open and endCompound adds "b12".
        while (i < size && isWordChar(text[i]) && text[i].isDigit() == digits)
            ++i;
        Word word;
        word.start = start;
        word.length = i - start;
        bool free = false;
        if (cache) {
            const FoldCache::Folded &folded = cache->get(text.mid(start, i - start));
            word.folded = folded.word;
            free = folded.free;
        } else {
            word.folded = fold(text.mid(start, i - start));
            free = isFreeWord(word.folded);
        }
        // The clause takes the word itself into account first, so in "fracture of femur without
        // displacement" the weights are 1, 0, 1, 0, 0.5: "of" is free, "without" is set to 0
        // below, and "with", "not", "as" and "due" are small words and weigh 0 as well.
        clause = clauseFrom(word.folded, found, clause);
        // A population word that keeps any weight has it doubled next, so "neonatal" outside a
        // clause weighs 2.
        word.weight = depth > 0 || free || word.folded == u"without" ? 0 : clause;
        // A title for a population of its own answers a search that does not name it the less.
        if (word.weight > 0 && isPopulationWord(word.folded))
            word.weight *= 2;
        // A compound still open here goes on: its hyphen or its letters and digits lead here.
        if (compoundFirst < 0)
            compoundFirst = found.size();
        found.append(word);
    }
    // The text may end inside a compound, which is closed here.
    endCompound();
    return found;
}

namespace {

// binary_search needs each list below kept in ascending UTF-16 order. 13 is the length of
// "uncomplicated", the longest word listed, so the cut-off changes no answer.
bool inSortedList(const QStringList &list, QStringView word)
{
    // Every word of the classification is looked up here when the index is built: most are longer
    // than any of the list's.
    if (word.size() > 13)
        return false;
    return std::binary_search(list.cbegin(), list.cend(), word,
                              [](QStringView a, QStringView b) { return a < b; });
}

bool isSmallWord(QStringView folded)
{
    static const QStringList small{
        QStringLiteral("a"),          QStringLiteral("an"),        QStringLiteral("and"),
        QStringLiteral("as"),         QStringLiteral("at"),        QStringLiteral("by"),
        QStringLiteral("classified"), QStringLiteral("due"),       QStringLiteral("elsewhere"),
        QStringLiteral("for"),        QStringLiteral("from"),      QStringLiteral("in"),
        QStringLiteral("into"),       QStringLiteral("is"),        QStringLiteral("nos"),
        QStringLiteral("not"),        QStringLiteral("of"),        QStringLiteral("on"),
        QStringLiteral("or"),         QStringLiteral("otherwise"), QStringLiteral("specified"),
        QStringLiteral("the"),        QStringLiteral("to"),        QStringLiteral("unspecified"),
        QStringLiteral("with")};
    return inSortedList(small, folded);
}

// Words that narrow a code to patients of a kind: newborns, pregnancy, birth.
bool isPopulationWord(QStringView folded)
{
    static const QStringList population{
        QStringLiteral("birth"),     QStringLiteral("childbirth"), QStringLiteral("congenital"),
        QStringLiteral("fetal"),     QStringLiteral("fetus"),      QStringLiteral("maternal"),
        QStringLiteral("neonatal"),  QStringLiteral("newborn"),    QStringLiteral("obstetric"),
        QStringLiteral("perinatal"), QStringLiteral("pregnancy"),  QStringLiteral("puerperal"),
        QStringLiteral("puerperium")};
    return inSortedList(population, folded);
}

} // namespace

// Modifiers are stop words but not free words, so words() still gives them weight.
bool isModifierWord(QStringView folded)
{
    static const QStringList modifiers{
        QStringLiteral("acquired"),  QStringLiteral("acute"),     QStringLiteral("bilateral"),
        QStringLiteral("chronic"),   QStringLiteral("community"), QStringLiteral("condition"),
        QStringLiteral("disease"),   QStringLiteral("disorder"),  QStringLiteral("hospital"),
        QStringLiteral("known"),     QStringLiteral("left"),      QStringLiteral("mild"),
        QStringLiteral("moderate"),  QStringLiteral("possible"),  QStringLiteral("presumed"),
        QStringLiteral("probable"),  QStringLiteral("right"),     QStringLiteral("severe"),
        QStringLiteral("suspected"), QStringLiteral("syndrome"),  QStringLiteral("uncomplicated"),
        QStringLiteral("unilateral")};
    return inSortedList(modifiers, folded);
}

bool isStopWord(QStringView folded)
{
    return isSmallWord(folded) || isModifierWord(folded);
}

bool isFreeWord(QStringView folded)
{
    // Free words weigh 0 in a title: the small words, and the nouns an "unspecified ..." phrase
    // names, as in "unspecified site".
    static const QStringList unspecifiedWhat{
        QStringLiteral("agent"),  QStringLiteral("cause"),    QStringLiteral("mention"),
        QStringLiteral("nature"), QStringLiteral("organism"), QStringLiteral("origin"),
        QStringLiteral("part"),   QStringLiteral("parts"),    QStringLiteral("region"),
        QStringLiteral("site"),   QStringLiteral("sites"),    QStringLiteral("type")};
    return isSmallWord(folded) || inSortedList(unspecifiedWhat, folded);
}

QString stem(QStringView folded)
{
    QString word = folded.toString();
    // Words of three characters or fewer, or holding anything but a-z (digits, other scripts),
    // come back unchanged.
    if (word.size() <= 3 || !std::all_of(word.cbegin(), word.cend(), isAsciiLetter))
        return word;
    // -itis, -osis and -oma words stay whole, and -omas loses only its s, so "carcinomas" meets
    // "carcinoma" and neither is cut further.
    if (endsWith(word, "itis") || endsWith(word, "osis") || endsWith(word, "oma"))
        return word;
    if (endsWith(word, "omas"))
        return word.chopped(1);
    // Removes suffix only when at least keep characters remain, and reports whether it did.
    const auto chopIf = [&word](QLatin1StringView suffix, qsizetype keep) {
        if (word.size() - suffix.size() >= keep && word.endsWith(suffix)) {
            word.chop(suffix.size());
            return true;
        }
        return false;
    };
    // Plurals.
    if (word.size() > 4 && endsWith(word, "ies"))
        word.replace(word.size() - 3, 3, QStringLiteral("y"));
    else if (endsWith(word, "sses") || endsWith(word, "xes") || endsWith(word, "ches") ||
             endsWith(word, "shes"))
        word.chop(2);
    else if (word.endsWith(u's') && !endsWith(word, "ss") && !endsWith(word, "us") && !endsWith(word, "is") &&
             !endsWith(word, "as"))
        word.chop(1);
    // -ing and -ed; a doubled consonant left behind goes with them (bleeding, but not "bleed").
    if (chopIf(QLatin1StringView("ing"), 4) || chopIf(QLatin1StringView("ed"), 4)) {
        // "ed" is only tried when "ing" was not removed. "clotting" leaves "clott", whose doubled
        // t goes: "clot". A doubled vowel, y, l, s or z stays, as does any pair in a word under
        // five letters: "bleeding" gives "bleed".
        const qsizetype n = word.size();
        if (n >= 5 && word[n - 1] == word[n - 2] && QStringLiteral("aeiouylsz").indexOf(word[n - 1]) < 0)
            word.chop(1);
    }
    static const std::array<QLatin1StringView, 26> endings{
        QLatin1StringView("ically"), QLatin1StringView("ancy"), QLatin1StringView("ency"),
        QLatin1StringView("ical"),   QLatin1StringView("ment"), QLatin1StringView("ness"),
        QLatin1StringView("ity"),    QLatin1StringView("ism"),  QLatin1StringView("ial"),
        QLatin1StringView("ary"),    QLatin1StringView("ory"),  QLatin1StringView("ive"),
        QLatin1StringView("ous"),    QLatin1StringView("ion"),  QLatin1StringView("ian"),
        QLatin1StringView("ant"),    QLatin1StringView("ent"),  QLatin1StringView("ic"),
        QLatin1StringView("al"),     QLatin1StringView("ar"),   QLatin1StringView("ia"),
        QLatin1StringView("um"),     QLatin1StringView("us"),   QLatin1StringView("y"),
        QLatin1StringView("e"),      QLatin1StringView("i")};
    // Only the first ending in list order that leaves four characters is removed, so an ending
    // stands before the shorter ones it ends with ("ical" before "al", "ity" before "y").
    // "infection" loses "ion": "infect".
    for (const QLatin1StringView ending : endings) {
        if (chopIf(ending, 4))
            break;
    }
    // What an ending leaves: esophage(al), bacteri(um), defici(ent).
    if (!chopIf(QLatin1StringView("e"), 4))
        chopIf(QLatin1StringView("i"), 4);
    return word;
}

// Insertions, deletions, substitutions and swaps of two adjacent characters each cost 1, so
// "ulcre" against "ulcer" is 1. Any distance above limit is reported as limit + 1.
int typoDistance(QStringView a, QStringView b, int limit)
{
    const qsizetype n = a.size();
    const qsizetype m = b.size();
    if (std::abs(n - m) > limit)
        return limit + 1;
    // With one side empty the distance is the other's length, at most limit after the check above.
    if (n == 0 || m == 0)
        return int(std::max(n, m));
    // Optimal string alignment over three rows of the table; words are short.
    constexpr qsizetype MaxLength = 64;
    // Rows of 64 cells hold words of up to 63 characters; longer words only match exactly.
    if (n >= MaxLength || m >= MaxLength)
        return a == b ? 0 : limit + 1;
    std::array<int, MaxLength> twoBack{}, previous{}, current{};
    // Row 0: turning nothing into j characters of b takes j insertions.
    for (qsizetype j = 0; j <= m; ++j)
        previous[size_t(j)] = int(j);
    for (qsizetype i = 1; i <= n; ++i) {
        current[0] = int(i);
        int rowBest = current[0];
        for (qsizetype j = 1; j <= m; ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            int value = std::min(
                {previous[size_t(j)] + 1, current[size_t(j - 1)] + 1, previous[size_t(j - 1)] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                value = std::min(value, twoBack[size_t(j - 2)] + 1);
            current[size_t(j)] = value;
            rowBest = std::min(rowBest, value);
        }
        // No cell falls below the least of the row above, a swap's cell included, so once a whole
        // row exceeds limit the result must too.
        if (rowBest > limit)
            return limit + 1;
        twoBack = previous;
        previous = current;
    }
    return std::min(previous[size_t(m)], limit + 1);
}

// Search words under five characters must match exactly; five to eight allow one edit, nine to
// fourteen two, fifteen or more three.
int typosAllowed(qsizetype length)
{
    if (length < 5)
        return 0;
    if (length < 9)
        return 1;
    return length < 15 ? 2 : 3;
}

namespace {

// The clinician's word on the left, what the WHO's titles and terms say on the right; a meaning of
// several words must be found whole. Plain words only, folded as fold() folds them.
constexpr std::pair<const char *, const char *> SynonymPairs[] = {
    // Organs and their adjectives.
    {"kidney", "renal|nephric"},
    {"renal", "kidney"},
    {"heart", "cardiac"},
    {"cardiac", "heart"},
    {"liver", "hepatic"},
    {"hepatic", "liver"},
    {"lung", "pulmonary"},
    {"pulmonary", "lung"},
    {"stomach", "gastric"},
    {"gastric", "stomach"},
    {"bowel", "intestine|intestinal"},
    {"brain", "cerebral"},
    {"cerebral", "brain"},
    {"femoral", "femur"},
    {"uterine", "uterus"},
    {"uterus", "uterine"},
    {"cervical", "cervix"},
    {"eye", "ocular"},
    {"ocular", "eye"},
    {"skin", "cutaneous"},
    {"tooth", "dental"},
    {"mouth", "oral"},
    {"oral", "mouth"},
    {"facial", "face"},
    {"biliary", "bile"},
    {"leg", "lower limb|lower extremity|leg"},
    {"legs", "lower limbs|lower extremities|legs"},
    {"thigh", "lower limb|thigh"},
    {"arm", "upper limb|arm"},
    {"forearm", "upper limb|forearm"},
    {"venous", "vein"},
    {"vein", "venous"},
    {"teeth", "dental|tooth"},
    // Clinicians' words.
    {"cancer", "malignant neoplasm|carcinoma"},
    {"carcinoma", "malignant neoplasm"},
    {"adenocarcinoma", "malignant neoplasm|carcinoma"},
    {"malignancy", "malignant neoplasm"},
    {"metastasis", "secondary malignant neoplasm"},
    {"metastases", "secondary malignant neoplasm"},
    {"metastatic", "secondary malignant neoplasm"},
    {"tumor", "neoplasm"},
    {"neoplasm", "tumor"},
    {"stone", "calculus"},
    {"calculus", "stone"},
    {"bleeding", "hemorrhage"},
    {"bleed", "hemorrhage"},
    {"hemorrhage", "bleeding"},
    {"flu", "influenza"},
    {"shingles", "zoster"},
    {"chickenpox", "varicella"},
    {"eczema", "dermatitis"},
    {"osteoarthritis", "arthrosis|gonarthrosis|coxarthrosis"},
    {"seizure", "convulsion|epilepsy"},
    {"convulsion", "seizure"},
    {"hematoma", "hemorrhage"},
    {"overdose", "poisoning"},
    {"laceration", "open wound"},
    {"regurgitation", "insufficiency|incompetence"},
    {"lymphadenopathy", "enlarged lymph nodes"},
    {"herniation", "displacement|prolapse"},
    {"herniated", "displacement|prolapse"},
    {"fibroid", "leiomyoma|fibromyoma"},
    {"wax", "cerumen"},
    {"earwax", "cerumen"},
    {"piles", "hemorrhoids"},
    {"gallstone", "calculus gallbladder|cholelithiasis"},
    {"heart attack", "myocardial infarction"},
    {"blood loss", "hemorrhage|posthemorrhagic"},
    {"high blood pressure", "hypertension"},
    {"high cholesterol", "hypercholesterolemia"},
    {"kidney injury", "renal failure"},
    {"kidney failure", "renal failure"},
    {"ischemic stroke", "cerebral infarction"},
    {"hemorrhagic stroke", "intracerebral hemorrhage"},
    {"insulin dependent", "type 1"},
    {"non insulin dependent", "type 2"},
    {"colorectal", "colon|rectum|rectosigmoid"},
    // What patients say.
    {"bladder infection", "cystitis"},
    {"kidney infection", "pyelonephritis"},
    {"ear infection", "otitis"},
    {"sinus infection", "sinusitis"},
    {"throat infection", "pharyngitis"},
    {"chest infection", "lower respiratory infection"},
    {"yeast infection", "candidiasis"},
    {"pink eye", "conjunctivitis"},
    {"heartburn", "gastroesophageal reflux"},
    {"high blood sugar", "hyperglycemia"},
    {"low blood sugar", "hypoglycemia"},
    {"low blood pressure", "hypotension"},
    {"blood clot", "thrombosis|embolism"},
    {"stomach flu", "gastroenteritis"},
    {"bed sore", "decubitus"},
    {"pressure sore", "pressure ulcer|decubitus"},
    {"slipped disc", "disc displacement"},
    {"broken", "fracture"},
    {"bruise", "contusion"},
    {"fits", "convulsions"},
    // Roman numerals, as older texts and clinicians write types and stages.
    {"i", "1"},
    {"ii", "2"},
    {"iii", "3"},
    {"iv", "4"},
    {"v", "5"},
    {"vi", "6"},
    {"vii", "7"},
    {"viii", "8"},
    {"ix", "9"},
    {"x", "10"},
    {"1", "i"},
    {"2", "ii"},
    {"3", "iii"},
    {"4", "iv"},
    {"5", "v"},
    {"6", "vi"},
    {"7", "vii"},
    {"8", "viii"},
    {"9", "ix"},
    {"10", "x"},
    // Pains by their Greek names.
    {"neck pain", "cervicalgia"},
    {"back pain", "dorsalgia"},
    {"joint pain", "arthralgia"},
    {"muscle pain", "myalgia"},
    {"ear pain", "otalgia"},
    {"nerve pain", "neuralgia"},
    {"neuropathic pain", "neuralgia"},
    {"breast pain", "mastodynia"},
    // Abbreviations.
    {"copd", "chronic obstructive pulmonary disease"},
    {"chf", "congestive heart failure"},
    {"ckd", "chronic kidney disease"},
    {"aki", "acute renal failure"},
    {"uti", "urinary tract infection"},
    {"uri", "upper respiratory infection"},
    {"urti", "upper respiratory infection"},
    {"dvt", "deep vein thrombosis"},
    {"pe", "pulmonary embolism"},
    {"mi", "myocardial infarction"},
    {"ami", "acute myocardial infarction"},
    {"stemi", "acute transmural myocardial infarction"},
    {"nstemi", "acute subendocardial myocardial infarction"},
    {"tia", "transient ischemic attack"},
    {"cva", "cerebrovascular accident"},
    {"gerd", "gastroesophageal reflux"},
    {"gord", "gastroesophageal reflux"},
    {"ibs", "irritable bowel syndrome"},
    {"bph", "hyperplasia prostate"},
    {"ra", "rheumatoid arthritis"},
    {"oa", "arthrosis"},
    {"sle", "systemic lupus erythematosus"},
    {"ms", "multiple sclerosis"},
    {"tb", "tuberculosis"},
    {"af", "atrial fibrillation"},
    {"afib", "atrial fibrillation"},
    {"cad", "coronary artery"},
    {"htn", "hypertension"},
    {"dm", "diabetes mellitus"},
    {"ptsd", "posttraumatic stress"},
    {"adhd", "attention deficit hyperactivity"},
    {"ocd", "obsessive compulsive"},
    {"osa", "obstructive sleep apnea"},
    {"bppv", "benign paroxysmal vertigo"},
    {"pcos", "polycystic ovarian syndrome"},
    {"pid", "pelvic inflammatory disease"},
    {"rsv", "respiratory syncytial virus"},
    {"dka", "diabetic ketoacidosis"},
    {"ards", "respiratory distress syndrome"},
    {"lbp", "low back pain"},
    {"uc", "ulcerative colitis"},
    {"svt", "supraventricular tachycardia"},
    {"pvd", "peripheral vascular disease"},
    {"pad", "peripheral vascular disease"},
};

} // namespace

// Built on the first call and kept from then on; C++ runs that build once even across threads.
// Each phrase becomes a word list, and each meaning its own word list: "leg" gets
// ["lower","limb"], ["lower","extremity"] and ["leg"]. The pairs run one way, so both directions
// are listed where both are wanted, as for "renal" and "kidney".
const QList<Synonym> &synonyms()
{
    static const QList<Synonym> table = [] {
        QList<Synonym> list;
        for (const auto &[phrase, meanings] : SynonymPairs) {
            Synonym synonym;
            synonym.phrase = QString::fromLatin1(phrase).split(u' ');
            for (const QString &meaning : QString::fromLatin1(meanings).split(u'|'))
                synonym.meanings.append(meaning.split(u' '));
            list.append(synonym);
        }
        return list;
    }();
    return table;
}

} // namespace SearchWords
