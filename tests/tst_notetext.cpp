// The notes' text without a database: rubrics laid out as the WHO prints them, references split into
// links and followed, the codes a code inherits notes from, the records the database keeps.

#include "data/NoteText.h"

#include <QTest>

using namespace NoteText;

namespace {

// Laid-out lines as one text each: a link's text in braces, an item's line after "* ", an
// inclusion under it after "+ ", an exclusion after "- ", a heading after "# ", a numbered note
// after its number and " | ".
QStringList shown(const QList<Line> &lines)
{
    QStringList texts;
    for (const Line &line : lines) {
        QString text;
        // The prefix comes from the line's style alone. A paragraph gets none, and a numbered line
        // puts its own number in front, so a note numbered "1." shows as "1. | " followed by its
        // text.
        switch (line.style) {
        case Line::Style::Paragraph:
            break;
        case Line::Style::Item:
            text = QStringLiteral("* ");
            break;
        case Line::Style::Included:
            text = QStringLiteral("+ ");
            break;
        case Line::Style::Excluded:
            text = QStringLiteral("- ");
            break;
        case Line::Style::Heading:
            text = QStringLiteral("# ");
            break;
        case Line::Style::Numbered:
            text = line.number + QStringLiteral(" | ");
            break;
        }
        // A segment with a non-empty target is a link and is put in braces. Plain segments, such
        // as the " (" and ")" the layout puts around references, are appended as they are. So
        // "E12.-" in the "fragments and a reference" row shows as "({E12.-})".
        for (const Segment &segment : line.segments)
            text += segment.target.isEmpty() ? segment.text : u'{' + segment.text + u'}';
        texts.append(text);
    }
    return texts;
}

} // namespace

// QTest runs each slot that has a matching _data slot once for every row the _data slot adds,
// fetching that row's columns by name.
class TestNoteText final : public QObject
{
    Q_OBJECT

private slots:
    void layOutAsPrinted_data();
    void layOutAsPrinted();
    void referencesLead_data();
    void referencesLead();
    void structureChecked_data();
    void structureChecked();
    void lineageOfCodes_data();
    void lineageOfCodes();
    void recordsReadBack();
    void everyKindShown();
    void beginningPointersFound_data();
    void beginningPointersFound();
    void movedCodesShown();
    void longRubricsCut_data();
    void longRubricsCut();
};

// The structure has one letter for each '#'-separated part of the body. The rows show what each
// letter does: fragments joined by a blank, references as links in parentheses, subscripts joined
// without a blank, and paragraphs, list items, inclusions, exclusions, headings and numbered notes
// each starting a line.
void TestNoteText::layOutAsPrinted_data()
{
    QTest::addColumn<QString>("structure");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("label") << "l"
                           << "Infection due to Salmonella typhi"
                           << QStringList{"Infection due to Salmonella typhi"};
    // "diabetes mellitus (in):" and "malnutrition-related" are joined by one blank. The reference
    // then follows as " (", a link, ")".
    QTest::newRow("fragments and a reference")
        << "FFR"
        << "diabetes mellitus (in):#malnutrition-related#E12.-"
        << QStringList{"diabetes mellitus (in): malnutrition-related ({E12.-})"};
    // Two references in a row share one pair of parentheses, with ", " between the links.
    QTest::newRow("two references") << "FFRR"
                                    << "tuberculosis of lymph nodes:#intrathoracic#A15.4#A16.3"
                                    << QStringList{
                                           "tuberculosis of lymph nodes: intrathoracic ({A15.4}, {A16.3})"};
    // The blanks the label parts keep around the '#' stay in the text: "code " is followed
    // directly by "(", and ")" by " if desired".
    QTest::newRow("reference inside the text")
        << "lRl"
        << "Use additional code #R57.2# if desired, to identify septic shock."
        << QStringList{"Use additional code ({R57.2}) if desired, to identify septic shock."};
    QTest::newRow("fragment after a reference")
        << "FRF"
        << "Prostatitis#N51.0#due to Trichomonas (vaginalis)"
        << QStringList{"Prostatitis ({N51.0}) due to Trichomonas (vaginalis)"};
    // A subscript is glued to the text on both sides, so "B", "12" and " deficiency anaemia" give
    // "B12 deficiency anaemia".
    QTest::newRow("subscript in a label")
        << "lSl"
        << "Vitamin B#12# deficiency anaemia" << QStringList{"Vitamin B12 deficiency anaemia"};
    QTest::newRow("subscript among fragments")
        << "FSFF"
        << "GM#2# gangliosidosis:#NOS" << QStringList{"GM2 gangliosidosis: NOS"};
    QTest::newRow("subscript last") << "FFS"
                                    << "Deficiency:#vitamin B#12" << QStringList{"Deficiency: vitamin B12"};
    // Each P starts a new line, so two P parts give two lines.
    QTest::newRow("paragraphs") << "PP"
                                << "First paragraph.#Second one."
                                << QStringList{"First paragraph.", "Second one."};
    // The P after the subscript continues the same line rather than starting a third one. The
    // layout is "a " + "reactive arthropathy" + ", where ...", which gives two lines in all.
    QTest::newRow("paragraph goes on after a term")
        << "PPSP"
        << "Distinction is made:#two types: a #reactive arthropathy#, where organisms are absent."
        << QStringList{"Distinction is made:",
                       "two types: a reactive arthropathy, where organisms are absent."};
    // The same holds after a reference: the last P continues the line that holds the link.
    QTest::newRow("paragraph goes on after a reference")
        << "PRP"
        << "Use additional code #C83.3# if desired"
        << QStringList{"Use additional code ({C83.3}) if desired"};
    // One reference part that holds a comma-separated list becomes one link per code. All of them
    // share the same parentheses.
    QTest::newRow("list of codes in one reference")
        << "lR"
        << "when specified as congenital#Q23.0, Q23.1, Q23.4-Q23.9"
        << QStringList{"when specified as congenital ({Q23.0}, {Q23.1}, {Q23.4-Q23.9})"};
    // Only the range at the head of the reference is a link. The words after its comma stay plain
    // text inside the parentheses.
    QTest::newRow("words in a reference")
        << "FFR"
        << "fire-setting (by)(in):#alcohol intoxication#F10-F19, with common fourth character .0"
        << QStringList{
               "fire-setting (by)(in): alcohol intoxication ({F10-F19}, with common fourth character .0)"};
    QTest::newRow("subdivision list")
        << "PLLIIFIX"
        << "For optional use:#0 Home#1 Residential institution#Dormitory#Private:#garage#Nursing home#Prison "
           "ward"
        << QStringList{"For optional use:", "* 0 Home",          "* 1 Residential institution",
                       "+ Dormitory",       "+ Private: garage", "+ Nursing home",
                       "- Prison ward"};
    // Two letters with a single part still lay out the text as one line. Reporting the mismatch is
    // left to structureError (see the "2 parts" rows).
    QTest::newRow("parts that do not match the structure") << "FF"
                                                           << "one part only" << QStringList{"one part only"};
    // An introduction as the builder stores it: headings, numbered notes, lists.
    QTest::newRow("numbered notes under a heading")
        << "HNPPNPLF"
        << "Notes#1.#Primary sites#Classified by site.#2.#Overlapping lesions:#C02.8#Overlapping lesion of "
           "tongue"
        << QStringList{"# Notes", "1. | Primary sites", "Classified by site.",
                       "2. | Overlapping lesions:", "* C02.8 Overlapping lesion of tongue"};
    // The N part is not a line of its own: it becomes the number of the P line after it. The R
    // then joins the last list item's line.
    QTest::newRow("a lettered note and a list under a heading")
        << "NPHLLR"
        << "(e)#A pedestrian is any person.#Incl.:#person:#on foot#M84.4"
        << QStringList{"(e) | A pedestrian is any person.", "# Incl.:", "* person:", "* on foot ({M84.4})"};
}

void TestNoteText::layOutAsPrinted()
{
    QFETCH(QString, structure);
    QFETCH(QString, body);
    QFETCH(QStringList, lines);
    QCOMPARE(shown(layOut(structure, body)), lines);
}

// The kind is kept as an int in the column and compared as an int. For a range, code holds its
// first end and range holds the whole text.
void TestNoteText::referencesLead_data()
{
    QTest::addColumn<QString>("reference");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("range");

    QTest::newRow("subcategory") << "A01.0" << int(Target::Kind::Code) << "A01.0" << QString();
    QTest::newRow("category") << "E74" << int(Target::Kind::Code) << "E74" << QString();
    // The trailing ".-" is dropped from the code, so "E12.-" leads to the category E12.
    QTest::newRow("any subcategory of a category")
        << "E12.-" << int(Target::Kind::Code) << "E12" << QString();
    QTest::newRow("five characters") << "B18.00" << int(Target::Kind::Code) << "B18.00" << QString();
    QTest::newRow("range of categories") << "J60-J70" << int(Target::Kind::Range) << "J60"
                                         << "J60-J70";
    QTest::newRow("range of subcategories") << "L27.0-L27.1" << int(Target::Kind::Range) << "L27.0"
                                            << "L27.0-L27.1";
    // Blanks around the reference are trimmed before it is read.
    QTest::newRow("blanks around") << " F32 " << int(Target::Kind::Code) << "F32" << QString();
    QTest::newRow("words") << "See before E10" << int(Target::Kind::None) << QString() << QString();
    // Only upper-case codes are recognised: "e11" gives no target, with code and range both empty.
    QTest::newRow("lower case") << "e11" << int(Target::Kind::None) << QString() << QString();
    QTest::newRow("empty") << "" << int(Target::Kind::None) << QString() << QString();
}

void TestNoteText::referencesLead()
{
    QFETCH(QString, reference);
    QFETCH(int, kind);
    QFETCH(QString, code);
    QFETCH(QString, range);
    const Target target = referenceTarget(reference);
    QCOMPARE(int(target.kind), kind);
    QCOMPARE(target.code, code);
    QCOMPARE(target.range, range);
}

// An empty error means the pair must be sound. Otherwise the message only has to contain the given
// words, so it may say more.
void TestNoteText::structureChecked_data()
{
    QTest::addColumn<QString>("structure");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("error");

    QTest::newRow("sound") << "FFR"
                           << "a:#b#E12.-" << QString();
    // Eight letters and eight parts. The fourth part, E11, is the one that stands under R.
    QTest::newRow("every letter") << "lFSRPLIX"
                                  << "a#b#c#E11#e#f#g#h" << QString();
    QTest::newRow("no structure") << ""
                                  << "a"
                                  << "no structure";
    QTest::newRow("unknown letter") << "lQ"
                                    << "a#b"
                                    << "unknown part";
    // "a#b" has two parts, and the message counts them. The same text fits both a one-letter and a
    // three-letter structure, as the next row shows.
    QTest::newRow("more parts than letters") << "l"
                                             << "a#b"
                                             << "2 parts";
    QTest::newRow("fewer parts than letters") << "FFR"
                                              << "a#b"
                                              << "2 parts";
    // The second part is a single blank, and it is reported as empty. Whitespace alone therefore
    // counts as an empty part.
    QTest::newRow("empty part") << "FF"
                                << "a# "
                                << "empty part";
}

void TestNoteText::structureChecked()
{
    QFETCH(QString, structure);
    QFETCH(QString, body);
    QFETCH(QString, error);
    // On failure, QVERIFY2 prints the message that structureError actually returned.
    const QString found = structureError(structure, body);
    if (error.isEmpty())
        QCOMPARE(found, QString());
    else
        QVERIFY2(found.contains(error), qPrintable(found));
}

// Origins run from the code outward to its chapter. A subcategory's category is found by cutting
// the code at the dot, not from the parent map; E11.0 is not a key there, yet E11 still appears.
void TestNoteText::lineageOfCodes_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("origins");

    QTest::newRow("subcategory") << "E11.0"
                                 << "code E11.0, category E11, group E10-E14, chapter IV";
    QTest::newRow("category") << "E11"
                              << "code E11, group E10-E14, chapter IV";
    // A five-character code climbs one more step: B18.00 to B18.0, then B18.
    QTest::newRow("five characters")
        << "B18.00"
        << "code B18.00, subcategory B18.0, category B18, group B15-B19, chapter I";
    QTest::newRow("groups inside groups") << "C00.1"
                                          << "code C00.1, category C00, group C00-C14, group C00-C75, "
                                             "group C00-C97, chapter II";
    // Z99 has no parent in the map, so the lineage ends at the category and no group or chapter
    // follows.
    QTest::newRow("category the tree does not know") << "Z99.9"
                                                     << "code Z99.9, category Z99";
    // G1 and G2 name each other as parents. The walk stops when G1 would come a second time, so
    // each group is listed once.
    QTest::newRow("groups in a loop end where they repeat") << "Q10"
                                                            << "code Q10, group G1, group G2";
}

void TestNoteText::lineageOfCodes()
{
    QFETCH(QString, code);
    QFETCH(QString, origins);
    // QHash::value returns an empty QString for a code that is not a key, and the lambda passes
    // that on as the parent.
    const QHash<QString, QString> parents{
        {"E11", "E10-E14"}, {"E10-E14", "IV"},      {"B18", "B15-B19"},     {"B15-B19", "I"},
        {"C00", "C00-C14"}, {"C00-C14", "C00-C75"}, {"C00-C75", "C00-C97"}, {"C00-C97", "II"},
        {"Q10", "G1"},      {"G1", "G2"},           {"G2", "G1"},
    };
    QStringList found;
    for (const Origin &origin :
         lineage(code, [&parents](const QString &node) { return parents.value(node); })) {
        // The names are indexed by the level's integer value, so they must follow the order of
        // Origin's levels.
        static const char *const levels[] = {"code", "subcategory", "category", "group", "chapter"};
        found.append(QLatin1String(levels[int(origin.level)]) + u' ' + origin.code);
    }
    QCOMPARE(found.join(QStringLiteral(", ")), origins);
}

void TestNoteText::recordsReadBack()
{
    // The records are concatenated into one text. That the text splits into exactly six non-empty
    // lines shows that each record carries its own line break.
    const QString text =
        editionRecord(QStringLiteral("OMS, CIM-10, ediția 2016")) +
        nodeRecord(QStringLiteral("IV"), QString(), 7, QStringLiteral("E00-E90")) +
        nodeRecord(QStringLiteral("E11"), QStringLiteral("E10-E14"), 301, QString()) +
        rubricRecord(QStringLiteral("E11"), QStringLiteral("exclusion"), QStringLiteral("FFR"),
                     QStringLiteral("diabetes mellitus (in):#neonatal#P70.2")) +
        moveRecord(QStringLiteral("B59"), QStringLiteral("B48.5")) +
        moveRecord(QStringLiteral("U06"), QString());
    // The views point into text, which lives until the end of the function, so they stay valid for
    // every parseRecord call.
    const QList<QStringView> lines = QStringView(text).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 6);

    const auto edition = parseRecord(lines[0]);
    QVERIFY(edition && edition->type == Record::Type::Edition);
    // The non-ASCII edition text is read back unchanged.
    QCOMPARE(edition->code, u"OMS, CIM-10, ediția 2016");
    const auto chapter = parseRecord(lines[1]);
    QVERIFY(chapter && chapter->type == Record::Type::Node);
    QCOMPARE(chapter->code, u"IV");
    QVERIFY(chapter->parent.isEmpty());
    QCOMPARE(chapter->nodeId, 7);
    QCOMPARE(chapter->range, u"E00-E90");
    const auto category = parseRecord(lines[2]);
    QVERIFY(category && category->parent == u"E10-E14" && category->range.isEmpty());
    const auto rubric = parseRecord(lines[3]);
    QVERIFY(rubric && rubric->type == Record::Type::Rubric);
    QCOMPARE(rubric->code, u"E11");
    QCOMPARE(rubric->kind, u"exclusion");
    QCOMPARE(rubric->structure, u"FFR");
    QCOMPARE(rubric->body, u"diabetes mellitus (in):#neonatal#P70.2");
    const auto moved = parseRecord(lines[4]);
    QVERIFY(moved && moved->type == Record::Type::Move);
    QCOMPARE(moved->code, u"B59");
    QCOMPARE(moved->movedTo, u"B48.5");
    const auto gone = parseRecord(lines[5]);
    // A move with an empty destination reads back as a move with an empty movedTo, not as a broken
    // line.
    QVERIFY(gone && gone->type == Record::Type::Move && gone->code == u"U06" && gone->movedTo.isEmpty());

    // Each of these lines must be rejected: a type letter the reader does not handle, a rubric
    // with too few fields, a node whose number field is not a number, and an empty line.
    for (const char *broken : {"X\tE11", "R\tE11\texclusion", "N\tIV\t\tseven\tE00-E90", ""})
        QVERIFY2(!parseRecord(QString::fromLatin1(broken)), broken);
}

void TestNoteText::everyKindShown()
{
    // Every kind the notes keep has its place in the window's order and a heading there, and the
    // reader takes exactly the kinds of the table.
    QList<Kind> all;
    // This walks the enum by integer from Introduction to Footnote inclusive. shownKinds must
    // return exactly that sequence, in that order.
    for (int kind = int(Kind::Introduction); kind <= int(Kind::Footnote); ++kind)
        all.append(Kind(kind));
    QCOMPARE(shownKinds(), all);
    for (const Kind kind : all) {
        QVERIFY(!kindHeading(kind).isEmpty());
        // Every kind's name reads back as the same kind.
        QCOMPARE(kindFromName(kindName(kind)), std::optional<Kind>(kind));
        QVERIFY(knownRubricKind(kindName(kind)));
    }
    QCOMPARE(kindHeading(Kind::Exclusion), QStringLiteral("Exclude"));
    // Read by the builder, not kept; and a kind nobody knows.
    for (const char *name : {"preferred", "modifierlink"})
        QVERIFY(knownRubricKind(QString::fromLatin1(name)) && !kindFromName(QString::fromLatin1(name)));
    // A name outside the table is neither accepted as a rubric kind nor mapped to a kind.
    QVERIFY(!knownRubricKind(u"synonym"));
}

void TestNoteText::beginningPointersFound_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("insideIntroduction");
    QTest::addColumn<QString>("pointer"); // the link's text, empty when none
    QTest::addColumn<QString>("note");

    // The link covers the words inside the brackets but not the brackets themselves. The note
    // number, 5, is taken from them.
    QTest::newRow("a note of the chapter's beginning")
        << "[See note 5 at the beginning of this chapter]" << false
        << "See note 5 at the beginning of this chapter"
        << "5";
    // The link ends at "this chapter". The words after it stay plain, and no note number is given.
    QTest::newRow("the chapter's beginning")
        << "See at the beginning of this chapter for the classification of the place of occurrence" << false
        << "See at the beginning of this chapter" << QString();
    QTest::newRow("see also the note") << "in M23.-; see also note at the beginning of this chapter." << false
                                       << "see also note at the beginning of this chapter" << QString();
    // A bare "see note 5" counts as a pointer only when the text lies inside an introduction. The
    // next row, with the same text outside one, finds nothing.
    QTest::newRow("a note of the same introduction")
        << "the special use of subcategory .8 [see note 5]." << true << "see note 5"
        << "5";
    QTest::newRow("a note elsewhere than in an introduction")
        << "the special use of subcategory .8 [see note 5]." << false << QString() << QString();
    // Only the beginning of a chapter is pointed to; "this block" is not.
    QTest::newRow("another block's beginning")
        << "[See at the beginning of this block for subdivisions]" << false << QString() << QString();
    QTest::newRow("a note at another code")
        << "Follow legal rulings (see note at Y10-Y34)." << true << QString() << QString();
}

void TestNoteText::beginningPointersFound()
{
    QFETCH(QString, text);
    QFETCH(bool, insideIntroduction);
    QFETCH(QString, pointer);
    QFETCH(QString, note);
    // start and length index into text, so text.mid of them must give back exactly the pointer's
    // words.
    const QList<BeginningPointer> found = beginningPointers(text, insideIntroduction);
    if (pointer.isEmpty()) {
        QVERIFY(found.isEmpty());
        return;
    }
    QCOMPARE(found.size(), 1);
    QCOMPARE(text.mid(found[0].start, found[0].length), pointer);
    QCOMPARE(found[0].note, note);
}

// The lookup returns nullopt for a code that has not moved, an empty string for a code without a
// single destination, or the new code.
void TestNoteText::movedCodesShown()
{
    // Three references give one line of seven segments: the label with " (", the three links, two
    // ", " separators and the closing ")".
    QList<Line> lines = layOut(u"lRRR", u"pneumocystosis#B59#U06#A01.0");
    applyMoves(lines, [](const QString &code) -> std::optional<QString> {
        if (code == u"B59")
            return QStringLiteral("B48.5");
        if (code == u"U06")
            return QString();
        return std::nullopt;
    });
    QCOMPARE(lines.size(), 1);
    // The code moved to, leading there, the former one kept; a code without a single destination
    // stays text; any other reference as it was.
    const QList<Segment> expected{{QStringLiteral("pneumocystosis ("), QString(), QString()},
                                  {QStringLiteral("B48.5"), QStringLiteral("B48.5"), QStringLiteral("B59")},
                                  {QStringLiteral(", "), QString(), QString()},
                                  {QStringLiteral("U06"), QString(), QStringLiteral("U06")},
                                  {QStringLiteral(", "), QString(), QString()},
                                  {QStringLiteral("A01.0"), QStringLiteral("A01.0"), QString()},
                                  {QStringLiteral(")"), QString(), QString()}};
    QCOMPARE(lines[0].segments, expected);
}

// codes repeats A00 to A99; for example, i = 7 gives "A07". The 20,000 references become 20,000
// links on one line, so only the link limit applies.
void TestNoteText::longRubricsCut_data()
{
    QTest::addColumn<QString>("structure");
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("links");
    QTest::addColumn<int>("omittedLines");
    QTest::addColumn<int>("omittedLinks");

    QStringList codes;
    for (int i = 0; i < 20000; ++i)
        codes.append(QStringLiteral("A%1").arg(i % 100, 2, 10, QLatin1Char('0')));
    QTest::newRow("20,000 references")
        << "lR"
        << "many#" + codes.join(QStringLiteral(", ")) << 1 << MaxLinksShown << 0 << 20000 - MaxLinksShown;
    // A thousand P parts give a thousand lines without links. Only the line limit applies, and the
    // lines beyond it are counted as omitted.
    QTest::newRow("1,000 paragraphs")
        << QString(1000, u'P') << QStringList(1000, QStringLiteral("text")).join(u'#') << MaxLinesShown << 0
        << 1000 - MaxLinesShown << 0;
    // A short rubric stays whole, so nothing is counted as omitted.
    QTest::newRow("a short rubric") << "FR"
                                    << "fever:#A01.0" << 1 << 1 << 0 << 0;
}

void TestNoteText::longRubricsCut()
{
    QFETCH(QString, structure);
    QFETCH(QString, body);
    QFETCH(int, lines);
    QFETCH(int, links);
    QFETCH(int, omittedLines);
    QFETCH(int, omittedLinks);
    QList<Line> laidOut = layOut(structure, body);
    // cutToShown trims laidOut in place and returns what it removed. The links still present are
    // counted from the trimmed lines.
    const Omitted omitted = cutToShown(laidOut);
    int kept = 0;
    for (const Line &line : std::as_const(laidOut)) {
        for (const Segment &segment : line.segments)
            kept += segment.target.isEmpty() ? 0 : 1;
    }
    QCOMPARE(laidOut.size(), lines);
    QCOMPARE(kept, links);
    QCOMPARE(omitted.lines, omittedLines);
    QCOMPARE(omitted.links, omittedLinks);
    // any() must be true exactly when lines or links were omitted.
    QCOMPARE(omitted.any(), omittedLines + omittedLinks > 0);

    // Characters too: one paragraph of a megabyte shows its beginning.
    QList<Line> huge = layOut(u"P", QString(1 << 20, u'x'));
    // One paragraph of 1,048,576 characters keeps MaxCharactersShown of them in its first segment.
    // The rest is counted in characters.
    QCOMPARE(cutToShown(huge).characters, (1 << 20) - MaxCharactersShown);
    QCOMPARE(huge.first().segments.first().text.size(), MaxCharactersShown);
}

// Only plain functions are tested, so no application object is created.
QTEST_APPLESS_MAIN(TestNoteText)
#include "tst_notetext.moc"
