#pragma once

#include <QWidget>

class QLabel;
class TShape;

// The borderless picture shown in the middle of the screen while the program starts: made and
// painted before the other windows, destroyed after a successful start, left on screen under the
// error message after a failed one. Its address labels are pictures only.
class TStartUpForm final : public QWidget
{
    Q_OBJECT
public:
    explicit TStartUpForm(QWidget *parent = nullptr);

    QWidget *ScrollBox1;
    QLabel *Image1;
    QWidget *ScrollBox2;
    TShape *Shape1;
    QLabel *Label5;
    QLabel *Label8;
    QLabel *Label9;
    QLabel *Label11;
    TShape *Shape2;
    QLabel *SupportLabel;
    QLabel *Label1;

    void FormShow();

protected:
    void showEvent(QShowEvent *event) override;
};

extern TStartUpForm *StartUpForm;
