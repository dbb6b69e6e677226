#include "ui/StartUpFormUnit.h"

#include "shell/ProjectTools.h"
#include "ui/AboutFormUnit.h"

#include <QIcon>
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

    const QColor window = palette().color(QPalette::Base);
    const QColor nearWhite = QColor::fromRgb(NearWhite);

    Shape2 = new TShape(this);
    Shape2->setObjectName(QStringLiteral("Shape2"));
    Shape2->setGeometry(0, 0, 336, 212);

    ScrollBox1 = new QWidget(this);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    ScrollBox1->setAutoFillBackground(true);
    QPalette white = ScrollBox1->palette();
    white.setColor(QPalette::Window, Qt::white);
    ScrollBox1->setPalette(white);
    ScrollBox1->setGeometry(1, 1, 334, 210);

    Image1 = new QLabel(ScrollBox1);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(18, 10, 32, 32);
    Image1->setPixmap(QIcon(QStringLiteral(":/icons/nosolex.svg")).pixmap(QSize(32, 32), devicePixelRatio()));

    ScrollBox2 = new QWidget(ScrollBox1);
    ScrollBox2->setObjectName(QStringLiteral("ScrollBox2"));
    ScrollBox2->setAutoFillBackground(true);
    QPalette blue = ScrollBox2->palette();
    blue.setColor(QPalette::Window, QColor::fromRgb(Blue));
    ScrollBox2->setPalette(blue);
    ScrollBox2->setFont(tahoma(8));
    ScrollBox2->setGeometry(72, 0, 262, 210);

    Shape1 = new TShape(ScrollBox2);
    Shape1->setObjectName(QStringLiteral("Shape1"));
    Shape1->setGeometry(8, 40, 246, 1);

    Label5 = makeLabel(ScrollBox2, "Label5", institutionName(), tahoma(8, true), nearWhite, {8, 64});
    Label8 = makeLabel(ScrollBox2, "Label8", descriptionText(), tahoma(8), Qt::black, {8, 124});
    Label8->setWordWrap(true);
    Label8->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label8->setFixedSize(245, 45);
    Label9 = makeLabel(ScrollBox2, "Label9", programTitle(), tahoma(9, true), window, {8, 8});
    Label11 = makeLabel(ScrollBox2, "Label11", publisherSite(), tahoma(8, false, true), nearWhite, {7, 184});
    // The hand over the publisher's address is the stored look even though the label does nothing.
    Label11->setCursor(Qt::PointingHandCursor);
    SupportLabel =
        makeLabel(ScrollBox2, "SupportLabel", institutionSite(), tahoma(8, false, true), nearWhite, {9, 94});
    Label1 = makeLabel(ScrollBox2, "Label1", revisionText(), tahoma(8), nearWhite, {8, 24});
}

void TStartUpForm::FormShow() {}

void TStartUpForm::showEvent(QShowEvent *event)
{
    InformationDesign::centreOnScreen(this);
    QWidget::showEvent(event);
    FormShow();
}
