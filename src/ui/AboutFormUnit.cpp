#include "ui/AboutFormUnit.h"

#include "data/FirebirdEngine.h"
#include "shell/ProjectTools.h"
#include "ui/Application.h"

#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QUrl>

TAboutForm *AboutForm = nullptr;

void TClickLabel::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    QLabel::mousePressEvent(event);
}

void TClickLabel::mouseReleaseEvent(QMouseEvent *event)
{
    const bool click =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    QLabel::mouseReleaseEvent(event);
    if (click)
        emit Click();
}

void TShape::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const QRect inside = rect().adjusted(1, 1, -1, -1);
    if (inside.isValid())
        painter.fillRect(inside, Qt::white);
}

namespace InformationDesign {

QFont tahoma(int pointSize, bool bold, bool underline)
{
    QFont font;
    font.setFamilies(
        {QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    font.setPointSize(pointSize);
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
}

// The blue panel's captions are code page 1250 texts; decoded they use the cedilla forms of that
// code page (ţ U+0163, ş U+015F) and ă U+0103.
QString programTitle()
{
    return QString::fromUtf8("Clasificatorul Internaţional al Maladiilor");
}

QString revisionText()
{
    return QStringLiteral("Revizia a 10-a O.M.S.");
}

QString descriptionText()
{
    return QString::fromUtf8("Dicţionarul reprezintă Clasificatorul Internaţional al Maladiilor adoptat de "
                             "către Organizaţia Mondială a Sănătăţii.");
}

QString institutionName()
{
    // The name is a build setting on one line; the panel shows it on two, broken at the blank
    // nearest its middle.
    QString name = QString::fromUtf8(NOSOLEX_INSTITUTION_NAME).simplified();
    int best = -1;
    for (int i = 0; i < name.size(); ++i) {
        if (name.at(i) == u' ' && (best < 0 || qAbs(i - name.size() / 2) < qAbs(best - name.size() / 2)))
            best = i;
    }
    if (best < 0)
        return name;
    return name.left(best) + u'\n' + name.mid(best + 1);
}

QString institutionSite()
{
    return QString::fromUtf8(NOSOLEX_INSTITUTION_SITE);
}

QString publisherSite()
{
    return QString::fromUtf8(NOSOLEX_PUBLISHER_SITE);
}

QUrl addressOf(const QString &hostName)
{
    // The labels show bare host names. Windows' shell opens such a text as a web address, but
    // xdg-open takes a text without scheme for a file name, so the
    // scheme is supplied here.
    return QUrl(QStringLiteral("http://") + hostName);
}

void centreOnScreen(QWidget *window)
{
    QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

} // namespace InformationDesign

namespace {

QWidget *makePanel(QWidget *parent, const char *name, const QColor &colour)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(QLatin1String(name));
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, colour);
    panel->setPalette(palette);
    return panel;
}

} // namespace

InformationDesign::Panel InformationDesign::buildPanel(QWidget *window, QRect whiteArea, int blueLeft,
                                                       int descriptionTop)
{
    Panel panel{};
    // The stored layout's two scroll boxes only ever serve as borderless coloured panels whose
    // content fits, so plain widgets stand in for them.
    panel.ScrollBox1 = makePanel(window, "ScrollBox1", Qt::white);
    panel.ScrollBox1->setGeometry(whiteArea);

    panel.Image1 = new QLabel(panel.ScrollBox1);
    panel.Image1->setObjectName(QStringLiteral("Image1"));
    panel.Image1->setGeometry(18, 10, 32, 32);
    panel.Image1->setPixmap(
        QIcon(QStringLiteral(":/icons/nosolex.svg")).pixmap(QSize(32, 32), window->devicePixelRatio()));

    QWidget *blue = makePanel(panel.ScrollBox1, "ScrollBox2", QColor::fromRgb(Blue));
    blue->setFont(tahoma(8));
    blue->setGeometry(blueLeft, 0, whiteArea.width() - blueLeft, whiteArea.height());
    panel.ScrollBox2 = blue;

    panel.Shape1 = new TShape(blue);
    panel.Shape1->setObjectName(QStringLiteral("Shape1"));
    panel.Shape1->setGeometry(8, 40, 246, 1);

    const QColor nearWhite = QColor::fromRgb(NearWhite);
    panel.Label8 = makeLabel(blue, "Label8", descriptionText(), tahoma(8), Qt::black, {8, descriptionTop});
    panel.Label8->setWordWrap(true);
    panel.Label8->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    panel.Label8->setFixedSize(245, 45);
    panel.Label9 = makeLabel(blue, "Label9", programTitle(), tahoma(9, true),
                             window->palette().color(QPalette::Base), {8, 8});
    panel.Label11 =
        makeLabel<TClickLabel>(blue, "Label11", publisherSite(), tahoma(8, false, true), nearWhite, {7, 184});
    // The hand over the publisher's address is the stored look of both windows, even on the splash
    // where the label does nothing.
    panel.Label11->setCursor(Qt::PointingHandCursor);
    panel.SupportLabel = makeLabel<TClickLabel>(blue, "SupportLabel", institutionSite(),
                                                tahoma(8, false, true), nearWhite, {9, 94});
    panel.Label1 = makeLabel(blue, "Label1", revisionText(), tahoma(8), nearWhite, {8, 24});
    panel.Label5 = makeLabel(blue, "Label5", institutionName(), tahoma(8, true), nearWhite, {8, 64});
    return panel;
}

using namespace InformationDesign;

TAboutForm::TAboutForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    FormConstructionLocale locale;
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("Despre..."));
    setFont(tahoma(8));
    setFixedSize(332, 251);

    const Panel panel = buildPanel(this, QRect(0, 0, 332, 207), 70, 128);
    ScrollBox1 = panel.ScrollBox1;
    Image1 = panel.Image1;
    ScrollBox2 = panel.ScrollBox2;
    Shape1 = panel.Shape1;
    Label8 = panel.Label8;
    Label9 = panel.Label9;
    Label11 = panel.Label11;
    SupportLabel = panel.SupportLabel;
    Label1 = panel.Label1;
    Label5 = panel.Label5;
    connect(Label11, &TClickLabel::Click, this, &TAboutForm::Label11Click);
    SupportLabel->setCursor(Qt::PointingHandCursor);
    connect(SupportLabel, &TClickLabel::Click, this, &TAboutForm::SupportLabelClick);

    Panel1 = makePanel(this, "Panel1", palette().color(QPalette::Button));
    Panel1->setGeometry(0, 207, 332, 44);
    Button1 = new QPushButton(QStringLiteral("&Ok"), Panel1);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(247, 11, 75, 25);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
    EngineLabel = new QLabel(Panel1);
    EngineLabel->setObjectName(QStringLiteral("EngineLabel"));
    EngineLabel->setGeometry(12, 8, 228, 28);
    EngineLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    Button1->setFocus();
}

void TAboutForm::showDatabaseEngine(const QString &engineVersion, const OnDiskStructure &ods)
{
    EngineLabel->setText(QStringLiteral("Motor: %1\nBaza de date: ODS %2").arg(engineVersion, ods.text()));
}

void TAboutForm::FormShow() {}

void TAboutForm::showEvent(QShowEvent *event)
{
    // QDialog centres itself over its parent; this window belongs in the middle of the screen.
    InformationDesign::centreOnScreen(this);
    QDialog::showEvent(event);
    FormShow();
}

void TAboutForm::keyPressEvent(QKeyEvent *event)
{
    // "&Ok" is the cancel button as well, so Esc presses it and the result stays OK.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        Button1->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Failures of the system's open operation are deliberately silent: the window stays as it is.
void TAboutForm::Label11Click()
{
    TApplication::OpenAddress(InformationDesign::addressOf(Label11->text()));
}

void TAboutForm::SupportLabelClick()
{
    TApplication::OpenAddress(InformationDesign::addressOf(SupportLabel->text()));
}
