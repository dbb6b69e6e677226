// The search by words as pure functions: how words fold, split, stem and forgive a typo, and how
// the index ranks the codes of a small classification of our own.

#include "data/SearchWords.h"
#include "data/WordSearch.h"

#include <QTest>

class TestSearchWords : public QObject
{
    Q_OBJECT
private slots:
    // Each of these slots runs once per row of its matching _data slot.
    void fold_data();
    void fold();
    void words_data();
    void words();
    void stem_data();
    void stem();
    void typoDistance_data();
    void typoDistance();

    void ranks_data();
    void ranks();
    void partialMatchListsTheRowsWithMostWords();
    void restrictionLimitsTheRows();
    void whyListed_data();
    void whyListed();
    void marks_data();
    void marks();
    void hostileTexts();
};

void TestSearchWords::fold_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("folded");

    // Each row gives a word and its folded form; rows that keep a spelling show where a rule must
    // not fire, such as a final ae of a Latin plural, oe in toes, or our in contour and four.
    QTest::newRow("case") << QStringLiteral("PNEUMONIA") << QStringLiteral("pneumonia");
    QTest::newRow("ae") << QStringLiteral("Haemorrhage") << QStringLiteral("hemorrhage");
    QTest::newRow("ae twice") << QStringLiteral("anaemia") << QStringLiteral("anemia");
    QTest::newRow("Latin plural keeps ae") << QStringLiteral("vertebrae") << QStringLiteral("vertebrae");
    QTest::newRow("oe at the start") << QStringLiteral("Oedema") << QStringLiteral("edema");
    QTest::newRow("oe inside") << QStringLiteral("diarrhoea") << QStringLiteral("diarrhea");
    QTest::newRow("toes keep oe") << QStringLiteral("toes") << QStringLiteral("toes");
    QTest::newRow("our") << QStringLiteral("tumours") << QStringLiteral("tumors");
    QTest::newRow("iour") << QStringLiteral("behaviour") << QStringLiteral("behavior");
    QTest::newRow("contour keeps our") << QStringLiteral("contour") << QStringLiteral("contour");
    QTest::newRow("four keeps our") << QStringLiteral("four") << QStringLiteral("four");
    QTest::newRow("tre") << QStringLiteral("centre") << QStringLiteral("center");
    QTest::newRow("bres") << QStringLiteral("fibres") << QStringLiteral("fibers");
    QTest::newRow("goitre") << QStringLiteral("Goitre") << QStringLiteral("goiter");
    QTest::newRow("ise") << QStringLiteral("generalised") << QStringLiteral("generalized");
    QTest::newRow("isation") << QStringLiteral("hospitalisation") << QStringLiteral("hospitalization");
    QTest::newRow("yse") << QStringLiteral("paralysed") << QStringLiteral("paralyzed");
    QTest::newRow("sulph") << QStringLiteral("Sulphonamides") << QStringLiteral("sulfonamides");
    QTest::newRow("one by one") << QStringLiteral("Ageing") << QStringLiteral("aging");
    // Letters with a comma below, a cedilla or a circumflex lose the mark, and sharp s becomes two
    // letters.
    QTest::newRow("Romanian comma below") << QStringLiteral("Infecții") << QStringLiteral("infectii");
    QTest::newRow("Romanian cedilla") << QStringLiteral("ŞTIINŢĂ") << QStringLiteral("stiinta");
    QTest::newRow("circumflex") << QStringLiteral("Îngrijire") << QStringLiteral("ingrijire");
    QTest::newRow("Sjögren") << QStringLiteral("Sjögren") << QStringLiteral("sjogren");
    QTest::newRow("Barré") << QStringLiteral("Barré") << QStringLiteral("barre");
    QTest::newRow("sharp s folds fully") << QStringLiteral("Straße") << QStringLiteral("strasse");
    QTest::newRow("digits") << QStringLiteral("12") << QStringLiteral("12");
}

void TestSearchWords::fold()
{
    QFETCH(QString, word);
    QFETCH(QString, folded);
    // The first comparison checks the row; the one after checks that folding an already folded
    // word changes nothing.
    QCOMPARE(SearchWords::fold(word), folded);
    // A British word and its American spelling meet.
    QCOMPARE(SearchWords::fold(SearchWords::fold(word)), folded);
}

void TestSearchWords::words_data()
{
    QTest::addColumn<QString>("text");
    // Each word folded, with the weight it adds to the text's length; "+" marks a joined word.
    QTest::addColumn<QStringList>("expected");

    // Per these rows: words in parentheses weigh 0; after without, the first word weighs 0.5 and
    // the rest 0 until with ends the clause; a not clause weighs 0 throughout; type weighs 0 where
    // the 2 after it counts.
    QTest::newRow("optional words in parentheses")
        << QStringLiteral("Essential (primary) hypertension")
        << QStringList{QStringLiteral("essential 1"), QStringLiteral("primary 0"),
                       QStringLiteral("hypertension 1")};
    QTest::newRow("without clause counts half")
        << QStringLiteral("Type 2 diabetes mellitus without complications")
        << QStringList{QStringLiteral("type 0"),     QStringLiteral("2 1"),
                       QStringLiteral("diabetes 1"), QStringLiteral("mellitus 1"),
                       QStringLiteral("without 0"),  QStringLiteral("complications 0.5")};
    QTest::newRow("with ends the clause")
        << QStringLiteral("Hepatitis without delta-agent with coma")
        << QStringList{QStringLiteral("hepatitis 1"),   QStringLiteral("without 0"),
                       QStringLiteral("delta 0.5"),     QStringLiteral("agent 0"),
                       QStringLiteral("deltaagent+ 0"), QStringLiteral("with 0"),
                       QStringLiteral("coma 1")};
    QTest::newRow("not clause is free")
        << QStringLiteral("Stroke, not specified as haemorrhage")
        << QStringList{QStringLiteral("stroke 1"), QStringLiteral("not 0"), QStringLiteral("specified 0"),
                       QStringLiteral("as 0"), QStringLiteral("hemorrhage 0")};
    // A hyphen, or a switch between letters and digits, keeps each part as its own word and adds
    // the joined form, marked "+" and weighing 0.
    QTest::newRow("hyphen joins") << QStringLiteral("Gastro-oesophageal reflux")
                                  << QStringList{QStringLiteral("gastro 1"), QStringLiteral("esophageal 1"),
                                                 QStringLiteral("gastroesophageal+ 0"),
                                                 QStringLiteral("reflux 1")};
    QTest::newRow("letters and digits part")
        << QStringLiteral("Vitamin B12")
        << QStringList{QStringLiteral("vitamin 1"), QStringLiteral("b 1"), QStringLiteral("12 1"),
                       QStringLiteral("b12+ 0")};
    QTest::newRow("possessive dropped")
        << QStringLiteral("Alzheimer's disease")
        << QStringList{QStringLiteral("alzheimer 1"), QStringLiteral("disease 1")};
    // Text made only of spaces and punctuation yields no words.
    QTest::newRow("punctuation only") << QStringLiteral(" ,.;:-()[] ") << QStringList{};
}

void TestSearchWords::words()
{
    QFETCH(QString, text);
    QFETCH(QStringList, expected);
    QStringList found;
    for (const SearchWords::Word &word : SearchWords::words(text)) {
        // The weight is printed as a double so a half shows as 0.5 and a whole as 1.
        found.append(word.folded + (word.joined ? QStringLiteral("+") : QString()) + u' ' +
                     QString::number(double(word.weight)));
        // Where it lies names it.
        if (!word.joined)
            QCOMPARE(SearchWords::fold(QStringView(text).mid(word.start, word.length)), word.folded);
    }
    // A joined word has no single span of its own in the text, so only unjoined words had their
    // start and length checked.
    QCOMPARE(found, expected);
}

void TestSearchWords::stem_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("same");

    // Each row says whether two forms reduce to the same stem: adjectives, plurals and related
    // nouns meet, while gastric and gastritis stay apart and a short word is left as it is.
    QTest::newRow("prostatic") << QStringLiteral("prostatic") << QStringLiteral("prostate") << true;
    QTest::newRow("hypertrophic") << QStringLiteral("hypertrophic") << QStringLiteral("hypertrophy") << true;
    QTest::newRow("diabetic") << QStringLiteral("diabetic") << QStringLiteral("diabetes") << true;
    QTest::newRow("plural") << QStringLiteral("fractures") << QStringLiteral("fracture") << true;
    QTest::newRow("arteries") << QStringLiteral("arteries") << QStringLiteral("arterial") << true;
    QTest::newRow("esophageal") << QStringLiteral("esophageal") << QStringLiteral("esophagus") << true;
    QTest::newRow("pregnancy") << QStringLiteral("pregnancy") << QStringLiteral("pregnant") << true;
    QTest::newRow("hypertensive") << QStringLiteral("hypertensive") << QStringLiteral("hypertension") << true;
    QTest::newRow("organ is not its inflammation")
        << QStringLiteral("gastric") << QStringLiteral("gastritis") << false;
    QTest::newRow("short words stay") << QStringLiteral("renal") << QStringLiteral("ren") << false;
}

void TestSearchWords::stem()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, same);
    QCOMPARE(SearchWords::stem(a) == SearchWords::stem(b), same);
}

void TestSearchWords::typoDistance_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("distance");

    QTest::newRow("same") << QStringLiteral("hernia") << QStringLiteral("hernia") << 0;
    // Swapped neighbouring letters count as one edit, like a dropped, added or changed letter.
    QTest::newRow("dropped") << QStringLiteral("hyperthophy") << QStringLiteral("hypertrophy") << 1;
    QTest::newRow("added") << QStringLiteral("illiness") << QStringLiteral("illness") << 1;
    QTest::newRow("changed") << QStringLiteral("infektion") << QStringLiteral("infection") << 1;
    QTest::newRow("swapped") << QStringLiteral("diabeets") << QStringLiteral("diabetes") << 1;
    QTest::newRow("two") << QStringLiteral("cholecystisits") << QStringLiteral("cholecystitis") << 2;
    // Rows past the limit give their true distance, but with a limit of 2 the function is expected
    // to return 3 for anything beyond it, hence the std::min below.
    QTest::newRow("beyond the limit") << QStringLiteral("abcdefgh") << QStringLiteral("hgfedcba") << 3;
    QTest::newRow("lengths apart") << QStringLiteral("a") << QStringLiteral("abcdef") << 3;
}

void TestSearchWords::typoDistance()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, distance);
    QCOMPARE(SearchWords::typoDistance(a, b, 2), std::min(distance, 3));
    // The same distance is required with the arguments in either order.
    QCOMPARE(SearchWords::typoDistance(b, a, 2), std::min(distance, 3));
}

namespace {

// A classification small enough to read: its rows are the codes with a row.
QList<WordIndex::Entry> sample()
{
    // Builds an entry from a Latin-1 code and a UTF-8 title, so titles with diacritics keep them;
    // terms default to none.
    const auto entry = [](const char *code, const char *title, int row, QStringList terms = {}) {
        WordIndex::Entry e;
        e.code = QString::fromLatin1(code);
        e.title = QString::fromUtf8(title);
        e.row = row;
        e.terms = std::move(terms);
        return e;
    };
    // E11 and J15 have row -1, so they are never listed themselves; the category rows show that
    // the title and terms of E11 still reach E11.0 and E11.9.
    return {
        entry("A01.0", "Typhoid fever", 0, {QStringLiteral("Infection due to Salmonella typhi")}),
        entry("A09.0", "Infecții intestinale de origine infecțioasă", 1),
        entry("D50.9", "Iron deficiency anaemia, unspecified", 2),
        entry("D62", "Acute posthaemorrhagic anaemia", 3),
        entry("E11", "Type 2 diabetes mellitus", -1, {QStringLiteral("non-insulin-dependent diabetes")}),
        entry("E11.0", "With coma", 4),
        entry("E11.9", "Without complications", 5),
        entry("J15", "Bacterial pneumonia, not elsewhere classified", -1),
        entry("J15.0", "Pneumonia due to Klebsiella pneumoniae", 6),
        entry("J15.9", "Bacterial pneumonia, unspecified", 7),
        entry("J18.9", "Pneumonia, unspecified", 8, {QStringLiteral("Pneumonia NOS")}),
        entry("K40.2", "Bilateral inguinal hernia, without obstruction or gangrene", 9),
        entry("K40.9", "Unilateral or unspecified inguinal hernia, without obstruction or gangrene", 10),
        entry("K81.0", "Acute cholecystitis", 11),
        entry("N40", "Hyperplasia of prostate", 12, {QStringLiteral("Hypertrophy (benign) of prostate")}),
        entry("P29.2", "Neonatal hypertension", 13),
        entry("I10", "Essential (primary) hypertension", 14,
              {QStringLiteral("Hypertension (arterial) (benign) (essential) NOS")}),
        entry("C50.9", "Malignant neoplasm: Breast, unspecified", 15),
        entry("I21.9", "Acute myocardial infarction, unspecified", 16),
    };
}

// Maps each hit back to the code of the entry with that row, keeping the order of the hits; a hit
// whose row no entry has adds nothing.
QStringList codesOf(const WordIndex::Result &result, const QList<WordIndex::Entry> &entries)
{
    QStringList codes;
    for (const WordIndex::Hit &hit : result.hits) {
        for (const WordIndex::Entry &entry : entries) {
            if (entry.row == hit.row)
                codes.append(entry.code);
        }
    }
    return codes;
}

} // namespace

void TestSearchWords::ranks_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("first");

    // Each row names the code that must be ranked first for its search.
    QTest::newRow("words in any order") << QStringLiteral("pneumonia bacterial") << QStringLiteral("J15.9");
    QTest::newRow("title with fewest words to spare")
        << QStringLiteral("pneumonia") << QStringLiteral("J18.9");
    QTest::newRow("inclusion term") << QStringLiteral("salmonella typhi") << QStringLiteral("A01.0");
    // Hypertension alone must rank I10 first through its term, ahead of P29.2, whose title also
    // holds the word.
    QTest::newRow("term beats a longer title") << QStringLiteral("hypertension") << QStringLiteral("I10");
    QTest::newRow("category's title") << QStringLiteral("type 2 diabetes") << QStringLiteral("E11.9");
    QTest::newRow("category's title and own") << QStringLiteral("diabetes coma") << QStringLiteral("E11.0");
    QTest::newRow("category's term") << QStringLiteral("non insulin dependent coma")
                                     << QStringLiteral("E11.0");
    QTest::newRow("American spelling") << QStringLiteral("iron deficiency anemia") << QStringLiteral("D50.9");
    QTest::newRow("stem and a typo") << QStringLiteral("benign prostatic hyperthophy")
                                     << QStringLiteral("N40");
    QTest::newRow("two typos in a long word") << QStringLiteral("cholecystisits") << QStringLiteral("K81.0");
    QTest::newRow("diacritics left out") << QStringLiteral("infectii intestinale") << QStringLiteral("A09.0");
    // Each typed word may be only the start of a word in the title.
    QTest::newRow("prefixes") << QStringLiteral("bil ingu her") << QStringLiteral("K40.2");
    QTest::newRow("modifier and stop words")
        << QStringLiteral("bilateral inguinal hernia") << QStringLiteral("K40.2");
    // Neither cancer nor attack appears in the sample, so these rows expect the index to know
    // synonyms of its own.
    QTest::newRow("synonym") << QStringLiteral("breast cancer") << QStringLiteral("C50.9");
    QTest::newRow("phrase synonym") << QStringLiteral("heart attack") << QStringLiteral("I21.9");
    QTest::newRow("blood loss") << QStringLiteral("acute blood loss anemia") << QStringLiteral("D62");
}

void TestSearchWords::ranks()
{
    QFETCH(QString, search);
    QFETCH(QString, first);
    const QList<WordIndex::Entry> entries = sample();
    WordIndex index;
    index.build(entries);
    const WordIndex::Result result = index.search(WordQuery(search));
    const QStringList codes = codesOf(result, entries);
    // The message lists every code found, to show the ranking when the first one is wrong.
    QVERIFY2(!codes.isEmpty() && codes.first() == first, qPrintable(codes.join(u' ')));
    // partial() false means some row matched every word of the search.
    QVERIFY(!result.partial());
    // Ties go in the list's order, and the same search ranks the same way every time.
    QCOMPARE(codesOf(index.search(WordQuery(search)), entries), codes);
}

void TestSearchWords::partialMatchListsTheRowsWithMostWords()
{
    const QList<WordIndex::Entry> entries = sample();
    WordIndex index;
    index.build(entries);
    // No row holds all three words, so the search falls back to the rows that hold the most of
    // them, here two.
    const WordIndex::Result result = index.search(WordQuery(QStringLiteral("typhoid bacterial pneumonia")));
    QVERIFY(result.partial());
    QCOMPARE(result.wordCount, 3);
    QCOMPARE(result.matchedWords, 2);
    const QStringList codes = codesOf(result, entries);
    QCOMPARE(codes.value(0), QStringLiteral("J15.9"));
    // Only the rows that hold two of the words: pneumonia alone, or typhoid alone, does not.
    QVERIFY(!codes.contains(QStringLiteral("J18.9")));
    QVERIFY(!codes.contains(QStringLiteral("A01.0")));
    // Every listed row holds exactly the largest number of words matched, never fewer.
    for (const WordIndex::Hit &hit : result.hits)
        QCOMPARE(hit.words, 2);

    // Words found nowhere and an empty query both give no hits rather than every row.
    QVERIFY(index.search(WordQuery(QStringLiteral("zzzz qqqq"))).hits.isEmpty());
    QVERIFY(index.search(WordQuery()).hits.isEmpty());
}

void TestSearchWords::restrictionLimitsTheRows()
{
    const QList<WordIndex::Entry> entries = sample();
    WordIndex index;
    index.build(entries);
    // The second argument is asked about each row; only rows 6 and 7 pass, so J18.9 and the other
    // pneumonia rows drop out.
    const WordIndex::Result result =
        index.search(WordQuery(QStringLiteral("pneumonia")), [](int row) { return row == 6 || row == 7; });
    QStringList codes = codesOf(result, entries);
    // Sorted because only which rows remain is under test, not their order.
    codes.sort();
    QCOMPARE(codes, (QStringList{QStringLiteral("J15.0"), QStringLiteral("J15.9")}));
}

void TestSearchWords::whyListed_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("via");

    // Source tells where the matched words of a hit came from: its own title or term, or the title
    // or term of its category; via holds that text, and stays empty for a hit on its own title.
    QTest::newRow("own title") << QStringLiteral("typhoid") << QStringLiteral("A01.0")
                               << int(WordIndex::Source::Title) << QString();
    QTest::newRow("own term") << QStringLiteral("salmonella") << QStringLiteral("A01.0")
                              << int(WordIndex::Source::Term)
                              << QStringLiteral("Infection due to Salmonella typhi");
    QTest::newRow("category's title")
        << QStringLiteral("diabetes") << QStringLiteral("E11.9") << int(WordIndex::Source::CategoryTitle)
        << QStringLiteral("Type 2 diabetes mellitus");
    QTest::newRow("category's term") << QStringLiteral("insulin") << QStringLiteral("E11.0")
                                     << int(WordIndex::Source::CategoryTerm)
                                     << QStringLiteral("non-insulin-dependent diabetes");
}

void TestSearchWords::whyListed()
{
    QFETCH(QString, search);
    QFETCH(QString, code);
    QFETCH(int, source);
    QFETCH(QString, via);
    const QList<WordIndex::Entry> entries = sample();
    WordIndex index;
    index.build(entries);
    const WordIndex::Result result = index.search(WordQuery(search));
    const QStringList codes = codesOf(result, entries);
    // at also indexes the hits, since codesOf gives one code per hit in hit order when rows are
    // unique, as they are in the sample.
    const qsizetype at = codes.indexOf(code);
    QVERIFY2(at >= 0, qPrintable(codes.join(u' ')));
    QCOMPARE(int(result.hits[at].source), source);
    QCOMPARE(result.hits[at].via, via);
    // A hit through its category also names that category's code, E11 for both category rows.
    if (source == int(WordIndex::Source::CategoryTitle) || source == int(WordIndex::Source::CategoryTerm))
        QCOMPARE(result.hits[at].viaCode, QStringLiteral("E11"));
}

void TestSearchWords::marks_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("marked");

    // marks returns the spans of the text's words that answered the search, each whole word, even
    // when the search gave only a prefix, another spelling or a typo.
    QTest::newRow("whole words") << QStringLiteral("pneumonia bacterial")
                                 << QStringLiteral("Bacterial pneumonia, unspecified")
                                 << QStringList{QStringLiteral("Bacterial"), QStringLiteral("pneumonia")};
    QTest::newRow("prefix marks the word")
        << QStringLiteral("pneum") << QStringLiteral("Pneumonia due to Klebsiella pneumoniae")
        << QStringList{QStringLiteral("Pneumonia"), QStringLiteral("pneumoniae")};
    QTest::newRow("British word for an American one")
        << QStringLiteral("anemia") << QStringLiteral("Iron deficiency anaemia")
        << QStringList{QStringLiteral("anaemia")};
    QTest::newRow("a typo") << QStringLiteral("hyperthophy")
                            << QStringLiteral("Hypertrophy (benign) of prostate")
                            << QStringList{QStringLiteral("Hypertrophy")};
    // A search for the joined form marks the hyphenated word once, as a single span.
    QTest::newRow("hyphenated once") << QStringLiteral("gastroesophageal")
                                     << QStringLiteral("Gastro-oesophageal reflux disease")
                                     << QStringList{QStringLiteral("Gastro-oesophageal")};
    QTest::newRow("nothing") << QStringLiteral("zzzz") << QStringLiteral("Typhoid fever") << QStringList{};
}

void TestSearchWords::marks()
{
    QFETCH(QString, search);
    QFETCH(QString, text);
    QFETCH(QStringList, marked);
    // The words of the text that answered the search over a classification that holds it.
    QList<WordIndex::Entry> entries = sample();
    // The text is added under an unused code with the next free row, so the search runs over an
    // index that holds it.
    WordIndex::Entry entry;
    entry.code = QStringLiteral("Z99.9");
    entry.title = text;
    entry.row = int(entries.size());
    entries.append(entry);
    WordIndex index;
    index.build(entries);
    QStringList found;
    for (const auto &[start, length] : index.search(search).marks(text))
        found.append(text.mid(start, length));
    QCOMPARE(found, marked);
}

void TestSearchWords::hostileTexts()
{
    // Whatever is typed or pasted: long, odd characters, many words, only punctuation.
    const QList<WordIndex::Entry> entries = sample();
    WordIndex index;
    index.build(entries);
    // A 5000-letter word, a hundred one-letter words, a UTF-8 byte string, punctuation and bare
    // quotes, and two 70-letter words.
    const QStringList texts{
        QString(5000, u'a'), QStringLiteral("a ").repeated(100),
        QString::fromUtf8("\xF0\x9F\x98\x80 \xE2\x80\xAE \x00 \t\n"), QStringLiteral("()()[][] - - '' ''s"),
        QStringLiteral("x").repeated(70) + QStringLiteral(" ") + QStringLiteral("y").repeated(70)};
    for (const QString &text : texts) {
        const WordIndex::Result result = index.search(text);
        // Hits may never outnumber the entries.
        QVERIFY(result.hits.size() <= entries.size());
        // The spans are not checked; marks must simply return, both on a title from the index and
        // on the typed text itself.
        result.marks(entries.first().title);
        result.marks(text);
    }
}

QTEST_APPLESS_MAIN(TestSearchWords)
#include "tst_searchwords.moc"
