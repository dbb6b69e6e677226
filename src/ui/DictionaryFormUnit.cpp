#include "ui/DictionaryFormUnit.h"

#include "data/MainDataModuleUnit.h"
#include "shell/ProjectTools.h"

#include <QLineEdit>

TDictionaryForm *DictionaryForm = nullptr;

TDictionaryForm::TDictionaryForm(QWidget *parent) : QMainWindow(parent)
{
    FormConstructionLocale locale;
    setWindowTitle(QStringLiteral("Clasificatorul International al Maladiilor, Revizia a 10-a O.M.S."));
    EditSearch = new QLineEdit(this);
    setCentralWidget(EditSearch);
}

void TDictionaryForm::ConnectDataModule(TMainDataModule *module)
{
    module->setSearchTextProvider([this] { return EditSearch->text(); });
}

void TDictionaryForm::BringForward()
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}
