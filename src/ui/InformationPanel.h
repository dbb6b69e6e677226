#pragma once

#include <QLabel>
#include <QWidget>

// A label that reports a click of the left mouse button released over it, as a link does.
class TClickLabel final : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void Click();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_pressed = false;
};

// A rectangle with a one-pixel black outline and white fill; one pixel high it is a black rule.
class TShape final : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// What the About window and the splash share: fonts, colours, texts and the centring.
namespace InformationDesign {

inline constexpr QRgb Blue = 0x316AC5;      // RGB (49, 106, 197)
inline constexpr QRgb NearWhite = 0xF7F7F7; // RGB (247, 247, 247)

// Tahoma in points; Liberation Sans and DejaVu Sans stand in where Tahoma is not installed.
QFont tahoma(int pointSize, bool bold = false, bool underline = false);

QString programTitle();    // "Clasificatorul Internaţional al Maladiilor"
QString revisionText();    // "Revizia a 10-a O.M.S."
QString descriptionText(); // the sentence on the blue panel
QString institutionName(); // the publishing institution, broken over two lines
QString institutionSite(); // bare host name
QString publisherSite();   // bare host name

// The web address that an address label's own text stands for.
QUrl addressOf(const QString &hostName);

// Places a top-level window in the middle of its screen.
void centreOnScreen(QWidget *window);

// A borderless panel filled with one colour.
QWidget *makePanel(QWidget *parent, const char *name, const QColor &colour);

// A label of the blue panel at its place, sized to its text.
template<typename Label = QLabel>
Label *makeLabel(QWidget *parent, const char *name, const QString &text, const QFont &font,
                 const QColor &colour, QPoint at)
{
    auto *label = new Label(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->move(at);
    label->adjustSize();
    return label;
}

} // namespace InformationDesign

// The white strip with the program's icon and the blue panel with the texts, as the About window
// and the splash both show them. The strip fills area of its window; the blue panel runs from
// blueLeft to the strip's right edge; the description starts at descriptionTop, the one place where
// the two windows differ inside.
class TInformationPanel final : public QWidget
{
    Q_OBJECT
public:
    TInformationPanel(QWidget *window, QRect area, int blueLeft, int descriptionTop);

    QLabel *ProgramIcon;
    QWidget *BluePanel;
    TShape *TitleRule; // under the title and the revision
    QLabel *DescriptionLabel;
    QLabel *TitleLabel;
    TClickLabel *PublisherLabel; // the publisher's web address
    TClickLabel *SupportLabel;   // the institution's web address
    QLabel *RevisionLabel;
    QLabel *InstitutionLabel;
};
