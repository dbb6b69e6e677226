/*
 * Tries each directory in turn for qtbase_ro and installs the first catalogue that loads; the
 * translator is parented to the application, and deleted when no directory has it.
 */
#include "ui/QtTranslation.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

QStringList qtTranslationDirectories()
{
    const QDir program(QCoreApplication::applicationDirPath());
    // The build-time path is taken relative to the program's own directory and cleaned of its dot
    // segments.
    return {QDir::cleanPath(program.filePath(QStringLiteral(NOSOLEX_TRANSLATIONS_FROM_PROGRAM))),
            QDir::cleanPath(program.filePath(QStringLiteral("../translations"))),
            // A Qt that someday ships its own Romanian catalogue still serves when ours is missing.
            QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
}

bool installQtTranslation()
{
    auto *translator = new QTranslator(QCoreApplication::instance());
    for (const QString &directory : qtTranslationDirectories()) {
        if (translator->load(QStringLiteral("qtbase_ro"), directory))
            return QCoreApplication::installTranslator(translator);
    }
    delete translator;
    return false;
}
