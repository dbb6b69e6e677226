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
// file, with three of our own for the subdivision lists the builder makes of a modifier:
//   l  a label, printed as it stands         F  a fragment, printed after the previous one and a blank
//   S  a sub- or superscript, printed close  R  a reference to other codes, printed in parentheses
//   P  a paragraph of its own                L  an item of a list
//   I  an inclusion under the last item      X  an exclusion under the last item
// Pure functions only: the builder, the data module and the details window share them.
//
// The database keeps all notes as one text of records, one a line, fields separated by tabs:
//   E <edition>                                   whose notes they are, first of all
//   N <code> <parent> <node id> <range>          a chapter, group or category, the group or chapter
//                                                 above it (empty for a chapter), its node in the
//                                                 group tree and, for a chapter or group, its range
//   R <code> <kind> <structure> <body>           a rubric of the code
// No field holds a tab or a line break.
namespace NoteText {

// The kinds kept, in the order the details window shows them; the stored names are the WHO's.
enum class Kind
{
    LongTitle,
    Definition,
    Inclusion,
    Exclusion,
    CodingHint,
    Note,
    Text,
    Footnote
};

std::optional<Kind> kindFromName(QStringView name);
QString kindName(Kind kind);

// One record of the notes' text.
struct Record
{
    enum class Type
    {
        Edition,
        Node,
        Rubric
    };
    Type type = Type::Rubric;
    QStringView code;      // the edition's text for Edition
    QStringView parent;    // Node: the group or chapter above
    int nodeId = -1;       // Node
    QStringView range;     // Node
    QStringView kind;      // Rubric: the stored name
    QStringView structure; // Rubric
    QStringView body;      // Rubric
};
QString editionRecord(const QString &edition);
QString nodeRecord(const QString &code, const QString &parent, int nodeId, const QString &range);
QString rubricRecord(const QString &code, const QString &kind, const QString &structure, const QString &body);
// The record of one line (without its line break); nothing for a line that is no record.
std::optional<Record> parseRecord(QStringView line);

// Whether structure and body make a rubric: a known letter per part, as many parts as letters,
// no part empty. The reason when they do not, else an empty text.
QString structureError(QStringView structure, QStringView body);

// A run of text in a laid-out rubric; target is the reference's text ("E12.-", "J60-J70") when the
// run names other codes.
struct Segment
{
    QString text;
    QString target;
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
        Excluded   // an exclusion under an item
    };
    Style style = Style::Paragraph;
    QList<Segment> segments;
    bool operator==(const Line &) const = default;
};

// The rubric as the WHO prints it: fragments joined by blanks ("diabetes mellitus (in):
// malnutrition-related"), sub- and superscripts close to their word ("B12"), references in
// parentheses after the text they belong to, "(E12.-)", several of them separated by commas.
QList<Line> layOut(QStringView structure, QStringView body);

// The plain text of laid-out lines, one line each, joined by line breaks.
QString plainText(const QList<Line> &lines);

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
