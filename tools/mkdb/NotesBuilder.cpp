#include "NotesBuilder.h"

#include "SafeOutput.h"

#include "data/DatabaseContract.h"
#include "data/Firebird.h"
#include "data/NoteText.h"
#include "shell/AppError.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <map>

namespace {

using Type = ClassificationItem::Type;

// The classification as the notes need it: every code with the node above it, its English title
// and its level; the categories in code order; each chapter's and group's categories.
struct Tree
{
    struct Node
    {
        Type type = Type::Chapter;
        QString parent; // the group or chapter above; for a subcategory its category or subcategory
        QString chapter;
        QString title;
        QStringList categories; // of a chapter or group, in order
        QStringList children;   // the groups and categories right below a chapter or group
    };
    QHash<QString, Node> nodes;
    QStringList order; // every code, chapters, groups, categories and subcategories as they nest
    QStringList categories;

    explicit Tree(const std::vector<ClassificationItem> &chapters)
    {
        for (const ClassificationItem &chapter : chapters)
            add(chapter, QString(), chapter.name, {});
    }

    bool contains(const QString &code) const { return nodes.contains(code); }
    Type type(const QString &code) const { return nodes.value(code).type; }
    QString range(const QString &code) const
    {
        const QStringList &below = nodes.value(code).categories;
        return below.isEmpty() ? QString() : below.first() + u'-' + below.last();
    }

private:
    void add(const ClassificationItem &item, const QString &parent, const QString &chapter,
             QStringList containers)
    {
        nodes.insert(item.name, {item.type, parent, chapter, item.description, {}, {}});
        order.append(item.name);
        if (item.type != Type::Subcategory && !parent.isEmpty())
            nodes[parent].children.append(item.name);
        if (item.type == Type::Category) {
            categories.append(item.name);
            for (const QString &container : containers)
                nodes[container].categories.append(item.name);
        }
        if (item.type == Type::Chapter || item.type == Type::Block)
            containers.append(item.name);
        for (const ClassificationItem &child : item.children)
            add(child, item.name, chapter, containers);
    }
};

struct Note
{
    QString kind;
    QString structure;
    QString body;
    int line = 0; // of the rubric file, the modifier's text for a list of subdivisions
};

// The next piece of text, at most length characters, never ending inside a surrogate pair.
QString nextPiece(const QString &text, qsizetype &at, qsizetype length)
{
    qsizetype size = std::min(length, text.size() - at);
    if (size > 1 && at + size < text.size() && text[at + size - 1].isHighSurrogate())
        --size;
    QString piece = text.mid(at, size);
    at += size;
    return piece;
}

// A modifier key's subdivision: ".0" makes a fourth character and so subcategories of the
// classification; "0" a character for optional use that no code of the classification carries.
struct Subdivision
{
    QString label;
    bool dotted = false;
    const RubricLine *title = nullptr;
    std::vector<const RubricLine *> rubrics;
};

struct Modifier
{
    QString key;
    QString middle; // "E10" of S04E10_4, "T142" of S19T142_5
    QString anchor; // the category it is named after
    std::vector<const RubricLine *> head;
    std::vector<Subdivision> subdivisions;
    QStringList applies; // categories (or one subcategory) it applies to
};

// A kind the notes keep: the one table of kinds says which.
bool keptKind(const QString &kind)
{
    return NoteText::kindFromName(kind).has_value();
}

QString withoutReferences(const RubricLine &rubric)
{
    QString text;
    for (const NoteText::Line &line : NoteText::layOut(rubric.structure, rubric.body)) {
        for (const NoteText::Segment &segment : line.segments) {
            if (segment.target.isEmpty())
                text += segment.text;
        }
        text += u' ';
    }
    // What is left of the parentheses around a reference.
    text.remove(QStringLiteral("()"));
    return text.simplified();
}

// The WHO's introductions come as plain paragraphs and headings (its 'S'), which print as a
// text with numbered notes, headings and lists. A paragraph that is only a note's number ("5.",
// "(a)") numbers the note it begins; a short first line before the first number is the text's
// heading; the short lines (no full stop) after a line that ends in a colon are the items of a
// list, a code and the title that follows it one item.
Note introductionNote(const RubricLine &line)
{
    static const QRegularExpression number(QStringLiteral("^(?:[0-9]{1,2}\\.|\\([a-z]{1,2}\\))$"));
    static const QRegularExpression code(QStringLiteral("^[A-Z][0-9]{2}(?:\\.[0-9A-Z]+)?$"));
    const QStringList parts = line.body.split(u'#');
    const QString &letters = line.structure;
    const auto letter = [&letters](qsizetype i) { return i < letters.size() ? letters[i] : QChar(); };
    const auto text = [&parts](qsizetype i) { return parts.value(i).trimmed(); };
    const auto isShort = [](const QString &t) { return t.size() <= 100 && !t.endsWith(u'.'); };
    QString structure;
    QStringList out;
    bool inList = false;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString part = text(i);
        const QChar here = letters[i];
        if (here == u'S') {
            structure += u'H';
            out.append(part);
            inList = part.endsWith(u':');
        } else if (here != u'P') {
            structure += here;
            out.append(part);
        } else if (number.match(part).hasMatch()) {
            structure += u'N';
            out.append(part);
            inList = false;
        } else if (i == 0 && isShort(part) && letter(1) == u'P' && number.match(text(1)).hasMatch()) {
            structure += u'H';
            out.append(part);
        } else if (inList && code.match(part).hasMatch() && letter(i + 1) == u'P') {
            structure += QStringLiteral("LF");
            out.append(part);
            out.append(text(++i));
        } else if (inList && isShort(part)) {
            structure += u'L';
            out.append(part);
        } else {
            structure += u'P';
            out.append(part);
            inList = part.endsWith(u':');
        }
    }
    return {line.kind, structure, out.join(u'#'), line.line};
}

// A modifier's text that opens with a heading of its own ("Site of musculoskeletal
// involvement", "Place of occurrence code"): the WHO prints it at the beginning of its chapter.
bool opensWithHeading(const RubricLine &text)
{
    const QString first = text.body.section(u'#', 0, 0).trimmed();
    return text.structure.startsWith(QStringLiteral("PP")) && first.size() <= 80 && !first.endsWith(u'.') &&
           !first.endsWith(u':');
}

class NotesWriter
{
public:
    NotesWriter(const Tree &tree, const RubricFile &rubrics) : m_tree(tree), m_file(rubrics) {}

    void read();
    void mapModifiers();
    // Chapters without an introduction of their own take the lists that begin them.
    void chapterBeginnings();
    void reportMovedReferences();
    void write(FbTransaction &transaction, const QHash<QString, int> &nodeIds);

    NotesSummary summary;

private:
    void unmatched(const RubricLine &line)
    {
        summary.unmatched.append(QStringLiteral("line %1: %2").arg(line.line).arg(line.key));
    }
    void add(const QString &code, const Note &note) { m_notes[code].push_back(note); }
    // The rubric as stored: an introduction laid out, stray commas after references dropped.
    Note noteOf(const RubricLine &line);
    // A place or activity exclusion whose reference to another subdivision lost its brackets
    // ("abandoned or derelict house8"), with the reference in the WHO's form: "(.8)".
    RubricLine withGluedReference(const RubricLine &rubric, const Modifier &modifier);

    Modifier *modifierFor(const QString &category, const QString &linkText);
    QStringList covering(const QStringList &applies) const;
    void coverNode(const QString &code, const QSet<QString> &wanted, QStringList &out) const;
    Note listNote(const Modifier &modifier, const RubricLine *text);

    const Tree &m_tree;
    const RubricFile &m_file;
    QHash<QString, std::vector<Note>> m_notes;
    std::vector<Modifier> m_modifiers;
    QHash<QString, size_t> m_modifierIndex;
    std::vector<const RubricLine *> m_links;
};

void NotesWriter::read()
{
    static const QRegularExpression modifierKey(
        QStringLiteral("^((?:S[0-9]{2})?([A-Z][0-9]{2})([0-9A-Z]*)_[0-9])(?:\\[(\\.?)([0-9A-Z]+)\\])?$"));
    for (const RubricLine &line : m_file.lines) {
        stopIfInterrupted();
        if (line.kind == u"preferred") {
            // The title comes from the classification; a modifier's subdivision still takes its
            // title from here.
            if (!modifierKey.match(line.key).hasMatch())
                continue;
        }
        if (const auto match = modifierKey.match(line.key); match.hasMatch()) {
            const QString head = match.captured(1);
            auto found = m_modifierIndex.constFind(head);
            if (found == m_modifierIndex.constEnd()) {
                Modifier modifier;
                modifier.key = head;
                modifier.anchor = match.captured(2);
                modifier.middle = match.captured(2) + match.captured(3);
                m_modifiers.push_back(std::move(modifier));
                found = m_modifierIndex.insert(head, m_modifiers.size() - 1);
                ++summary.modifierKeys;
            }
            Modifier &modifier = m_modifiers[*found];
            if (!m_tree.contains(modifier.anchor) || m_tree.type(modifier.anchor) != Type::Category) {
                unmatched(line);
                continue;
            }
            if (match.captured(5).isEmpty()) {
                if (keptKind(line.kind))
                    modifier.head.push_back(&line);
                continue;
            }
            const QString label = match.captured(4) + match.captured(5);
            auto sub = std::find_if(modifier.subdivisions.begin(), modifier.subdivisions.end(),
                                    [&label](const Subdivision &s) { return s.label == label; });
            if (sub == modifier.subdivisions.end()) {
                modifier.subdivisions.push_back({label, !match.captured(4).isEmpty(), nullptr, {}});
                sub = std::prev(modifier.subdivisions.end());
                ++summary.modifierSubdivisionKeys;
            }
            if (line.kind == u"preferred")
                sub->title = &line;
            else if (keptKind(line.kind))
                sub->rubrics.push_back(&line);
            continue;
        }
        QString code = line.key;
        if (!m_tree.contains(code)) {
            // A code the WHO moved for the classification's edition: its notes go where it went.
            const QString movedTo = m_file.moved.value(code);
            if (movedTo.isEmpty() || !m_tree.contains(movedTo) || line.kind == u"modifierlink") {
                unmatched(line);
                continue;
            }
            summary.moves.append(
                QStringLiteral("line %1: %2 %3 on %4").arg(line.line).arg(code, line.kind, movedTo));
            code = movedTo;
        }
        if (line.kind == u"modifierlink") {
            m_links.push_back(&line);
            continue;
        }
        // The long title only where it says more than the classification's own title.
        if (line.kind == u"preferredLong" &&
            withoutReferences(line) == m_tree.nodes.value(code).title.simplified())
            continue;
        add(code, noteOf(line));
    }
}

Note NotesWriter::noteOf(const RubricLine &line)
{
    if (line.kind == u"introduction")
        return introductionNote(line);
    // Commas that stood between references in the WHO's source and lost them: "..#O72.3#, , , ",
    // "#A06.4#,#K77.0". Dropped, the references print in one pair of brackets.
    static const QRegularExpression commas(QStringLiteral("^[\\s,]+$"));
    const QStringList parts = line.body.split(u'#');
    QString structure;
    QStringList kept;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0 && line.structure[i - 1] == u'R' && line.structure[i] != u'R' &&
            commas.match(parts[i]).hasMatch())
            continue;
        structure += line.structure[i];
        kept.append(parts[i]);
    }
    if (structure.size() != line.structure.size() && !summary.strayPunctuation.contains(line.line))
        summary.strayPunctuation.append(line.line);
    return {line.kind, structure, kept.join(u'#'), line.line};
}

RubricLine NotesWriter::withGluedReference(const RubricLine &rubric, const Modifier &modifier)
{
    static const QRegularExpression glued(QStringLiteral("^(.*[^\\s0-9])\\s*([0-9])$"));
    const QRegularExpressionMatch match = glued.match(rubric.body);
    if (rubric.kind != u"exclusion" || rubric.structure != u"l" || !match.hasMatch())
        return rubric;
    // Only a digit that names another subdivision of the same modifier.
    const bool names = std::any_of(
        modifier.subdivisions.begin(), modifier.subdivisions.end(),
        [&match](const Subdivision &sub) { return !sub.dotted && sub.label == match.captured(2); });
    if (!names)
        return rubric;
    if (!summary.gluedReferences.contains(rubric.line))
        summary.gluedReferences.append(rubric.line);
    RubricLine repaired = rubric;
    repaired.structure = QStringLiteral("lR");
    repaired.body = match.captured(1) + QStringLiteral("#.") + match.captured(2);
    return repaired;
}

Modifier *NotesWriter::modifierFor(const QString &category, const QString &linkText)
{
    const QString chapter = m_tree.nodes.value(category).chapter;
    const auto ofChapter = [this, &chapter](const Modifier &modifier) {
        return m_tree.nodes.value(modifier.anchor).chapter == chapter;
    };
    const auto named = [&](const QString &middle) -> Modifier * {
        for (Modifier &modifier : m_modifiers) {
            if (modifier.middle == middle && ofChapter(modifier))
                return &modifier;
        }
        return nullptr;
    };
    // "[See before E10 for subdivisions]": the modifier named after the code the link names.
    static const QRegularExpression codeInText(QStringLiteral("(?<![A-Za-z0-9])([A-Z][0-9]{2})(?![0-9])"));
    for (auto it = codeInText.globalMatch(linkText); it.hasNext();) {
        if (Modifier *modifier = named(it.next().captured(1)))
            return modifier;
    }
    // "[See at the beginning of this chapter]", "... of this block": the modifier named after the
    // first category of a group around the category, or of its chapter.
    for (QString node = m_tree.nodes.value(category).parent; !node.isEmpty();
         node = m_tree.nodes.value(node).parent) {
        const QStringList &below = m_tree.nodes.value(node).categories;
        if (!below.isEmpty()) {
            if (Modifier *modifier = named(below.first()))
                return modifier;
        }
    }
    // Otherwise the nearest modifier of the chapter named after a category at or before this one.
    Modifier *nearest = nullptr;
    for (Modifier &modifier : m_modifiers) {
        if (!ofChapter(modifier) || modifier.anchor > category)
            continue;
        if (!nearest || modifier.anchor > nearest->anchor ||
            (modifier.anchor == nearest->anchor && modifier.middle == modifier.anchor))
            nearest = &modifier;
    }
    return nearest;
}

void NotesWriter::coverNode(const QString &code, const QSet<QString> &wanted, QStringList &out) const
{
    const Tree::Node node = m_tree.nodes.value(code);
    if (node.type == Type::Category) {
        if (wanted.contains(code))
            out.append(code);
        return;
    }
    // A group of one category says less than the category itself.
    const bool whole =
        node.categories.size() > 1 && std::all_of(node.categories.begin(), node.categories.end(),
                                                  [&wanted](const QString &c) { return wanted.contains(c); });
    if (whole) {
        out.append(code);
        return;
    }
    for (const QString &below : node.children)
        coverNode(below, wanted, out);
}

QStringList NotesWriter::covering(const QStringList &applies) const
{
    // The fewest chapters, groups and categories that hold exactly the categories applied to.
    QSet<QString> wanted;
    QStringList out;
    for (const QString &code : applies) {
        if (m_tree.type(code) == Type::Category)
            wanted.insert(code);
        else
            out.append(code);
    }
    for (const QString &code : m_tree.order) {
        if (m_tree.type(code) == Type::Chapter)
            coverNode(code, wanted, out);
    }
    return out;
}

Note NotesWriter::listNote(const Modifier &modifier, const RubricLine *text)
{
    Note note;
    note.kind = QStringLiteral("text");
    QStringList parts;
    if (text) {
        note.structure = text->structure;
        note.line = text->line;
        parts = text->body.split(u'#');
    }
    // A subdivision's title and, for a character of optional use, what it includes and excludes.
    const auto appendAs = [&note, &parts](QChar first, const RubricLine &rubric, const QString &prefix) {
        note.structure += first + rubric.structure.mid(1);
        QStringList own = rubric.body.split(u'#');
        own.first().prepend(prefix);
        parts += own;
    };
    for (const Subdivision &sub : modifier.subdivisions) {
        if (sub.title) {
            appendAs(u'L', *sub.title, sub.label + u' ');
        } else {
            note.structure += u'L';
            parts.append(sub.label);
        }
        if (sub.dotted)
            continue;
        for (const RubricLine *rubric : sub.rubrics) {
            if (rubric->kind == u"inclusion")
                appendAs(u'I', *rubric, QString());
            else if (rubric->kind == u"exclusion")
                appendAs(u'X', withGluedReference(*rubric, modifier), QString());
        }
    }
    note.body = parts.join(u'#');
    return note;
}

void NotesWriter::mapModifiers()
{
    for (const RubricLine *link : m_links) {
        if (Modifier *modifier = modifierFor(link->key, link->body))
            modifier->applies.append(link->key);
        else
            unmatched(*link);
    }
    static const QRegularExpression rangeInText(
        QStringLiteral("(?<![A-Za-z0-9])([A-Z][0-9]{2})-([A-Z][0-9]{2})"));
    for (Modifier &modifier : m_modifiers) {
        if (!m_tree.contains(modifier.anchor))
            continue;
        if (modifier.applies.isEmpty()) {
            // Not linked from its categories: the range its own text names from its anchor on
            // ("for use with categories W00-Y34"), else the code it is named after (T14.2 for
            // S19T142_5), else its anchor category.
            for (const RubricLine *head : modifier.head) {
                for (auto it = rangeInText.globalMatch(head->body);
                     it.hasNext() && modifier.applies.isEmpty();) {
                    const auto range = it.next();
                    if (range.captured(1) != modifier.anchor)
                        continue;
                    for (const QString &category : m_tree.categories) {
                        if (category >= range.captured(1) && category <= range.captured(2))
                            modifier.applies.append(category);
                    }
                }
            }
            const QString named = modifier.anchor + u'.' + modifier.middle.mid(3);
            if (modifier.applies.isEmpty() && modifier.middle.size() > 3 && m_tree.contains(named))
                modifier.applies.append(named);
            if (modifier.applies.isEmpty())
                modifier.applies.append(modifier.anchor);
        }

        QSet<QString> derived;
        for (const Subdivision &sub : modifier.subdivisions) {
            if (!sub.dotted)
                continue;
            for (const QString &category : std::as_const(modifier.applies)) {
                const QString code = category + sub.label;
                if (m_tree.type(category) != Type::Category || !m_tree.contains(code))
                    continue;
                for (const RubricLine *rubric : sub.rubrics) {
                    add(code, noteOf(*rubric));
                    derived.insert(code);
                }
            }
        }
        summary.modifierSubcategories += int(derived.size());

        const auto text = std::find_if(modifier.head.begin(), modifier.head.end(),
                                       [](const RubricLine *line) { return line->kind == u"text"; });
        const QStringList nodes = covering(modifier.applies);
        for (const QString &node : nodes) {
            for (const RubricLine *head : modifier.head) {
                if (head->kind != u"text")
                    add(node, noteOf(*head));
            }
            if (!modifier.subdivisions.empty() || text != modifier.head.end())
                add(node, listNote(modifier, text == modifier.head.end() ? nullptr : *text));
        }
        summary.modifierListNodes += int(nodes.size());
    }
}

void NotesWriter::chapterBeginnings()
{
    for (const QString &chapter : m_tree.order) {
        if (m_tree.type(chapter) != Type::Chapter)
            continue;
        const std::vector<Note> &own = m_notes.value(chapter);
        if (std::any_of(own.begin(), own.end(),
                        [](const Note &note) { return note.kind == u"introduction"; }))
            continue;
        for (const Modifier &modifier : m_modifiers) {
            if (m_tree.nodes.value(modifier.anchor).chapter != chapter)
                continue;
            const auto text =
                std::find_if(modifier.head.begin(), modifier.head.end(), [](const RubricLine *line) {
                    return line->kind == u"text" && opensWithHeading(*line);
                });
            if (text == modifier.head.end())
                continue;
            Note beginning = listNote(modifier, *text);
            beginning.kind = QStringLiteral("introduction");
            beginning.structure[0] = u'H';
            add(chapter, beginning);
            summary.chapterBeginnings.append(chapter + QStringLiteral(": ") + modifier.key);
        }
    }
}

void NotesWriter::reportMovedReferences()
{
    for (const QString &code : m_tree.order) {
        for (const Note &note : m_notes.value(code)) {
            for (const NoteText::Line &line : NoteText::layOut(note.structure, note.body)) {
                for (const NoteText::Segment &segment : line.segments) {
                    const QString named = NoteText::referenceTarget(segment.target).code;
                    if (segment.target.isEmpty() || m_tree.contains(named) || !m_file.moved.contains(named))
                        continue;
                    // A code moved to one this classification lacks too stays as it was written.
                    const QString movedTo = m_file.moved.value(named);
                    if (!movedTo.isEmpty() && !m_tree.contains(movedTo))
                        continue;
                    summary.moves.append(
                        movedTo.isEmpty()
                            ? QStringLiteral(
                                  "line %1: %2 %3 names %4, which the classification does not have "
                                  "and which has no single destination")
                                  .arg(note.line)
                                  .arg(code, note.kind, named)
                            : QStringLiteral("line %1: %2 %3 names %4, shown as %5")
                                  .arg(note.line)
                                  .arg(code, note.kind, named, movedTo));
                }
            }
        }
    }
}

void NotesWriter::write(FbTransaction &transaction, const QHash<QString, int> &nodeIds)
{
    QString text = NoteText::editionRecord(m_file.edition);
    for (const QString &code : m_tree.order) {
        const Tree::Node node = m_tree.nodes.value(code);
        if (node.type != Type::Subcategory)
            // A reference names a group by its own range, a chapter by the range of its categories.
            text += NoteText::nodeRecord(code, node.parent, nodeIds.value(code, -1),
                                         node.type == Type::Category ? QString()
                                         : node.type == Type::Block  ? code
                                                                     : m_tree.range(code));
    }
    // The codes the WHO moved that this classification lacks, where the program finds them.
    for (auto moved = m_file.moved.constBegin(); moved != m_file.moved.constEnd(); ++moved) {
        if (!m_tree.contains(moved.key()) && (moved->isEmpty() || m_tree.contains(*moved)))
            text += NoteText::moveRecord(moved.key(), *moved);
    }
    for (const QString &code : m_tree.order) {
        const auto notes = m_notes.constFind(code);
        if (notes == m_notes.constEnd())
            continue;
        if (notes->size() > size_t(NoteText::MaxRubricsShown))
            summary.crowded.append(QStringLiteral("%1: %2").arg(code).arg(notes->size()));
        for (const Note &note : *notes) {
            text += NoteText::rubricRecord(code, note.kind, note.structure, note.body);
            ++summary.byKind[note.kind];
            switch (m_tree.type(code)) {
            case Type::Chapter:
                ++summary.chapters;
                break;
            case Type::Block:
                ++summary.groups;
                break;
            case Type::Category:
                ++summary.categories;
                break;
            case Type::Subcategory:
                ++summary.subcategories;
                break;
            }
        }
    }

    FbStatement insert(transaction);
    insert.prepare(QStringLiteral("insert into notes (piece, content) values (?, ?)"));
    qsizetype at = 0;
    for (int piece = 1; at < text.size(); ++piece) {
        stopIfInterrupted();
        insert.setInteger(0, piece);
        insert.setText(1, nextPiece(text, at, DatabaseContract::notesPieceLength()));
        insert.execute();
    }
}

} // namespace

NotesSummary writeNotes(FbTransaction &transaction, const std::vector<ClassificationItem> &chapters,
                        const QHash<QString, int> &nodeIds, const RubricFile &rubrics)
{
    const Tree tree(chapters);
    NotesWriter writer(tree, rubrics);
    writer.read();
    writer.mapModifiers();
    writer.chapterBeginnings();
    writer.reportMovedReferences();
    writer.write(transaction, nodeIds);
    return writer.summary;
}
