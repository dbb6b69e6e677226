#pragma once

#include "shell/CheckPrevious.h"
#include "ui/ActionList.h"

#include <QMainWindow>

#include <functional>
#include <optional>

class BlocksTreeModel;
class CopyActions;
class DiseaseListModel;
class QAction;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTableView;
class QTreeView;
class SearchBox;
class TMainDataModule;
class TrayController;
class QWheelEvent;

// The main window: group tree, disease list, search box, status line, menus and tray icon. The
// search (SearchBox), the tray (TrayController) and the copying of codes (CopyActions) are parts
// of their own beside it, each with its own controls; the window lays them out and routes keys,
// wheel and double clicks to the list. Its controls are its own: others find them by the names a
// user sees, or through the parts.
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

    SearchBox &searchBox() const { return *m_search; }
    TrayController &tray() const { return *m_tray; }
    CopyActions &copyActions() const { return *m_copy; }
    BlocksTreeModel *blocksTreeModel() const { return m_treeModel; }
    DiseaseListModel *diseaseListModel() const { return m_listModel; }
    // What start-up watches for the first painted frame of the window: the disease list's viewport.
    QWidget *firstFrameWidget() const;

    // Fills the details window from the current list row and shows it (DictionaryFormDetails.cpp).
    void ActionDetailsExecute();
    // Opens or folds an introduction in the details window, or opens it at one of its notes
    // (DictionaryFormDetails.cpp): the window shows the same code, at that place.
    void OpenIntroduction(const QString &code, const QString &note);
    // The notes' references (DictionaryFormReferences.cpp): whether one leads to a list row or a
    // group; following one from the details window, which then shows where it led; going back.
    bool ReferenceLeadsSomewhere(const QString &reference);
    void GoToReference(const QString &reference);
    void GoBackInDetails();

    // The tree's current node changed: the list is restricted to its group and refiltered; throws
    // AppError where the group cannot be read.
    void BlocksTreeListSelectionChanged();

    // Every action's update step, as run whenever the program is idle.
    void UpdateActions();
    // The action's update step, then its execute step only when the action is then enabled.
    void ExecuteAction(QAction *action);

    // The list view's rows as the page and wheel moves count them.
    int ListVisibleRows() const;
    int ListTopRow() const;
    // The status line's count of the diseases listed.
    QString StatusText() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // The layout, pane by pane (DictionaryFormLayout.cpp): the groups' tree on the left; the
    // search, the disease list and the print buttons on the right; the status line below.
    void buildLayout();
    QWidget *buildGroupsPane();
    QWidget *buildListPane();
    void buildDiseaseList(QWidget *pane);
    void buildStatusLine();
    void buildAccessibility();
    void buildActions();
    void bindAction(QAction *action, std::function<void()> update, std::function<void()> execute);
    void watchClipboard();

    void FormShow();
    void FormClose();
    void ActionAboutExecute();
    void ActionDetailsUpdate();
    void DiseaseListDblClick();
    // "Imprimare lista" and "Setare imprimanta" (DictionaryFormPrint.cpp).
    void PrintButtonClicked();
    void PrinterSetupButtonClicked();
    // Key is a Qt::Key code; setting it to 0 swallows the key.
    void EditSearchKeyDown(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift);
    // WheelDelta: only its sign counts. MousePos: global coordinates. Handled ends the event.
    void FormMouseWheel(QObject *Sender, Qt::KeyboardModifiers Shift, int WheelDelta, const QPoint &MousePos,
                        bool &Handled);

    void editActionsUpdate();
    QLineEdit *focusedTextBox() const;
    bool defaultButtonTakesEnter(QKeyEvent *event);
    bool filterKeyPress(QObject *watched, QKeyEvent *key);
    bool filterShortcutOverride(QObject *watched, QKeyEvent *key);
    // The list's moves (DictionaryFormList.cpp).
    void moveListCurrent(int index);
    void moveListPage(bool down);
    void syncListCurrent(int index);
    void fitListColumns();
    bool routeWheel(QObject *watched, QWheelEvent *event);
    void connectListModel(TMainDataModule *module);
    void connectDetailsForm();
    // Writes the details of a code into the details window, its notes and their open
    // introductions with them, and fits the window to them.
    void fillDetails(const QString &code, const QString &name);
    // Makes a row of Query current, lifting the group restriction and clearing the search when they
    // hide it; false when there is no such row.
    bool showListRow(int row);
    // Selects the tree node of that ID (none: "Toate capitolele"); false when there is no such node.
    bool selectTreeNode(std::optional<int> id);

    QSplitter *PaneSplitter = nullptr;
    QWidget *GroupsPane = nullptr;
    QWidget *ListPane = nullptr;
    QLabel *LabelPopupEdit = nullptr;
    QTreeView *BlocksTreeList = nullptr;
    QPushButton *ButtonGo = nullptr;
    QTableView *DiseaseList = nullptr;
    QPushButton *PrintButton = nullptr;
    QPushButton *PrinterSetupButton = nullptr;
    QStatusBar *StatusLine = nullptr;
    // How many diseases the list shows.
    QLabel *CountPanel = nullptr;
    // What the last copy put on the clipboard, or what the search found and why the current row is listed.
    QLabel *HintPanel = nullptr;

    QAction *ActionEditCut = nullptr;
    QAction *ActionEditCopy = nullptr;
    QAction *ActionEditPaste = nullptr;
    QAction *ActionDetails = nullptr;
    QAction *ActionAbout = nullptr;
    QAction *ActionRestore = nullptr;
    QAction *ActionQuit = nullptr;
    QAction *ActionFileExit = nullptr;

    SearchBox *m_search = nullptr;
    TrayController *m_tray = nullptr;
    CopyActions *m_copy = nullptr;
    TMainDataModule *m_module = nullptr;
    BlocksTreeModel *m_treeModel = nullptr;
    DiseaseListModel *m_listModel = nullptr;
    ActionList m_actions;
    int m_wheelScrollLines = 3;
    double m_codeColumnShare = 50.0 / 387.0;
    bool m_fittingColumns = false;
    bool m_syncingList = false;
    bool m_clipboardHasText = false;
};

extern TDictionaryForm *DictionaryForm;
