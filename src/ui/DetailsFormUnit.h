#pragma once

#include <QString>
#include <QWidget>

class QTextBrowser;

// The details of one disease: name, code and the two links. Hidden, not destroyed, on close.
class TDetailsForm final : public QWidget
{
    Q_OBJECT
public:
    explicit TDetailsForm(QWidget *parent = nullptr);

    QTextBrowser *RichEdit = nullptr;
    QString DiseaseCode;
    bool FitToContent = false;
};

extern TDetailsForm *DetailsForm;
