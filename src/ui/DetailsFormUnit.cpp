#include "ui/DetailsFormUnit.h"

#include <QTextBrowser>
#include <QVBoxLayout>

TDetailsForm *DetailsForm = nullptr;

TDetailsForm::TDetailsForm(QWidget *parent) : QWidget(parent, Qt::Window)
{
    RichEdit = new QTextBrowser(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(RichEdit);
}
