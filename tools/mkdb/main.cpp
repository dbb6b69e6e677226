/*
 * Command-line entry of the database builder, which either checks an existing database (--check)
 * or builds one from an ICD-10 XML source, optionally with a title overlay and notes. Before
 * anything is read, build() refuses outputs that name an input and installs the interrupt cleanup.
 * It then removes stray files of killed builds, reads every input and builds. Summaries go to
 * stdout and warnings to stderr, and warnings never change the exit status. Status 0 means
 * success, 1 means an AppError and 2 means wrong arguments; a build stopped by a signal ends as
 * that signal would.
 */
#include "DatabaseBuilder.h"
#include "NotesBuilder.h"
#include "RubricReader.h"
#include "SafeOutput.h"

#include "data/NoteText.h"
#include "shell/AppError.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

// Lists each kind as its count followed by its key and sums the counts into the total, so counts
// of 3 and 2 give "3 …, 2 …" and a total of 5.
void printNotesSummary(const QString &path, const NotesSummary &summary)
{
    QStringList kinds;
    int total = 0;
    for (auto it = summary.byKind.constBegin(); it != summary.byKind.constEnd(); ++it) {
        kinds.append(QStringLiteral("%1 %2").arg(it.value()).arg(it.key()));
        total += it.value();
    }
    std::printf("notes from %s: %d rubrics (%s); %d of chapters, %d of groups, %d of categories, %d of "
                "subcategories\n",
                qPrintable(path), total, qPrintable(kinds.join(QStringLiteral(", "))), summary.chapters,
                summary.groups, summary.categories, summary.subcategories);
    std::printf("modifiers: %d keys and %d subdivision keys; rubrics of subdivisions on %d subcategories, "
                "texts with subdivision lists on %d chapters, groups and categories\n",
                summary.modifierKeys, summary.modifierSubdivisionKeys, summary.modifierSubcategories,
                summary.modifierListNodes);
    for (const QString &entry : summary.chapterBeginnings)
        std::printf("introduction of chapter %s, the list that begins it\n", qPrintable(entry));
    for (const QString &entry : summary.moves)
        std::printf("moved: %s\n", qPrintable(entry));
    // Joins line numbers into one text, so {12, 40} prints as "12, 40".
    const auto lines = [](const QList<int> &numbers) {
        QStringList texts;
        for (const int number : numbers)
            texts.append(QString::number(number));
        return texts.join(QStringLiteral(", "));
    };
    // Printed only when at least one repair was made; sizes are cast to qlonglong to match %lld.
    if (!summary.gluedReferences.isEmpty() || !summary.strayPunctuation.isEmpty())
        std::printf("repaired as the WHO prints them: %lld references glued to their text as a digit (lines "
                    "%s), %lld runs of stray commas after references (lines %s)\n",
                    qlonglong(summary.gluedReferences.size()), qPrintable(lines(summary.gluedReferences)),
                    qlonglong(summary.strayPunctuation.size()), qPrintable(lines(summary.strayPunctuation)));
    // Unmatched and crowded entries are only warnings: the build has already succeeded and keeps
    // status 0.
    for (const QString &entry : summary.unmatched)
        std::fprintf(stderr, "warning: %s %s matches no code of the classification and was left out\n",
                     qPrintable(path), qPrintable(entry));
    for (const QString &entry : summary.crowded)
        std::fprintf(
            stderr, "warning: %s: %s rubrics on one code; the details window shows the first %d of a level\n",
            qPrintable(path), qPrintable(entry), NoteText::MaxRubricsShown);
}

void addOptions(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral("Builds the classification database nosolex.gdb from an "
                                                    "ICD-10 XML file (the WHO 2019 format)."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("overlay"), QStringLiteral("Romanian chapter and group titles (TSV)."),
                      QStringLiteral("file")});
    parser.addOption(
        {QStringLiteral("notes"),
         QStringLiteral("Inclusion, exclusion and other notes in the layout of the WHO's icd-en.csv."),
         QStringLiteral("file")});
    // The help text shows the default that build() uses when --notes-edition is not given.
    parser.addOption({QStringLiteral("notes-edition"),
                      QStringLiteral("Whose notes they are, as shown beside them (default: %1).")
                          .arg(defaultNotesEdition()),
                      QStringLiteral("text")});
    parser.addOption(
        {QStringLiteral("check"),
         QStringLiteral("Builds nothing: checks that a database was built by nosolex-mkdb and reads "
                        "back as it was written, every node of its tree included. The file is read "
                        "through a private copy and never changed."),
         QStringLiteral("database")});
    parser.addPositionalArgument(QStringLiteral("source"), QStringLiteral("ICD-10 XML file."));
    parser.addPositionalArgument(QStringLiteral("output"),
                                 QStringLiteral("Database file to write (nosolex.gdb)."));
}

// --check: the exit status.
int check(const QString &database)
{
    // Any AppError from the check becomes status 1, with the message prefixed by the program name.
    try {
        checkBuiltDatabase(database);
        std::printf("%s: reads back as it was built\n", qPrintable(database));
        return 0;
    } catch (const AppError &error) {
        std::fprintf(stderr, "nosolex-mkdb: %s\n", error.what());
        return 1;
    }
}

void printBuildSummary(const QString &output, const BuildSummary &summary, const TitleOverlay *overlay,
                       qint64 milliseconds)
{
    // The subcategory count comes from summary.diseases.
    std::printf("%s: %d chapters, %d groups, %d categories, %d subcategories in %lld ms\n",
                qPrintable(output), summary.chapters, summary.groups, summary.categories, summary.diseases,
                milliseconds);
    // Without an overlay, both the title counts and summary.unmatched are skipped, because those
    // warnings name the overlay file.
    if (!overlay)
        return;
    std::printf("titles from %s: %d of %d chapters, %d of %d groups, %d of %d categories, %d of %d "
                "subcategories\n",
                qPrintable(overlay->path), summary.translatedChapters, summary.chapters,
                summary.translatedGroups, summary.groups, summary.translatedCategories, summary.categories,
                summary.translatedSubcategories, summary.diseases);
    for (const QString &entry : summary.unmatched)
        std::fprintf(stderr, "warning: %s %s matches no code of the classification and was left out\n",
                     qPrintable(overlay->path), qPrintable(entry));
}

// Builds the database output from source with what the options add: the exit status.
int build(const QCommandLineParser &parser, const QString &source, const QString &output)
{
    try {
        QElapsedTimer timer;
        timer.start();
        // Collects every file the build will read, so that a command such as "source.xml
        // source.xml" is refused before any file is written.
        QStringList inputs{source};
        const bool withOverlay = parser.isSet(QStringLiteral("overlay"));
        if (withOverlay)
            inputs.append(parser.value(QStringLiteral("overlay")));
        const bool withNotes = parser.isSet(QStringLiteral("notes"));
        if (withNotes)
            inputs.append(parser.value(QStringLiteral("notes")));
        refuseOverwritingInputs(inputs, output);
        // Installed before any reading or building, so that a signal at any later step is caught
        // and stops the build at its next check.
        installInterruptCleanup();
        // Runs only after the output is known not to be an input, so no cleanup ever touches a
        // source.
        removeStrayBuildFiles(output);
        const auto chapters = readClassification(source);
        const TitleOverlay overlay =
            withOverlay ? readTitleOverlay(parser.value(QStringLiteral("overlay"))) : TitleOverlay();
        // --notes-edition matters only together with --notes; when it is not set,
        // defaultNotesEdition() is used.
        const RubricFile notes = withNotes
                                     ? readRubricFile(parser.value(QStringLiteral("notes")),
                                                      parser.isSet(QStringLiteral("notes-edition"))
                                                          ? parser.value(QStringLiteral("notes-edition"))
                                                          : defaultNotesEdition())
                                     : RubricFile();
        NotesSummary notesSummary;
        // A null notes pointer tells buildDatabase there are no notes, and notesSummary is printed
        // only when notes were given.
        const BuildSummary summary =
            buildDatabase(chapters, overlay, output, withNotes ? &notes : nullptr, &notesSummary);
        printBuildSummary(output, summary, withOverlay ? &overlay : nullptr, timer.elapsed());
        if (withNotes)
            printNotesSummary(notes.path, notesSummary);
        // A signal that came after the last check still ends the process as that signal would;
        // otherwise this returns and the status is 0.
        endAsInterrupted();
        return 0;
    } catch (const AppError &error) {
        // The engine shuts its connections down on SIGINT and SIGTERM itself, so a build stopped
        // by one may end in the engine's error: the signal is the cause.
        const QString interrupted = interruptionText();
        std::fprintf(stderr, "nosolex-mkdb: %s\n",
                     interrupted.isEmpty() ? error.what() : interrupted.toLocal8Bit().constData());
        // When a signal came, the process ends here by that signal, so status 1 is returned only
        // for ordinary errors.
        endAsInterrupted();
        return 1;
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("nosolex-mkdb"));

    QCommandLineParser parser;
    addOptions(parser);
    // process() handles --help itself and exits on unknown options.
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    // --check takes no positional arguments: both a database to check and a source or output is a
    // usage error.
    if (parser.isSet(QStringLiteral("check"))) {
        if (!args.isEmpty())
            parser.showHelp(2);
        return check(parser.value(QStringLiteral("check")));
    }
    // A build needs exactly the source and the output, in that order.
    if (args.size() != 2)
        parser.showHelp(2);
    return build(parser, args[0], args[1]);
}
