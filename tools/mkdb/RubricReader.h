#pragma once

#include <QHash>
#include <QString>

#include <vector>

// One line of a rubric file in the layout of the WHO's icd-en.csv: tab-separated, UTF-8, no header,
// six columns: a line number, the code (or a modifier key such as S04E10_4[.0]), the rubric's kind,
// its structure (a letter per part, see data/NoteText.h), its text with the parts joined by '#',
// and a copy of that text.
struct RubricLine
{
    int line = 0; // the line of the file, for messages
    QString key;
    QString kind;
    QString structure;
    QString body;
};

struct RubricFile
{
    QString path;
    // Whose notes these are and in which language; stored and shown beside them.
    QString edition;
    std::vector<RubricLine> lines;
    // Codes the notes' edition names that the WHO moved for the 2019 classification, and where to:
    // the code, or an empty text when it has no single destination (data/moved-codes.tsv).
    QHash<QString, QString> moved;
};

// The WHO's English notes of the 2016 edition, as icd-en.csv holds them.
QString defaultNotesEdition();

// Reads the file (a file or a pipe, see InputFile), with the table of codes the WHO moved; blank
// lines are skipped. A line that does not have the six columns, whose kind is unknown (not in
// NoteText's table of kinds), whose code is neither a code nor a modifier key, or whose text does
// not fit its structure, that is not UTF-8, or that holds a character no note holds (a control
// character but the tab, a byte-order mark, a line or paragraph separator, a bidirectional
// override or isolate), stops the reading with an AppError naming the file and the line.
RubricFile readRubricFile(const QString &path, const QString &edition);

// The table of codes the WHO moved, data/moved-codes.tsv as built into the builder.
QHash<QString, QString> movedCodes();
