#include "ui/DictionaryFormUnit.h"

#include "data/MainDataModuleUnit.h"
#include "shell/AppError.h"
#include "shell/ProjectTools.h"
#include "ui/AboutFormUnit.h"
#include "ui/Application.h"
#include "ui/BlocksTreeModel.h"
#include "ui/BlocksTreeView.h"
#include "ui/CellDelegate.h"
#include "ui/DetailsFormUnit.h"
#include "ui/DiseaseListModel.h"
#include "ui/ListNavigation.h"
#include "ui/ReportQuickRep.h"
#include "ui/WindowActivation.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStyleHints>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

TDictionaryForm *DictionaryForm = nullptr;

QIcon TDictionaryForm::iconOr(const QString &path, const QColor &fallback)
{
    QIcon icon(path);
    if (!icon.isNull() && !icon.availableSizes().isEmpty())
        return icon;
    if (!icon.isNull() && !icon.pixmap(16, 16).isNull())
        return icon;
    // The tray refuses an empty icon; a plain square keeps the program reachable without resources.
    QPixmap square(16, 16);
    square.fill(fallback);
    return QIcon(square);
}

namespace {

const char *const Caption = "Clasificatorul International al Maladiilor, Revizia a 10-a O.M.S.";
constexpr int TypePause = 800;

// Tahoma where installed; otherwise the closest sans-serif faces of a Linux desktop.
QFont formFont(bool bold = false)
{
    QFont font(QStringLiteral("Tahoma"), 8, bold ? QFont::Bold : QFont::Normal);
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    return font;
}

// Alt or Ctrl with a character key that no action of the window takes. On the desktop the program
// comes from such a key never edits a text box (Alt+letter looks for a menu's mnemonic); Qt would
// type the letter for Alt, or run a line-editing binding of X11 for Ctrl (Ctrl+K, Ctrl+U). The
// box's own undo and redo, and the moves and word deletions without a character, are kept.
bool modifiedCharacterKey(const QKeyEvent *key)
{
    if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo) ||
        key->matches(QKeySequence::SelectAll))
        return false;
    const int code = key->key();
    const QString text = key->text();
    return (code >= Qt::Key_Space && code <= Qt::Key_ydiaeresis) || (!text.isEmpty() && text.at(0).isPrint());
}

} // namespace

TDictionaryForm::TDictionaryForm(QWidget *parent) : QMainWindow(parent)
{
    FormConstructionLocale locale;
    setWindowTitle(QString::fromLatin1(Caption));
    setWindowIcon(iconOr(QStringLiteral(":/icons/nosolex.svg"), QColor(0, 70, 160)));
    setFont(formFont());
    buildLayout();
    buildActions();
    buildTray();

    TypeTimer = new QTimer(this);
    TypeTimer->setObjectName(QStringLiteral("TypeTimer"));
    TypeTimer->setInterval(TypePause);
    TypeTimer->setSingleShot(true);
    // A coarse timer may tick up to 5% early; the pause is a promise to the typist.
    TypeTimer->setTimerType(Qt::PreciseTimer);
    connect(TypeTimer, &QTimer::timeout, this, [this] { guarded([this] { TypeTimerTimer(); }); });

    // On Wayland a window that the compositor will not activate is mapped again: back on the screen
    // as it was, without the steps of a first showing.
    m_activation = new WindowActivation(this, [this] {
        m_restoring = true;
        hide();
        show();
        m_restoring = false;
    });

    m_wheelScrollLines = QGuiApplication::styleHints()->wheelScrollLines();
    connect(QGuiApplication::styleHints(), &QStyleHints::wheelScrollLinesChanged, this,
            [this](int lines) { m_wheelScrollLines = lines; });

    // Idle is when the event loop is about to wait: the moment the action updates run.
    if (auto *dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &TDictionaryForm::UpdateActions);
    QClipboard *clipboard = QGuiApplication::clipboard();
    const auto readClipboard = [this, clipboard] {
        const QMimeData *data = clipboard->mimeData();
        m_clipboardHasText = data && data->hasText() && !data->text().isEmpty();
    };
    readClipboard();
    connect(clipboard, &QClipboard::dataChanged, this, readClipboard);
    qApp->installEventFilter(this);

    // Outer size and minimum as designed, centred on the screen the window first appears on.
    resize(600, 454);
    setMinimumSize(172, 178);
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TDictionaryForm::~TDictionaryForm()
{
    qApp->removeEventFilter(this);
    if (DictionaryForm == this)
        DictionaryForm = nullptr;
}

void TDictionaryForm::buildLayout()
{
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);

    cxSplitter1 = new QSplitter(Qt::Horizontal, this);
    cxSplitter1->setObjectName(QStringLiteral("cxSplitter1"));
    cxSplitter1->setHandleWidth(8);
    cxSplitter1->setOpaqueResize(true);
    cxSplitter1->setChildrenCollapsible(false);
    cxSplitter1->setAutoFillBackground(true);
    cxSplitter1->setPalette(white);
    setCentralWidget(cxSplitter1);

    const QFont bold = formFont(true);

    ScrollBox1 = new QWidget(cxSplitter1);
    ScrollBox1->setObjectName(QStringLiteral("ScrollBox1"));
    auto *left = new QVBoxLayout(ScrollBox1);
    left->setContentsMargins(4, 0, 4, 4);
    left->setSpacing(0);
    auto *leftStrip = new QWidget(ScrollBox1);
    leftStrip->setFixedHeight(29);
    auto *leftStripLayout = new QVBoxLayout(leftStrip);
    leftStripLayout->setContentsMargins(0, 8, 0, 0);
    LabelPopupEdit = new QLabel(QStringLiteral("&Capitol/subcapitol (grupă)"), leftStrip);
    LabelPopupEdit->setObjectName(QStringLiteral("LabelPopupEdit"));
    LabelPopupEdit->setFont(bold);
    leftStripLayout->addWidget(LabelPopupEdit);
    leftStripLayout->addStretch();
    left->addWidget(leftStrip);

    BlocksTreeList = new TBlocksTreeView(ScrollBox1);
    BlocksTreeList->setObjectName(QStringLiteral("BlocksTreeList"));
    BlocksTreeList->setHeaderHidden(true);
    BlocksTreeList->header()->setStretchLastSection(true);
    BlocksTreeList->setTextElideMode(Qt::ElideRight);
    BlocksTreeList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    BlocksTreeList->setSelectionMode(QAbstractItemView::SingleSelection);
    BlocksTreeList->setSelectionBehavior(QAbstractItemView::SelectRows);
    BlocksTreeList->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    BlocksTreeList->setUniformRowHeights(true);
    BlocksTreeList->setIconSize(QSize(16, 16));
    BlocksTreeList->setItemDelegate(new TCellDelegate(BlocksTreeList));
    BlocksTreeList->installEventFilter(this);
    left->addWidget(BlocksTreeList, 1);
    LabelPopupEdit->setBuddy(BlocksTreeList);

    ScrollBox3 = new QWidget(cxSplitter1);
    ScrollBox3->setObjectName(QStringLiteral("ScrollBox3"));
    auto *right = new QVBoxLayout(ScrollBox3);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);

    auto *rightStrip = new QWidget(ScrollBox3);
    rightStrip->setFixedHeight(53);
    auto *rightStripLayout = new QVBoxLayout(rightStrip);
    rightStripLayout->setContentsMargins(4, 8, 5, 3);
    rightStripLayout->setSpacing(0);
    cxLabel1 = new QLabel(QStringLiteral("Cău&tare (după cod sau denumirea maladiei)"), rightStrip);
    cxLabel1->setObjectName(QStringLiteral("cxLabel1"));
    cxLabel1->setFont(bold);
    rightStripLayout->addWidget(cxLabel1);
    rightStripLayout->addStretch();
    auto *searchRow = new QHBoxLayout;
    searchRow->setSpacing(3);
    EditSearch = new QLineEdit(rightStrip);
    EditSearch->setObjectName(QStringLiteral("EditSearch"));
    EditSearch->setFixedHeight(21);
    EditSearch->installEventFilter(this);
    connect(EditSearch, &QLineEdit::textChanged, this, [this] { EditSearchChange(); });
    searchRow->addWidget(EditSearch, 1);
    ButtonGo = new QPushButton(rightStrip);
    ButtonGo->setObjectName(QStringLiteral("ButtonGo"));
    ButtonGo->setFixedSize(22, 21);
    ButtonGo->setFont(bold);
    searchRow->addWidget(ButtonGo);
    buildSearchModes(rightStrip, searchRow);
    rightStripLayout->addLayout(searchRow);
    right->addWidget(rightStrip);
    cxLabel1->setBuddy(EditSearch);

    auto *gridBox = new QVBoxLayout;
    gridBox->setContentsMargins(4, 3, 4, 7);
    GridDBTableView1 = new QTableView(ScrollBox3);
    GridDBTableView1->setObjectName(QStringLiteral("GridDBTableView1"));
    GridDBTableView1->setShowGrid(false);
    GridDBTableView1->setWordWrap(false);
    GridDBTableView1->setTextElideMode(Qt::ElideRight);
    GridDBTableView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridDBTableView1->setSelectionMode(QAbstractItemView::SingleSelection);
    GridDBTableView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridDBTableView1->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    GridDBTableView1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    GridDBTableView1->setSortingEnabled(false);
    GridDBTableView1->setItemDelegate(new TCellDelegate(GridDBTableView1));
    GridDBTableView1->verticalHeader()->hide();
    GridDBTableView1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    GridDBTableView1->verticalHeader()->setDefaultSectionSize(QFontMetrics(font()).height() + 4);
    QHeaderView *header = GridDBTableView1->horizontalHeader();
    header->setFont(bold);
    header->setSectionsMovable(false);
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(true);
    header->setMinimumSectionSize(50);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    connect(header, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        const int width = GridDBTableView1->viewport()->width();
        if (!m_fittingColumns && section == 0 && width > 0)
            m_codeColumnShare = double(size) / width;
    });
    // The current row keeps its highlight while the search box has the keyboard.
    QPalette listPalette = GridDBTableView1->palette();
    const QColor highlight = listPalette.color(QPalette::Active, QPalette::Highlight);
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        listPalette.setColor(group, QPalette::Highlight, highlight);
        listPalette.setColor(group, QPalette::HighlightedText, Qt::white);
        listPalette.setColor(group, QPalette::Base, Qt::white);
        listPalette.setColor(group, QPalette::Text, Qt::black);
    }
    GridDBTableView1->setPalette(listPalette);
    GridDBTableView1->viewport()->installEventFilter(this);
    gridBox->addWidget(GridDBTableView1);
    right->addLayout(gridBox, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(4, 0, 4, 4);
    buttons->setSpacing(7);
    Button1 = new QPushButton(QStringLiteral("Imprimare lista"), ScrollBox3);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFixedSize(105, 25);
    Button2 = new QPushButton(TQuickRep::PrinterSetupCaption, ScrollBox3);
    Button2->setObjectName(QStringLiteral("Button2"));
    Button2->setFixedSize(105, 25);
    // Enter on a focused button presses that button, as in a dialog.
    for (QPushButton *button : {ButtonGo, Button1, Button2})
        button->setAutoDefault(true);
    connect(Button1, &QPushButton::clicked, this, [this] { guarded([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this, [this] { guarded([this] { Button2Click(); }); });
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addStretch();
    right->addLayout(buttons);

    cxSplitter1->addWidget(ScrollBox1);
    cxSplitter1->addWidget(ScrollBox3);
    cxSplitter1->setStretchFactor(0, 0);
    cxSplitter1->setStretchFactor(1, 1);
    cxSplitter1->setSizes({265, 600 - 265 - 8});

    StatusBar1 = statusBar();
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setFixedHeight(19);
    StatusPanel0 = new QLabel(StatusBar1);
    StatusPanel0->setMinimumWidth(50);
    StatusBar1->addWidget(StatusPanel0, 1);
    StatusPanel1 = new QLabel(StatusBar1);
    StatusPanel1->setObjectName(QStringLiteral("StatusPanel1"));
    StatusPanel1->setMinimumWidth(50);
    StatusBar1->addWidget(StatusPanel1, 3);

    // A screen reader names each control: the tree and the list by the labels above them, "»" by
    // what it does.
    const auto withoutMnemonic = [](const QLabel *label) { return QString(label->text()).remove(u'&'); };
    BlocksTreeList->setAccessibleName(withoutMnemonic(LabelPopupEdit));
    GridDBTableView1->setAccessibleName(withoutMnemonic(cxLabel1));
    ButtonGo->setAccessibleName(QStringLiteral("Afișează detaliile"));

    // The list is reached with Tab too, so the keyboard alone can walk it; a click in it leaves
    // the focus in the search box, where typing goes on.
    GridDBTableView1->setFocusPolicy(Qt::TabFocus);
    GridDBTableView1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(GridDBTableView1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &pos) { guarded([this, pos] { GridDBTableView1ContextMenu(pos); }); });
    // Tab leaves the list for the next control rather than moving between its cells.
    GridDBTableView1->setTabKeyNavigation(false);
    setTabOrder(BlocksTreeList, EditSearch);
    setTabOrder(EditSearch, ButtonGo);
    // The search's modes belong to the search: right after it.
    setTabOrder(ButtonGo, CheckBoxWords);
    setTabOrder(CheckBoxWords, CheckBoxTerms);
    setTabOrder(CheckBoxTerms, GridDBTableView1);
    setTabOrder(GridDBTableView1, Button1);
    setTabOrder(Button1, Button2);
}

void TDictionaryForm::bindAction(QAction *action, std::function<void()> update, std::function<void()> execute)
{
    m_actions.bind(action, std::move(update), std::move(execute));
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
    bindAction(
        ActionRestore, [this] { ActionRestoreUpdate(); }, [this] { ActionRestoreExecute(); });
    bindAction(ActionQuit, nullptr, [this] { ActionQuitExecute(); });
    bindAction(ActionFileExit, nullptr, [this] { close(); });
    // The shortcuts belong to the window, so they work whichever of its controls has the focus.
    addActions({ActionEditCut, ActionEditCopy, ActionEditPaste});

    ButtonGo->setText(ActionDetails->text());
    connect(ActionDetails, &QAction::changed, ButtonGo, [this] {
        ButtonGo->setText(ActionDetails->text());
        ButtonGo->setEnabled(ActionDetails->isEnabled());
    });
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
    m_module = module;
    module->setSearchTextProvider([this] { return EditSearch->text(); });

    m_treeModel = new BlocksTreeModel(module->BlocksTree, this);
    BlocksTreeList->setModel(m_treeModel);
    connect(BlocksTreeList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                if (!current.isValid() || !m_module)
                    return;
                m_module->BlocksTree.setCurrentIndex(m_treeModel->dataSetRow(current));
                guarded([this] { BlocksTreeListSelectionChanged(); });
            });

    m_listModel = new DiseaseListModel(module->Query, this);
    GridDBTableView1->setModel(m_listModel);
    connect(GridDBTableView1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) {
                if (!m_syncingList && current.isValid() && m_module)
                    m_module->Query.setCurrentIndex(current.row());
            });
    connect(m_listModel, &QAbstractItemModel::modelReset, this,
            [this] { syncListCurrent(m_module ? m_module->Query.currentIndex() : -1); });
    connect(&module->Query, &FbDataSet::currentChanged, this, &TDictionaryForm::syncListCurrent);
    connect(&module->Query, &FbDataSet::currentChanged, this,
            [this] { guarded([this] { showWhyListed(); }); });
    connect(&module->Query, &FbDataSet::reset, this, [this] { guarded([this] { showSearchOutcome(); }); });
    m_listModel->setWhyListed([this](int row) { return whyListed(row); });
    m_listModel->setMarks([this](QStringView name) { return m_module->wordMarks(name); });
    connect(module, &TMainDataModule::notesChanged, this,
            [this] { guarded([this] { NotesAvailabilityChanged(); }); });
    NotesAvailabilityChanged();
    fitListColumns();
}

void TDictionaryForm::FormShow()
{
    EditSearch->setFocus(Qt::OtherFocusReason);
    HiddenInTray = false;
    // On Wayland the only tray is a StatusNotifier host; without one there is nothing to show the
    // icon in (on X11 the icon waits for a tray to appear).
    if (!IsWaylandPlatform() || QSystemTrayIcon::isSystemTrayAvailable())
        TrayIcon->show();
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
        if (!m_module->isDamaged())
            throw;
        // A damaged classification is refused as a start on it would be: the list empties, the
        // message comes once, and the program ends.
        m_module->Refilter();
        TApplication::ShowException(error.message());
        close();
        return;
    }
    m_module->Refilter();
    StatusPanel0->setText(QStringLiteral("Total maladii: ") + QString::number(m_module->Query.recordCount()));
}

void TDictionaryForm::ActionDetailsUpdate()
{
    bool enabled = false;
    if (m_module && m_module->Query.active() &&
        m_module->Query.fieldIndex(QStringLiteral("complete_code")) >= 0)
        enabled = !m_module->Query.fieldText(QStringLiteral("complete_code")).isEmpty();
    ActionDetails->setEnabled(enabled);
}

void TDictionaryForm::GridDBTableView1DblClick()
{
    ExecuteAction(ActionDetails);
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
    return box && box->window() == this ? box : nullptr;
}

void TDictionaryForm::editActionsUpdate()
{
    QLineEdit *box = focusedTextBox();
    const bool selected = box && box->hasSelectedText() && box->echoMode() == QLineEdit::Normal;
    ActionEditCut->setEnabled(selected && !box->isReadOnly());
    ActionEditCopy->setEnabled(selected);
    ActionEditPaste->setEnabled(box && !box->isReadOnly() && m_clipboardHasText);
}

QString TDictionaryForm::StatusText() const
{
    return StatusPanel0->text();
}

int TDictionaryForm::ListVisibleRows() const
{
    const int rowHeight = std::max(1, GridDBTableView1->verticalHeader()->defaultSectionSize());
    return std::max(1, GridDBTableView1->viewport()->height() / rowHeight);
}

int TDictionaryForm::ListTopRow() const
{
    return GridDBTableView1->verticalScrollBar()->value();
}

void TDictionaryForm::syncListCurrent(int index)
{
    if (!m_listModel)
        return;
    m_syncingList = true;
    QItemSelectionModel *selection = GridDBTableView1->selectionModel();
    if (index < 0 || index >= m_listModel->rowCount()) {
        selection->clear();
    } else {
        const QModelIndex current = m_listModel->index(index, 0);
        selection->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        GridDBTableView1->scrollTo(current);
    }
    m_syncingList = false;
}

void TDictionaryForm::moveListCurrent(int index)
{
    if (!m_module || m_module->Query.acceptedCount() == 0)
        return;
    m_module->Query.setCurrentIndex(index);
    // Brought into view even when the row stayed, as after the wheel had scrolled it away.
    syncListCurrent(m_module->Query.currentIndex());
}

void TDictionaryForm::moveListPage(bool down)
{
    if (!m_module)
        return;
    const int count = m_module->Query.acceptedCount();
    if (count == 0)
        return;
    GridDBTableView1->doItemsLayout();
    const int visible = ListVisibleRows();
    const int top = ListTopRow();
    const int newTop = down ? ListNavigation::pageDownTopRow(count, visible, top)
                            : ListNavigation::pageUpTopRow(count, visible, top);
    GridDBTableView1->verticalScrollBar()->setValue(newTop);
    moveListCurrent(newTop);
}

void TDictionaryForm::EditSearchKeyDown(QObject *, int &Key, Qt::KeyboardModifiers Shift)
{
    const bool ctrl = Shift.testFlag(Qt::ControlModifier);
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
    if (Key == Qt::Key_PageUp || Key == Qt::Key_PageDown || Key == Qt::Key_Up || Key == Qt::Key_Down ||
        (ctrl && (Key == Qt::Key_Home || Key == Qt::Key_End)))
        Key = 0;
    if (Key != 0)
        TypeTimer->start();
}

void TDictionaryForm::EditSearchChange()
{
    // Empty on purpose, and kept wired to the box: the list follows the text only after a pause in
    // typing, which the keys start (EditSearchKeyDown) and TypeTimerTimer ends. A change alone, such
    // as a paste from the box's context menu or a text set by the program, does not refilter.
}

void TDictionaryForm::TypeTimerTimer()
{
    const QString text = EditSearch->text();
    if (text != LastSearchText) {
        LastSearchText = text;
        // Still on while the list refilters: a failure leaves it to tick once more and switch off then.
        TypeTimer->start();
        m_module->Refilter();
    }
    TypeTimer->stop();
}

void TDictionaryForm::FormMouseWheel(QObject *, Qt::KeyboardModifiers, int WheelDelta, const QPoint &MousePos,
                                     bool &Handled)
{
    const QPoint point = mapFromGlobal(MousePos);
    const auto over = [this, point](QWidget *pane) {
        return pane->isVisible() && pane->isEnabled() &&
               QRect(pane->mapTo(this, QPoint(0, 0)), pane->size()).contains(point);
    };
    const int lines = m_wheelScrollLines;
    if (over(ScrollBox3)) {
        if (m_listModel && lines > 0) {
            GridDBTableView1->doItemsLayout();
            const int top = ListNavigation::wheelTopRow(m_listModel->rowCount(), ListVisibleRows(),
                                                        ListTopRow(), lines, WheelDelta > 0);
            GridDBTableView1->verticalScrollBar()->setValue(top);
        }
        Handled = true;
    } else if (over(ScrollBox1)) {
        QScrollBar *bar = BlocksTreeList->verticalScrollBar();
        for (int i = 0; i < lines; ++i)
            bar->setValue(bar->value() + (WheelDelta > 0 ? -1 : 1));
        Handled = true;
    }
}

void TDictionaryForm::BlocksTreeListMouseWheel(QObject *Sender, Qt::KeyboardModifiers Shift, int WheelDelta,
                                               const QPoint &MousePos, bool &Handled)
{
    FormMouseWheel(Sender, Shift, WheelDelta, MousePos, Handled);
}

void TDictionaryForm::GridDBTableView1MouseWheel(QObject *Sender, Qt::KeyboardModifiers Shift, int WheelDelta,
                                                 const QPoint &MousePos, bool &Handled)
{
    FormMouseWheel(Sender, Shift, WheelDelta, MousePos, Handled);
}

bool TDictionaryForm::routeWheel(QObject *watched, QWheelEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!widget || widget->window() != this)
        return false;
    const QPoint delta = event->angleDelta();
    // Only the vertical wheel scrolls by notches; a sideways tilt is left to the control.
    if (delta.y() == 0 && delta.x() != 0)
        return false;
    bool handled = false;
    const QPoint global = event->globalPosition().toPoint();
    if (BlocksTreeList->isAncestorOf(widget) || widget == BlocksTreeList)
        BlocksTreeListMouseWheel(watched, event->modifiers(), delta.y(), global, handled);
    else if (GridDBTableView1->isAncestorOf(widget) || widget == GridDBTableView1)
        GridDBTableView1MouseWheel(watched, event->modifiers(), delta.y(), global, handled);
    else
        FormMouseWheel(watched, event->modifiers(), delta.y(), global, handled);
    if (handled)
        event->accept();
    return handled;
}

bool TDictionaryForm::defaultButtonTakesEnter(QKeyEvent *event)
{
    if ((event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) ||
        (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    ActionDetailsUpdate();
    if (!ActionDetails->isEnabled())
        return false;
    ExecuteAction(ActionDetails);
    return true;
}

bool TDictionaryForm::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Wheel:
        return routeWheel(watched, static_cast<QWheelEvent *>(event));
    case QEvent::ShortcutOverride:
        // Ctrl+C on the list copies its current code: the list takes the key before the Edit menu.
        if (watched == GridDBTableView1 && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) {
            event->accept();
            return true;
        }
        if (watched == EditSearch) {
            // The Edit menu's shortcuts are menu commands: the box must not claim them for itself.
            const auto *key = static_cast<QKeyEvent *>(event);
            const QKeySequence pressed(key->keyCombination());
            UpdateActions();
            for (QAction *action : {ActionEditCut, ActionEditCopy, ActionEditPaste}) {
                if (action->isEnabled() && action->shortcut().matches(pressed) == QKeySequence::ExactMatch)
                    return true;
            }
        }
        break;
    case QEvent::KeyPress:
        if (watched == EditSearch || watched == BlocksTreeList || watched == GridDBTableView1) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (watched == GridDBTableView1 && key->matches(QKeySequence::Copy)) {
                guarded([this] { CopyCode(false); });
                return true;
            }
            bool swallowed = false;
            guarded([&] { swallowed = defaultButtonTakesEnter(key); });
            if (swallowed)
                return true;
            if (watched == EditSearch) {
                // Tab and Shift+Tab move the focus before the box's key handling sees them.
                if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
                    !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
                    return false;
                int code = key->key();
                guarded([&] { EditSearchKeyDown(EditSearch, code, key->modifiers()); });
                return code == 0 || modifiedCharacterKey(key);
            }
        }
        break;
    case QEvent::MouseButtonDblClick:
        if (watched == GridDBTableView1->viewport()) {
            // The press before it has already made the row under the pointer current.
            guarded([this] { GridDBTableView1DblClick(); });
            return true;
        }
        break;
    case QEvent::Resize:
        if (watched == GridDBTableView1->viewport())
            fitListColumns();
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TDictionaryForm::fitListColumns()
{
    const int width = GridDBTableView1->viewport()->width();
    if (!m_listModel || width <= 0)
        return;
    m_fittingColumns = true;
    GridDBTableView1->setColumnWidth(0, std::max(50, qRound(width * m_codeColumnShare)));
    m_fittingColumns = false;
}

void TDictionaryForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous() && !m_restoring)
        guarded([this] { FormShow(); });
}

void TDictionaryForm::closeEvent(QCloseEvent *event)
{
    guarded([this] { FormClose(); });
    QMainWindow::closeEvent(event);
    // Closing the main window ends the program, even while another of its windows is open.
    QCoreApplication::quit();
}
