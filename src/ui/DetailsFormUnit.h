#pragma once

#include <QString>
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

    DetailsRichEdit *RichEdit = nullptr;
    QString DiseaseCode;
    bool FitToContent = false;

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
};

// The error report's mail address for a code: the subject, once the mail program decodes the
// address, reads exactly "Nosolex: Suggest an error: " followed by the code.
QUrl BuildErrorReportUrl(const QString &code);

extern TDetailsForm *DetailsForm;
