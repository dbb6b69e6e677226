#include "ui/DictionaryFormUnit.h"

#include "data/MainDataModuleUnit.h"
#include "ui/DetailsFormUnit.h"
#include "ui/DetailsNotes.h"
#include "ui/DetailsRichEdit.h"
#include "ui/mainwindow/CopyActions.h"

#include <QTextBlock>

namespace {

// Each origin of the code's notes with the rubrics shown of it, nearest first; origins without any
// are left out.
QList<DetailsNotesSection> notesOf(const ClassificationNotes &notes, const QString &code)
{
    QList<DetailsNotesSection> sections;
    if (!notes.available() || code.isEmpty())
        return sections;
    for (const NoteText::Origin &origin : notes.lineage(code)) {
        ClassificationNotes::Shown shown = notes.rubricsShown(origin.code, NoteText::MaxRubricsShown);
        if (!shown.rubrics.isEmpty())
            sections.append({origin, std::move(shown.rubrics), shown.omitted});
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
    connect(form, &TDetailsForm::CopyRequested, m_copy, &CopyActions::CopyDetailsCode, Qt::UniqueConnection);
    connect(form, &TDetailsForm::IntroductionRequested, this, &TDictionaryForm::OpenIntroduction,
            Qt::UniqueConnection);
}

void TDictionaryForm::ActionDetailsExecute()
{
    FbDataSet &query = m_module->Query;
    TDetailsForm *form = DetailsForm;

    connectDetailsForm();
    form->DiseaseCode = query.fieldText(QStringLiteral("complete_code"));
    form->DiseaseName = query.fieldText(QStringLiteral("name"));
    form->setWindowTitle(form->DiseaseCode);
    // Every showing starts with the introductions folded.
    form->OpenIntroductions.clear();
    fillDetails(query.fieldText(QStringLiteral("complete_code")), form->DiseaseName);

    if (form->isMinimized())
        form->setWindowState(form->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    form->show();
    form->raise();
    form->activateWindow();
}

void TDictionaryForm::fillDetails(const QString &code, const QString &name)
{
    TDetailsForm *form = DetailsForm;
    DetailsRichEdit *edit = form->RichEdit;

    edit->Clear();
    edit->SetCaretSize(10);
    edit->SetCaretBold(true);
    edit->AddLine(QStringLiteral("Denumire"));
    edit->AddLine(name);
    edit->AddLine(QString());
    edit->SetCaretSize(10);
    edit->SetCaretBold(true);
    edit->AddLine(QStringLiteral("Cod"));
    edit->AddLine(code);
    edit->SetCaretSize(8);
    edit->AddLine(QString());

    const int start = edit->CaretPosition();
    // The view's size request made while the link line goes in is the one that fits the window.
    form->FitToContent = true;
    edit->AddLine(QString(TDetailsForm::OriginalLinkText) + TDetailsForm::LinkSeparator +
                  TDetailsForm::ErrorReportLinkText);
    // The code's notes, when the database has them, follow; the window is fitted to them too.
    const QList<DetailsNotesSection> notes = notesOf(m_module->Notes, form->DiseaseCode);
    if (!notes.isEmpty()) {
        const DetailsNotesContext context{
            [this](const QString &reference) { return ReferenceLeadsSomewhere(reference); },
            [this](const QString &former) { return m_module->Notes.movedTo(former); },
            form->OpenIntroductions};
        edit->AppendAtEnd([this, &notes, &context](QTextCursor &cursor) {
            writeDetailsNotes(cursor, notes, m_module->Notes.edition(), context);
        });
    }
    form->FitToContent = false;

    const int originalLength = int(TDetailsForm::OriginalLinkText.size());
    edit->FindText(TDetailsForm::OriginalLinkText, start, originalLength);
    edit->SetSelLink();
    edit->SetSelection(start + originalLength + int(TDetailsForm::LinkSeparator.size()),
                       int(TDetailsForm::ErrorReportLinkText.size()));
    edit->SetSelLink();
    edit->SetSelection(0, 0);
}

void TDictionaryForm::OpenIntroduction(const QString &code, const QString &note)
{
    TDetailsForm *form = DetailsForm;
    if (!m_module || !form)
        return;
    // A note is reached with its introduction open; the introduction's own link opens or folds it.
    const bool open = !note.isEmpty() || !form->OpenIntroductions.contains(code);
    form->OpenIntroductions.removeAll(code);
    if (open)
        form->OpenIntroductions.append(code);
    fillDetails(form->DiseaseCode, form->DiseaseName);
    // The caret goes where the link led, and the view shows that place at its top: the note, or
    // the introduction's link, which stays the control that folds it again.
    DetailsRichEdit *edit = form->RichEdit;
    // A note the introduction does not number leads to the introduction itself.
    for (const QString &place : {introductionHref(code, note), introductionHref(code)}) {
        for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                if (!it.fragment().charFormat().anchorNames().contains(place))
                    continue;
                edit->SetSelection(it.fragment().position(), 0);
                edit->scrollToAnchor(place);
                return;
            }
        }
    }
}
