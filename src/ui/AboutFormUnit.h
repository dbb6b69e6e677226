#pragma once

#include <QDialog>

// "Despre...": what the program is and who publishes it.
class TAboutForm final : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutForm(QWidget *parent = nullptr);
};

extern TAboutForm *AboutForm;
