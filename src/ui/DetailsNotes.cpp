/*
 * Turns the notes of a code's origins into formatted text at a cursor. writeDetailsNotes first
 * looks for a chapter section that has an introduction, so that texts pointing to the chapter's
 * beginning can link there. It then writes, for each section, an origin heading and a heading per
 * shown kind, and hands the rubrics to one Writer. That Writer keeps, across the whole call,
 * whether the cursor's first block is used yet and how many references became links. Introduction
 * addresses come from introductionHref and are read back by introductionOfHref; the same address
 * serves as a link's href and as the anchor name of the place it leads to.
 */
#include "ui/DetailsNotes.h"

#include "ui/DetailsRichEdit.h"

#include <QGuiApplication>
#include <QLocale>
#include <QPalette>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextList>

#include <algorithm>

namespace {

// Prefix of every introduction address; introductionOfHref treats any href without it as some
// other link.
const QString IntroductionScheme = QStringLiteral("introduction:");
// A folded introduction shows this much of its first line.
constexpr qsizetype FoldedLineLength = 120;

// Sets size, weight and italic explicitly; also used as a block's character format, which sizes an
// empty block.
QTextCharFormat textFormat(int pointSize, bool bold = false, bool italic = false)
{
    QTextCharFormat format;
    format.setFontPointSize(pointSize);
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(italic);
    return format;
}

// The indent counts the document's indent steps; the top margin separates the block from the one
// above.
QTextBlockFormat blockFormat(int indent, qreal topMargin)
{
    QTextBlockFormat format;
    format.setIndent(indent);
    format.setTopMargin(topMargin);
    return format;
}

// Starts from the plain format so the link keeps its size and weight; its colour is the
// application palette's link colour.
QTextCharFormat linkFormat(const QTextCharFormat &plain, const QString &href)
{
    QTextCharFormat link = plain;
    link.setAnchor(true);
    link.setAnchorHref(href);
    link.setFontUnderline(true);
    link.setForeground(QGuiApplication::palette().brush(QPalette::Link));
    return link;
}

// "1 notă", "5 note", "20 de note", "99.800 de note", as Romanian counts.
QString counted(int count, const char *one, const char *many)
{
    // The Romanian locale groups thousands with a dot, as in "99.800".
    const QString number = QLocale(QLocale::Romanian).toString(count);
    if (count == 1)
        return number + u' ' + QString::fromUtf8(one);
    // Worked: 5 gives lastTwo 5, so "5 note"; 20 gives "20 de note"; 101 gives lastTwo 1, so "101
    // note"; 0 gives "0 note". Only exactly 1 takes the singular.
    const int lastTwo = count % 100;
    const bool plain = count == 0 || (lastTwo >= 1 && lastTwo <= 19);
    return number + (plain ? QStringLiteral(" ") : QStringLiteral(" de ")) + QString::fromUtf8(many);
}

// The first non-zero count wins, links before lines before characters; with all three zero it
// would read as zero characters, so callers check omitted.any() first.
QString omittedText(const NoteText::Omitted &omitted)
{
    if (omitted.links > 0)
        return QStringLiteral("… (încă %1 neafișate)").arg(counted(omitted.links, "trimitere", "trimiteri"));
    if (omitted.lines > 0)
        return QStringLiteral("… (încă %1 neafișate)").arg(counted(omitted.lines, "rând", "rânduri"));
    return QStringLiteral("… (încă %1 neafișate)").arg(counted(omitted.characters, "caracter", "caractere"));
}

// Where the texts of a section point when they name the beginning of the chapter or, inside an
// introduction, one of its notes: the code whose introduction the window holds, none when it holds
// none.
struct Pointers
{
    // An empty introduction turns no pointer into a link; inside is passed on to
    // NoteText::beginningPointers and is set only for an introduction's own rubrics.
    QString introduction;
    bool inside = false;
};

// One Writer serves a whole writeDetailsNotes call, so m_started and m_links span every section
// and rubric.
class Writer
{
public:
    Writer(QTextCursor &cursor, const DetailsNotesContext &context) : m_cursor(cursor), m_context(context) {}

    // A block of its own; the first one takes the cursor's empty block.
    void block(const QTextBlockFormat &format, const QTextCharFormat &chars)
    {
        // The first block reuses the cursor's current block instead of adding an empty line above
        // the notes.
        if (m_started)
            m_cursor.insertBlock(format, chars);
        else
            m_cursor.setBlockFormat(format);
        // Needed for the reused block, which insertBlock did not format.
        m_cursor.setBlockCharFormat(chars);
        m_started = true;
    }

    void heading(const QString &text, int pointSize, qreal topMargin)
    {
        const QTextCharFormat chars = textFormat(pointSize, true);
        block(blockFormat(0, topMargin), chars);
        m_cursor.insertText(text, chars);
    }

    // Small italic lines for counts of omitted text.
    void aside(const QString &text, int indent = 0)
    {
        const QTextCharFormat chars = textFormat(8, false, true);
        block(blockFormat(indent, 2), chars);
        m_cursor.insertText(text, chars);
    }

    // One rubric: inclusions and exclusions each a bullet of the kind's list, other kinds in
    // paragraphs, with their own headings, numbered notes, items and the inclusions and
    // exclusions under them as lists.
    void rubric(NoteText::Kind kind, QList<NoteText::Line> lines, QTextList *&bullets,
                const Pointers &pointers, const QString &noteOwner = QString())
    {
        // lines is taken by value because applyMoves and cutToShown change it in place; moves are
        // applied before the cut, and the cut returns what it left out.
        NoteText::applyMoves(lines, m_context.movedTo);
        const NoteText::Omitted omitted = NoteText::cutToShown(lines);
        const bool bulleted = kind == NoteText::Kind::Inclusion || kind == NoteText::Kind::Exclusion;
        // Lists local to this rubric; under holds the inclusions and exclusions of the latest
        // item.
        QTextList *items = nullptr;
        QTextList *under = nullptr;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const NoteText::Line &line = lines[i];
            const QTextCharFormat plain = textFormat(9, line.style == NoteText::Line::Style::Heading);
            // An introduction's paragraphs stand a little apart, as on the printed page.
            const bool paragraph = line.style == NoteText::Line::Style::Paragraph && !noteOwner.isEmpty();
            // Worked: the first line gets 2, a heading or numbered note 4, a paragraph of an
            // introduction 2, anything else 0.
            const qreal topMargin = i == 0 ? 2
                                    : line.style == NoteText::Line::Style::Heading ||
                                            line.style == NoteText::Line::Style::Numbered
                                        ? 4
                                    : paragraph ? 2
                                                : 0;
            // In a bulleted rubric, the lines after the first are indented under the first line's
            // bullet.
            block(blockFormat(bulleted && i > 0 ? 2 : 0, topMargin), plain);
            // bullets belongs to the caller, which resets it per kind, so each first line of that
            // kind's rubrics becomes one bullet of a single list.
            if (bulleted && i == 0) {
                if (!bullets)
                    bullets = m_cursor.createList(listFormat(QTextListFormat::ListDisc, 1));
                else
                    bullets->add(m_cursor.block());
            } else if (line.style == NoteText::Line::Style::Item) {
                // A new item ends the previous item's nested list, so later inclusions attach to
                // this item.
                under = nullptr;
                if (!items)
                    items = m_cursor.createList(listFormat(QTextListFormat::ListDisc, bulleted ? 2 : 1));
                else
                    items->add(m_cursor.block());
            } else if (line.style == NoteText::Line::Style::Included ||
                       line.style == NoteText::Line::Style::Excluded) {
                // The nested list sits one step deeper than the items: 3 in a bulleted rubric, 2
                // otherwise.
                if (!under)
                    under = m_cursor.createList(listFormat(QTextListFormat::ListCircle, bulleted ? 3 : 2));
                else
                    under->add(m_cursor.block());
                // An excluded line is marked by the exclusion kind's heading in italics, as the
                // list does not tell the two apart.
                if (line.style == NoteText::Line::Style::Excluded)
                    m_cursor.insertText(NoteText::kindHeading(NoteText::Kind::Exclusion) +
                                            QStringLiteral(": "),
                                        textFormat(9, false, true));
            } else {
                // Any other line ends both lists, so an item after a paragraph starts a new list.
                items = nullptr;
                under = nullptr;
            }
            if (line.style == NoteText::Line::Style::Numbered) {
                // The place a text pointing to this note leads to.
                QTextCharFormat number = textFormat(9, true);
                // Only inside an introduction does a note number become a named anchor; the name
                // matches the address that pointed() links to.
                if (!noteOwner.isEmpty()) {
                    number.setAnchor(true);
                    number.setAnchorNames({introductionHref(noteOwner, NoteText::noteId(line.number))});
                }
                m_cursor.insertText(line.number, number);
                m_cursor.insertText(QStringLiteral(" "), plain);
            }
            segments(line.segments, plain, pointers);
        }
        // The omission line is indented like the list lines in a bulleted rubric.
        if (omitted.any())
            aside(omittedText(omitted), bulleted ? 2 : 0);
    }

    // An introduction: its link, which opens and folds it, then its first line, or all of it.
    void introduction(const NoteText::Origin &origin,
                      const QList<const ClassificationNotes::Rubric *> &rubrics)
    {
        const bool open = m_context.openIntroductions.contains(origin.code);
        const QTextCharFormat plain = textFormat(9);
        block(blockFormat(0, 2), plain);
        // The triangle shows whether the introduction is open or folded.
        m_cursor.insertText(open ? QStringLiteral("▾ ") : QStringLiteral("▸ "), plain);
        QTextCharFormat link = linkFormat(plain, introductionHref(origin.code));
        // The link is also the named place that an address without a note leads to.
        link.setAnchorNames({introductionHref(origin.code)});
        // Read back by the view's accessibility code to report the link as expanded or collapsed.
        link.setProperty(DetailsRichEdit::ExpandedProperty, open);
        m_cursor.insertText(introductionLinkText(origin), link);
        if (!open) {
            // Its first line; after a heading, the line the heading opens too.
            const QList<NoteText::Line> lines =
                NoteText::layOut(rubrics.first()->structure, rubrics.first()->body);
            const bool headed = lines.size() > 1 && lines.first().style == NoteText::Line::Style::Heading;
            QString text = NoteText::plainText(lines.mid(0, 1)).simplified();
            if (headed)
                text += QStringLiteral(": ") + NoteText::plainText(lines.mid(1, 1)).simplified();
            // Worked: for 150 characters with the last space at or before index 120 at 115, the
            // text becomes its first 115 characters plus " …"; without such a space it is cut at
            // 120.
            if (text.size() > FoldedLineLength) {
                const qsizetype blank = text.lastIndexOf(u' ', FoldedLineLength);
                text = text.left(blank > 0 ? blank : FoldedLineLength) + QStringLiteral(" …");
            }
            if (!text.isEmpty())
                m_cursor.insertText(QStringLiteral(" — ") + text, plain);
            // Folded: none of the rubrics themselves are written.
            return;
        }
        for (const ClassificationNotes::Rubric *rubric : rubrics) {
            // Introductions are not bulleted, so each rubric gets a fresh, unused list pointer.
            QTextList *none = nullptr;
            this->rubric(rubric->kind, NoteText::layOut(rubric->structure, rubric->body), none,
                         {origin.code, true}, origin.code);
        }
    }

private:
    static QTextListFormat listFormat(QTextListFormat::Style style, int indent)
    {
        QTextListFormat format;
        format.setStyle(style);
        format.setIndent(indent);
        return format;
    }

    void segments(const QList<NoteText::Segment> &segments, const QTextCharFormat &plain,
                  const Pointers &pointers)
    {
        for (const NoteText::Segment &segment : segments) {
            // A reference without a target is still searched for pointers to the chapter's
            // beginning.
            if (segment.target.isEmpty()) {
                // A code with no single destination in the classification's edition.
                const QString text = segment.formerCode.isEmpty()
                                         ? segment.text
                                         : segment.text + QStringLiteral(" – nu există în ediția 2019");
                pointed(text, plain, pointers);
                continue;
            }
            // m_links counts over the whole call, so past NoteText::MaxLinksShown, or when
            // isTarget is unset or rejects the target, the reference stays plain text.
            if (m_links >= NoteText::MaxLinksShown || !m_context.isTarget ||
                !m_context.isTarget(segment.target)) {
                m_cursor.insertText(segment.text, plain);
                continue;
            }
            ++m_links;
            QTextCharFormat link = linkFormat(plain, segment.target);
            // The view's accessibility code reads this tooltip as the link's description.
            if (!segment.formerCode.isEmpty())
                link.setToolTip(
                    QStringLiteral("Codul %1 al notelor din 2016, mutat de OMS la %2 în ediția 2019")
                        .arg(segment.formerCode, segment.target));
            m_cursor.insertText(segment.text, link);
        }
    }

    // Plain text, where a pointer to the beginning of the chapter becomes a link to its
    // introduction.
    void pointed(const QString &text, const QTextCharFormat &plain, const Pointers &pointers)
    {
        qsizetype at = 0;
        // The text before each pointer is written plain, the pointer itself as a link to the
        // introduction at its note.
        if (!pointers.introduction.isEmpty()) {
            for (const NoteText::BeginningPointer &pointer :
                 NoteText::beginningPointers(text, pointers.inside)) {
                m_cursor.insertText(text.mid(at, pointer.start - at), plain);
                m_cursor.insertText(text.mid(pointer.start, pointer.length),
                                    linkFormat(plain, introductionHref(pointers.introduction, pointer.note)));
                at = pointer.start + pointer.length;
            }
        }
        // Whatever follows the last pointer, or the whole text when there is no introduction.
        m_cursor.insertText(text.mid(at), plain);
    }

    QTextCursor &m_cursor;
    const DetailsNotesContext &m_context;
    bool m_started = false;
    int m_links = 0; // references made links so far
};

} // namespace

QString originHeading(const NoteText::Origin &origin)
{
    switch (origin.level) {
    case NoteText::Origin::Level::Code:
        return QStringLiteral("La codul ") + origin.code;
    case NoteText::Origin::Level::Subcategory:
        return QStringLiteral("Din subcategoria ") + origin.code;
    case NoteText::Origin::Level::Category:
        return QStringLiteral("Din categoria ") + origin.code;
    case NoteText::Origin::Level::Group:
        return QStringLiteral("Din grupa ") + origin.code;
    case NoteText::Origin::Level::Chapter:
        return QStringLiteral("Din capitolul ") + origin.code;
    }
    // Reached only by a level outside the listed ones.
    return origin.code;
}

QString introductionLinkText(const NoteText::Origin &origin)
{
    switch (origin.level) {
    case NoteText::Origin::Level::Chapter:
        return QStringLiteral("Introducerea capitolului ") + origin.code;
    case NoteText::Origin::Level::Group:
        return QStringLiteral("Introducerea grupei ") + origin.code;
    case NoteText::Origin::Level::Category:
        return QStringLiteral("Introducerea categoriei ") + origin.code;
    // Codes and subcategories share the code wording after the switch.
    case NoteText::Origin::Level::Code:
    case NoteText::Origin::Level::Subcategory:
        break;
    }
    return QStringLiteral("Introducerea codului ") + origin.code;
}

QString introductionHref(const QString &code, const QString &note)
{
    // Worked: ("II", "3") gives "introduction:II#3"; an empty note gives "introduction:II".
    return IntroductionScheme + code + (note.isEmpty() ? QString() : u'#' + note);
}

std::optional<IntroductionPlace> introductionOfHref(const QString &href)
{
    if (!href.startsWith(IntroductionScheme))
        return std::nullopt;
    const QString place = href.mid(IntroductionScheme.size());
    const qsizetype hash = place.indexOf(u'#');
    // Worked: "introduction:II#3" gives code "II" and note "3"; without '#', left(-1) returns the
    // whole rest and the note is empty.
    return IntroductionPlace{place.left(hash), hash < 0 ? QString() : place.mid(hash + 1)};
}

void writeDetailsNotes(QTextCursor &cursor, const QList<DetailsNotesSection> &sections,
                       const QString &edition, const DetailsNotesContext &context)
{
    // The chapter whose introduction the window holds, where "the beginning of this chapter" is.
    Pointers pointers;
    // If several chapter sections have an introduction, the last one wins.
    for (const DetailsNotesSection &section : sections) {
        const bool introduced = std::any_of(section.rubrics.begin(), section.rubrics.end(),
                                            [](const ClassificationNotes::Rubric &rubric) {
                                                return rubric.kind == NoteText::Kind::Introduction;
                                            });
        if (section.origin.level == NoteText::Origin::Level::Chapter && introduced)
            pointers.introduction = section.origin.code;
    }
    // A single writer, so the first block and the link limit hold across all sections.
    Writer writer(cursor, context);
    for (const DetailsNotesSection &section : sections) {
        writer.heading(originHeading(section.origin), 10, 10);
        // Rubrics are grouped by kind in shownKinds' order, whatever their stored order; kinds not
        // in that list are not written.
        for (const NoteText::Kind kind : NoteText::shownKinds()) {
            QList<const ClassificationNotes::Rubric *> ofKind;
            for (const ClassificationNotes::Rubric &rubric : section.rubrics) {
                if (rubric.kind == kind)
                    ofKind.append(&rubric);
            }
            // Guarantees introduction() a non-empty rubric list.
            if (ofKind.isEmpty())
                continue;
            writer.heading(NoteText::kindHeading(kind), 9, 4);
            if (kind == NoteText::Kind::Introduction) {
                writer.introduction(section.origin, ofKind);
                continue;
            }
            // Reset per kind, so each kind's rubrics form their own bullet list.
            QTextList *bullets = nullptr;
            for (const ClassificationNotes::Rubric *rubric : std::as_const(ofKind))
                writer.rubric(kind, NoteText::layOut(rubric->structure, rubric->body), bullets, pointers);
        }
        // The count of rubrics of this level that were cut off.
        if (section.omitted > 0)
            writer.aside(QStringLiteral("… și încă %1 la acest nivel, neafișate")
                             .arg(counted(section.omitted, "notă", "note")));
    }
    // The source line is a block of its own, set apart by a wider top margin.
    writer.block(blockFormat(0, 10), textFormat(8, false, true));
    cursor.insertText(QStringLiteral("Sursa notelor: ") + edition, textFormat(8, false, true));
}
