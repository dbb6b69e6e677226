#include "DatabaseBuilder.h"

#include "NotesBuilder.h"
#include "SafeOutput.h"

#include "data/ClassificationDigest.h"
#include "data/ClassificationNotes.h"
#include "data/DatabaseContract.h"
#include "data/Firebird.h"
#include "data/MainDataModuleUnit.h"
#include "data/NodeAnswers.h"
#include "shell/AppError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

// The program's longest code column holds ten characters, its title and name columns 255.
constexpr int MaxCodeLength = 10;
constexpr int MaxTitleLength = 255;
// The engine follows a recursive query down 1,024 levels; the procedure that lists the categories
// below a tree node descends from a chapter through every group to the categories.
constexpr int MaxGroupDepth = 1022;
// A chapter, its groups, a category and subcategories of up to ten characters.
constexpr int MaxItemDepth = MaxGroupDepth + 8;
// The input the XML reader may hold back while it waits for the end of one token.
constexpr qint64 MaxHeldBack = 1 << 20;
constexpr qint64 ReadPieceSize = qint64(64) * 1024;

ClassificationItem::Type itemType(const QString &type, qint64 line)
{
    if (type == u"chapter")
        return ClassificationItem::Type::Chapter;
    if (type == u"block")
        return ClassificationItem::Type::Block;
    if (type == u"category")
        return ClassificationItem::Type::Category;
    if (type == u"subcategory")
        return ClassificationItem::Type::Subcategory;
    throw AppError(QStringLiteral("line %1: unknown item type \"%2\"").arg(line).arg(type));
}

// Streams the XML through QXmlStreamReader in small pieces. The reader keeps a whole token (a
// text, a run of blanks) in memory until it ends, so the input it may hold back at once is capped:
// no text the database can store comes near the cap, and a file of gigabytes without markup is
// refused at its line instead of filling the memory. Nesting is followed with a stack of our own
// and limited too, so that no input can exhaust the call stack.
class ClassificationReader final
{
public:
    ClassificationReader(QFile &file, const QString &path) : m_file(file), m_path(path) {}

    std::vector<ClassificationItem> read();

private:
    struct Open
    {
        ClassificationItem *item;
        int groupDepth; // groups from the chapter down to this item, itself included
        bool hasName = false;
        bool hasDescription = false;
    };

    QXmlStreamReader::TokenType next();
    QString readText(const char *element);
    void skipElement();
    void startItem(std::vector<ClassificationItem> &chapters);
    void endItem();
    [[noreturn]] void fail(qint64 line, const QString &what) const
    {
        throw AppError(QStringLiteral("%1 line %2: %3").arg(m_path).arg(line).arg(what));
    }

    QFile &m_file;
    const QString &m_path;
    QXmlStreamReader m_xml;
    qint64 m_heldBack = 0;
    qint64 m_tokenLine = 1; // where the last whole token ended: the held-back one starts there
    std::vector<Open> m_open;
};

QXmlStreamReader::TokenType ClassificationReader::next()
{
    for (;;) {
        stopIfInterrupted();
        const QXmlStreamReader::TokenType token = m_xml.readNext();
        if (m_xml.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
            m_heldBack = 0;
            m_tokenLine = m_xml.lineNumber();
            return token;
        }
        const QByteArray piece = m_file.read(ReadPieceSize);
        if (piece.isEmpty()) {
            if (m_file.error() != QFileDevice::NoError)
                throw AppError(QStringLiteral("cannot read %1: %2").arg(m_path, m_file.errorString()));
            return token;
        }
        m_heldBack += piece.size();
        if (m_heldBack > MaxHeldBack)
            fail(m_tokenLine, QStringLiteral("more than %1 bytes without markup: no text of the "
                                             "classification is that long")
                                  .arg(MaxHeldBack));
        m_xml.addData(piece);
    }
}

QString ClassificationReader::readText(const char *element)
{
    const qint64 line = m_xml.lineNumber();
    QString text;
    for (;;) {
        switch (next()) {
        case QXmlStreamReader::Characters:
        case QXmlStreamReader::EntityReference:
            text += m_xml.text();
            if (text.size() > MaxHeldBack)
                fail(line, QStringLiteral("the %1 is longer than %2 characters")
                               .arg(QLatin1String(element))
                               .arg(MaxHeldBack));
            break;
        case QXmlStreamReader::EndElement:
            return text;
        case QXmlStreamReader::StartElement:
            fail(m_xml.lineNumber(), QStringLiteral("element %1 inside the %2")
                                         .arg(m_xml.name().toString(), QLatin1String(element)));
        case QXmlStreamReader::Invalid:
            return text; // the caller reports the reader's error
        default:
            break;
        }
    }
}

void ClassificationReader::skipElement()
{
    // Elements we do not read may nest as deep as they like; only a count is kept of them.
    qint64 depth = 1;
    while (depth > 0) {
        switch (next()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Invalid:
            return;
        default:
            break;
        }
    }
}

void ClassificationReader::startItem(std::vector<ClassificationItem> &chapters)
{
    const qint64 line = m_xml.lineNumber();
    if (int(m_open.size()) >= MaxItemDepth)
        fail(line, QStringLiteral("items nested more than %1 deep").arg(MaxItemDepth));
    ClassificationItem item;
    item.line = line;
    item.type = itemType(m_xml.attributes().value(QStringLiteral("type")).toString(), line);
    std::vector<ClassificationItem> &siblings = m_open.empty() ? chapters : m_open.back().item->children;
    siblings.push_back(std::move(item));
    const int parentGroups = m_open.empty() ? 0 : m_open.back().groupDepth;
    m_open.push_back(
        {&siblings.back(), parentGroups + (siblings.back().type == ClassificationItem::Type::Block)});
}

void ClassificationReader::endItem()
{
    const Open open = m_open.back();
    m_open.pop_back();
    const ClassificationItem &item = *open.item;
    if (!open.hasName || item.name.isEmpty())
        fail(item.line, QStringLiteral("item without a name"));
    if (!open.hasDescription || item.description.isEmpty())
        fail(item.line, QStringLiteral("%1 has no description").arg(item.name));
}

std::vector<ClassificationItem> ClassificationReader::read()
{
    std::vector<ClassificationItem> chapters;
    bool rootOpen = false;
    bool rootSeen = false;
    for (;;) {
        const QXmlStreamReader::TokenType token = next();
        if (token == QXmlStreamReader::Invalid || token == QXmlStreamReader::EndDocument)
            break;
        if (token == QXmlStreamReader::StartElement) {
            if (!rootOpen) {
                rootOpen = rootSeen = true;
            } else if (m_xml.name() == u"item") {
                startItem(chapters);
            } else if (m_xml.name() == u"name" && !m_open.empty()) {
                Open &open = m_open.back();
                open.item->name = readText("name").trimmed();
                open.hasName = true;
                if (open.item->type == ClassificationItem::Type::Block && open.groupDepth > MaxGroupDepth)
                    fail(open.item->line, QStringLiteral("group %1 is nested %2 groups deep; the database "
                                                         "follows groups down to %3 levels")
                                              .arg(open.item->name)
                                              .arg(open.groupDepth)
                                              .arg(MaxGroupDepth));
            } else if (m_xml.name() == u"description" && !m_open.empty()) {
                m_open.back().item->description = readText("description").simplified();
                m_open.back().hasDescription = true;
            } else {
                skipElement();
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (!m_open.empty())
                endItem();
            else
                rootOpen = false;
        }
    }
    if (m_xml.hasError()) {
        // Markup that ends too early is an error; a root element that closed and nothing after it
        // is the whole document.
        const bool complete =
            m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError && rootSeen && !rootOpen;
        if (!complete)
            throw AppError(QStringLiteral("%1 line %2, column %3: %4")
                               .arg(m_path)
                               .arg(m_xml.lineNumber())
                               .arg(m_xml.columnNumber())
                               .arg(m_xml.errorString()));
    }
    if (chapters.empty())
        throw AppError(QStringLiteral("%1: no chapters found").arg(m_path));
    return chapters;
}

struct Writer
{
    FbTransaction &transaction;
    FbStatement insertBlock;
    FbStatement insertDisease;
    const TitleOverlay &overlay;
    QSet<QString> overlaid;
    BuildSummary summary;
    QSet<QString> codes;
    int nextId = 1;
    // The tree node of every chapter, group and category, by code, for the notes.
    QHash<QString, int> nodeIds;
    // Every chapter and group with the categories below it, at any depth, in id order: what the
    // children procedure must answer for it.
    QHash<qint32, QList<qint32>> answers;
    std::vector<int> openNodes;

    Writer(FbTransaction &t, const TitleOverlay &o)
        : transaction(t), insertBlock(t), insertDisease(t), overlay(o)
    {
        insertBlock.prepare(
            QStringLiteral("insert into blocks (id, parent_id, series, block_no, title, order_field) "
                           "values (?, ?, ?, ?, ?, ?)"));
        insertDisease.prepare(QStringLiteral("insert into diseases (id, block, disease_id, adsign, name) "
                                             "values (?, ?, ?, ?, ?)"));
    }

    void checkUnique(const ClassificationItem &item)
    {
        if (codes.contains(item.name))
            throw AppError(QStringLiteral("line %1: duplicate code %2").arg(item.line).arg(item.name));
        codes.insert(item.name);
    }

    QString translated(const ClassificationItem &item)
    {
        const auto found = overlay.entries.constFind(item.name);
        if (found == overlay.entries.constEnd())
            return item.description;
        overlaid.insert(item.name);
        switch (item.type) {
        case ClassificationItem::Type::Chapter:
            ++summary.translatedChapters;
            break;
        case ClassificationItem::Type::Block:
            ++summary.translatedGroups;
            break;
        case ClassificationItem::Type::Category:
            ++summary.translatedCategories;
            break;
        case ClassificationItem::Type::Subcategory:
            ++summary.translatedSubcategories;
            break;
        }
        return found->title;
    }

    // The overlay's entries that matched no code, in the order of the file.
    void collectUnmatched()
    {
        std::vector<std::pair<int, QString>> left;
        for (auto it = overlay.entries.constBegin(); it != overlay.entries.constEnd(); ++it) {
            if (!overlaid.contains(it.key()))
                left.emplace_back(it->line, it.key());
        }
        std::sort(left.begin(), left.end());
        for (const auto &[line, code] : left)
            summary.unmatched.append(QStringLiteral("line %1: %2").arg(line).arg(code));
    }

    int addNode(const QString &code, int parentId, const QString &series, int blockNo, const QString &title)
    {
        stopIfInterrupted();
        const int id = nextId++;
        nodeIds.insert(code, id);
        insertBlock.setInteger(0, id);
        if (parentId > 0)
            insertBlock.setInteger(1, parentId);
        else
            insertBlock.setNull(1);
        if (series.isEmpty()) {
            insertBlock.setNull(2);
            insertBlock.setNull(3);
        } else {
            insertBlock.setText(2, series);
            insertBlock.setInteger(3, blockNo);
        }
        insertBlock.setText(4, title);
        insertBlock.setInteger(5, id);
        insertBlock.execute();
        return id;
    }

    void addChapter(const ClassificationItem &chapter)
    {
        if (chapter.type != ClassificationItem::Type::Chapter)
            throw AppError(
                QStringLiteral("line %1: %2 stands outside any chapter").arg(chapter.line).arg(chapter.name));
        checkUnique(chapter);
        ++summary.chapters;
        const QString range = codeRange(chapter);
        QString title = chapter.name + QStringLiteral(". ") + translated(chapter);
        if (!range.isEmpty())
            title += QStringLiteral(" (%1)").arg(range);
        const int id = addNode(chapter.name, 0, QString(), 0, checkedTitle(chapter, title));
        addNodeChildren(chapter, id);
    }

    // The children of a chapter or group, which answers for every category below it.
    void addNodeChildren(const ClassificationItem &node, int id)
    {
        answers.insert(id, {});
        openNodes.push_back(id);
        addChildren(node, id);
        openNodes.pop_back();
    }

    void addChildren(const ClassificationItem &parent, int parentId)
    {
        for (const ClassificationItem &child : parent.children) {
            switch (child.type) {
            case ClassificationItem::Type::Block: {
                if (parent.type != ClassificationItem::Type::Chapter &&
                    parent.type != ClassificationItem::Type::Block)
                    throw misplaced(child, parent);
                checkUnique(child);
                ++summary.groups;
                addNodeChildren(child, addNode(child.name, parentId, QString(), 0, groupCaption(child)));
                break;
            }
            case ClassificationItem::Type::Category:
                if (parent.type != ClassificationItem::Type::Block)
                    throw misplaced(child, parent);
                addCategory(child, parentId);
                break;
            default:
                throw misplaced(child, parent);
            }
        }
    }

    // The engine would refuse the row with a truncation error that names neither line nor code.
    static const QString &checkedTitle(const ClassificationItem &item, const QString &title)
    {
        if (title.size() > MaxTitleLength)
            throw AppError(
                QStringLiteral("line %1: the title of %2 is %3 characters long; the database holds "
                               "%4")
                    .arg(item.line)
                    .arg(item.name)
                    .arg(title.size())
                    .arg(MaxTitleLength));
        return title;
    }

    static AppError misplaced(const ClassificationItem &child, const ClassificationItem &parent)
    {
        return AppError(QStringLiteral("line %1: %2 cannot stand inside %3")
                            .arg(child.line)
                            .arg(child.name, parent.name));
    }

    QString groupCaption(const ClassificationItem &group)
    {
        // Single-category groups are named like "C50-C50"; the caption shows the code once.
        const QStringList ends = group.name.split(u'-');
        const QString code = ends.size() == 2 && ends[0] == ends[1] ? ends[0] : group.name;
        return checkedTitle(group, code + u' ' + translated(group));
    }

    static QString firstCode(const ClassificationItem &item)
    {
        if (item.type == ClassificationItem::Type::Category)
            return item.name;
        for (const auto &child : item.children) {
            QString code = firstCode(child);
            if (!code.isEmpty())
                return code;
        }
        return {};
    }

    static QString lastCode(const ClassificationItem &item)
    {
        if (item.type == ClassificationItem::Type::Category)
            return item.name;
        for (auto it = item.children.rbegin(); it != item.children.rend(); ++it) {
            QString code = lastCode(*it);
            if (!code.isEmpty())
                return code;
        }
        return {};
    }

    static QString codeRange(const ClassificationItem &chapter)
    {
        const QString first = firstCode(chapter);
        const QString last = lastCode(chapter);
        return first.isEmpty() ? QString() : first + u'-' + last;
    }

    void addCategory(const ClassificationItem &category, int groupId)
    {
        static const QRegularExpression categoryCode(QStringLiteral("^([A-Z])([0-9]{2})$"));
        const auto match = categoryCode.match(category.name);
        if (!match.hasMatch())
            throw AppError(QStringLiteral("line %1: category code %2 is not a letter and two digits")
                               .arg(category.line)
                               .arg(category.name));
        checkUnique(category);
        ++summary.categories;
        const int blockId = addNode(category.name, groupId, match.captured(1), match.captured(2).toInt(),
                                    checkedTitle(category, translated(category)));
        for (const int node : openNodes)
            answers[node].append(blockId);
        addSubcategories(category, category.name, blockId);
    }

    void addSubcategories(const ClassificationItem &parent, const QString &categoryCode, int blockId)
    {
        static const QRegularExpression subcategoryCode(
            QStringLiteral("^[A-Z][0-9]{2}\\.([0-9A-Z])([0-9A-Z]*)$"));
        for (const ClassificationItem &sub : parent.children) {
            if (sub.type != ClassificationItem::Type::Subcategory)
                throw misplaced(sub, parent);
            const auto match = subcategoryCode.match(sub.name);
            if (!match.hasMatch() || !sub.name.startsWith(categoryCode + u'.') ||
                !sub.name.startsWith(parent.name))
                throw AppError(QStringLiteral("line %1: subcategory code %2 does not belong to %3")
                                   .arg(sub.line)
                                   .arg(sub.name, parent.name));
            if (sub.name.size() > MaxCodeLength)
                throw AppError(QStringLiteral("line %1: code %2 is longer than %3 characters")
                                   .arg(sub.line)
                                   .arg(sub.name)
                                   .arg(MaxCodeLength));
            checkUnique(sub);
            stopIfInterrupted();
            ++summary.diseases;
            insertDisease.setInteger(0, summary.diseases);
            insertDisease.setInteger(1, blockId);
            insertDisease.setText(2, match.captured(1));
            if (match.captured(2).isEmpty())
                insertDisease.setNull(3);
            else
                insertDisease.setText(3, match.captured(2));
            insertDisease.setText(4, checkedTitle(sub, translated(sub)));
            insertDisease.execute();
            // Five-character codes such as B18.00 nest inside their four-character parent.
            addSubcategories(sub, categoryCode, blockId);
        }
    }
};

// The digest of the rows as the program reads them, by the program's own data module.
QByteArray programDigest(const QString &path)
{
    TMainDataModule module;
    module.Database.setDBName(path);
    module.Database.setConnected(true);
    QByteArray digest = classificationDigest(module.Query, module.BlocksTree);
    module.Database.setConnected(false);
    return digest;
}

void storeAnswers(const QString &path, const QHash<qint32, QList<qint32>> &answers)
{
    FbConnection connection;
    connection.attach(path, DatabaseContract::builtInUser(), DatabaseContract::builtInPassword(),
                      DatabaseContract::Dialect);
    storeNodeAnswers(connection, answers);
    connection.detach();
}

void storeDigest(const QString &path, const QByteArray &digest,
                 const char *definition = DigestTableDefinition, const char *table = DigestTableName)
{
    FbConnection connection;
    connection.attach(path, DatabaseContract::builtInUser(), DatabaseContract::builtInPassword(),
                      DatabaseContract::Dialect);
    {
        FbTransaction ddl(connection);
        ddl.start(false);
        ddl.executeImmediate(QString::fromLatin1(definition));
        ddl.commit();
    }
    FbTransaction data(connection);
    data.start(false);
    {
        FbStatement insert(data);
        insert.prepare(QStringLiteral("insert into %1 (digest) values (?)").arg(QLatin1String(table)));
        insert.setText(0, QString::fromLatin1(digest));
        insert.execute();
    }
    data.commit();
    connection.detach();
}

// The notes' digest, of the notes as the program's data module reads them.
QByteArray programNotesDigest(const QString &path)
{
    TMainDataModule module;
    module.Database.setDBName(path);
    module.Database.setConnected(true);
    QByteArray digest = module.Notes.digest();
    module.Database.setConnected(false);
    return digest;
}

} // namespace

std::vector<ClassificationItem> readClassification(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    return ClassificationReader(file, path).read();
}

TitleOverlay readTitleOverlay(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw AppError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    TitleOverlay overlay;
    overlay.path = path;
    int lineNo = 0;
    while (!file.atEnd()) {
        ++lineNo;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype tab = line.indexOf(u'\t');
        const QString code = line.left(tab).trimmed();
        const QString title = line.mid(tab + 1).trimmed();
        if (tab <= 0 || code.isEmpty() || title.isEmpty())
            throw AppError(QStringLiteral("%1 line %2: expected code<TAB>title").arg(path).arg(lineNo));
        if (title.size() > MaxTitleLength)
            throw AppError(
                QStringLiteral("%1 line %2: the title of %3 is %4 characters long; the database holds %5")
                    .arg(path)
                    .arg(lineNo)
                    .arg(code)
                    .arg(title.size())
                    .arg(MaxTitleLength));
        const auto earlier = overlay.entries.constFind(code);
        if (earlier != overlay.entries.constEnd())
            throw AppError(QStringLiteral("%1 line %2: %3 has a title already on line %4")
                               .arg(path)
                               .arg(lineNo)
                               .arg(code)
                               .arg(earlier->line));
        overlay.entries.insert(code, {title, lineNo});
    }
    return overlay;
}

void createSchema(FbTransaction &transaction)
{
    for (const QString &statement : DatabaseContract::schemaStatements())
        transaction.executeImmediate(statement);
}

BuildSummary buildDatabase(const std::vector<ClassificationItem> &chapters, const TitleOverlay &overlay,
                           const QString &outputPath, const RubricFile *notes, NotesSummary *notesSummary)
{
    PendingOutput output(outputPath);
    const QString &temporaryPath = output.temporaryPath();
    BuildSummary summary;
    QHash<qint32, QList<qint32>> answers;
    {
        FbConnection connection;
        connection.create(temporaryPath, DatabaseContract::builtInUser(), DatabaseContract::builtInPassword(),
                          DatabaseContract::Dialect);
        FbTransaction ddl(connection);
        ddl.start(false);
        createSchema(ddl);
        if (notes) {
            for (const QString &statement : DatabaseContract::notesSchemaStatements())
                ddl.executeImmediate(statement);
        }
        ddl.commit();

        FbTransaction data(connection);
        data.start(false);
        Writer writer(data, overlay);
        for (const ClassificationItem &chapter : chapters)
            writer.addChapter(chapter);
        if (notes) {
            const NotesSummary imported = writeNotes(data, chapters, writer.nodeIds, *notes);
            if (notesSummary)
                *notesSummary = imported;
        }
        data.commit();
        writer.collectUnmatched();
        summary = writer.summary;
        answers = std::move(writer.answers);
        connection.detach();
    }
    stopIfInterrupted();
    storeDigest(temporaryPath, programDigest(temporaryPath));
    if (notes)
        storeDigest(temporaryPath, programNotesDigest(temporaryPath), NotesDigestTableDefinition,
                    NotesDigestTableName);
    stopIfInterrupted();
    storeAnswers(temporaryPath, answers);
    stopIfInterrupted();
    // Read-only: a read-only file opens, and nothing can write to the classification.
    FbConnection readOnly;
    readOnly.attach(temporaryPath, DatabaseContract::builtInUser(), DatabaseContract::builtInPassword(),
                    DatabaseContract::Dialect, true);
    readOnly.detach();
    // The program's own check on the finished file: it must open, find its digest matching, and
    // the procedure must answer every node as the classification says.
    checkBuiltDatabase(temporaryPath);

    output.commit();
    return summary;
}

void checkBuiltDatabase(const QString &path)
{
    TMainDataModule module;
    module.Database.setDBName(path);
    module.Database.setConnected(true);
    if (!module.hasStoredChecks())
        throw AppError(QStringLiteral("%1 holds no digest of its rows or no answers of its tree: it was not "
                                      "built by this nosolex-mkdb; build it again")
                           .arg(path));
    module.verifyEveryNode();
    module.Database.setConnected(false);
}
