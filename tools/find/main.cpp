// nosolex-find: the main window's search from a terminal. Finds the classification as the program
// does, lists the rows the window would list for the text, best first, and never opens a window.

#include "data/ClassificationConnection.h"
#include "data/MainDataModuleUnit.h"
#include "data/RecordFilter.h"
#include "shell/AppError.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace {

// Exit statuses as the usage text gives them. Found is also what --help returns, so asking for
// help exits 0.
constexpr int Found = 0;
constexpr int NothingFound = 1;
constexpr int Failed = 2;

const char Usage[] =
    "Usage: nosolex-find [--exact] [--limit N] [--group RANGE] TEXT...\n"
    "Lists the codes of the ICD-10 classification that the search box of nosolexd would list for\n"
    "TEXT, best first: the code, a tab, the title, a tab, what matched.\n"
    "\n"
    "  --exact        the exact search: the text as it stands within a name, in the list's order\n"
    "                 (by default the words of the text, in any order, ranked)\n"
    "  --limit N      at most N rows\n"
    "  --group RANGE  only the codes of the chapter or group of that range (J09-J18, A00-B99)\n"
    "\n"
    "Exit status: 0 when rows were found, 1 when none, 2 on an error.\n";

void printError(const QString &text)
{
    // Messages go out in the local 8-bit encoding for the terminal, while the rows themselves are
    // written as UTF-8.
    std::fprintf(stderr, "nosolex-find: %s\n", text.toLocal8Bit().constData());
}

// What made the row listed, as the last column says it.
QString matched(TMainDataModule &module, int row, SearchPattern::Kind kind)
{
    // A row for which the word index holds a hit is explained by where its words were found. Any
    // other row falls back on the kind of pattern the whole text was read as.
    if (const WordIndex::Hit *hit = module.wordHit(row)) {
        switch (hit->source) {
        case WordIndex::Source::Title:
            return QStringLiteral("title");
        case WordIndex::Source::LongTitle:
            return QStringLiteral("long title: ") + hit->via;
        case WordIndex::Source::Term:
            return QStringLiteral("inclusion term: ") + hit->via;
        case WordIndex::Source::CategoryTitle:
            return QStringLiteral("category %1: %2").arg(hit->viaCode, hit->via);
        case WordIndex::Source::CategoryTerm:
            return QStringLiteral("category %1 inclusion term: %2").arg(hit->viaCode, hit->via);
        }
    }
    // Codes and first letters get their own label. Every other kind is reported as a title match.
    switch (kind) {
    case SearchPattern::Kind::Code:
        return QStringLiteral("code");
    case SearchPattern::Kind::FirstCharacter:
        return QStringLiteral("first letter");
    default:
        return QStringLiteral("title");
    }
}

// One field of a line: what a tab or a line break would split is shown as a blank.
QByteArray field(QString text)
{
    // Tab, LF and CR are in the Other_Control category, so they become blanks. Each output line
    // therefore keeps exactly three tab-separated fields. Unicode line and paragraph separators
    // are blanked too, since a terminal may break on them.
    for (QChar &c : text) {
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            c = u' ';
    }
    return text.toUtf8();
}

// What the command line asks for.
struct Options
{
    bool exact = false;
    // -1 means no limit. readArguments stores only values of 1 or more here.
    qint64 limit = -1;
    QString group;
    QString text;
};

// Reads the command line into options; the program's exit code when it ends here (help, a usage
// error), nothing when the search goes on.
std::optional<int> readArguments(const QStringList &arguments, Options &options)
{
    QStringList words;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments[i];
        // Once one word has been taken, every later argument is text, even one starting with '-'.
        // So "nosolex-find acute --limit 3" searches for "acute --limit 3". A lone "-" is text as
        // well.
        if (!words.isEmpty() || !argument.startsWith(u'-') || argument == u"-") {
            words.append(argument);
        } else if (argument == u"--") {
            // Everything after "--" is text, so a search may start with a dash.
            words.append(arguments.mid(i + 1));
            break;
        } else if (argument == u"--help" || argument == u"-h") {
            std::fputs(Usage, stdout);
            return Found;
        } else if (argument == u"--exact") {
            options.exact = true;
        } else if ((argument == u"--limit" || argument == u"--group") && i + 1 < arguments.size()) {
            // The next argument is taken as the value even when it starts with '-': "--group -x"
            // sets the group to "-x".
            const QString &value = arguments[++i];
            if (argument == u"--group") {
                options.group = value;
                continue;
            }
            bool ok = false;
            // toLongLong fails on non-numbers, and values below 1 are refused too. For example
            // "--limit 0" or "--limit ten" ends with exit 2.
            options.limit = value.toLongLong(&ok);
            if (!ok || options.limit < 1) {
                printError(
                    QStringLiteral("--limit wants a number of rows, 1 or more, not \"%1\"").arg(value));
                return Failed;
            }
        } else {
            printError(QStringLiteral("unknown option or missing value: %1").arg(argument));
            std::fputs(Usage, stderr);
            return Failed;
        }
    }
    // The words are joined with single blanks. Text that is empty or all blanks, such as no words
    // at all, prints the usage and fails.
    options.text = words.join(u' ');
    if (options.text.trimmed().isEmpty()) {
        std::fputs(Usage, stderr);
        return Failed;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Options options;
    // mid(1) drops the program's own name. A returned value (help or a usage error) ends the
    // program before any database is opened.
    if (const std::optional<int> ended = readArguments(QCoreApplication::arguments().mid(1), options))
        return *ended;
    const QString &text = options.text;
    const QString &group = options.group;
    const qint64 limit = options.limit;

    try {
        TMainDataModule module;
        MainDataModule = &module;
        module.setSearchText(text);
        // A non-empty answer says the configured database was passed over. The search still goes
        // on, with a warning on stderr.
        QString passedOver = connectClassification(module, readConnectionSettings());
        if (!passedOver.isEmpty())
            printError(passedOver + QStringLiteral("; the database beside the program was opened instead"));
        // The range restriction is set before Refilter, so only rows of that chapter or group are
        // listed. An unknown range fails before any row is written.
        if (!group.isEmpty()) {
            const int node = module.treeRowOfRange(group);
            if (node < 0) {
                printError(QStringLiteral("no chapter or group of the range %1").arg(group));
                return Failed;
            }
            module.BlocksTree.setCurrentIndex(node);
            module.SetBlockRestriction();
        }
        // The word search is the default; --exact turns it off.
        module.setWordSearch(!options.exact);
        module.Refilter();

        // The pattern kind is taken from the whole text. matched uses it only for rows the word
        // index has no hit for.
        const SearchPattern::Kind kind = SearchPattern(text).kind();
        const WordIndex::Result &result = module.wordResult();
        // A partial result is only a warning: the rows that hold some of the words are still
        // listed, and the exit status is 0.
        if (result.partial() && !result.hits.isEmpty())
            printError(QStringLiteral("no code holds all %1 words; these hold %2 of them")
                           .arg(result.wordCount)
                           .arg(result.matchedWords));
        const FbDataSet &query = module.Query;
        const int code = query.fieldIndex(QStringLiteral("COMPLETE_CODE"));
        const int name = query.fieldIndex(QStringLiteral("NAME"));
        const int count = query.acceptedCount();
        // The limit caps only the rows printed. With 10 accepted rows and --limit 3, three lines
        // are written, and the exit status still depends on count.
        for (int i = 0; i < count && (limit < 0 || i < limit); ++i) {
            const int row = query.acceptedRow(i);
            const QByteArray line = field(query.text(row, code)) + '\t' + field(query.text(row, name)) +
                                    '\t' + field(matched(module, row, kind)) + '\n';
            std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
        }
        // Buffered write failures, such as a closed pipe or a full disk, only show here. They turn
        // the run into exit 2 even though rows were found.
        if (std::fflush(stdout) != 0) {
            printError(QStringLiteral("the rows could not be written"));
            return Failed;
        }
        MainDataModule = nullptr;
        return count > 0 ? Found : NothingFound;
    } catch (const std::exception &error) {
        // Multi-line error texts use CR LF breaks. Each break becomes a newline plus an indent, so
        // the later lines sit under the first one.
        printError(errorText(error).replace(QStringLiteral("\r\n"), QStringLiteral("\n  ")));
        return Failed;
    }
}
