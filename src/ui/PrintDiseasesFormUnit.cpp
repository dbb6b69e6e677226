#include "ui/PrintDiseasesFormUnit.h"

TPrintDiseasesForm *PrintDiseasesForm = nullptr;

TPrintDiseasesForm::TPrintDiseasesForm(QObject *parent) : QObject(parent) {}
