#pragma once

#include <QWidget>

class TInformationPanel;
class TShape;

// The borderless picture shown in the middle of the screen while the program starts: made and
// painted before the other windows, destroyed after a successful start, left on screen under the
// error message after a failed one. Its address labels are pictures only.
class TStartUpForm final : public QWidget
{
    Q_OBJECT
public:
    explicit TStartUpForm(QWidget *parent = nullptr);

    TShape *Outline; // the black line round the window
    TInformationPanel *InformationPanel;

    void FormShow();

protected:
    void showEvent(QShowEvent *event) override;
};

extern TStartUpForm *StartUpForm;
