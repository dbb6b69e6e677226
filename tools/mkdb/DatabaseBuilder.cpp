/*
 * Turns the parsed chapters into a finished classification database file. buildDatabase creates a
 * temporary file and runs the schema in one transaction. In a second transaction, a Writer walks
 * chapters, groups, categories and subcategories depth-first, inserting blocks and diseases rows
 * with overlay titles applied and ids in walk order. Notes, when given, are written into that same
 * transaction using the Writer's node ids. After the commit, the check answers are stored, then
 * the list rows in the program's own order. The file is opened read-only and checked by the
 * program's data module. Only then does the pending output get committed.
 */
#include "DatabaseBuilder.h"

#include "NotesBuilder.h"
#include "SafeOutput.h"

#include "data/DatabaseChecks.h"
#include "data/DatabaseContract.h"
#include "data/Firebird.h"
#include "data/MainDataModuleUnit.h"
#include "shell/AppError.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// State of one build pass: the two prepared inserts, the overlay and which of its codes matched,
// the counters, every code seen, the id counter, and the node bookkeeping for notes and checks.
struct Writer
{
    FbTransaction &transaction;
    FbStatement insertBlock;
    FbStatement insertDisease;
    const TitleOverlay &overlay;
    // Codes whose overlay title was used. collectUnmatched reports the overlay's other entries.
    QSet<QString> overlaid;
    BuildSummary summary;
    // One set covers chapter numerals, group ranges, categories and subcategories alike. A code
    // repeated anywhere is refused, whatever the type of item.
    QSet<QString> codes;
    // Block ids start at 1 and are also written as order_field, so the tree rows sort in the
    // depth-first order they were created.
    int nextId = 1;
    // The tree node of every chapter, group and category, by code, for the notes.
    QHash<QString, int> nodeIds;
    // Every chapter and group with the categories below it, at any depth, in id order: what the
    // children procedure must answer for it.
    QHash<qint32, QList<qint32>> answers;
    std::vector<int> openNodes;

    // Each insert is prepared once and then executed per row with fresh parameters.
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
        // The error names the item's source line. No row has been inserted for a refused item.
        if (codes.contains(item.name))
            throw AppError(QStringLiteral("line %1: duplicate code %2").arg(item.line).arg(item.name));
        codes.insert(item.name);
    }

    // Each code reaches this only once, because checkUnique has already refused repeats. So every
    // per-type counter counts distinct codes.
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
        // Pairs sort by line first, and each overlay line holds one entry. The unmatched list
        // therefore follows the file's order.
        std::vector<std::pair<int, QString>> left;
        for (auto it = overlay.entries.constBegin(); it != overlay.entries.constEnd(); ++it) {
            if (!overlaid.contains(it.key()))
                left.emplace_back(it->line, it.key());
        }
        std::sort(left.begin(), left.end());
        for (const auto &[line, code] : left)
            summary.unmatched.append(QStringLiteral("line %1: %2").arg(line).arg(code));
    }

    // Chapters pass parent 0, which is stored as a null parent. Chapters and groups pass an empty
    // series, so series and block_no stay null. Only categories carry a letter and a number.
    int addNode(const QString &code, int parentId, const QString &series, int blockNo, const QString &title)
    {
        stopIfInterrupted();
        const int id = nextId++;
        // writeNotes looks nodes up by code in this map.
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
        // Only chapters may stand at the top level of the source.
        if (chapter.type != ClassificationItem::Type::Chapter)
            throw AppError(
                QStringLiteral("line %1: %2 stands outside any chapter").arg(chapter.line).arg(chapter.name));
        checkUnique(chapter);
        ++summary.chapters;
        // A chapter whose first category is A00 and last is B99 gets the title "I. <title>
        // (A00-B99)". A chapter with no categories gets no range.
        const QString range = codeRange(chapter);
        QString title = chapter.name + QStringLiteral(". ") + translated(chapter);
        if (!range.isEmpty())
            title += QStringLiteral(" (%1)").arg(range);
        // The length check covers the whole composed title, numeral and range included.
        const int id = addNode(chapter.name, 0, QString(), 0, checkedTitle(chapter, title));
        addNodeChildren(chapter, id);
    }

    // The children of a chapter or group, which answers for every category below it.
    void addNodeChildren(const ClassificationItem &node, int id)
    {
        // The entry is created before the children are walked, so a chapter or group without
        // categories still gets an empty answer list.
        answers.insert(id, {});
        openNodes.push_back(id);
        addChildren(node, id);
        // The id is popped after its subtree so that categories of later siblings are not credited
        // to this node.
        openNodes.pop_back();
    }

    void addChildren(const ClassificationItem &parent, int parentId)
    {
        for (const ClassificationItem &child : parent.children) {
            switch (child.type) {
            case ClassificationItem::Type::Block: {
                // Groups may nest in chapters or in other groups, and categories only in groups. A
                // subcategory or chapter met here is misplaced.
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
        if (title.size() > DatabaseContract::MaxTitleLength)
            throw AppError(
                QStringLiteral("line %1: the title of %2 is %3 characters long; the database holds "
                               "%4")
                    .arg(item.line)
                    .arg(item.name)
                    .arg(title.size())
                    .arg(DatabaseContract::MaxTitleLength));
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
        // "C50-C50" becomes "C50". "A00-A09" is kept as it is, and so is a name with no dash or
        // with more than one.
        const QString code = ends.size() == 2 && ends[0] == ends[1] ? ends[0] : group.name;
        return checkedTitle(group, code + u' ' + translated(group));
    }

    // The search is depth-first from the front and stops at the first category. Subcategories are
    // never reached, because their category is returned first. lastCode mirrors this from the
    // back.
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
        // "A09" gives series "A" and block_no 9, because toInt drops the leading zero.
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
        // Every open chapter and group answers for this category, in id order.
        for (const int node : openNodes)
            answers[node].append(blockId);
        addSubcategories(category, category.name, blockId);
    }

    void addSubcategories(const ClassificationItem &parent, const QString &categoryCode, int blockId)
    {
        // "A00.0" gives disease_id "0" and an empty rest, so adsign is stored as null. "B18.00"
        // gives "0" and "0".
        static const QRegularExpression subcategoryCode(
            QStringLiteral("^[A-Z][0-9]{2}\\.([0-9A-Z])([0-9A-Z]*)$"));
        for (const ClassificationItem &sub : parent.children) {
            if (sub.type != ClassificationItem::Type::Subcategory)
                throw misplaced(sub, parent);
            const auto match = subcategoryCode.match(sub.name);
            // The code must extend both its category and its direct parent. So B18.00 is taken
            // under B18.0 or B18, while B18.10 under B18.0 is refused.
            if (!match.hasMatch() || !sub.name.startsWith(categoryCode + u'.') ||
                !sub.name.startsWith(parent.name))
                throw AppError(QStringLiteral("line %1: subcategory code %2 does not belong to %3")
                                   .arg(sub.line)
                                   .arg(sub.name, parent.name));
            if (sub.name.size() > DatabaseContract::MaxCodeLength)
                throw AppError(QStringLiteral("line %1: code %2 is longer than %3 characters")
                                   .arg(sub.line)
                                   .arg(sub.name)
                                   .arg(DatabaseContract::MaxCodeLength));
            checkUnique(sub);
            stopIfInterrupted();
            ++summary.diseases;
            // Disease ids are the running count of subcategories, 1-based. They are numbered apart
            // from the block ids.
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

// The list's rows stored in the order the list statement gave them.
void storeListRows(const QString &path, const FbDataSet &list)
{
    // A connection of its own is used. The list table's schema is committed before the rows go in
    // through a second transaction.
    FbConnection connection;
    connection.attach(path, DatabaseContract::builtInUser(), DatabaseContract::builtInPassword(),
                      DatabaseContract::Dialect);
    {
        FbTransaction ddl(connection);
        ddl.start(false);
        for (const QString &statement : DatabaseContract::listTableSchemaStatements())
            ddl.executeImmediate(statement);
        ddl.commit();
    }
    FbTransaction data(connection);
    data.start(false);
    {
        FbStatement insert(data);
        insert.prepare(DatabaseContract::listTableInsert());
        for (int row = 0; row < list.recordCount(); ++row) {
            stopIfInterrupted();
            // Parameter 0 is the row's 1-based position, so every list column shifts one place to
            // the right.
            insert.setInteger(0, row + 1);
            for (int column = 0; column < list.fieldCount(); ++column) {
                const QVariant &value = list.value(row, column);
                // Null stays null and strings stay text. Any other value is stored as a 32-bit
                // integer.
                if (value.isNull())
                    insert.setNull(column + 1);
                else if (value.typeId() == QMetaType::QString)
                    insert.setText(column + 1, value.toString());
                else
                    insert.setInteger(column + 1, qint32(value.toLongLong()));
            }
            insert.execute();
        }
    }
    data.commit();
    connection.detach();
}

// The list's rows as the program reads them through the list statement, by the program's own data
// module, stored in that order. They are stored after the checks: the rows' digest is then the
// statement's, and the program reads the stored rows only when they match it.
void storeListInOrder(const QString &path)
{
    // The program's own data module is used, so Query holds the list statement's rows in the order
    // the program reads them.
    TMainDataModule module;
    module.Database.setDBName(path);
    module.Database.setConnected(true);
    storeListRows(path, module.Query);
    module.Database.setConnected(false);
}

} // namespace

// The statements run in the order given, inside the caller's transaction. The caller commits.
void createSchema(FbTransaction &transaction)
{
    for (const QString &statement : DatabaseContract::schemaStatements())
        transaction.executeImmediate(statement);
}

BuildSummary buildDatabase(const std::vector<ClassificationItem> &chapters, const TitleOverlay &overlay,
                           const QString &outputPath, const RubricFile *notes, NotesSummary *notesSummary)
{
    // All the work happens on the temporary path. The output path receives the file only at
    // output.commit.
    PendingOutput output(outputPath);
    const QString &temporaryPath = output.temporaryPath();
    BuildSummary summary;
    QHash<qint32, QList<qint32>> answers;
    {
        // The scope closes the building connection before the checks open the file again.
        FbConnection connection;
        connection.create(temporaryPath, DatabaseContract::builtInUser(), DatabaseContract::builtInPassword(),
                          DatabaseContract::Dialect);
        FbTransaction ddl(connection);
        ddl.start(false);
        createSchema(ddl);
        // The notes tables exist only when notes are given.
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
            // Notes need every node id, so they are written after all the chapters, within the
            // same transaction.
            const NotesSummary imported = writeNotes(data, chapters, writer.nodeIds, *notes);
            if (notesSummary)
                *notesSummary = imported;
        }
        data.commit();
        // The summary is copied and the answers are moved out before the Writer goes out of scope.
        writer.collectUnmatched();
        summary = writer.summary;
        answers = std::move(writer.answers);
        connection.detach();
    }
    // The stored checks take the answers, whether notes were built, and the interrupt test.
    DatabaseChecks::storeChecks({temporaryPath, std::move(answers), notes != nullptr}, stopIfInterrupted);
    stopIfInterrupted();
    storeListInOrder(temporaryPath);
    // Read-only: a read-only file opens, and nothing can write to the classification.
    FbConnection readOnly;
    readOnly.attach(temporaryPath, DatabaseContract::builtInUser(), DatabaseContract::builtInPassword(),
                    DatabaseContract::Dialect, true);
    readOnly.detach();
    // The program's own check on the finished file: it must open, find its digest matching (the
    // stored list read back is the list statement's), and the procedure must answer every node as
    // the classification says.
    checkBuiltDatabase(temporaryPath);

    // This is reached only when every step above returned without throwing.
    output.commit();
    return summary;
}

void checkBuiltDatabase(const QString &path)
{
    TMainDataModule module;
    module.Database.setDBName(path);
    // Read through a private copy made from the one descriptor opened: the check changes no byte of
    // the file, and what it checks is what the name held when it was opened.
    module.Database.setCopyOnly(true);
    module.Database.setConnected(true);
    // A file missing its stored checks, digest or tree answers is refused with advice to build it
    // again.
    if (!module.hasStoredChecks())
        throw AppError(QStringLiteral("%1 holds no record of its checks, no digest of its rows or no answers "
                                      "of its tree: it was not built by this nosolex-mkdb; build it again")
                           .arg(path));
    // verifyEveryNode runs on the copy opened above. This is the tree part of the program's own
    // check on the finished file.
    module.verifyEveryNode();
    module.Database.setConnected(false);
}
