#include "ui/StartUpFormUnit.h"

#include "shell/ProjectTools.h"
#include "ui/InformationPanel.h"

TStartUpForm *StartUpForm = nullptr;

using namespace InformationDesign;

// An ordinary window without frame, not Qt::SplashScreen: the splash must not stay on top of the
// start-up error message.
TStartUpForm::TStartUpForm(QWidget *parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    FormConstructionLocale locale;
    setObjectName(QStringLiteral("StartUpForm"));
    // Never shown by a frameless window; it names the window for the window manager and tools.
    setWindowTitle(QStringLiteral("Nosolex"));
    setFont(tahoma(8));
    setFixedSize(336, 212);

    Outline = new TShape(this);
    Outline->setObjectName(QStringLiteral("Outline"));
    Outline->setGeometry(0, 0, 336, 212);

    InformationPanel = new TInformationPanel(this, QRect(1, 1, 334, 210), 72, 124);
}

void TStartUpForm::FormShow() {}

void TStartUpForm::showEvent(QShowEvent *event)
{
    InformationDesign::centreOnScreen(this);
    QWidget::showEvent(event);
    FormShow();
}
