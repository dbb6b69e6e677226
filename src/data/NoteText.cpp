#include "data/NoteText.h"

#include <QRegularExpression>

#include <array>

namespace NoteText {

namespace {

struct KindEntry
{
    Kind kind;
    const char *name;
};

constexpr std::array<KindEntry, 8> Kinds{{
    {Kind::LongTitle, "preferredLong"},
    {Kind::Definition, "definition"},
    {Kind::Inclusion, "inclusion"},
    {Kind::Exclusion, "exclusion"},
    {Kind::CodingHint, "coding-hint"},
    {Kind::Note, "note"},
    {Kind::Text, "text"},
    {Kind::Footnote, "footnote"},
}};

constexpr QStringView PartLetters = u"lFSRPLIX";

// A code as the classification writes it, a category's code with ".-" for "any of its
// subcategories", or a range of either; never glued to a letter or digit around it.
const QRegularExpression &codeToken()
{
    static const QRegularExpression token(
        QStringLiteral("(?<![A-Za-z0-9])[A-Z][0-9]{2}(?:\\.-|\\.[0-9A-Z]+)?"
                       "(?:-[A-Z][0-9]{2}(?:\\.[0-9A-Z]+)?)?(?![A-Za-z0-9])"));
    return token;
}

void appendPlain(QList<Segment> &segments, const QString &text)
{
    if (text.isEmpty())
        return;
    if (!segments.isEmpty() && segments.last().target.isEmpty())
        segments.last().text += text;
    else
        segments.append({text, QString()});
}

bool endsInBlankOrOpen(const QList<Segment> &segments)
{
    if (segments.isEmpty() || segments.last().text.isEmpty())
        return true;
    const QChar last = segments.last().text.back();
    return last.isSpace() || last == u'(';
}

} // namespace

std::optional<Kind> kindFromName(QStringView name)
{
    for (const KindEntry &entry : Kinds) {
        if (name == QLatin1String(entry.name))
            return entry.kind;
    }
    return std::nullopt;
}

QString kindName(Kind kind)
{
    for (const KindEntry &entry : Kinds) {
        if (entry.kind == kind)
            return QString::fromLatin1(entry.name);
    }
    return {};
}

QString editionRecord(const QString &edition)
{
    return QStringLiteral("E\t") + edition + u'\n';
}

QString nodeRecord(const QString &code, const QString &parent, int nodeId, const QString &range)
{
    return QStringList{QStringLiteral("N"), code, parent, QString::number(nodeId), range}.join(u'\t') + u'\n';
}

QString rubricRecord(const QString &code, const QString &kind, const QString &structure, const QString &body)
{
    return QStringList{QStringLiteral("R"), code, kind, structure, body}.join(u'\t') + u'\n';
}

std::optional<Record> parseRecord(QStringView line)
{
    const QList<QStringView> fields = line.split(u'\t');
    Record record;
    if (fields.size() == 2 && fields[0] == u"E") {
        record.type = Record::Type::Edition;
        record.code = fields[1];
        return record;
    }
    if (fields.size() == 5 && fields[0] == u"N") {
        bool isNumber = false;
        record.type = Record::Type::Node;
        record.code = fields[1];
        record.parent = fields[2];
        record.nodeId = fields[3].toInt(&isNumber);
        record.range = fields[4];
        return isNumber ? std::optional<Record>(record) : std::nullopt;
    }
    if (fields.size() == 5 && fields[0] == u"R") {
        record.type = Record::Type::Rubric;
        record.code = fields[1];
        record.kind = fields[2];
        record.structure = fields[3];
        record.body = fields[4];
        return record;
    }
    return std::nullopt;
}

QString structureError(QStringView structure, QStringView body)
{
    if (structure.isEmpty())
        return QStringLiteral("no structure");
    for (const QChar letter : structure) {
        if (!PartLetters.contains(letter))
            return QStringLiteral("unknown part \"%1\" in the structure %2").arg(letter).arg(structure);
    }
    const qsizetype parts = body.count(u'#') + 1;
    if (parts != structure.size())
        return QStringLiteral("%1 parts of text for the structure %2").arg(parts).arg(structure);
    for (const QStringView part : body.split(u'#')) {
        if (part.trimmed().isEmpty())
            return QStringLiteral("an empty part of text");
    }
    return {};
}

QList<Segment> referenceSegments(QStringView reference)
{
    QList<Segment> segments;
    qsizetype at = 0;
    // Matched in a string of its own: the matches refer to it while they are read.
    const QString text = reference.toString();
    auto matches = codeToken().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        appendPlain(segments, reference.mid(at, match.capturedStart() - at).toString());
        segments.append({match.captured(), match.captured()});
        at = match.capturedEnd();
    }
    appendPlain(segments, reference.mid(at).toString());
    return segments;
}

QList<Line> layOut(QStringView structure, QStringView body)
{
    QList<Line> lines;
    const QList<QStringView> parts = body.split(u'#');
    // A rubric that does not match its structure (never one the builder wrote) shows as it stands.
    if (parts.size() != structure.size()) {
        lines.append({Line::Style::Paragraph, {{body.toString(), QString()}}});
        return lines;
    }
    QChar previous;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QChar type = structure[i];
        const QString text = parts[i].toString();
        // A paragraph that an inline term or reference interrupted goes on in the same line.
        const bool continues = !lines.isEmpty() && (previous == u'S' || previous == u'R');
        if (type == u'L')
            lines.append({Line::Style::Item, {}});
        else if (type == u'I')
            lines.append({Line::Style::Included, {}});
        else if (type == u'X')
            lines.append({Line::Style::Excluded, {}});
        else if (lines.isEmpty() || (type == u'P' && !continues))
            lines.append({Line::Style::Paragraph, {}});
        QList<Segment> &segments = lines.last().segments;
        if (type == u'R') {
            if (previous != u'R')
                appendPlain(segments,
                            endsInBlankOrOpen(segments) ? QStringLiteral("(") : QStringLiteral(" ("));
            else
                appendPlain(segments, QStringLiteral(", "));
            for (const Segment &segment : referenceSegments(text)) {
                if (segment.target.isEmpty())
                    appendPlain(segments, segment.text);
                else
                    segments.append(segment);
            }
            if (i + 1 == parts.size() || structure[i + 1] != u'R')
                appendPlain(segments, QStringLiteral(")"));
        } else if (type == u'F' && previous != u'S' && !endsInBlankOrOpen(segments)) {
            appendPlain(segments, u' ' + text);
        } else {
            appendPlain(segments, text);
        }
        previous = type;
    }
    return lines;
}

QString plainText(const QList<Line> &lines)
{
    QStringList texts;
    for (const Line &line : lines) {
        QString text;
        for (const Segment &segment : line.segments)
            text += segment.text;
        texts.append(text);
    }
    return texts.join(u'\n');
}

Target referenceTarget(QStringView reference)
{
    static const QRegularExpression code(QStringLiteral("^([A-Z][0-9]{2})(\\.-|\\.[0-9A-Z]+)?$"));
    static const QRegularExpression range(
        QStringLiteral("^([A-Z][0-9]{2}(?:\\.[0-9A-Z]+)?)-([A-Z][0-9]{2}(?:\\.[0-9A-Z]+)?)$"));
    const QString text = reference.trimmed().toString();
    if (const auto match = code.match(text); match.hasMatch()) {
        // "E12.-" stands for any subcategory of E12: the category itself is where to go.
        const bool anySubcategory = match.capturedView(2) == u".-";
        return {Target::Kind::Code, anySubcategory ? match.captured(1) : text, QString()};
    }
    if (const auto match = range.match(text); match.hasMatch())
        return {Target::Kind::Range, match.captured(1), text};
    return {};
}

QString parentCode(QStringView code)
{
    const qsizetype dot = code.indexOf(u'.');
    if (dot < 0)
        return {};
    if (code.size() - dot > 2)
        return code.left(code.size() - 1).toString();
    return code.left(dot).toString();
}

QList<Origin> lineage(const QString &code, const std::function<QString(const QString &)> &nodeParent)
{
    QList<Origin> origins{{Origin::Level::Code, code}};
    QString category = code;
    for (QString up = parentCode(code); !up.isEmpty(); up = parentCode(up)) {
        origins.append({up.contains(u'.') ? Origin::Level::Subcategory : Origin::Level::Category, up});
        category = up;
    }
    QStringList seen{category};
    QString node = nodeParent(category);
    while (!node.isEmpty() && !seen.contains(node)) {
        seen.append(node);
        const QString above = nodeParent(node);
        origins.append({above.isEmpty() ? Origin::Level::Chapter : Origin::Level::Group, node});
        node = above;
    }
    return origins;
}

} // namespace NoteText
