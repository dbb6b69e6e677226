#include "ui/StartUpFormUnit.h"

#include "shell/ProjectTools.h"

#include <QLabel>
#include <QVBoxLayout>

TStartUpForm *StartUpForm = nullptr;

TStartUpForm::TStartUpForm(QWidget *parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    FormConstructionLocale locale;
    setFixedSize(336, 212);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Clasificatorul Internaţional al Maladiilor"), this));
}
