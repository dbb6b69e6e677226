#include "ui/DictionaryFormUnit.h"

#include "data/MainDataModuleUnit.h"
#include "ui/DetailsFormUnit.h"
#include "ui/DetailsNotes.h"
#include "ui/DetailsRichEdit.h"

namespace {

// Each origin of the code's notes with its rubrics, nearest first; origins without any are left out.
QList<DetailsNotesSection> notesOf(const ClassificationNotes &notes, const QString &code)
{
    QList<DetailsNotesSection> sections;
    if (!notes.available() || code.isEmpty())
        return sections;
    const QList<NoteText::Origin> origins = notes.lineage(code);
    QStringList codes;
    for (const NoteText::Origin &origin : origins)
        codes.append(origin.code);
    const QList<ClassificationNotes::Rubric> rubrics = notes.rubricsOf(codes);
    for (const NoteText::Origin &origin : origins) {
        DetailsNotesSection section{origin, {}};
        for (const ClassificationNotes::Rubric &rubric : rubrics) {
            if (rubric.code == origin.code)
                section.rubrics.append(rubric);
        }
        if (!section.rubrics.isEmpty())
            sections.append(section);
    }
    return sections;
}

} // namespace

void TDictionaryForm::connectDetailsForm()
{
    TDetailsForm *form = DetailsForm;
    connect(form, &TDetailsForm::ReferenceActivated, this, &TDictionaryForm::GoToReference,
            Qt::UniqueConnection);
    connect(form, &TDetailsForm::BackRequested, this, &TDictionaryForm::GoBackInDetails,
            Qt::UniqueConnection);
    connect(form, &TDetailsForm::CopyRequested, this, &TDictionaryForm::CopyDetailsCode,
            Qt::UniqueConnection);
}

void TDictionaryForm::ActionDetailsExecute()
{
    FbDataSet &query = m_module->Query;
    TDetailsForm *form = DetailsForm;
    DetailsRichEdit *edit = form->RichEdit;

    connectDetailsForm();
    form->DiseaseCode = query.fieldText(QStringLiteral("complete_code"));
    form->DiseaseName = query.fieldText(QStringLiteral("name"));
    form->setWindowTitle(form->DiseaseCode);

    edit->Clear();
    edit->SetCaretSize(10);
    edit->SetCaretBold(true);
    edit->AddLine(QStringLiteral("Denumire"));
    edit->AddLine(query.fieldText(QStringLiteral("name")));
    edit->AddLine(QString());
    edit->SetCaretSize(10);
    edit->SetCaretBold(true);
    edit->AddLine(QStringLiteral("Cod"));
    edit->AddLine(query.fieldText(QStringLiteral("complete_code")));
    edit->SetCaretSize(8);
    edit->AddLine(QString());

    const int start = edit->CaretPosition();
    // The view's size request made while the link line goes in is the one that fits the window.
    form->FitToContent = true;
    edit->AddLine(QString(TDetailsForm::OriginalLinkText) + TDetailsForm::LinkSeparator +
                  TDetailsForm::ErrorReportLinkText);
    // The code's notes, when the database has them, follow; the window is fitted to them too.
    const QList<DetailsNotesSection> notes = notesOf(m_module->Notes, form->DiseaseCode);
    if (!notes.isEmpty())
        edit->AppendAtEnd([this, &notes](QTextCursor &cursor) {
            writeDetailsNotes(cursor, notes, m_module->Notes.edition(), [this](const QString &reference) {
                return ReferenceLeadsSomewhere(reference);
            });
        });
    form->FitToContent = false;

    const int originalLength = int(TDetailsForm::OriginalLinkText.size());
    edit->FindText(TDetailsForm::OriginalLinkText, start, originalLength);
    edit->SetSelLink();
    edit->SetSelection(start + originalLength + int(TDetailsForm::LinkSeparator.size()),
                       int(TDetailsForm::ErrorReportLinkText.size()));
    edit->SetSelLink();
    edit->SetSelection(0, 0);

    if (form->isMinimized())
        form->setWindowState(form->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    form->show();
    form->raise();
    form->activateWindow();
}
