#include "RubricReader.h"

#include "InputFile.h"
#include "SafeOutput.h"

#include "data/NoteText.h"
#include "shell/AppError.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

// No line of a rubric file comes near this; a file without line breaks is refused at its line.
constexpr qint64 MaxLineBytes = qint64(1) << 20;

// What a character that no note holds is, or an empty text for any other character. Each of them
// would show wrongly or hide text: a NUL ends a screen reader's text of the window, a line break
// or separator splits a note in two, a bidirectional override makes a code read backwards.
QString unusualCharacter(char32_t c)
{
    if (c == u'\t')
        return {};
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return c == 0 ? QStringLiteral("a NUL character") : QStringLiteral("a control character");
    if (c == 0xFEFF)
        return QStringLiteral("a byte-order mark");
    if (c == 0x2028)
        return QStringLiteral("a line separator");
    if (c == 0x2029)
        return QStringLiteral("a paragraph separator");
    if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069))
        return QStringLiteral("a bidirectional override or isolate");
    return {};
}

// The first character of text that no note holds, named with its column; empty when none.
QString unusualCharacterIn(const QString &text)
{
    qsizetype column = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        ++column;
        char32_t c = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        if (const QString what = unusualCharacter(c); !what.isEmpty())
            return QStringLiteral("%1 (U+%2) in column %3")
                .arg(what, QString::number(uint(c), 16).toUpper().rightJustified(4, u'0'))
                .arg(column);
    }
    return {};
}

// A chapter's numeral, a group's range, a category, a subcategory, or a modifier key with or
// without its subdivision: S04E10_4, S04E10_4[.0], J96_5[1].
bool wellFormedKey(const QString &key)
{
    static const QRegularExpression form(QStringLiteral("^(?:[IVXL]+|[A-Z][0-9]{2}-[A-Z][0-9]{2}|"
                                                        "[A-Z][0-9]{2}(?:\\.[0-9A-Z]+)?|"
                                                        "(?:S[0-9]{2})?[A-Z][0-9]{2}[0-9A-Z]*_[0-9]"
                                                        "(?:\\[\\.?[0-9A-Z]+\\])?)$"));
    return form.match(key).hasMatch();
}

} // namespace

QString defaultNotesEdition()
{
    return QStringLiteral("OMS, CIM-10, ediția 2016 (ClaML), în limba engleză");
}

QHash<QString, QString> movedCodes()
{
    QFile file(QStringLiteral(":/mkdb/moved-codes.tsv"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw AppError(QStringLiteral("the table of moved codes is missing from the builder"));
    QHash<QString, QString> moved;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> columns = line.trimmed().split('\t');
        if (columns.size() < 2 || columns[0].startsWith('#'))
            continue;
        const QString to = QString::fromUtf8(columns[1].trimmed());
        moved.insert(QString::fromUtf8(columns[0].trimmed()), to == u"-" ? QString() : to);
    }
    return moved;
}

RubricFile readRubricFile(const QString &path, const QString &edition)
{
    InputFile file(path);
    RubricFile rubrics;
    rubrics.path = path;
    rubrics.moved = movedCodes();
    // One line of the notes' text: no tab or line break may end the record early.
    rubrics.edition = edition.simplified();
    const auto fail = [&path](int line, const QString &what) {
        throw AppError(QStringLiteral("%1 line %2: %3").arg(path).arg(line).arg(what));
    };
    int lineNo = 0;
    while (!file.atEnd()) {
        stopIfInterrupted();
        ++lineNo;
        QByteArray bytes = file.readLine(MaxLineBytes);
        if (bytes.isEmpty())
            file.throwIfFailed();
        if (!bytes.endsWith('\n') && !file.atEnd())
            fail(lineNo, QStringLiteral("a line longer than %1 bytes").arg(MaxLineBytes));
        if (lineNo == 1 && bytes.startsWith("\xEF\xBB\xBF"))
            bytes.remove(0, 3);
        while (bytes.endsWith('\n') || bytes.endsWith('\r'))
            bytes.chop(1);
        // Each line on its own: a sequence cut short at its end is an error, and a byte-order mark
        // at its beginning a character like any other.
        QStringDecoder decoder(QStringConverter::Utf8,
                               QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
        const QString text = decoder.decode(bytes);
        if (decoder.hasError())
            fail(lineNo, QStringLiteral("not UTF-8 text"));
        if (const QString unusual = unusualCharacterIn(text); !unusual.isEmpty())
            fail(lineNo, unusual);
        if (text.trimmed().isEmpty())
            continue;
        const QStringList columns = text.split(u'\t');
        if (columns.size() != 6)
            fail(lineNo, QStringLiteral("%1 columns where the layout has 6 (number, code, kind, structure, "
                                        "text, text)")
                             .arg(columns.size()));
        bool isNumber = false;
        if (columns[0].toInt(&isNumber) <= 0 || !isNumber)
            fail(lineNo, QStringLiteral("\"%1\" is not a line number").arg(columns[0]));
        RubricLine rubric{lineNo, columns[1].trimmed(), columns[2].trimmed(), columns[3].trimmed(),
                          columns[4]};
        if (!wellFormedKey(rubric.key))
            fail(lineNo, QStringLiteral("\"%1\" is neither a code nor a modifier key").arg(rubric.key));
        if (!NoteText::knownRubricKind(rubric.kind))
            fail(lineNo, QStringLiteral("unknown kind \"%1\"").arg(rubric.kind));
        if (const QString error = NoteText::structureError(rubric.structure, rubric.body); !error.isEmpty())
            fail(lineNo, error);
        rubrics.lines.push_back(std::move(rubric));
    }
    return rubrics;
}
