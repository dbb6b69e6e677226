#include "ui/mainwindow/SearchBox.h"

#include "data/MainDataModuleUnit.h"
#include "data/RecordFilter.h"
#include "data/UserSettings.h"
#include "shell/AppError.h"
#include "ui/Application.h"
#include "ui/DiseaseListModel.h"
#include "ui/mainwindow/FormLook.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int TypePause = 800;

const QString WordsMnemonic = QStringLiteral("Alt+U");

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

SearchBox::SearchBox(QWidget *pane, QPushButton *button) : QObject(pane)
{
    m_strip = new QWidget(pane);
    m_strip->setFixedHeight(53);
    auto *column = new QVBoxLayout(m_strip);
    column->setContentsMargins(4, 8, 5, 3);
    column->setSpacing(0);
    m_label = new QLabel(QStringLiteral("Cău&tare (după cod sau denumirea maladiei)"), m_strip);
    m_label->setObjectName(QStringLiteral("SearchLabel"));
    m_label->setFont(FormLook::formFont(true));
    column->addWidget(m_label);
    column->addStretch();
    auto *row = new QHBoxLayout;
    row->setSpacing(3);
    m_edit = new QLineEdit(m_strip);
    m_edit->setObjectName(QStringLiteral("EditSearch"));
    m_edit->setFixedHeight(21);
    // A change of the text alone, such as a paste from the box's context menu or a text set by the
    // program, does not refilter: the list follows the text only after a pause in typing, which the
    // keys start (startPause) and TypeTimerTimer ends.
    row->addWidget(m_edit, 1);
    button->setParent(m_strip);
    row->addWidget(button);
    m_label->setBuddy(m_edit);
    buildModes();
    row->addSpacing(3);
    row->addWidget(m_words);
    row->addWidget(m_terms);
    column->addLayout(row);

    m_typeTimer = new QTimer(this);
    m_typeTimer->setObjectName(QStringLiteral("TypeTimer"));
    m_typeTimer->setInterval(TypePause);
    m_typeTimer->setSingleShot(true);
    // A coarse timer may tick up to 5% early; the pause is a promise to the typist.
    m_typeTimer->setTimerType(Qt::PreciseTimer);
    connect(m_typeTimer, &QTimer::timeout, this, [this] { guarded([this] { TypeTimerTimer(); }); });
}

void SearchBox::buildModes()
{
    // Beside the box it widens: the label above already takes the pane's width as designed.
    m_terms = new QCheckBox(QStringLiteral("termeni &incluși"), m_strip);
    m_terms->setObjectName(QStringLiteral("CheckBoxTerms"));
    m_terms->setEnabled(false);
    connect(m_terms, &QCheckBox::toggled, this,
            [this](bool on) { guarded([this, on] { CheckBoxTermsToggled(on); }); });
    m_words = new QCheckBox(QStringLiteral("după c&uvinte"), m_strip);
    m_words->setObjectName(QStringLiteral("CheckBoxWords"));
    m_words->setToolTip(QStringLiteral("Caută cuvintele în orice ordine, și în termenii incluși și în "
                                       "categorie, iertând ortografia americană și greșelile de tastare; "
                                       "cele mai potrivite coduri vin primele"));
    connect(m_words, &QCheckBox::toggled, this,
            [this](bool on) { guarded([this, on] { CheckBoxWordsToggled(on); }); });
    // The index of the words is made when the user first types, in the pause the list waits for
    // anyway, rather than in the start the user waits for.
    connect(m_edit, &QLineEdit::textEdited, this, [this] {
        guarded([this] {
            if (m_module && m_module->wordSearch() && m_module->Query.active())
                m_module->buildWordIndex();
        });
    });
}

QString SearchBox::text() const
{
    return m_edit->text();
}

void SearchBox::startPause()
{
    m_typeTimer->start();
}

void SearchBox::TypeTimerTimer()
{
    const QString text = m_edit->text();
    if (text != m_lastSearchText) {
        m_lastSearchText = text;
        // Still on while the list refilters: a failure leaves it to tick once more and switch off then.
        m_typeTimer->start();
        refilter();
    }
    m_typeTimer->stop();
}

void SearchBox::clear()
{
    m_typeTimer->stop();
    m_edit->clear();
    m_lastSearchText.clear();
}

void SearchBox::refilter()
{
    m_module->setSearchText(m_edit->text());
    m_module->Refilter();
}

void SearchBox::NotesAvailabilityChanged()
{
    const bool available = m_module && m_module->Notes.available();
    bool terms = false;
    bool words = false;
    try {
        terms = available && readTermSearchSetting();
        words = readWordSearchSetting();
    } catch (const AppError &) {
        // The start has read these files already; a choice that cannot be read now stays off.
    }
    {
        const QSignalBlocker quietTerms(m_terms);
        const QSignalBlocker quietWords(m_words);
        m_terms->setChecked(terms);
        m_words->setChecked(words);
    }
    if (m_module) {
        m_module->setTermSearch(terms);
        m_module->setWordSearch(words);
    }
    showSearchModes();
}

void SearchBox::showSearchModes()
{
    const bool available = m_module && m_module->Notes.available();
    const bool words = m_words->isChecked();
    m_terms->setEnabled(available && !words);
    m_terms->setToolTip(termsToolTip(available, words));
}

void SearchBox::CheckBoxTermsToggled(bool on)
{
    modeToggled(&TMainDataModule::setTermSearch, on, writeTermSearchSetting);
}

void SearchBox::CheckBoxWordsToggled(bool on)
{
    showSearchModes();
    modeToggled(&TMainDataModule::setWordSearch, on, writeWordSearchSetting);
}

void SearchBox::modeToggled(void (TMainDataModule::*setMode)(bool), bool on, void (*keep)(bool))
{
    if (!m_module)
        return;
    (m_module->*setMode)(on);
    // Only a name search looks through the terms or by words; any other list stays as it is.
    if (SearchPattern(m_edit->text()).kind() == SearchPattern::Kind::Name)
        refilter();
    keepSearchSetting([keep, on] { keep(on); });
}

void SearchBox::keepSearchSetting(const std::function<void()> &write)
{
    try {
        write();
    } catch (const AppError &error) {
        // The choice holds for this run all the same.
        m_searchOutcome = QStringLiteral("Alegerea nu a putut fi păstrată: ") + error.message();
        emit hintChanged(m_searchOutcome);
    }
}

QString SearchBox::whyListed(int row) const
{
    if (!m_module)
        return {};
    if (const WordIndex::Hit *hit = m_module->wordHit(row)) {
        switch (hit->source) {
        case WordIndex::Source::Title:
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

void SearchBox::showSearchOutcome()
{
    m_searchOutcome.clear();
    if (!m_module || !m_module->Query.active())
        return;
    const QString text = m_edit->text();
    const WordIndex::Result &found = m_module->wordResult();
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

void SearchBox::showWhyListed()
{
    const int index = m_module ? m_module->Query.currentIndex() : -1;
    const QString why = index >= 0 ? whyListed(m_module->Query.acceptedRow(index)) : QString();
    QStringList parts;
    if (!m_searchOutcome.isEmpty())
        parts.append(m_searchOutcome);
    if (!why.isEmpty())
        parts.append(why);
    emit hintChanged(parts.join(QStringLiteral(" · ")));
}
