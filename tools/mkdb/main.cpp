#include "DatabaseBuilder.h"
#include "SafeOutput.h"

#include "shell/AppError.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("nosolex-mkdb"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Builds the classification database nosolex.gdb from an "
                                                    "ICD-10 XML file (the WHO 2019 format)."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("overlay"), QStringLiteral("Romanian chapter and group titles (TSV)."),
                      QStringLiteral("file")});
    parser.addPositionalArgument(QStringLiteral("source"), QStringLiteral("ICD-10 XML file."));
    parser.addPositionalArgument(QStringLiteral("output"),
                                 QStringLiteral("Database file to write (nosolex.gdb)."));
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    if (args.size() != 2)
        parser.showHelp(2);

    try {
        QElapsedTimer timer;
        timer.start();
        QStringList inputs{args[0]};
        if (parser.isSet(QStringLiteral("overlay")))
            inputs.append(parser.value(QStringLiteral("overlay")));
        refuseOverwritingInputs(inputs, args[1]);
        installInterruptCleanup();
        removeStrayBuildFiles(args[1]);
        const auto chapters = readClassification(args[0]);
        const auto overlay = parser.isSet(QStringLiteral("overlay"))
                                 ? readTitleOverlay(parser.value(QStringLiteral("overlay")))
                                 : QHash<QString, QString>();
        const BuildSummary summary = buildDatabase(chapters, overlay, args[1]);
        std::printf("%s: %d chapters, %d groups, %d categories, %d subcategories in %lld ms\n",
                    qPrintable(args[1]), summary.chapters, summary.groups, summary.categories,
                    summary.diseases, timer.elapsed());
        if (parser.isSet(QStringLiteral("overlay")) && summary.untranslated > 0)
            std::fprintf(stderr,
                         "warning: %d chapter or group titles have no Romanian title and stay in English\n",
                         summary.untranslated);
        return 0;
    } catch (const AppError &error) {
        std::fprintf(stderr, "nosolex-mkdb: %s\n", error.what());
        return 1;
    }
}
