#pragma once

#include "ui/InformationPanel.h"

#include <QDialog>

class QPushButton;
struct OnDiskStructure;

// "Despre...": what the program is and who publishes it. Created once by the start-up sequence,
// shown modally by the main window's About action, hidden again by "&Ok", Enter, Esc or the close box.
class TAboutForm final : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutForm(QWidget *parent = nullptr);

    TInformationPanel *InformationPanel;
    QWidget *ButtonPanel;
    QPushButton *OkButton;
    // Beside the button: the engine that serves the open database and the database's on-disk
    // structure, what decides which files this copy of the program can open.
    QLabel *EngineLabel;

    void showDatabaseEngine(const QString &engineVersion, const OnDiskStructure &ods);

    void FormShow();
    void PublisherLabelClick();
    void SupportLabelClick();

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
};

extern TAboutForm *AboutForm;
