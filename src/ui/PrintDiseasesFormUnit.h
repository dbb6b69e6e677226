#pragma once

#include "ui/ReportQuickRep.h"

#include <QObject>

// Carries the printed list's report definition over the data module's list; never shown.
class TPrintDiseasesForm final : public QObject
{
    Q_OBJECT
public:
    explicit TPrintDiseasesForm(QObject *parent = nullptr);

    TQuickRep DiseaseListReport;
};

extern TPrintDiseasesForm *PrintDiseasesForm;
