#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

class FbTransaction;
struct NotesSummary;
struct RubricFile;

// One element of the classification as the WHO XML nests it.
struct ClassificationItem
{
    enum class Type
    {
        Chapter,
        Block,
        Category,
        Subcategory
    };

    Type type = Type::Chapter;
    QString name;        // "I", "A00-A09", "A00", "A00.0"
    QString description; // English title
    qint64 line = 0;     // where it starts in the source, for error messages
    std::vector<ClassificationItem> children;
};

// Reads the XML format of icd_10_v2019.xml; throws AppError naming the line or code at fault.
std::vector<ClassificationItem> readClassification(const QString &path);

// Titles that replace the source's, by code: a chapter's numeral, a group's range, a category's or a
// subcategory's code. This is how our own Romanian chapter and group titles, or a licensed Romanian
// edition of the whole classification, go into the database.
struct TitleOverlay
{
    struct Entry
    {
        QString title;
        int line = 0;
    };
    QString path;
    QHash<QString, Entry> entries;
};

// Reads "code<TAB>title" lines; '#' starts a comment line. Throws AppError naming the line of a
// malformed or repeated entry.
TitleOverlay readTitleOverlay(const QString &path);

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

// Opens a finished database as the program does and runs the tree's restriction for every node:
// throws AppError when it holds no digest or no stored answers (another schema, another builder),
// or when anything read differs from what was stored.
void checkBuiltDatabase(const QString &path);

// Checks every code and writes the database. The file is built beside outputPath under a
// temporary name, set read-only, and renamed into place only when everything succeeded. With
// notes, their tables and digest go in too, and notesSummary gets what was imported.
BuildSummary buildDatabase(const std::vector<ClassificationItem> &chapters, const TitleOverlay &overlay,
                           const QString &outputPath, const RubricFile *notes = nullptr,
                           NotesSummary *notesSummary = nullptr);
