#pragma once

#include <QHash>
#include <QString>

#include <vector>

// What the builder reads: the classification in the WHO's XML and the titles that replace its own.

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
