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

class NotesWriter
{
public:
    NotesWriter(const Tree &tree, const RubricFile &rubrics) : m_tree(tree), m_file(rubrics) {}

    void read();
    void mapModifiers();
    void write(FbTransaction &transaction, const QHash<QString, int> &nodeIds);

    NotesSummary summary;

private:
    void unmatched(const RubricLine &line)
    {
        summary.unmatched.append(QStringLiteral("line %1: %2").arg(line.line).arg(line.key));
    }
    void add(const QString &code, const Note &note) { m_notes[code].push_back(note); }
    Modifier *modifierFor(const QString &category, const QString &linkText);
    QStringList covering(const QStringList &applies) const;
    void coverNode(const QString &code, const QSet<QString> &wanted, QStringList &out) const;
    Note listNote(const Modifier &modifier, const RubricLine *text) const;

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
        if (line.kind == u"preferred" || line.kind == u"introduction") {
            // The title comes from the classification, the chapters' introductions are left out;
            // a modifier's subdivision still takes its title from here.
            if (line.kind == u"introduction" || !modifierKey.match(line.key).hasMatch())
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
        if (!m_tree.contains(line.key)) {
            unmatched(line);
            continue;
        }
        if (line.kind == u"modifierlink") {
            m_links.push_back(&line);
            continue;
        }
        // The long title only where it says more than the classification's own title.
        if (line.kind == u"preferredLong" &&
            withoutReferences(line) == m_tree.nodes.value(line.key).title.simplified())
            continue;
        add(line.key, {line.kind, line.structure, line.body});
    }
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

Note NotesWriter::listNote(const Modifier &modifier, const RubricLine *text) const
{
    Note note;
    note.kind = QStringLiteral("text");
    QStringList parts;
    if (text) {
        note.structure = text->structure;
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
                appendAs(u'X', *rubric, QString());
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
                    add(code, {rubric->kind, rubric->structure, rubric->body});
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
                    add(node, {head->kind, head->structure, head->body});
            }
            if (!modifier.subdivisions.empty() || text != modifier.head.end())
                add(node, listNote(modifier, text == modifier.head.end() ? nullptr : *text));
        }
        summary.modifierListNodes += int(nodes.size());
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
    for (const QString &code : m_tree.order) {
        const auto notes = m_notes.constFind(code);
        if (notes == m_notes.constEnd())
            continue;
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
    writer.write(transaction, nodeIds);
    return writer.summary;
}
