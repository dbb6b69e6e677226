#pragma once

// A place to start the program or the window probe from, as an installation has it: copies of
// both in bin/, so that their own directory holds only what a test puts there, a current
// directory work/ apart from it, and directories of the place's own for the engine's lock files
// (locks/) and the instance records (instances/), all in a scratch root.

#include "TestPaths.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace TestSupport {

struct Place
{
    QTemporaryDir root;
    QString work;
    QString bin;
    QString program;
    QString probe;
};

inline std::unique_ptr<Place> makePlace()
{
    auto place = std::make_unique<Place>();
    place->work = place->root.filePath(QStringLiteral("work"));
    place->bin = place->root.filePath(QStringLiteral("bin"));
    for (const QString &directory :
         {place->work, place->bin, place->root.filePath(QStringLiteral("instances")),
          place->root.filePath(QStringLiteral("locks"))})
        QDir().mkpath(directory);
    place->program = QDir(place->bin).filePath(QStringLiteral("nosolexd"));
    QFile::copy(QStringLiteral(NOSOLEXD_PATH), place->program);
    place->probe = QDir(place->bin).filePath(QStringLiteral("window_probe"));
    QFile::copy(QStringLiteral(WINDOW_PROBE_PATH), place->probe);
    return place;
}

} // namespace TestSupport
