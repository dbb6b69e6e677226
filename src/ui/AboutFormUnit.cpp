#include "ui/AboutFormUnit.h"

#include "shell/ProjectTools.h"

TAboutForm *AboutForm = nullptr;

TAboutForm::TAboutForm(QWidget *parent) : QDialog(parent)
{
    FormConstructionLocale locale;
    setWindowTitle(QStringLiteral("Despre..."));
}
