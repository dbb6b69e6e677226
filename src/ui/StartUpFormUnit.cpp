#include "ui/StartUpFormUnit.h"

#include "shell/ProjectTools.h"
#include "ui/AboutFormUnit.h"

#include <QLabel>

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

    Shape2 = new TShape(this);
    Shape2->setObjectName(QStringLiteral("Shape2"));
    Shape2->setGeometry(0, 0, 336, 212);

    const Panel panel = buildPanel(this, QRect(1, 1, 334, 210), 72, 124);
    ScrollBox1 = panel.ScrollBox1;
    Image1 = panel.Image1;
    ScrollBox2 = panel.ScrollBox2;
    Shape1 = panel.Shape1;
    Label5 = panel.Label5;
    Label8 = panel.Label8;
    Label9 = panel.Label9;
    Label11 = panel.Label11;
    SupportLabel = panel.SupportLabel;
    Label1 = panel.Label1;
}

void TStartUpForm::FormShow() {}

void TStartUpForm::showEvent(QShowEvent *event)
{
    InformationDesign::centreOnScreen(this);
    QWidget::showEvent(event);
    FormShow();
}
