#include "ui/DictionaryFormUnit.h"

#include "data/MainDataModuleUnit.h"
#include "ui/DetailsFormUnit.h"
#include "ui/DetailsRichEdit.h"

void TDictionaryForm::ActionDetailsExecute()
{
    FbDataSet &query = m_module->Query;
    TDetailsForm *form = DetailsForm;
    DetailsRichEdit *edit = form->RichEdit;

    form->DiseaseCode = query.fieldText(QStringLiteral("complete_code"));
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
    edit->AddLine(QStringLiteral("Vezi originalul | Raporteaza greseala"));
    form->FitToContent = false;

    edit->FindText(QStringLiteral("Vezi originalul"), start, 15);
    edit->SetSelLink();
    edit->SetSelection(start + 18, 19);
    edit->SetSelLink();
    edit->SetSelection(0, 0);

    if (form->isMinimized())
        form->setWindowState(form->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    form->show();
    form->raise();
    form->activateWindow();
}
