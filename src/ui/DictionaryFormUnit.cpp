/*
 * The main dictionary window: it builds the layout and the actions, connects the data module, and
 * watches keys, the wheel and shortcuts across the application. Each action is registered by
 * bindAction with an update and an execute function in m_actions. The updates all run whenever the
 * event loop is about to wait, and the execute functions run through ExecuteAction inside guarded.
 * ConnectDataModule must follow construction before the tree or the list is used, since it
 * installs their models and hands the module to the search and copy helpers. An event filter on
 * the whole application routes the wheel, shortcut overrides, key presses, list double clicks and
 * viewport resizes, and tray behaviour is handed to TrayController.
 */
#include "ui/DictionaryFormUnit.h"

#include "data/MainDataModuleUnit.h"
#include "shell/AppError.h"
#include "shell/ProjectTools.h"
#include "ui/AboutFormUnit.h"
#include "ui/Application.h"
#include "ui/BlocksTreeModel.h"
#include "ui/DetailsFormUnit.h"
#include "ui/mainwindow/CopyActions.h"
#include "ui/mainwindow/FormLook.h"
#include "ui/mainwindow/SearchBox.h"
#include "ui/mainwindow/TrayController.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QStyleHints>
#include <QTableView>
#include <QTreeView>

// The destructor clears this pointer only when it still points to that form.
TDictionaryForm *DictionaryForm = nullptr;

namespace {

const char *const Caption = "Clasificatorul International al Maladiilor, Revizia a 10-a O.M.S.";

// Alt or Ctrl with a character key that no action of the window takes. On the desktop the program
// comes from such a key never edits a text box (Alt+letter looks for a menu's mnemonic); Qt would
// type the letter for Alt, or run a line-editing binding of X11 for Ctrl (Ctrl+K, Ctrl+U). The
// box's own undo and redo, and the moves and word deletions without a character, are kept.
bool modifiedCharacterKey(const QKeyEvent *key)
{
    // Without Ctrl or Alt a key is ordinary typing and is never held back here.
    if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
        key->matches(QKeySequence::SelectAll))
        return false;
    const int code = key->key();
    const QString text = key->text();
    // Key codes from Space to ydiaeresis cover the Latin-1 character keys, and printable text
    // covers the rest. Alt+U gives Key_U, which is in that range, so the box never types the u;
    // Ctrl+Left has a code outside it and no text, so it is kept.
    return (code >= Qt::Key_Space && code <= Qt::Key_ydiaeresis) || (!text.isEmpty() && text.at(0).isPrint());
}

} // namespace

TDictionaryForm::TDictionaryForm(QWidget *parent) : QMainWindow(parent)
{
    FormConstructionLocale locale;
    setWindowTitle(QString::fromLatin1(Caption));
    setWindowIcon(FormLook::iconOr(QStringLiteral(":/icons/nosolex.svg"), QColor(0, 70, 160)));
    setFont(FormLook::formFont());
    buildLayout();
    buildActions();

    // The copy helper works on the list, and its message goes to the hint panel.
    m_copy = new CopyActions(DiseaseList);
    connect(m_copy, &CopyActions::copied, HintPanel, &QLabel::setText);
    connect(DiseaseList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { guarded([this, pos] { m_copy->ShowListMenu(pos); }); });
    // Tray actions run through ExecuteAction, so they go through the same update and execute
    // functions as the menus.
    m_tray = new TrayController(this, ActionRestore, ActionAbout, ActionQuit,
                                [this](QAction *action) { ExecuteAction(action); });
    bindAction(
        ActionRestore, [this] { m_tray->ActionRestoreUpdate(); }, [this] { m_tray->ActionRestoreExecute(); });
    UpdateActions();

    // Read once and kept current by the signal; each wheel event reads the stored value.
    m_wheelScrollLines = QGuiApplication::styleHints()->wheelScrollLines();
    connect(QGuiApplication::styleHints(), &QStyleHints::wheelScrollLinesChanged, this,
            [this](int lines) { m_wheelScrollLines = lines; });

    // Idle is when the event loop is about to wait: the moment the action updates run.
    if (auto *dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &TDictionaryForm::UpdateActions);
    watchClipboard();
    // The filter sees events for every widget of every window; each handler checks the window or
    // the widget itself.
    qApp->installEventFilter(this);

    // Outer size and minimum as designed, centred on the screen the window first appears on.
    resize(600, 454);
    setMinimumSize(172, 178);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TDictionaryForm::watchClipboard()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    const auto readClipboard = [this, clipboard] {
        const QMimeData *data = clipboard->mimeData();
        // Empty text counts as no text, so paste is offered only when there is something to paste.
        m_clipboardHasText = data && data->hasText() && !data->text().isEmpty();
    };
    readClipboard();
    connect(clipboard, &QClipboard::dataChanged, this, readClipboard);
}

TDictionaryForm::~TDictionaryForm()
{
    qApp->removeEventFilter(this);
    // Another form may have been stored in the global since.
    if (DictionaryForm == this)
        DictionaryForm = nullptr;
}

void TDictionaryForm::bindAction(QAction *action, std::function<void()> update, std::function<void()> execute)
{
    m_actions.bind(action, std::move(update), std::move(execute));
    // triggered reaches the stored execute function only through ExecuteAction, inside guarded.
    connect(action, &QAction::triggered, this,
            [this, action] { guarded([this, action] { ExecuteAction(action); }); });
}

void TDictionaryForm::buildActions()
{
    const auto make = [this](const char *name, const QString &caption) {
        auto *action = new QAction(caption, this);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    ActionEditCut = make("ActionEditCut", QStringLiteral("&Decupare"));
    ActionEditCut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
    ActionEditCopy = make("ActionEditCopy", QStringLiteral("&Copiere"));
    ActionEditCopy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    ActionEditPaste = make("ActionEditPaste", QStringLiteral("&Lipire"));
    ActionEditPaste->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
    ActionDetails = make("ActionDetails", QStringLiteral("»"));
    ActionAbout = make("ActionAbout", QStringLiteral("Despre"));
    ActionRestore = make("ActionRestore", QStringLiteral("&Restabilire"));
    ActionQuit = make("ActionQuit", QStringLiteral("&Iesire"));
    ActionFileExit = make("ActionFileExit", QStringLiteral("&Iesire"));

    // The three edit actions share a single update, which looks at the focused box.
    const auto editUpdate = [this] { editActionsUpdate(); };
    bindAction(ActionEditCut, editUpdate, [this] {
        if (QLineEdit *box = focusedTextBox())
            box->cut();
    });
    bindAction(ActionEditCopy, editUpdate, [this] {
        if (QLineEdit *box = focusedTextBox())
            box->copy();
    });
    bindAction(ActionEditPaste, editUpdate, [this] {
        if (QLineEdit *box = focusedTextBox())
            box->paste();
    });
    bindAction(
        ActionDetails, [this] { ActionDetailsUpdate(); },
        [this] {
            // Shown afresh from the list: the way back along followed references starts anew.
            if (DetailsForm)
                DetailsForm->clearHistory();
            ActionDetailsExecute();
        });
    bindAction(ActionAbout, nullptr, [this] { ActionAboutExecute(); });
    bindAction(ActionQuit, nullptr, [this] { close(); });
    bindAction(ActionFileExit, nullptr, [this] { close(); });
    // The shortcuts belong to the window, so they work whichever of its controls has the focus.
    addActions({ActionEditCut, ActionEditCopy, ActionEditPaste});

    ButtonGo->setText(ActionDetails->text());
    // The button mirrors the action's caption and enabled state whenever the action changes.
    connect(ActionDetails, &QAction::changed, ButtonGo, [this] {
        ButtonGo->setText(ActionDetails->text());
        ButtonGo->setEnabled(ActionDetails->isEnabled());
    });
    // A click runs the action itself, so the button also clears the details history.
    connect(ButtonGo, &QPushButton::clicked, ActionDetails, &QAction::trigger);

    QMenu *dictionary = menuBar()->addMenu(QStringLiteral("Dictionar"));
    dictionary->addAction(ActionFileExit);
    QMenu *edit = menuBar()->addMenu(QStringLiteral("&Editare"));
    edit->addActions({ActionEditCut, ActionEditCopy, ActionEditPaste});
    QMenu *help = menuBar()->addMenu(QStringLiteral("A&jutor"));
    help->addAction(ActionAbout);
}

void TDictionaryForm::ConnectDataModule(TMainDataModule *module)
{
    // Stored before anything below, since the callbacks and the helpers read m_module.
    m_module = module;
    m_search->setModule(module);
    m_copy->setModule(module);

    m_treeModel = new BlocksTreeModel(module->BlocksTree, this);
    BlocksTreeList->setModel(m_treeModel);
    connect(BlocksTreeList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                if (!current.isValid() || !m_module)
                    return;
                // BlocksTree's current row is set before the restriction is applied, because the
                // restriction is read from it.
                m_module->BlocksTree.setCurrentIndex(m_treeModel->dataSetRow(current));
                guarded([this] { BlocksTreeListSelectionChanged(); });
            });
    connectListModel(module);
    connect(module, &TMainDataModule::notesChanged, this,
            [this] { guarded([this] { m_search->NotesAvailabilityChanged(); }); });
    // Applies the notes state the module has now; later changes arrive through notesChanged.
    m_search->NotesAvailabilityChanged();
    // Fits the column once the list has a model, since a resize before that did nothing.
    fitListColumns();
}

void TDictionaryForm::BringForward(const ActivationToken &token)
{
    m_tray->bringForward(token);
}

QString TDictionaryForm::StatusText() const
{
    return CountPanel->text();
}

void TDictionaryForm::FormShow()
{
    m_search->edit()->setFocus(Qt::OtherFocusReason);
    m_tray->windowShown();
    // Only the first top-level node of the tree is opened.
    if (m_treeModel && m_treeModel->rowCount() > 0)
        BlocksTreeList->expand(m_treeModel->index(0, 0));
}

void TDictionaryForm::FormClose()
{
    if (m_module)
        m_module->Database.setConnected(false);
}

void TDictionaryForm::ActionAboutExecute()
{
    if (AboutForm)
        AboutForm->exec();
}

void TDictionaryForm::BlocksTreeListSelectionChanged()
{
    try {
        m_module->SetBlockRestriction();
    } catch (const AppError &error) {
        // Errors other than a damaged classification go on to the caller's guarded.
        if (!m_module->isDamaged())
            throw;
        // A damaged classification is refused as a start on it would be: the list empties, the
        // message comes once, and the program ends.
        m_search->refilter();
        TApplication::ShowException(error.message());
        close();
        return;
    }
    m_search->refilter();
    // The total is Query's record count after the group restriction, not the number of rows the
    // search accepted.
    CountPanel->setText(QStringLiteral("Total maladii: ") + QString::number(m_module->Query.recordCount()));
}

void TDictionaryForm::ActionDetailsUpdate()
{
    bool enabled = false;
    // Details are offered only when Query is active, has a complete_code field, and the current
    // record's code is not empty.
    if (m_module && m_module->Query.active() &&
        m_module->Query.fieldIndex(QStringLiteral("complete_code")) >= 0)
        enabled = !m_module->Query.fieldText(QStringLiteral("complete_code")).isEmpty();
    ActionDetails->setEnabled(enabled);
}

void TDictionaryForm::UpdateActions()
{
    m_actions.updateAll();
}

void TDictionaryForm::ExecuteAction(QAction *action)
{
    m_actions.execute(action);
}

QLineEdit *TDictionaryForm::focusedTextBox() const
{
    auto *box = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    // A box focused in another window, such as the details form, is not treated as this window's.
    return box && box->window() == this ? box : nullptr;
}

void TDictionaryForm::editActionsUpdate()
{
    QLineEdit *box = focusedTextBox();
    // Only a box showing its text plainly lets its selection be cut or copied.
    const bool selected = box && box->hasSelectedText() && box->echoMode() == QLineEdit::Normal;
    ActionEditCut->setEnabled(selected && !box->isReadOnly());
    ActionEditCopy->setEnabled(selected);
    ActionEditPaste->setEnabled(box && !box->isReadOnly() && m_clipboardHasText);
}

void TDictionaryForm::EditSearchKeyDown(QObject *, int &Key, Qt::KeyboardModifiers Shift)
{
    const bool ctrl = Shift.testFlag(Qt::ControlModifier);
    // -1 means no current record; Up and Down then both go to row 0.
    const int current = m_module ? m_module->Query.currentIndex() : -1;
    const int count = m_module ? m_module->Query.acceptedCount() : 0;
    switch (Key) {
    case Qt::Key_PageUp:
        moveListPage(false);
        break;
    case Qt::Key_PageDown:
        moveListPage(true);
        break;
    case Qt::Key_End:
        // Home and End without Ctrl stay in the box and move its cursor.
        if (ctrl)
            moveListCurrent(count - 1);
        break;
    case Qt::Key_Home:
        if (ctrl)
            moveListCurrent(0);
        break;
    case Qt::Key_Up:
        moveListCurrent(current < 0 ? 0 : current - 1);
        break;
    case Qt::Key_Down:
        moveListCurrent(current < 0 ? 0 : current + 1);
        break;
    default:
        break;
    }
    // A zero Key tells filterKeyPress that the key was used and must not reach the box.
    if (Key == Qt::Key_PageUp || Key == Qt::Key_PageDown || Key == Qt::Key_Up || Key == Qt::Key_Down ||
        (ctrl && (Key == Qt::Key_Home || Key == Qt::Key_End)))
        Key = 0;
    // Any other key starts the search box's pause before the list is filtered again.
    if (Key != 0)
        m_search->startPause();
}

bool TDictionaryForm::defaultButtonTakesEnter(QKeyEvent *event)
{
    // Return or Enter, with the keypad flag as its only allowed modifier.
    if ((event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) ||
        (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    // Updated here because the idle update may be older than the current record.
    ActionDetailsUpdate();
    if (!ActionDetails->isEnabled())
        return false;
    ExecuteAction(ActionDetails);
    return true;
}

bool TDictionaryForm::filterShortcutOverride(QObject *watched, QKeyEvent *key)
{
    // Ctrl+C on the list copies its current code: the list takes the key before the Edit menu.
    if (watched == DiseaseList && key->matches(QKeySequence::Copy)) {
        // Accepting the override delivers Ctrl+C to the list as a key press instead of firing the
        // Edit menu's Copy.
        key->accept();
        return true;
    }
    if (watched == m_search->edit()) {
        // The Edit menu's shortcuts are menu commands: the box must not claim them for itself.
        const QKeySequence pressed(key->keyCombination());
        // Updated first, so an action disabled at this moment leaves the key to the box.
        UpdateActions();
        for (QAction *action : {ActionEditCut, ActionEditCopy, ActionEditPaste}) {
            if (action->isEnabled() && action->shortcut().matches(pressed) == QKeySequence::ExactMatch)
                return true;
        }
    }
    return false;
}

bool TDictionaryForm::filterKeyPress(QObject *watched, QKeyEvent *key)
{
    QLineEdit *search = m_search->edit();
    if (watched != search && watched != BlocksTreeList && watched != DiseaseList)
        return false;
    if (watched == DiseaseList && key->matches(QKeySequence::Copy)) {
        guarded([this] { m_copy->CopyCode(false); });
        return true;
    }
    bool swallowed = false;
    // Enter in the box, the tree or the list opens the details in the same way.
    guarded([&] { swallowed = defaultButtonTakesEnter(key); });
    if (swallowed)
        return true;
    if (watched != search)
        return false;
    // Tab and Shift+Tab move the focus before the box's key handling sees them.
    if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    int code = key->key();
    guarded([&] { EditSearchKeyDown(search, code, key->modifiers()); });
    // The key is swallowed when list navigation used it or when it is a modified character key.
    return code == 0 || modifiedCharacterKey(key);
}

bool TDictionaryForm::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Wheel:
        // The wheel is settled entirely by routeWheel; the base filter never sees it.
        return routeWheel(watched, static_cast<QWheelEvent *>(event));
    case QEvent::ShortcutOverride:
        if (filterShortcutOverride(watched, static_cast<QKeyEvent *>(event)))
            return true;
        break;
    case QEvent::KeyPress:
        if (filterKeyPress(watched, static_cast<QKeyEvent *>(event)))
            return true;
        break;
    case QEvent::MouseButtonDblClick:
        if (watched == DiseaseList->viewport()) {
            // The press before it has already made the row under the pointer current.
            guarded([this] { DiseaseListDblClick(); });
            return true;
        }
        break;
    case QEvent::Resize:
        // The resize goes on to the list once the column has been fitted.
        if (watched == DiseaseList->viewport())
            fitListColumns();
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TDictionaryForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // A show from the window manager, such as an unminimise, and a show during a tray restore both
    // skip FormShow, so the focus and the tree are set up only when the program itself shows the
    // window.
    if (!event->spontaneous() && !m_tray->restoring())
        guarded([this] { FormShow(); });
}

void TDictionaryForm::closeEvent(QCloseEvent *event)
{
    guarded([this] { FormClose(); });
    // FormClose runs before the base close handling.
    QMainWindow::closeEvent(event);
    // Closing the main window ends the program, even while another of its windows is open.
    QCoreApplication::quit();
}

void TDictionaryForm::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // The window's title and icon change while it is made, before the tray is there.
    if (m_tray)
        m_tray->windowStateChanged(event);
}
