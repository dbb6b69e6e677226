#pragma once

#include <QObject>

// Carries the printed list's report definition; never shown.
class TPrintDiseasesForm final : public QObject
{
    Q_OBJECT
public:
    explicit TPrintDiseasesForm(QObject *parent = nullptr);
};

extern TPrintDiseasesForm *PrintDiseasesForm;
