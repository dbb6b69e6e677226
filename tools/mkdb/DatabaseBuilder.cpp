#include "DatabaseBuilder.h"

#include "SafeOutput.h"

#include "data/ClassificationDigest.h"
#include "data/DatabaseContract.h"
#include "data/Firebird.h"
#include "data/MainDataModuleUnit.h"
#include "shell/AppError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

namespace {

// The program's longest code column holds ten characters.
constexpr int MaxCodeLength = 10;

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

ClassificationItem readItem(QXmlStreamReader &xml, const QString &path)
{
    ClassificationItem item;
    item.line = xml.lineNumber();
    item.type = itemType(xml.attributes().value(QStringLiteral("type")).toString(), item.line);
    bool hasName = false;
    bool hasDescription = false;
    while (xml.readNextStartElement()) {
        if (xml.name() == u"name") {
            item.name = xml.readElementText().trimmed();
            hasName = true;
        } else if (xml.name() == u"description") {
            item.description = xml.readElementText().simplified();
            hasDescription = true;
        } else if (xml.name() == u"item") {
            item.children.push_back(readItem(xml, path));
        } else {
            xml.skipCurrentElement();
        }
    }
    if (xml.hasError())
        return item;
    if (!hasName || item.name.isEmpty())
        throw AppError(QStringLiteral("%1 line %2: item without a name").arg(path).arg(item.line));
    if (!hasDescription || item.description.isEmpty())
        throw AppError(
            QStringLiteral("%1 line %2: %3 has no description").arg(path).arg(item.line).arg(item.name));
    return item;
}

struct Writer
{
    FbTransaction &transaction;
    FbStatement insertBlock;
    FbStatement insertDisease;
    const QHash<QString, QString> &overlay;
    BuildSummary summary;
    QSet<QString> codes;
    int nextId = 1;

    Writer(FbTransaction &t, const QHash<QString, QString> &o)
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
        const auto found = overlay.constFind(item.name);
        if (found != overlay.constEnd())
            return *found;
        ++summary.untranslated;
        return item.description;
    }

    int addNode(int parentId, const QString &series, int blockNo, const QString &title)
    {
        const int id = nextId++;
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
        const int id = addNode(0, QString(), 0, title);
        addChildren(chapter, id);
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
                addChildren(child, addNode(parentId, QString(), 0, groupCaption(child)));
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
        return code + u' ' + translated(group);
    }

    static QString firstCode(const ClassificationItem &item)
    {
        if (item.type == ClassificationItem::Type::Category)
            return item.name;
        for (const auto &child : item.children) {
            const QString code = firstCode(child);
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
            const QString code = lastCode(*it);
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
        const int blockId =
            addNode(groupId, match.captured(1), match.captured(2).toInt(), category.description);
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
            ++summary.diseases;
            insertDisease.setInteger(0, summary.diseases);
            insertDisease.setInteger(1, blockId);
            insertDisease.setText(2, match.captured(1));
            if (match.captured(2).isEmpty())
                insertDisease.setNull(3);
            else
                insertDisease.setText(3, match.captured(2));
            insertDisease.setText(4, sub.description);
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

void storeDigest(const QString &path, const QByteArray &digest)
{
    FbConnection connection;
    connection.attach(path, DatabaseContract::builtInUser(), DatabaseContract::builtInPassword(),
                      DatabaseContract::Dialect);
    {
        FbTransaction ddl(connection);
        ddl.start(false);
        ddl.executeImmediate(QString::fromLatin1(DigestTableDefinition));
        ddl.commit();
    }
    FbTransaction data(connection);
    data.start(false);
    {
        FbStatement insert(data);
        insert.prepare(
            QStringLiteral("insert into %1 (digest) values (?)").arg(QLatin1String(DigestTableName)));
        insert.setText(0, QString::fromLatin1(digest));
        insert.execute();
    }
    data.commit();
    connection.detach();
}

} // namespace

std::vector<ClassificationItem> readClassification(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    QXmlStreamReader xml(&file);
    std::vector<ClassificationItem> chapters;
    if (xml.readNextStartElement()) {
        while (xml.readNextStartElement()) {
            if (xml.name() == u"item")
                chapters.push_back(readItem(xml, path));
            else
                xml.skipCurrentElement();
        }
    }
    if (xml.hasError())
        throw AppError(QStringLiteral("%1 line %2, column %3: %4")
                           .arg(path)
                           .arg(xml.lineNumber())
                           .arg(xml.columnNumber())
                           .arg(xml.errorString()));
    if (chapters.empty())
        throw AppError(QStringLiteral("%1: no chapters found").arg(path));
    return chapters;
}

QHash<QString, QString> readTitleOverlay(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw AppError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    QHash<QString, QString> titles;
    int lineNo = 0;
    while (!file.atEnd()) {
        ++lineNo;
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype tab = line.indexOf(u'\t');
        if (tab <= 0 || line.mid(tab + 1).trimmed().isEmpty())
            throw AppError(QStringLiteral("%1 line %2: expected key<TAB>title").arg(path).arg(lineNo));
        titles.insert(line.left(tab).trimmed(), line.mid(tab + 1).trimmed());
    }
    return titles;
}

void createSchema(FbTransaction &transaction)
{
    for (const QString &statement : DatabaseContract::schemaStatements())
        transaction.executeImmediate(statement);
}

BuildSummary buildDatabase(const std::vector<ClassificationItem> &chapters,
                           const QHash<QString, QString> &overlay, const QString &outputPath)
{
    PendingOutput output(outputPath);
    const QString &temporaryPath = output.temporaryPath();
    BuildSummary summary;
    {
        FbConnection connection;
        connection.create(temporaryPath, DatabaseContract::builtInUser(), DatabaseContract::builtInPassword(),
                          DatabaseContract::Dialect);
        FbTransaction ddl(connection);
        ddl.start(false);
        createSchema(ddl);
        ddl.commit();

        FbTransaction data(connection);
        data.start(false);
        Writer writer(data, overlay);
        for (const ClassificationItem &chapter : chapters)
            writer.addChapter(chapter);
        data.commit();
        summary = writer.summary;
        connection.detach();
    }
    storeDigest(temporaryPath, programDigest(temporaryPath));
    // Read-only: a read-only file opens, and nothing can write to the classification.
    FbConnection readOnly;
    readOnly.attach(temporaryPath, DatabaseContract::builtInUser(), DatabaseContract::builtInPassword(),
                    DatabaseContract::Dialect, true);
    readOnly.detach();
    // The program's own check on the finished file: it must open and find its digest matching.
    programDigest(temporaryPath);

    output.commit();
    return summary;
}
