/*
 * Builds the fixed-size About dialog from two stacked parts, the information panel on top and a
 * button panel with "&Ok" and the engine label below, and wires the panel's publisher and support
 * labels to TApplication::OpenAddress, which drops any address that is not openable. On showing,
 * the window is centred on the screen and then FormShow runs, which does nothing. Esc is routed to
 * the Ok button.
 */
#include "ui/AboutFormUnit.h"

#include "data/FirebirdEngine.h"
#include "shell/ProjectTools.h"
#include "ui/Application.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QUrl>

TAboutForm *AboutForm = nullptr;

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

    // The two panels fill the window exactly: 207 for this panel plus 44 for the button panel
    // gives the fixed height of 251.
    InformationPanel = new TInformationPanel(this, QRect(0, 0, 332, 207), 70, 128);
    connect(InformationPanel->PublisherLabel, &TClickLabel::Click, this, &TAboutForm::PublisherLabelClick);
    InformationPanel->SupportLabel->setCursor(Qt::PointingHandCursor);
    connect(InformationPanel->SupportLabel, &TClickLabel::Click, this, &TAboutForm::SupportLabelClick);

    ButtonPanel = makePanel(this, "ButtonPanel", palette().color(QPalette::Button));
    ButtonPanel->setGeometry(0, 207, 332, 44);
    OkButton = new QPushButton(QStringLiteral("&Ok"), ButtonPanel);
    OkButton->setObjectName(QStringLiteral("OkButton"));
    // Right-aligned with a 10-pixel margin: 247 + 75 = 322 of 332; the engine label, 12 to 240,
    // ends before it.
    OkButton->setGeometry(247, 11, 75, 25);
    // Enter presses it.
    OkButton->setDefault(true);
    connect(OkButton, &QPushButton::clicked, this, &QDialog::accept);
    EngineLabel = new QLabel(ButtonPanel);
    EngineLabel->setObjectName(QStringLiteral("EngineLabel"));
    EngineLabel->setGeometry(12, 8, 228, 28);
    EngineLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    OkButton->setFocus();
}

void TAboutForm::showDatabaseEngine(const QString &engineVersion, const OnDiskStructure &ods)
{
    // Replaces the label's whole text each call, so it can be called again when the database
    // changes.
    EngineLabel->setText(QStringLiteral("Motor: %1\nBaza de date: ODS %2").arg(engineVersion, ods.text()));
}

void TAboutForm::FormShow() {}

void TAboutForm::showEvent(QShowEvent *event)
{
    // QDialog centres itself over its parent; this window belongs in the middle of the screen.
    InformationDesign::centreOnScreen(this);
    // FormShow runs only after the base handling of the show.
    QDialog::showEvent(event);
    FormShow();
}

void TAboutForm::keyPressEvent(QKeyEvent *event)
{
    // "&Ok" is the cancel button as well, so Esc presses it and the result stays OK.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        OkButton->click();
        // Returning keeps QDialog from handling Esc itself, which would reject the dialog.
        return;
    }
    // Every other key, including Esc with a modifier, keeps the dialog's usual handling.
    QDialog::keyPressEvent(event);
}

// Failures of the system's open operation are deliberately silent: the window stays as it is.
void TAboutForm::PublisherLabelClick()
{
    TApplication::OpenAddress(InformationDesign::addressOf(InformationPanel->PublisherLabel->text()));
}

void TAboutForm::SupportLabelClick()
{
    TApplication::OpenAddress(InformationDesign::addressOf(InformationPanel->SupportLabel->text()));
}
