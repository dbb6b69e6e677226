#pragma once

#include <QMainWindow>

class QLineEdit;
class QTimer;
class TMainDataModule;

// The main window: group tree, disease list, search box, status line, menus and tray icon.
class TDictionaryForm final : public QMainWindow
{
    Q_OBJECT
public:
    explicit TDictionaryForm(QWidget *parent = nullptr);

    // Binds the views to the data module, which start-up creates after this window.
    void ConnectDataModule(TMainDataModule *module);
    // Restores the window from the tray or minimised state, raises and activates it.
    void BringForward();

    // Fills the details window from the current list row and shows it (DictionaryFormDetails.cpp).
    void ActionDetailsExecute();
    // "Imprimare lista" and "Setare imprimanta" (DictionaryFormPrint.cpp).
    void Button1Click();
    void Button2Click();

    QLineEdit *EditSearch = nullptr;
    QTimer *TypeTimer = nullptr;
    bool HiddenInTray = false;
    QString LastSearchText;
};

extern TDictionaryForm *DictionaryForm;
