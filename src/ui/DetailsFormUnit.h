#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

class DetailsRichEdit;

// The details of one disease: name, code and the two links. Hidden, not destroyed, on close;
// filled by TDictionaryForm::ActionDetailsExecute.
class TDetailsForm final : public QWidget
{
    Q_OBJECT
public:
    explicit TDetailsForm(QWidget *parent = nullptr);

    void FormShow();
    void FormKeyDown(int Key, Qt::KeyboardModifiers Shift);
    void RichEditURLClick(const QString &URLText, Qt::MouseButton Button);
    void RichEditResizeRequest(const QRect &Rect);

    // The line of the two links under the code, which RichEditURLClick tells apart by their texts.
    static constexpr QLatin1String OriginalLinkText{"Vezi originalul"};
    static constexpr QLatin1String ErrorReportLinkText{"Raporteaza greseala"};
    static constexpr QLatin1String LinkSeparator{" | "};

    DetailsRichEdit *RichEdit = nullptr;
    QString DiseaseCode;
    bool FitToContent = false;
    // The name shown beside DiseaseCode, for copying both.
    QString DiseaseName;

    // The chapters and groups whose introduction the window shows open; folded again whenever
    // the window shows another code.
    QStringList OpenIntroductions;

    // The codes left for another through a note's link, the last one most recent.
    void pushHistory(const QString &code) { m_history.append(code); }
    QString popHistory() { return m_history.isEmpty() ? QString() : m_history.takeLast(); }
    void clearHistory() { m_history.clear(); }
    const QStringList &history() const { return m_history; }

signals:
    // A note's reference was activated: its text as written ("E12.-", "J60-J70").
    void ReferenceActivated(const QString &reference);
    // Alt+Left or Backspace: back to the code shown before the last reference.
    void BackRequested();
    // The link of an introduction, or a text pointing to one of its notes, was activated: the
    // chapter's or group's code, and the note (empty for the introduction's own link).
    void IntroductionRequested(const QString &code, const QString &note);
    // An item of the view's context menu: copy the code, or the code and the name.
    void CopyRequested(bool withName);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The screen area that windows may use, without the panels that reserve a strip of it.
    QRect availableArea() const;
    // Puts the outer frame at the top-left corner of that area once the window manager has framed
    // the window, and keeps the frame within the area's height.
    void placeFrame();
    // Shortens the window so that its frame, frameHeight pixels beyond it, fits the area's height.
    void keepWithinHeight(const QRect &area, int frameHeight);

    bool m_placingFrame = false;
    QStringList m_history;
};

// The error report's mail address for a code: the subject, once the mail program decodes the
// address, reads exactly "Nosolex: Suggest an error: " followed by the code.
QUrl BuildErrorReportUrl(const QString &code);

extern TDetailsForm *DetailsForm;
