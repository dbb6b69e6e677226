#pragma once

#include "shell/CheckPrevious.h"
#include "ui/ActionList.h"

#include <QMainWindow>

#include <functional>
#include <optional>

class BlocksTreeModel;
class DiseaseListModel;
class QAction;
class QCheckBox;
class QHBoxLayout;
class QColor;
class QIcon;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QSplitter;
class QStatusBar;
class QSystemTrayIcon;
class QTableView;
class QTimer;
class QTreeView;
class TMainDataModule;
class WindowActivation;

// The main window: group tree, disease list, search box, status line, menus and tray icon.
class TDictionaryForm final : public QMainWindow
{
    Q_OBJECT
public:
    explicit TDictionaryForm(QWidget *parent = nullptr);
    ~TDictionaryForm() override;

    // Binds the views to the data module, which start-up creates after this window.
    void ConnectDataModule(TMainDataModule *module);
    // Restores the window from the tray or minimised state, raises and activates it; token: what the
    // start that asked for it was given by the desktop's launcher.
    void BringForward(const ActivationToken &token = {});

    void FormShow();
    void FormClose();
    // Into the tray and back, and the tray menu's commands (DictionaryFormTray.cpp).
    void ApplicationMinimize();
    void TrayIconClick();
    void ActionRestoreUpdate();
    void ActionRestoreExecute();
    void ActionQuitExecute();
    void ActionAboutExecute();
    void BlocksTreeListSelectionChanged();
    void ActionDetailsUpdate();
    // Fills the details window from the current list row and shows it (DictionaryFormDetails.cpp).
    void ActionDetailsExecute();
    // Opens or folds an introduction in the details window, or opens it at one of its notes
    // (DictionaryFormDetails.cpp): the window shows the same code, at that place.
    void OpenIntroduction(const QString &code, const QString &note);
    void GridDBTableView1DblClick();
    // "Imprimare lista" and "Setare imprimanta" (DictionaryFormPrint.cpp).
    void Button1Click();
    void Button2Click();

    // Key is a Qt::Key code; setting it to 0 swallows the key.
    void EditSearchKeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift);
    void EditSearchChange();
    void TypeTimerTimer();
    // WheelDelta: only its sign counts. MousePos: global coordinates. Handled ends the event.
    void FormMouseWheel(QObject *Sender, Qt::KeyboardModifiers Shift, int WheelDelta, const QPoint &MousePos,
                        bool &Handled);
    void BlocksTreeListMouseWheel(QObject *Sender, Qt::KeyboardModifiers Shift, int WheelDelta,
                                  const QPoint &MousePos, bool &Handled);
    void GridDBTableView1MouseWheel(QObject *Sender, Qt::KeyboardModifiers Shift, int WheelDelta,
                                    const QPoint &MousePos, bool &Handled);

    // The notes' references (DictionaryFormReferences.cpp): whether one leads to a list row or a
    // group; following one from the details window, which then shows where it led; going back.
    bool ReferenceLeadsSomewhere(const QString &reference);
    void GoToReference(const QString &reference);
    void GoBackInDetails();

    // The search's modes (DictionaryFormSearchModes.cpp): the search in inclusion terms and the
    // search by words, their boxes' clicks, and their state once the database's notes are known.
    void CheckBoxTermsToggled(bool on);
    void CheckBoxWordsToggled(bool on);
    void NotesAvailabilityChanged();

    // Copying codes (DictionaryFormCopy.cpp): the current row's code, or its code and name; the
    // same of the details window's disease; the list's context menu at a point of its viewport.
    void CopyCode(bool withName);
    void CopyDetailsCode(bool withName);
    void GridDBTableView1ContextMenu(const QPoint &pos);

    // Every action's update step, as run whenever the program is idle.
    void UpdateActions();
    // The action's update step, then its execute step only when the action is then enabled.
    void ExecuteAction(QAction *action);

    // The list view's rows as the page and wheel moves count them.
    int ListVisibleRows() const;
    int ListTopRow() const;
    QString StatusText() const;

    QSplitter *cxSplitter1 = nullptr;
    QWidget *ScrollBox1 = nullptr;
    QWidget *ScrollBox3 = nullptr;
    QLabel *LabelPopupEdit = nullptr;
    QLabel *cxLabel1 = nullptr;
    QTreeView *BlocksTreeList = nullptr;
    QLineEdit *EditSearch = nullptr;
    QPushButton *ButtonGo = nullptr;
    QTableView *GridDBTableView1 = nullptr;
    QPushButton *Button1 = nullptr;
    QPushButton *Button2 = nullptr;
    QStatusBar *StatusBar1 = nullptr;
    QLabel *StatusPanel0 = nullptr;
    // What the last copy put on the clipboard, or why the current row is listed.
    QLabel *StatusPanel1 = nullptr;
    QCheckBox *CheckBoxTerms = nullptr;
    QCheckBox *CheckBoxWords = nullptr;

    QAction *ActionEditCut = nullptr;
    QAction *ActionEditCopy = nullptr;
    QAction *ActionEditPaste = nullptr;
    QAction *ActionDetails = nullptr;
    QAction *ActionAbout = nullptr;
    QAction *ActionRestore = nullptr;
    QAction *ActionQuit = nullptr;
    QAction *ActionFileExit = nullptr;
    QMenu *TrayMenu = nullptr;
    QSystemTrayIcon *TrayIcon = nullptr;

    QTimer *TypeTimer = nullptr;
    bool HiddenInTray = false;
    QString LastSearchText;

    BlocksTreeModel *blocksTreeModel() const { return m_treeModel; }
    DiseaseListModel *diseaseListModel() const { return m_listModel; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildLayout();
    void buildActions();
    // The tray icon and its menu, and the timer that takes the user's minimise into the tray.
    void buildTray();
    // The icon at path, or a plain square of the fallback colour where it cannot be drawn.
    static QIcon iconOr(const QString &path, const QColor &fallback);
    void bindAction(QAction *action, std::function<void()> update, std::function<void()> execute);
    void editActionsUpdate();
    QLineEdit *focusedTextBox() const;
    bool defaultButtonTakesEnter(QKeyEvent *event);
    void moveListCurrent(int index);
    void moveListPage(bool down);
    void syncListCurrent(int index);
    void fitListColumns();
    bool routeWheel(QObject *watched, QWheelEvent *event);
    void connectDetailsForm();
    // Writes the details of a code into the details window, its notes and their open
    // introductions with them, and fits the window to them.
    void fillDetails(const QString &code, const QString &name);
    // Makes a row of Query current, lifting the group restriction and clearing the search when they
    // hide it; false when there is no such row.
    bool showListRow(int row);
    // Selects the tree node of that ID (none: "Toate capitolele"); false when there is no such node.
    bool selectTreeNode(std::optional<int> id);
    void clearSearch();
    void copyToClipboard(const QString &text);
    // The search modes' boxes beside the search box, in its row.
    void buildSearchModes(QWidget *strip, QHBoxLayout *row);
    // The search in terms is greyed while the search by words looks through the terms anyway.
    void showSearchModes();
    // Keeps a box's choice in the user's settings; the status line says when it cannot.
    void keepSearchSetting(const std::function<void()> &write);
    // Why a row of Query is listed when its name does not say, empty when it does.
    QString whyListed(int row) const;
    // The status line after the list changed: a partial match of the words, or what the search by
    // words would find where the exact search finds nothing; then why the current row is listed.
    void showSearchOutcome();
    void showWhyListed();

    TMainDataModule *m_module = nullptr;
    BlocksTreeModel *m_treeModel = nullptr;
    DiseaseListModel *m_listModel = nullptr;
    ActionList m_actions;
    int m_wheelScrollLines = 3;
    double m_codeColumnShare = 50.0 / 387.0;
    bool m_fittingColumns = false;
    bool m_syncingList = false;
    bool m_restoring = false;
    // Counts the moves into and out of the tray; a queued minimise made before the last one is dropped.
    quint64 m_trayMoves = 0;
    // A minimise reported by the window manager, waiting for the event loop; the moves count then.
    QTimer *m_minimiseTimer = nullptr;
    quint64 m_minimiseMoves = 0;
    bool m_clipboardHasText = false;
    // What the status line says of the list's search, before why the current row is listed.
    QString m_searchOutcome;
    WindowActivation *m_activation = nullptr;
};

extern TDictionaryForm *DictionaryForm;
