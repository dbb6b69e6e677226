#include "ui/DictionaryFormUnit.h"

#include "data/MainDataModuleUnit.h"
#include "data/RecordFilter.h"
#include "data/UserSettings.h"
#include "shell/AppError.h"
#include "ui/DiseaseListModel.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

void TDictionaryForm::NotesAvailabilityChanged()
{
    const bool available = m_module && m_module->Notes.available();
    CheckBoxTerms->setEnabled(available);
    CheckBoxTerms->setToolTip(available
                                  ? QStringLiteral("Căutarea după denumire găsește și codurile care "
                                                   "au textul printre termenii lor incluși (notele OMS)")
                                  : QStringLiteral("Baza de date nu conține notele OMS, deci nici "
                                                   "termenii incluși ai codurilor"));
    bool on = false;
    if (available) {
        try {
            on = readTermSearchSetting();
        } catch (const AppError &) {
            // The start has read these files already; a choice that cannot be read now stays off.
        }
    }
    {
        const QSignalBlocker quiet(CheckBoxTerms);
        CheckBoxTerms->setChecked(on);
    }
    if (m_module)
        m_module->setTermSearch(on);
}

void TDictionaryForm::CheckBoxTermsToggled(bool on)
{
    if (!m_module)
        return;
    m_module->setTermSearch(on);
    // Only a name search looks through the terms; any other list stays as it is.
    if (SearchPattern(EditSearch->text()).kind() == SearchPattern::Kind::Name)
        m_module->Refilter();
    try {
        writeTermSearchSetting(on);
    } catch (const AppError &error) {
        // The choice holds for this run all the same.
        StatusPanel1->setText(QStringLiteral("Alegerea nu a putut fi păstrată: ") + error.message());
    }
}

void TDictionaryForm::showWhyListed()
{
    const int index = m_module ? m_module->Query.currentIndex() : -1;
    const QString term = index >= 0 ? m_module->matchingTerm(m_module->Query.acceptedRow(index)) : QString();
    StatusPanel1->setText(term.isEmpty() ? QString() : whyListedText(term));
}
