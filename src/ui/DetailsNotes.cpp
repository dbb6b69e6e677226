#include "ui/DetailsNotes.h"

#include <QGuiApplication>
#include <QPalette>
#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextList>

#include <map>

namespace {

constexpr NoteText::Kind KindOrder[] = {NoteText::Kind::LongTitle,  NoteText::Kind::Definition,
                                        NoteText::Kind::Inclusion,  NoteText::Kind::Exclusion,
                                        NoteText::Kind::CodingHint, NoteText::Kind::Note,
                                        NoteText::Kind::Text,       NoteText::Kind::Footnote};

QTextCharFormat textFormat(int pointSize, bool bold = false, bool italic = false)
{
    QTextCharFormat format;
    format.setFontPointSize(pointSize);
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    format.setFontItalic(italic);
    return format;
}

QTextBlockFormat blockFormat(int indent, qreal topMargin)
{
    QTextBlockFormat format;
    format.setIndent(indent);
    format.setTopMargin(topMargin);
    return format;
}

void writeSegments(QTextCursor &cursor, const QList<NoteText::Segment> &segments,
                   const QTextCharFormat &plain, const std::function<bool(const QString &)> &isTarget)
{
    for (const NoteText::Segment &segment : segments) {
        if (segment.target.isEmpty() || !isTarget(segment.target)) {
            cursor.insertText(segment.text, plain);
            continue;
        }
        QTextCharFormat link = plain;
        link.setAnchor(true);
        link.setAnchorHref(segment.target);
        link.setFontUnderline(true);
        link.setForeground(QGuiApplication::palette().brush(QPalette::Link));
        cursor.insertText(segment.text, link);
    }
}

class Writer
{
public:
    Writer(QTextCursor &cursor, const std::function<bool(const QString &)> &isTarget)
        : m_cursor(cursor), m_isTarget(isTarget)
    {
    }

    // A block of its own; the first one takes the cursor's empty block.
    void block(const QTextBlockFormat &format, const QTextCharFormat &chars)
    {
        if (m_started)
            m_cursor.insertBlock(format, chars);
        else
            m_cursor.setBlockFormat(format);
        m_cursor.setBlockCharFormat(chars);
        m_started = true;
    }

    void heading(const QString &text, int pointSize, qreal topMargin)
    {
        const QTextCharFormat chars = textFormat(pointSize, true);
        block(blockFormat(0, topMargin), chars);
        m_cursor.insertText(text, chars);
    }

    // One rubric: inclusions and exclusions each a bullet of the kind's list, other kinds in
    // paragraphs, with their own items and the inclusions and exclusions under them as lists.
    void rubric(NoteText::Kind kind, const QList<NoteText::Line> &lines, QTextList *&bullets)
    {
        const bool bulleted = kind == NoteText::Kind::Inclusion || kind == NoteText::Kind::Exclusion;
        QTextList *items = nullptr;
        QTextList *under = nullptr;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const NoteText::Line &line = lines[i];
            const QTextCharFormat plain = textFormat(9);
            block(blockFormat(bulleted && i > 0 ? 2 : 0, i == 0 ? 2 : 0), plain);
            if (bulleted && i == 0) {
                if (!bullets)
                    bullets = m_cursor.createList(listFormat(QTextListFormat::ListDisc, 1));
                else
                    bullets->add(m_cursor.block());
            } else if (line.style == NoteText::Line::Style::Item) {
                under = nullptr;
                if (!items)
                    items = m_cursor.createList(listFormat(QTextListFormat::ListDisc, bulleted ? 2 : 1));
                else
                    items->add(m_cursor.block());
            } else if (line.style == NoteText::Line::Style::Included ||
                       line.style == NoteText::Line::Style::Excluded) {
                if (!under)
                    under = m_cursor.createList(listFormat(QTextListFormat::ListCircle, bulleted ? 3 : 2));
                else
                    under->add(m_cursor.block());
                if (line.style == NoteText::Line::Style::Excluded)
                    m_cursor.insertText(kindHeading(NoteText::Kind::Exclusion) + QStringLiteral(": "),
                                        textFormat(9, false, true));
            } else {
                items = nullptr;
                under = nullptr;
            }
            writeSegments(m_cursor, line.segments, plain, m_isTarget);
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

    QTextCursor &m_cursor;
    const std::function<bool(const QString &)> &m_isTarget;
    bool m_started = false;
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
    return origin.code;
}

QString kindHeading(NoteText::Kind kind)
{
    switch (kind) {
    case NoteText::Kind::LongTitle:
        return QStringLiteral("Titlu complet");
    case NoteText::Kind::Definition:
        return QStringLiteral("Definiție");
    case NoteText::Kind::Inclusion:
        return QStringLiteral("Include");
    case NoteText::Kind::Exclusion:
        return QStringLiteral("Exclude");
    case NoteText::Kind::CodingHint:
        return QStringLiteral("Indicație de codificare");
    case NoteText::Kind::Note:
        return QStringLiteral("Notă");
    case NoteText::Kind::Text:
        return QStringLiteral("Text");
    case NoteText::Kind::Footnote:
        return QStringLiteral("Notă de subsol");
    }
    return {};
}

void writeDetailsNotes(QTextCursor &cursor, const QList<DetailsNotesSection> &sections,
                       const QString &edition, const std::function<bool(const QString &)> &isTarget)
{
    Writer writer(cursor, isTarget);
    for (const DetailsNotesSection &section : sections) {
        writer.heading(originHeading(section.origin), 10, 10);
        for (const NoteText::Kind kind : KindOrder) {
            QTextList *bullets = nullptr;
            bool headed = false;
            for (const ClassificationNotes::Rubric &rubric : section.rubrics) {
                if (rubric.kind != kind)
                    continue;
                if (!headed)
                    writer.heading(kindHeading(kind), 9, 4);
                headed = true;
                writer.rubric(kind, NoteText::layOut(rubric.structure, rubric.body), bullets);
            }
        }
    }
    writer.block(blockFormat(0, 10), textFormat(8, false, true));
    cursor.insertText(QStringLiteral("Sursa notelor: ") + edition, textFormat(8, false, true));
}
