#pragma once

#include "ClassificationReader.h"

#include <QString>
#include <QStringList>

#include <vector>

class FbTransaction;
struct NotesSummary;
struct RubricFile;

// Creates the schema of DatabaseContract::schemaStatements() in an empty database.
void createSchema(FbTransaction &transaction);

struct BuildSummary
{
    int chapters = 0;
    int groups = 0;
    int categories = 0;
    int diseases = 0;
    // Titles taken from the overlay, by level.
    int translatedChapters = 0;
    int translatedGroups = 0;
    int translatedCategories = 0;
    int translatedSubcategories = 0;
    // Overlay entries whose code the classification does not hold, "line N: code", in file order;
    // they are left out.
    QStringList unmatched;
};

// Opens a finished database as the program does, through a private copy (the file itself is only
// read), and runs the tree's restriction for every node: throws AppError when it holds no record of
// its checks, no digest or no stored answers (another schema, another builder), or when anything
// read differs from what was stored. A path that exists here is a local file whatever it holds.
void checkBuiltDatabase(const QString &path);

// Checks every code and writes the database. The file is built beside outputPath under a
// temporary name, set read-only, and renamed into place only when everything succeeded. With
// notes, their tables and digest go in too, and notesSummary gets what was imported.
BuildSummary buildDatabase(const std::vector<ClassificationItem> &chapters, const TitleOverlay &overlay,
                           const QString &outputPath, const RubricFile *notes = nullptr,
                           NotesSummary *notesSummary = nullptr);
