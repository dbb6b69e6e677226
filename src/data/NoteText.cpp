/*
 * Text rules for the classification notes. A table of rubric kinds gives each kind's name in the
 * notes file and its heading. Records for edition, node, rubric and move are written and parsed
 * one tab-separated line each. layOut turns a rubric's structure letters and its '#'-separated
 * body into styled lines of plain and linked segments. The links come from code references;
 * cutToShown trims them to the display limits and applyMoves redirects those whose code moved.
 * Further helpers find pointers to a chapter's introduction, resolve a reference to a code or
 * range, and walk a code up through its categories and tree nodes.
 */
#include "data/NoteText.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

namespace NoteText {

namespace {

// Every kind a rubric file may hold. The kinds kept come in the order the details window shows
// them, each with its heading there; the last two the builder reads without keeping them: the
// title comes from the classification (a modifier's subdivision takes its title from here), and a
// modifier link says where a modifier applies.
struct KindEntry
{
    const char *name; // in the rubric file, as the database stores it
    // Empty for the kinds read but not kept, which have no heading either.
    std::optional<Kind> kind;
    const char *heading; // UTF-8
};

// The order of this array is the shown order, and every lookup walks it front to back.
const std::array<KindEntry, 11> Kinds{{
    {"introduction", Kind::Introduction, "Introducere"},
    {"preferredLong", Kind::LongTitle, "Titlu complet"},
    {"definition", Kind::Definition, "Definiție"},
    {"inclusion", Kind::Inclusion, "Include"},
    {"exclusion", Kind::Exclusion, "Exclude"},
    {"coding-hint", Kind::CodingHint, "Indicație de codificare"},
    {"note", Kind::Note, "Notă"},
    {"text", Kind::Text, "Text"},
    {"footnote", Kind::Footnote, "Notă de subsol"},
    {"preferred", std::nullopt, nullptr},
    {"modifierlink", std::nullopt, nullptr},
}};

// Null for a kind not in the table, so kindName and kindHeading then return an empty string.
const KindEntry *entryOf(Kind kind)
{
    for (const KindEntry &entry : Kinds) {
        if (entry.kind == kind)
            return &entry;
    }
    return nullptr;
}

// The letters structureError accepts, one for each '#'-separated part of a rubric body.
constexpr QStringView PartLetters = u"lFSRPLIXHN";

// A code as the classification writes it, a category's code with ".-" for "any of its
// subcategories", or a range of either; never glued to a letter or digit around it.
const QRegularExpression &codeToken()
{
    // A letter and two digits, then optionally ".-" or a dot and a suffix, then optionally '-' and
    // a second code: "A00-B99", "E11.9", "E12.-". The lookarounds keep "XA00" and "A001" from
    // yielding a code.
    static const QRegularExpression token(
        QStringLiteral("(?<![A-Za-z0-9])[A-Z][0-9]{2}(?:\\.-|\\.[0-9A-Z]+)?"
                       "(?:-[A-Z][0-9]{2}(?:\\.[0-9A-Z]+)?)?(?![A-Za-z0-9])"));
    return token;
}

void appendPlain(QList<Segment> &segments, const QString &text)
{
    // Empty text adds nothing, so no empty plain segment is ever appended.
    if (text.isEmpty())
        return;
    // Plain text joins the last segment when that one is not a link, so a single plain segment
    // lies between two links.
    if (!segments.isEmpty() && segments.last().target.isEmpty())
        segments.last().text += text;
    else
        segments.append({text, QString(), QString()});
}

bool endsInBlankOrOpen(const QList<Segment> &segments)
{
    // No text yet counts as blank, so a reference at the start of a line opens without a leading
    // space.
    if (segments.isEmpty() || segments.last().text.isEmpty())
        return true;
    const QChar last = segments.last().text.back();
    return last.isSpace() || last == u'(';
}

} // namespace

std::optional<Kind> kindFromName(QStringView name)
{
    // The first entry with that name. An unknown name and a name read but not kept both give
    // nullopt; knownRubricKind tells them apart.
    for (const KindEntry &entry : Kinds) {
        if (name == QLatin1String(entry.name))
            return entry.kind;
    }
    return std::nullopt;
}

bool knownRubricKind(QStringView name)
{
    return std::any_of(Kinds.begin(), Kinds.end(),
                       [name](const KindEntry &entry) { return name == QLatin1String(entry.name); });
}

QString kindName(Kind kind)
{
    const KindEntry *entry = entryOf(kind);
    return entry ? QString::fromLatin1(entry->name) : QString();
}

QString kindHeading(Kind kind)
{
    const KindEntry *entry = entryOf(kind);
    return entry ? QString::fromUtf8(entry->heading) : QString();
}

const QList<Kind> &shownKinds()
{
    // Built once, on first use, from the kept entries in table order.
    static const QList<Kind> kinds = [] {
        QList<Kind> shown;
        for (const KindEntry &entry : Kinds) {
            if (entry.kind)
                shown.append(*entry.kind);
        }
        return shown;
    }();
    return kinds;
}

QString editionRecord(const QString &edition)
{
    // Records are split on tabs and end in a newline, so no field may hold a tab or a newline.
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

QString moveRecord(const QString &formerCode, const QString &movedTo)
{
    return QStringList{QStringLiteral("M"), formerCode, movedTo}.join(u'\t') + u'\n';
}

std::optional<Record> parseRecord(QStringView line)
{
    // A record's type is told by its first field and its exact field count; any other shape gives
    // nullopt.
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
        // A node id that is not an integer rejects the whole line.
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
    if (fields.size() == 3 && fields[0] == u"M") {
        record.type = Record::Type::Move;
        record.code = fields[1];
        record.movedTo = fields[2];
        return record;
    }
    return std::nullopt;
}

QString structureError(QStringView structure, QStringView body)
{
    // Returns an empty string when the body fits the structure, else the first problem found.
    if (structure.isEmpty())
        return QStringLiteral("no structure");
    for (const QChar letter : structure) {
        if (!PartLetters.contains(letter))
            return QStringLiteral("unknown part \"%1\" in the structure %2").arg(letter).arg(structure);
    }
    // One part more than there are '#': the body "a#b" has two parts and needs a two-letter
    // structure such as "PR".
    const qsizetype parts = body.count(u'#') + 1;
    if (parts != structure.size())
        return QStringLiteral("%1 parts of text for the structure %2").arg(parts).arg(structure);
    for (const QStringView part : body.split(u'#')) {
        // A part of only whitespace counts as empty.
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
        // The text before each code stays plain; the code becomes a segment whose text and target
        // are both the code.
        appendPlain(segments, reference.mid(at, match.capturedStart() - at).toString());
        segments.append({match.captured(), match.captured(), QString()});
        at = match.capturedEnd();
    }
    // The tail after the last code, or the whole reference when it holds none.
    appendPlain(segments, reference.mid(at).toString());
    return segments;
}

QList<Line> layOut(QStringView structure, QStringView body)
{
    QList<Line> lines;
    const QList<QStringView> parts = body.split(u'#');
    // A rubric that does not match its structure (never one the builder wrote) shows as it stands.
    if (parts.size() != structure.size()) {
        lines.append({Line::Style::Paragraph, {}, {{body.toString(), QString(), QString()}}});
        return lines;
    }
    // Null at first, so the first part continues nothing.
    QChar previous;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QChar type = structure[i];
        const QString text = parts[i].toString();
        // A paragraph that an inline term or reference interrupted goes on in the same line, and
        // a numbered note's text follows its number.
        const bool continues = !lines.isEmpty() && (previous == u'S' || previous == u'R' || previous == u'N');
        // L, I, X, H and N each start a line in their own style. Other letters go on in the
        // current line, and P starts a new one only after a part that does not continue it.
        // Structure "PSP" gives one paragraph, "PFP" gives two.
        if (type == u'L')
            lines.append({Line::Style::Item, {}, {}});
        else if (type == u'I')
            lines.append({Line::Style::Included, {}, {}});
        else if (type == u'X')
            lines.append({Line::Style::Excluded, {}, {}});
        else if (type == u'H')
            lines.append({Line::Style::Heading, {}, {}});
        else if (type == u'N')
            lines.append({Line::Style::Numbered, text.trimmed(), {}});
        else if (lines.isEmpty() || (type == u'P' && !continues))
            lines.append({Line::Style::Paragraph, {}, {}});
        QList<Segment> &segments = lines.last().segments;
        // A numbered line took the trimmed part as its number above, so no segment comes from it.
        if (type == u'N') {
            // The number is the line's own, not a part of its text.
        } else if (type == u'R') {
            // A run of references is wrapped once in parentheses and separated by commas. After
            // the text "See", the parts "RR" give "See (A00, B01)".
            if (previous != u'R')
                appendPlain(segments,
                            endsInBlankOrOpen(segments) ? QStringLiteral("(") : QStringLiteral(" ("));
            else
                appendPlain(segments, QStringLiteral(", "));
            // Plain pieces of the reference merge with the surrounding text; links are added as
            // they are.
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
        // A numbered line's number comes first, with one space after it, then its segments' text;
        // the lines are joined with newlines.
        QString text = line.number.isEmpty() ? QString() : line.number + u' ';
        for (const Segment &segment : line.segments)
            text += segment.text;
        texts.append(text);
    }
    return texts.join(u'\n');
}

QString noteId(QStringView number)
{
    // Keeps only letters and digits: "(5)" and "5." both give "5".
    QString id;
    for (const QChar c : number) {
        if (c.isLetterOrNumber())
            id += c;
    }
    return id;
}

Omitted cutToShown(QList<Line> &lines)
{
    Omitted omitted;
    int links = 0;
    int characters = 0;
    qsizetype keep = 0;
    bool cut = false;
    // A cut sets cut, and the loop's step still runs, so keep ends one past the cut line and its
    // shown part is kept.
    for (; keep < lines.size() && keep < MaxLinesShown && !cut; ++keep) {
        QList<Segment> &segments = lines[keep].segments;
        for (qsizetype i = 0; i < segments.size(); ++i) {
            Segment &segment = segments[i];
            const bool link = !segment.target.isEmpty();
            // Limits are checked before a segment is taken. A link beyond the link limit, or any
            // segment once the characters are used up, cuts the line there, and the rest is
            // counted as omitted.
            if ((link && links >= MaxLinksShown) || characters >= MaxCharactersShown) {
                for (qsizetype rest = i; rest < segments.size(); ++rest) {
                    omitted.links += segments[rest].target.isEmpty() ? 0 : 1;
                    omitted.characters += int(segments[rest].text.size());
                }
                segments.resize(i);
                cut = true;
                break;
            }
            // Plain text that would cross the character limit is cut to the room left, while links
            // keep their whole text. With 10 characters left, a 25-character run keeps 10 and
            // counts 15 as omitted.
            if (!link && characters + segment.text.size() > MaxCharactersShown) {
                const qsizetype room = MaxCharactersShown - characters;
                omitted.characters += int(segment.text.size() - room);
                segment.text.truncate(room);
            }
            // After a cut of the text the count reaches the limit, so the next segment cuts the
            // line.
            links += link ? 1 : 0;
            characters += int(segment.text.size());
        }
    }
    // A line cut before its first run shows nothing.
    if (keep > 0 && lines[keep - 1].segments.isEmpty() && lines[keep - 1].number.isEmpty())
        --keep;
    for (qsizetype rest = keep; rest < lines.size(); ++rest) {
        // A line that is not kept counts as omitted only if it would have shown something.
        if (!lines[rest].segments.isEmpty() || !lines[rest].number.isEmpty())
            ++omitted.lines;
        for (const Segment &segment : lines[rest].segments) {
            omitted.links += segment.target.isEmpty() ? 0 : 1;
            omitted.characters += int(segment.text.size());
        }
    }
    lines.resize(keep);
    return omitted;
}

// Pointers sorted by where they start, with the note number when one is given. Only inside an
// introduction do references to its own numbered notes count too.
QList<BeginningPointer> beginningPointers(QStringView text, bool insideIntroduction)
{
    // "See at the beginning of this chapter", "see also note at ...", "See note 5 at ...".
    static const QRegularExpression atBeginning(
        QStringLiteral("\\b[Ss]ee(?: also)?(?: notes?(?: ([0-9]{1,2}))?)? at the beginning of this chapter"));
    // "[see note 5]" within an introduction: a note of the same text.
    static const QRegularExpression ofTheSameText(
        QStringLiteral("\\b[Ss]ee notes? ([0-9]{1,2})\\b(?! at the beginning)"));
    QList<BeginningPointer> pointers;
    const QString string = text.toString();
    for (const QRegularExpression *form : {&atBeginning, &ofTheSameText}) {
        // Outside an introduction only the first form is searched.
        if (form == &ofTheSameText && !insideIntroduction)
            break;
        for (auto it = form->globalMatch(string); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            // The first capture is the note number, empty when the text names none.
            pointers.append({match.capturedStart(), match.capturedLength(), match.captured(1)});
        }
    }
    // The two forms are found one after the other, so their matches are merged by start.
    std::sort(pointers.begin(), pointers.end(),
              [](const BeginningPointer &a, const BeginningPointer &b) { return a.start < b.start; });
    return pointers;
}

void applyMoves(QList<Line> &lines, const std::function<std::optional<QString>(const QString &)> &movedTo)
{
    for (Line &line : lines) {
        for (Segment &segment : line.segments) {
            // Only segments whose target is a single code are redirected; ranges and plain text
            // stay as they are.
            const Target target = referenceTarget(segment.target);
            if (target.kind != Target::Kind::Code)
                continue;
            const std::optional<QString> to = movedTo(target.code);
            // nullopt means the code did not move. An empty string clears the target but leaves
            // the old code as the shown text; formerCode keeps the old code in either case.
            if (!to)
                continue;
            segment.formerCode = target.code;
            segment.target = *to;
            if (!to->isEmpty())
                segment.text = *to;
        }
    }
}

Target referenceTarget(QStringView reference)
{
    static const QRegularExpression code(QStringLiteral("^([A-Z][0-9]{2})(\\.-|\\.[0-9A-Z]+)?$"));
    static const QRegularExpression range(
        QStringLiteral("^([A-Z][0-9]{2}(?:\\.[0-9A-Z]+)?)-([A-Z][0-9]{2}(?:\\.[0-9A-Z]+)?)$"));
    // Surrounding whitespace is ignored; anything beyond a code or a range gives an empty Target.
    const QString text = reference.trimmed().toString();
    if (const auto match = code.match(text); match.hasMatch()) {
        // "E12.-" stands for any subcategory of E12: the category itself is where to go.
        const bool anySubcategory = match.capturedView(2) == u".-";
        return {Target::Kind::Code, anySubcategory ? match.captured(1) : text, QString()};
    }
    // A range goes to its first code and keeps the whole range: "J09-J18" gives the code "J09" and
    // the range "J09-J18".
    if (const auto match = range.match(text); match.hasMatch())
        return {Target::Kind::Range, match.captured(1), text};
    return {};
}

QString parentCode(QStringView code)
{
    const qsizetype dot = code.indexOf(u'.');
    // A code without a dot is a category and has no parent code.
    if (dot < 0)
        return {};
    // With more than one character after the dot the last one is dropped, otherwise the dot goes
    // too: "E11.65" gives "E11.6", then "E11", then empty.
    if (code.size() - dot > 2)
        return code.left(code.size() - 1).toString();
    return code.left(dot).toString();
}

QList<Origin> lineage(const QString &code, const std::function<QString(const QString &)> &nodeParent)
{
    // The code itself comes first, then its parent codes up to the category, then the tree nodes
    // above that category.
    QList<Origin> origins{{Origin::Level::Code, code}};
    QString category = code;
    for (QString up = parentCode(code); !up.isEmpty(); up = parentCode(up)) {
        origins.append({up.contains(u'.') ? Origin::Level::Subcategory : Origin::Level::Category, up});
        category = up;
    }
    // seen stops the walk if the chain of parents leads back to a node already visited.
    QStringList seen{category};
    QString node = nodeParent(category);
    while (!node.isEmpty() && !seen.contains(node)) {
        seen.append(node);
        const QString above = nodeParent(node);
        // A node without a parent is the chapter; every node below it is a group.
        origins.append({above.isEmpty() ? Origin::Level::Chapter : Origin::Level::Group, node});
        node = above;
    }
    return origins;
}

} // namespace NoteText
