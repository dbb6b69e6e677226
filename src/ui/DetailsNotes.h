#pragma once

#include "data/ClassificationNotes.h"
#include "data/NoteText.h"

#include <QList>
#include <QString>

#include <functional>

class QTextCursor;

// The notes of one origin of a code, as the details window shows them.
struct DetailsNotesSection
{
    NoteText::Origin origin;
    QList<ClassificationNotes::Rubric> rubrics;
};

// Writes the notes at the cursor, after the details' own lines: for each origin a heading that
// says where the notes come from ("Din categoria E11"), under it a heading per kind ("Exclude"),
// inclusions and exclusions as bullet lists, the WHO's text as stored; then a line naming the
// notes' source. A reference becomes a link when isTarget says it leads somewhere; the link's text
// is the reference as written ("E12.-").
void writeDetailsNotes(QTextCursor &cursor, const QList<DetailsNotesSection> &sections,
                       const QString &edition, const std::function<bool(const QString &)> &isTarget);

// The heading of an origin and of a kind, as the window shows them.
QString originHeading(const NoteText::Origin &origin);
QString kindHeading(NoteText::Kind kind);
