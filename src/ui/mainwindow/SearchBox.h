#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QWidget;
class TMainDataModule;

// The search above the disease list: its label, the box the user types in, the pause after which
// the list follows the text, the modes beside it ("termeni incluși", "după cuvinte") kept in the
// user's settings, and the status line's hints of what the search found and why a row is listed.
// The list is refiltered only through refilter(), which hands the module the text to search for.
class SearchBox final : public QObject
{
    Q_OBJECT
public:
    // Builds the search's strip in pane: the label, then the box with button beside it and the
    // modes' boxes after them.
    SearchBox(QWidget *pane, QPushButton *button);

    QWidget *strip() const { return m_strip; }
    QLabel *label() const { return m_label; }
    QLineEdit *edit() const { return m_edit; }
    QCheckBox *termsBox() const { return m_terms; }
    QCheckBox *wordsBox() const { return m_words; }

    void setModule(TMainDataModule *module) { m_module = module; }

    QString text() const;
    // The text the list was last refiltered for at the end of a pause.
    const QString &lastSearchText() const { return m_lastSearchText; }
    // The pause after a key: the list follows the text only when it ends.
    QTimer *typeTimer() const { return m_typeTimer; }
    void startPause();
    // The pause ended: the list is refiltered when the text changed since the last time.
    void TypeTimerTimer();
    // Empties the box without a refilter, the pause stopped.
    void clear();
    // Hands the module the box's text and refilters the list.
    void refilter();

    // The modes' boxes, and their state once the database's notes are known.
    void CheckBoxTermsToggled(bool on);
    void CheckBoxWordsToggled(bool on);
    void NotesAvailabilityChanged();

    // Why a row of Query is listed when its name does not say, empty when it does.
    QString whyListed(int row) const;
    // The hint after the list changed: a partial match of the words, or what the search by words
    // would find where the exact search finds nothing; then why the current row is listed.
    void showSearchOutcome();
    void showWhyListed();

signals:
    // What the status line says of the search, and why the current row is listed.
    void hintChanged(const QString &hint);

private:
    void buildModes();
    // The search in terms is greyed while the search by words looks through the terms anyway.
    void showSearchModes();
    // A mode's box was toggled: the module searches so, the list follows, the choice is kept.
    void modeToggled(void (TMainDataModule::*setMode)(bool), bool on, void (*keep)(bool));
    // Keeps a box's choice in the user's settings; the hint says when it cannot.
    void keepSearchSetting(const std::function<void()> &write);

    TMainDataModule *m_module = nullptr;
    QWidget *m_strip = nullptr;
    QLabel *m_label = nullptr;
    QLineEdit *m_edit = nullptr;
    QCheckBox *m_terms = nullptr;
    QCheckBox *m_words = nullptr;
    QTimer *m_typeTimer = nullptr;
    QString m_lastSearchText;
    // What the hint says of the list's search, before why the current row is listed.
    QString m_searchOutcome;
};
