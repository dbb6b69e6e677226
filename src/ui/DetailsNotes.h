#pragma once

#include "data/ClassificationNotes.h"
#include "data/NoteText.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QTextCursor;

// The notes of one origin of a code, as the details window shows them; omitted counts the rubrics
// of that origin beyond those shown (NoteText::MaxRubricsShown).
struct DetailsNotesSection
{
    NoteText::Origin origin;
    QList<ClassificationNotes::Rubric> rubrics;
    int omitted = 0;
};

// What the notes' writer asks of the classification, and what the user opened.
struct DetailsNotesContext
{
    // Whether a reference leads somewhere (a list row, a group).
    std::function<bool(const QString &)> isTarget;
    // Where the WHO moved a code the notes name (ClassificationNotes::movedTo).
    std::function<std::optional<QString>(const QString &)> movedTo;
    // The chapters and groups whose introduction is shown whole rather than folded.
    QStringList openIntroductions;
};

// Writes the notes at the cursor, after the details' own lines: for each origin a heading that
// says where the notes come from ("Din categoria E11"), under it a heading per kind ("Exclude"),
// inclusions and exclusions as bullet lists, the WHO's text as stored; then a line naming the
// notes' source. A reference becomes a link when it leads somewhere, up to NoteText::MaxLinksShown
// of them; the link's text is the reference as written ("E12.-"), or the code the WHO moved it to,
// the former one in its tooltip. Of a level and of a rubric, as much as NoteText's limits let
// show, then how many more there are.
// An introduction is folded to its first line behind a link that opens it
// (introductionHref); a text that points to the beginning of the chapter, whose introduction the
// window shows, is a link that opens it at the note it names.
void writeDetailsNotes(QTextCursor &cursor, const QList<DetailsNotesSection> &sections,
                       const QString &edition, const DetailsNotesContext &context);

// The heading of an origin, as the window shows it.
QString originHeading(const NoteText::Origin &origin);
// The link that opens or folds the introduction of a chapter or group ("Introducerea capitolului
// II"), its address, and the address that opens it at one of its notes; the same address names
// the place in the text that the link leads to.
QString introductionLinkText(const NoteText::Origin &origin);
QString introductionHref(const QString &code, const QString &note = QString());
// The code and the note (empty for the whole introduction) of such an address; nothing for any
// other address.
struct IntroductionPlace
{
    QString code;
    QString note;
};
std::optional<IntroductionPlace> introductionOfHref(const QString &href);
