#pragma once

#include <QHash>
#include <QString>

#include <vector>

class FbTransaction;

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

// Reads "key<TAB>title" lines (chapter numeral or group range); '#' starts a comment line.
QHash<QString, QString> readTitleOverlay(const QString &path);

// Creates the schema of DatabaseContract::schemaStatements() in an empty database.
void createSchema(FbTransaction &transaction);

struct BuildSummary
{
    int chapters = 0;
    int groups = 0;
    int categories = 0;
    int diseases = 0;
    int untranslated = 0;
};

// Checks every code and writes the database. The file is built beside outputPath under a
// temporary name, set read-only, and renamed into place only when everything succeeded.
BuildSummary buildDatabase(const std::vector<ClassificationItem> &chapters,
                           const QHash<QString, QString> &overlay, const QString &outputPath);
