#pragma once

#include <QWidget>

// The borderless picture shown while the program starts.
class TStartUpForm final : public QWidget
{
    Q_OBJECT
public:
    explicit TStartUpForm(QWidget *parent = nullptr);
};

extern TStartUpForm *StartUpForm;
