#pragma once

#include <QDialog>
#include <QLabel>

class QPushButton;
struct OnDiskStructure;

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

// The white strip with the program's icon and the blue panel with the texts, as both windows have
// them. The white strip fills whiteArea; the blue panel runs from blueLeft to the strip's right edge;
// the description starts at descriptionTop, the one place where the two windows differ inside.
struct Panel
{
    QWidget *ScrollBox1;
    QLabel *Image1;
    QWidget *ScrollBox2;
    TShape *Shape1;
    QLabel *Label1;
    QLabel *Label5;
    QLabel *Label8;
    QLabel *Label9;
    TClickLabel *Label11;
    TClickLabel *SupportLabel;
};
Panel buildPanel(QWidget *window, QRect whiteArea, int blueLeft, int descriptionTop);

} // namespace InformationDesign

// "Despre...": what the program is and who publishes it. Created once by the start-up sequence,
// shown modally by the main window's About action, hidden again by "&Ok", Enter, Esc or the close box.
class TAboutForm final : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutForm(QWidget *parent = nullptr);

    QWidget *ScrollBox1;
    QLabel *Image1;
    QWidget *ScrollBox2;
    TShape *Shape1;
    QLabel *Label8;
    QLabel *Label9;
    TClickLabel *Label11;
    QWidget *Panel1;
    QPushButton *Button1;
    TClickLabel *SupportLabel;
    QLabel *Label1;
    QLabel *Label5;
    // Beside the button: the engine that serves the open database and the database's on-disk
    // structure, what decides which files this copy of the program can open.
    QLabel *EngineLabel;

    void showDatabaseEngine(const QString &engineVersion, const OnDiskStructure &ods);

    void FormShow();
    void Label11Click();
    void SupportLabelClick();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

extern TAboutForm *AboutForm;
