#include "ui/InformationPanel.h"

#include <QGuiApplication>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QUrl>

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

} // namespace InformationDesign

using namespace InformationDesign;

TInformationPanel::TInformationPanel(QWidget *window, QRect area, int blueLeft, int descriptionTop)
    : QWidget(window)
{
    // The stored layout's two scroll boxes only ever serve as borderless coloured panels whose
    // content fits, so plain widgets stand in for them.
    setObjectName(QStringLiteral("InformationPanel"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setGeometry(area);

    ProgramIcon = new QLabel(this);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(18, 10, 32, 32);
    ProgramIcon->setPixmap(
        QIcon(QStringLiteral(":/icons/nosolex.svg")).pixmap(QSize(32, 32), window->devicePixelRatio()));

    QWidget *blue = makePanel(this, "BluePanel", QColor::fromRgb(Blue));
    blue->setFont(tahoma(8));
    blue->setGeometry(blueLeft, 0, area.width() - blueLeft, area.height());
    BluePanel = blue;

    TitleRule = new TShape(blue);
    TitleRule->setObjectName(QStringLiteral("TitleRule"));
    TitleRule->setGeometry(8, 40, 246, 1);

    const QColor nearWhite = QColor::fromRgb(NearWhite);
    DescriptionLabel =
        makeLabel(blue, "DescriptionLabel", descriptionText(), tahoma(8), Qt::black, {8, descriptionTop});
    DescriptionLabel->setWordWrap(true);
    DescriptionLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    DescriptionLabel->setFixedSize(245, 45);
    TitleLabel = makeLabel(blue, "TitleLabel", programTitle(), tahoma(9, true),
                           window->palette().color(QPalette::Base), {8, 8});
    PublisherLabel = makeLabel<TClickLabel>(blue, "PublisherLabel", publisherSite(), tahoma(8, false, true),
                                            nearWhite, {7, 184});
    // The hand over the publisher's address is the stored look of both windows, even on the splash
    // where the label does nothing.
    PublisherLabel->setCursor(Qt::PointingHandCursor);
    SupportLabel = makeLabel<TClickLabel>(blue, "SupportLabel", institutionSite(), tahoma(8, false, true),
                                          nearWhite, {9, 94});
    RevisionLabel = makeLabel(blue, "RevisionLabel", revisionText(), tahoma(8), nearWhite, {8, 24});
    InstitutionLabel =
        makeLabel(blue, "InstitutionLabel", institutionName(), tahoma(8, true), nearWhite, {8, 64});
}
