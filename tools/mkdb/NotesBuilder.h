#pragma once

#include "DatabaseBuilder.h"
#include "RubricReader.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <vector>

class FbTransaction;

// What the notes import did, for the builder's report.
struct NotesSummary
{
    // Rubrics stored, by the WHO's kind name, and by the level of the code they belong to.
    QMap<QString, int> byKind;
    int chapters = 0;
    int groups = 0;
    int categories = 0;
    int subcategories = 0;
    // Modifier keys read (the keys themselves and their subdivisions), the subcategories that got
    // rubrics of a modifier's subdivision, and the chapters, groups and categories that got a
    // modifier's text with its list of subdivisions.
    int modifierKeys = 0;
    int modifierSubdivisionKeys = 0;
    int modifierSubcategories = 0;
    int modifierListNodes = 0;
    // Lines left out because their code is not in the classification, "line N: code", in file order.
    QStringList unmatched;
    // The chapters whose introduction is the list that begins them in the WHO's print, a
    // modifier's text with its own heading ("XIII: S13M00_5"), having no introduction rubric.
    QStringList chapterBeginnings;
    // Every move to the code the WHO moved a code to: "line N: B59 inclusion on B48.5", "line N:
    // J16 exclusion names B59, shown as B48.5", "line N: ... names U06, not in the classification".
    QStringList moves;
    // The lines of texts repaired to print as the WHO prints them: a place or activity
    // exclusion's reference to another subdivision glued onto its text as a digit, and parts that
    // are only commas after references.
    QList<int> gluedReferences;
    QList<int> strayPunctuation;
    // Codes with more rubrics than the details window shows of one level, "E11: 100000".
    QStringList crowded;
};

// Writes the notes' tables (DatabaseContract::notesSchemaStatements, created here) in transaction:
// the edition, every chapter, group and category with the node above it and its tree node id
// (nodeIds: the blocks' ids by code), and the rubrics of rubrics that belong to a code of chapters.
// Rubrics on a modifier key go where the modifier applies: a subdivision's rubrics to the
// subcategories it makes (S04E10_4[.0] to E10.0 ... E14.0); the modifier's own text, with the
// list of its subdivisions, to the group, or else the categories, it applies to. Introductions
// go to their chapter or group with their notes' numbers, headings and lists; a chapter without
// one gets as its introduction the lists of codes for optional use that begin it in the WHO's
// print. The rubrics of a code the classification lacks go to the code the WHO moved it to
// (rubrics.moved), and a reference to it shows that code.
NotesSummary writeNotes(FbTransaction &transaction, const std::vector<ClassificationItem> &chapters,
                        const QHash<QString, int> &nodeIds, const RubricFile &rubrics);
