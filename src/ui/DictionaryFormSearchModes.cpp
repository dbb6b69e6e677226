/*
 * Drives two check boxes that change how a name search works, and writes the status line that
 * explains a search. CheckBoxWords switches the module to searching by words; while it is checked,
 * CheckBoxTerms is disabled. NotesAvailabilityChanged reads both choices from the user settings
 * with the toggle signals blocked, hands them to the module, and then showSearchModes sets the
 * enabled state and the tooltip. Each toggle updates the module, refilters a name search, and
 * saves the choice through keepSearchSetting. After each Query reset, showSearchOutcome sets
 * m_searchOutcome, and showWhyListed joins it with the reason the current row is listed.
 */
#include "ui/DictionaryFormUnit.h"

#include "data/MainDataModuleUnit.h"
#include "data/RecordFilter.h"
#include "data/UserSettings.h"
#include "shell/AppError.h"
#include "ui/Application.h"
#include "ui/DiseaseListModel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace {

const QString WordsMnemonic = QStringLiteral("Alt+U");

// The tooltip depends on the word mode first and on the notes only after that.
QString termsToolTip(bool notesAvailable, bool wordSearch)
{
    if (wordSearch)
        return QStringLiteral("Căutarea după cuvinte caută oricum și în termenii incluși");
    return notesAvailable ? QStringLiteral("Căutarea după denumire găsește și codurile care "
                                           "au textul printre termenii lor incluși (notele OMS)")
                          : QStringLiteral("Baza de date nu conține notele OMS, deci nici "
                                           "termenii incluși ai codurilor");
}

} // namespace

void TDictionaryForm::buildSearchModes(QWidget *strip, QHBoxLayout *row)
{
    // Beside the box it widens: the label above already takes the pane's width as designed.
    CheckBoxTerms = new QCheckBox(QStringLiteral("termeni &incluși"), strip);
    CheckBoxTerms->setObjectName(QStringLiteral("CheckBoxTerms"));
    // Stays disabled until NotesAvailabilityChanged finds notes in the database.
    CheckBoxTerms->setEnabled(false);
    connect(CheckBoxTerms, &QCheckBox::toggled, this,
            [this](bool on) { guarded([this, on] { CheckBoxTermsToggled(on); }); });
    CheckBoxWords = new QCheckBox(QStringLiteral("după c&uvinte"), strip);
    CheckBoxWords->setObjectName(QStringLiteral("CheckBoxWords"));
    CheckBoxWords->setToolTip(
        QStringLiteral("Caută cuvintele în orice ordine, și în termenii incluși și în "
                       "categorie, iertând ortografia americană și greșelile de tastare; "
                       "cele mai potrivite coduri vin primele"));
    connect(CheckBoxWords, &QCheckBox::toggled, this,
            [this](bool on) { guarded([this, on] { CheckBoxWordsToggled(on); }); });
    row->addSpacing(3);
    row->addWidget(CheckBoxWords);
    row->addWidget(CheckBoxTerms);
    // The index of the words is made when the user first types, in the pause the list waits for
    // anyway, rather than in the start the user waits for.
    connect(EditSearch, &QLineEdit::textEdited, this, [this] {
        guarded([this] {
            if (m_module && m_module->wordSearch() && m_module->Query.active())
                m_module->buildWordIndex();
        });
    });
}

void TDictionaryForm::NotesAvailabilityChanged()
{
    const bool available = m_module && m_module->Notes.available();
    bool terms = false;
    bool words = false;
    try {
        // The term setting is read only when notes exist; the word setting is read in either case.
        terms = available && readTermSearchSetting();
        words = readWordSearchSetting();
    } catch (const AppError &) {
        // The start has read these files already; a choice that cannot be read now stays off.
    }
    {
        // With the toggle signals blocked, setting the boxes neither refilters nor writes the
        // settings back, so the module is told directly below.
        const QSignalBlocker quietTerms(CheckBoxTerms);
        const QSignalBlocker quietWords(CheckBoxWords);
        CheckBoxTerms->setChecked(terms);
        CheckBoxWords->setChecked(words);
    }
    if (m_module) {
        m_module->setTermSearch(terms);
        m_module->setWordSearch(words);
    }
    showSearchModes();
}

void TDictionaryForm::showSearchModes()
{
    const bool available = m_module && m_module->Notes.available();
    const bool words = CheckBoxWords->isChecked();
    // Words off and notes present is the only case in which the term box can be used.
    CheckBoxTerms->setEnabled(available && !words);
    CheckBoxTerms->setToolTip(termsToolTip(available, words));
}

void TDictionaryForm::CheckBoxTermsToggled(bool on)
{
    if (!m_module)
        return;
    m_module->setTermSearch(on);
    // Only a name search looks through the terms; any other list stays as it is.
    if (SearchPattern(EditSearch->text()).kind() == SearchPattern::Kind::Name)
        m_module->Refilter();
    keepSearchSetting([on] { writeTermSearchSetting(on); });
}

void TDictionaryForm::CheckBoxWordsToggled(bool on)
{
    // Runs before the module check, so the term box follows the word box even with no module.
    showSearchModes();
    if (!m_module)
        return;
    m_module->setWordSearch(on);
    if (SearchPattern(EditSearch->text()).kind() == SearchPattern::Kind::Name)
        m_module->Refilter();
    keepSearchSetting([on] { writeWordSearchSetting(on); });
}

void TDictionaryForm::keepSearchSetting(const std::function<void()> &write)
{
    try {
        write();
    } catch (const AppError &error) {
        // The choice holds for this run all the same.
        m_searchOutcome = QStringLiteral("Alegerea nu a putut fi păstrată: ") + error.message();
        StatusPanel1->setText(m_searchOutcome);
    }
}

QString TDictionaryForm::whyListed(int row) const
{
    if (!m_module)
        return {};
    // A hit from the word index explains the row first; otherwise the matching included term does,
    // if there is one.
    if (const WordIndex::Hit *hit = m_module->wordHit(row)) {
        switch (hit->source) {
        case WordIndex::Source::Title:
            // A hit in the code's own title needs no explanation.
            return {};
        case WordIndex::Source::LongTitle:
            return QStringLiteral("Găsit în titlul lung: ") + hit->via;
        case WordIndex::Source::Term:
            return whyListedText(hit->via);
        case WordIndex::Source::CategoryTitle:
            return QStringLiteral("Găsit prin categoria %1: %2").arg(hit->viaCode, hit->via);
        case WordIndex::Source::CategoryTerm:
            return QStringLiteral("Găsit prin categoria %1, în termenii incluși: %2")
                .arg(hit->viaCode, hit->via);
        }
        return {};
    }
    const QString term = m_module->matchingTerm(row);
    return term.isEmpty() ? QString() : whyListedText(term);
}

void TDictionaryForm::showSearchOutcome()
{
    // Cleared first, so an outcome never carries over from the search before.
    m_searchOutcome.clear();
    if (!m_module || !m_module->Query.active())
        return;
    const QString text = EditSearch->text();
    const WordIndex::Result &found = m_module->wordResult();
    // In word mode an empty result and a partial one each get a message; a full match gets none.
    if (m_module->wordSearch() && SearchPattern(text).kind() == SearchPattern::Kind::Name) {
        if (found.hits.isEmpty())
            m_searchOutcome = QStringLiteral("Niciun cod nu conține vreunul dintre cuvinte");
        else if (found.partial())
            m_searchOutcome = QStringLiteral("Potrivire parțială: niciun cod nu are toate cele %1 cuvinte; "
                                             "sunt listate cele cu %2")
                                  .arg(found.wordCount)
                                  .arg(found.matchedWords);
    } else if (SearchPattern(text).kind() == SearchPattern::Kind::Name &&
               m_module->Query.acceptedCount() == 0) {
        // The exact search found nothing: say what the search by words would find.
        const WordIndex::Result words = m_module->searchWords(text);
        // The other mode is run only to count what it would find. WordsMnemonic names the shortcut
        // of the word box's label. One hit reads "cod", more read "coduri", and a partial result
        // adds the clause about part of the words.
        if (words.hits.isEmpty())
            m_searchOutcome =
                QStringLiteral("Nicio denumire nu conține textul; nici căutarea după cuvinte nu "
                               "găsește vreun cod");
        else
            m_searchOutcome =
                QStringLiteral("Nicio denumire nu conține textul; căutarea după cuvinte (%1) ar "
                               "găsi %2 %3%4")
                    .arg(WordsMnemonic)
                    .arg(words.hits.size())
                    .arg(words.hits.size() == 1 ? QStringLiteral("cod") : QStringLiteral("coduri"))
                    .arg(words.partial() ? QStringLiteral(" care au o parte din cuvinte") : QString());
    }
    showWhyListed();
}

void TDictionaryForm::showWhyListed()
{
    const int index = m_module ? m_module->Query.currentIndex() : -1;
    // currentIndex counts accepted rows; acceptedRow turns it into the record row that whyListed
    // expects.
    const QString why = index >= 0 ? whyListed(m_module->Query.acceptedRow(index)) : QString();
    QStringList parts;
    if (!m_searchOutcome.isEmpty())
        parts.append(m_searchOutcome);
    if (!why.isEmpty())
        parts.append(why);
    // Either part may be empty, and then only the other is shown, without a separator.
    StatusPanel1->setText(parts.join(QStringLiteral(" · ")));
}
