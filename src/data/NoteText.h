#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>

// The notes of the classification as the database stores them and the details window shows them.
//
// A rubric is one note of a code: its kind, and its text as parts, stored as one letter per part
// (the structure) and the parts' texts joined by '#'. The letters are those of the WHO's rubric
// file, with three of our own for the subdivision lists the builder makes of a modifier and two
// for the introductions of chapters and groups, which the WHO's file gives as plain paragraphs:
//   l  a label, printed as it stands         F  a fragment, printed after the previous one and a blank
//   S  a sub- or superscript, printed close  R  a reference to other codes, printed in parentheses
//   P  a paragraph of its own                L  an item of a list
//   I  an inclusion under the last item      X  an exclusion under the last item
//   H  a heading inside the text             N  the number of a numbered note ("5.", "(a)"); the
//                                               note's text follows it on the same line
// Pure functions only: the builder, the data module and the details window share them.
//
// The database keeps all notes as one text of records, one a line, fields separated by tabs:
//   E <edition>                                   whose notes they are, first of all
//   N <code> <parent> <node id> <range>          a chapter, group or category, the group or chapter
//                                                 above it (empty for a chapter), its node in the
//                                                 group tree and, for a chapter or group, its range
//   R <code> <kind> <structure> <body>           a rubric of the code
//   M <former code> <code>                       a code the notes' edition names and the
//                                                 classification lacks, and the code the WHO moved
//                                                 it to (empty when it has no single destination)
// No field holds a tab or a line break. A record of a type a reader does not know is passed over.
namespace NoteText {

// The kinds of note kept. One table (NoteText.cpp) gives each kind its name in the rubric file,
// its place in the order the details window shows them and its heading there, and names the
// kinds that the builder reads without keeping them; the rubric reader accepts only the kinds of
// that table, so that no kind can be read and then not shown.
enum class Kind
{
    Introduction,
    LongTitle,
    Definition,
    Inclusion,
    Exclusion,
    CodingHint,
    Note,
    Text,
    Footnote
};

// A kind kept, by its stored name (the WHO's); nothing for a kind that is not kept.
std::optional<Kind> kindFromName(QStringView name);
// Whether a rubric file may hold this kind: a kind kept, or one the builder reads and does not
// keep ("preferred", the title, and "modifierlink").
bool knownRubricKind(QStringView name);
QString kindName(Kind kind);
// The heading the details window shows above the notes of this kind ("Exclude").
QString kindHeading(Kind kind);
// The kinds kept, in the order the details window shows them.
const QList<Kind> &shownKinds();

// What the details window shows of one level of a code's notes at most: a rubric file that an
// institution supplies may hold far more than a screen can usefully hold, and the builder names a
// code with more rubrics than this.
constexpr int MaxRubricsShown = 200;
// ... and of one rubric: its lines, its references, its characters. The window also makes links of
// no more references than MaxLinksShown in all (the WHO's busiest code has 46), the rest showing as
// text: a screen reader reads every link of a window.
constexpr int MaxLinesShown = 400;
constexpr int MaxLinksShown = 100;
constexpr int MaxCharactersShown = 20000;

// One record of the notes' text.
struct Record
{
    enum class Type
    {
        Edition,
        Node,
        Rubric,
        Move
    };
    Type type = Type::Rubric;
    QStringView code;      // the edition's text for Edition
    QStringView parent;    // Node: the group or chapter above
    int nodeId = -1;       // Node
    QStringView range;     // Node
    QStringView kind;      // Rubric: the stored name
    QStringView structure; // Rubric
    QStringView body;      // Rubric
    QStringView movedTo;   // Move: the code it moved to (code is the former one), empty when none
};
QString editionRecord(const QString &edition);
QString nodeRecord(const QString &code, const QString &parent, int nodeId, const QString &range);
QString rubricRecord(const QString &code, const QString &kind, const QString &structure, const QString &body);
QString moveRecord(const QString &formerCode, const QString &movedTo);
// The record of one line (without its line break); nothing for a line that is no record.
std::optional<Record> parseRecord(QStringView line);

// Whether structure and body make a rubric: a known letter per part, as many parts as letters,
// no part empty. The reason when they do not, else an empty text.
QString structureError(QStringView structure, QStringView body);

// A run of text in a laid-out rubric; target is the reference's text ("E12.-", "J60-J70") when the
// run names other codes. formerCode is the code the notes named when the run shows the code the
// WHO moved it to (applyMoves); with an empty target, the code has no single destination.
struct Segment
{
    QString text;
    QString target;
    QString formerCode;
    bool operator==(const Segment &) const = default;
};

// One line of a laid-out rubric.
struct Line
{
    enum class Style
    {
        Paragraph, // the rubric's own text
        Item,      // an item of a list
        Included,  // an inclusion under an item
        Excluded,  // an exclusion under an item
        Heading,   // a heading inside the text
        Numbered   // a numbered note, number before its text
    };
    Style style = Style::Paragraph;
    QString number; // Numbered: as printed, "5." or "(a)"
    QList<Segment> segments;
    bool operator==(const Line &) const = default;
};

// The rubric as the WHO prints it: fragments joined by blanks ("diabetes mellitus (in):
// malnutrition-related"), sub- and superscripts close to their word ("B12"), references in
// parentheses after the text they belong to, "(E12.-)", several of them separated by commas.
QList<Line> layOut(QStringView structure, QStringView body);

// The plain text of laid-out lines, one line each, joined by line breaks.
QString plainText(const QList<Line> &lines);

// The number by which a text names a numbered note: "5" for "5." and for "note 5", "a" for "(a)".
QString noteId(QStringView number);

// Cuts laid-out lines to what the details window shows of one rubric (MaxLinesShown,
// MaxLinksShown, MaxCharactersShown); what was left out.
struct Omitted
{
    int lines = 0;
    int links = 0;
    int characters = 0;
    bool any() const { return lines > 0 || links > 0 || characters > 0; }
};
Omitted cutToShown(QList<Line> &lines);

// Where a text sends the reader to the beginning of its chapter: "[See note 5 at the beginning of
// this chapter]", "See at the beginning of this chapter ...", "see also note at the beginning of
// this chapter"; inside an introduction also "[see note 5]", a note of the same introduction.
// The span that makes the link and the note it names (noteId), empty when none.
struct BeginningPointer
{
    qsizetype start = 0;
    qsizetype length = 0;
    QString note;
    bool operator==(const BeginningPointer &) const = default;
};
QList<BeginningPointer> beginningPointers(QStringView text, bool insideIntroduction);

// Shows references to codes that the notes name and the classification moved as the code they
// moved to: movedTo gives, for a code, nothing when it did not move, the code it moved to, or an
// empty text when it has no single destination (the reference then stays text).
void applyMoves(QList<Line> &lines, const std::function<std::optional<QString>(const QString &)> &movedTo);

// Splits a reference's text into the codes and ranges it names and the words between them:
// "Q23.0, Q23.4-Q23.9" gives the links "Q23.0" and "Q23.4-Q23.9" and the plain ", ".
QList<Segment> referenceSegments(QStringView reference);

// Where a reference leads.
struct Target
{
    enum class Kind
    {
        None,
        Code, // a list row: "A01.0", "E12" (also for "E12.-")
        Range // a group or chapter of that range, else its first code
    };
    Kind kind = Kind::None;
    QString code;  // the row to go to: the code itself, or a range's first code
    QString range; // "J60-J70" for a range
    bool operator==(const Target &) const = default;
};
Target referenceTarget(QStringView reference);

// The code a subcategory belongs to: its category ("E11" for "E11.0"), or the four-character
// subcategory of a five-character one ("B18.0" for "B18.00"); empty for any other code.
QString parentCode(QStringView code);

// Where the notes shown for a list code come from, nearest first.
struct Origin
{
    enum class Level
    {
        Code,        // the code itself
        Subcategory, // the four-character subcategory of a five-character one
        Category,
        Group,
        Chapter
    };
    Level level = Level::Code;
    QString code;
    bool operator==(const Origin &) const = default;
};

// The code, the codes it belongs to by its text (B18.00, B18.0, B18), then the groups above its
// category and the chapter above them, as nodeParent gives them: the group or chapter a category
// or group belongs to, empty for a chapter or an unknown code. A chain longer than any
// classification's (a loop) ends where it would repeat a node.
QList<Origin> lineage(const QString &code, const std::function<QString(const QString &)> &nodeParent);

} // namespace NoteText
