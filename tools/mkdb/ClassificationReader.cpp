#include "ClassificationReader.h"

#include "InputFile.h"
#include "SafeOutput.h"

#include "data/DatabaseContract.h"
#include "shell/AppError.h"

#include <QXmlStreamReader>

namespace {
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
    ClassificationReader(InputFile &file, const QString &path) : m_file(file), m_path(path) {}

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

    InputFile &m_file;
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
            m_file.throwIfFailed();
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

} // namespace

std::vector<ClassificationItem> readClassification(const QString &path)
{
    InputFile file(path);
    return ClassificationReader(file, path).read();
}

TitleOverlay readTitleOverlay(const QString &path)
{
    InputFile file(path);
    TitleOverlay overlay;
    overlay.path = path;
    int lineNo = 0;
    while (!file.atEnd()) {
        ++lineNo;
        // No title comes near this; a pipe of bytes without line breaks is refused at its line.
        const QByteArray bytes = file.readLine(MaxHeldBack);
        if (bytes.isEmpty())
            file.throwIfFailed();
        if (!bytes.endsWith('\n') && !file.atEnd())
            throw AppError(QStringLiteral("%1 line %2: a line longer than %3 bytes")
                               .arg(path)
                               .arg(lineNo)
                               .arg(MaxHeldBack));
        // Blanks and line ends (LF or CR LF) around a line are no part of its entry.
        const QString line = QString::fromUtf8(bytes).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype tab = line.indexOf(u'\t');
        const QString code = line.left(tab).trimmed();
        const QString title = line.mid(tab + 1).trimmed();
        if (tab <= 0 || code.isEmpty() || title.isEmpty())
            throw AppError(QStringLiteral("%1 line %2: expected code<TAB>title").arg(path).arg(lineNo));
        if (title.size() > DatabaseContract::MaxTitleLength)
            throw AppError(
                QStringLiteral("%1 line %2: the title of %3 is %4 characters long; the database holds %5")
                    .arg(path)
                    .arg(lineNo)
                    .arg(code)
                    .arg(title.size())
                    .arg(DatabaseContract::MaxTitleLength));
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
