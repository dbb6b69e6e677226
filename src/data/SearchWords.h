#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// The words of a text as the word search compares them. Pure functions: the word index, the data
// module and the list's marking share them.
//
// A word is folded before it is compared: full Unicode case folding, accents and other marks
// dropped (so the Romanian ă â î ș ş ț ţ meet a a i s s t t), and the British spellings below turned
// American, so that either spelling finds the other:
//
//   ae → e     haemorrhage, anaemia, leukaemia, paediatric (not at the end: vertebrae stays)
//   oe → e     oedema, oesophagus, diarrhoea, foetus, coeliac (not toe, toes, canoe)
//   our → or   tumour, labour, behaviour, colour, odour (after two letters or more; not contour)
//   re → er    centre, fibre, goitre, litre, manoeuvre (at the end, after t, b or v)
//   ise → ize  generalised, hospitalisation, immunise; yse → yze: analyse, paralysed
//   ph → f     sulphate, sulphonamide (after "sul")
//   one by one ageing, grey, mould, defence, offence, licence, programme, aluminium
namespace SearchWords {

struct Word
{
    QString folded;
    // Where the word lies in the text it was read from.
    qsizetype start = 0;
    qsizetype length = 0;
    // What the word adds to a title's length when a search does not hold it: nothing within
    // parentheses or brackets (the WHO's optional words), in a clause that begins with "not" ("site
    // not specified") or "unspecified as", or for a free word; half in a clause that begins with
    // "without" (a clause ends at a comma or at "with" or "due"); one otherwise, twice that for a
    // word that narrows the code to patients of a kind (newborn, pregnancy, congenital).
    float weight = 1;
    // The parts of a hyphenated word joined ("gastro-oesophageal" is also "gastroesophageal"), so
    // that either way of writing it finds the other; it comes after its parts.
    bool joined = false;
};

QString fold(QStringView word);

// Remembers how the words it has met fold, for reading many texts of the same words: the index of
// the whole classification meets a few words many times over.
class FoldCache final
{
public:
    struct Folded
    {
        QString word;
        bool free = false;
    };
    const Folded &get(QStringView word);

private:
    QHash<QString, Folded> m_folded;
};

// The words of a text: runs of letters, or of digits ("B12" is "b" and "12"); a possessive "'s" is
// dropped; a hyphenated word also gives its parts joined.
QList<Word> words(QStringView text, FoldCache *cache = nullptr);

// Words that never decide a match on their own: the small words ("of", "with", "unspecified", ...)
// and what clinicians add that the classification seldom tells apart (left, right, bilateral,
// mild, severe, community acquired, suspected, ...). They still rank the rows that hold them first.
bool isStopWord(QStringView folded);
// Of those, the words clinicians add that the classification seldom tells apart: they rank the
// codes that hold them first as any word does, without deciding which codes are listed.
bool isModifierWord(QStringView folded);
// Words that do not make a title longer when it holds them and the search does not: the small
// words, and those that name what is left unspecified ("cause", "site", "origin", "type", ...).
bool isFreeWord(QStringView folded);

// A light stem of a folded English word: plurals, -ed and -ing, and the endings that turn a noun
// into an adjective and back ("prostatic" and "prostate", "hypertrophic" and "hypertrophy",
// "diabetes" and "diabetic"). Words that end in -itis, -osis or -oma keep their ending: gastritis is
// not gastric.
QString stem(QStringView folded);

// The Damerau distance (an added, dropped or changed letter, or two neighbours swapped, each
// counting one) when it is at most limit; limit + 1 otherwise.
int typoDistance(QStringView a, QStringView b, int limit);
// How many typos a word of this length may carry and still match: none below five letters, one
// up to eight, two up to fourteen, three from fifteen on.
int typosAllowed(qsizetype length);

// What a clinician writes for what the WHO writes otherwise, all folded: "kidney" is also "renal",
// "heart attack" is "myocardial infarction", "copd" is "chronic obstructive pulmonary disease".
struct Synonym
{
    QStringList phrase;
    QList<QStringList> meanings;
};
const QList<Synonym> &synonyms();

} // namespace SearchWords
