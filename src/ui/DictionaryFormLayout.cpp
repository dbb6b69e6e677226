/*
 * Builds the dictionary window's widgets: a horizontal splitter holding the groups pane (a label
 * over the blocks tree) and the list pane (the search strip, the disease list and the print
 * buttons), then the status line, and last the screen-reader names and the Tab order. buildLayout
 * calls the builders in that order, and the order matters: buildAccessibility reads
 * LabelPopupEdit, m_search, DiseaseList and the buttons, so it must run after the panes exist. The
 * widgets are kept in the form's members for the rest of the form to use. The list's header also
 * records the code column's share of the width when that column is resized.
 */
#include "ui/DictionaryFormUnit.h"

#include "ui/Application.h"
#include "ui/BlocksTreeView.h"
#include "ui/CellDelegate.h"
#include "ui/ReportQuickRep.h"
#include "ui/mainwindow/FormLook.h"
#include "ui/mainwindow/SearchBox.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

void TDictionaryForm::buildLayout()
{
    // A white window and base colour, so the splitter's background, including the 8-pixel gap
    // around its handle, is filled white rather than with the style's window colour.
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::Base, Qt::white);

    PaneSplitter = new QSplitter(Qt::Horizontal, this);
    PaneSplitter->setObjectName(QStringLiteral("PaneSplitter"));
    PaneSplitter->setHandleWidth(8);
    PaneSplitter->setOpaqueResize(true);
    PaneSplitter->setChildrenCollapsible(false);
    PaneSplitter->setAutoFillBackground(true);
    PaneSplitter->setPalette(white);
    setCentralWidget(PaneSplitter);

    PaneSplitter->addWidget(buildGroupsPane());
    PaneSplitter->addWidget(buildListPane());
    PaneSplitter->setStretchFactor(0, 0);
    PaneSplitter->setStretchFactor(1, 1);
    // The groups pane starts at 265 pixels and the list pane at 600 - 265 - 8 = 327, the 8 being
    // the handle. With stretch factors 0 and 1, only the list pane grows or shrinks when the
    // window is resized.
    PaneSplitter->setSizes({265, 600 - 265 - 8});

    buildStatusLine();
    buildAccessibility();
}

QWidget *TDictionaryForm::buildGroupsPane()
{
    GroupsPane = new QWidget(PaneSplitter);
    GroupsPane->setObjectName(QStringLiteral("GroupsPane"));
    auto *left = new QVBoxLayout(GroupsPane);
    left->setContentsMargins(4, 0, 4, 4);
    left->setSpacing(0);
    auto *strip = new QWidget(GroupsPane);
    strip->setFixedHeight(29);
    auto *stripLayout = new QVBoxLayout(strip);
    stripLayout->setContentsMargins(0, 8, 0, 0);
    // The '&' makes Alt+C the label's mnemonic. The buddy set below sends that key to the tree,
    // since the label itself cannot take focus.
    LabelPopupEdit = new QLabel(QStringLiteral("&Capitol/subcapitol (grupă)"), strip);
    LabelPopupEdit->setObjectName(QStringLiteral("LabelPopupEdit"));
    LabelPopupEdit->setFont(FormLook::formFont(true));
    stripLayout->addWidget(LabelPopupEdit);
    stripLayout->addStretch();
    left->addWidget(strip);

    BlocksTreeList = new TBlocksTreeView(GroupsPane);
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
    // The form's eventFilter sees the tree's events before the tree handles them. The same is done
    // below for the search edit and the list's viewport.
    BlocksTreeList->installEventFilter(this);
    left->addWidget(BlocksTreeList, 1);
    LabelPopupEdit->setBuddy(BlocksTreeList);
    return GroupsPane;
}

QWidget *TDictionaryForm::buildListPane()
{
    ListPane = new QWidget(PaneSplitter);
    ListPane->setObjectName(QStringLiteral("ListPane"));
    auto *right = new QVBoxLayout(ListPane);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);

    ButtonGo = new QPushButton;
    ButtonGo->setObjectName(QStringLiteral("ButtonGo"));
    ButtonGo->setFixedSize(22, 21);
    ButtonGo->setFont(FormLook::formFont(true));
    m_search = new SearchBox(ListPane, ButtonGo);
    m_search->edit()->installEventFilter(this);
    // HintPanel is only read when the signal fires, and it is created later, in buildStatusLine. A
    // hint emitted before buildLayout finishes would therefore reach a panel that does not exist
    // yet.
    connect(m_search, &SearchBox::hintChanged, this,
            [this](const QString &hint) { HintPanel->setText(hint); });
    right->addWidget(m_search->strip());

    auto *listBox = new QVBoxLayout;
    listBox->setContentsMargins(4, 3, 4, 7);
    buildDiseaseList(ListPane);
    listBox->addWidget(DiseaseList);
    right->addLayout(listBox, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(4, 0, 4, 4);
    buttons->setSpacing(7);
    PrintButton = new QPushButton(QStringLiteral("Imprimare lista"), ListPane);
    PrintButton->setObjectName(QStringLiteral("PrintButton"));
    PrintButton->setFixedSize(105, 25);
    PrinterSetupButton = new QPushButton(TQuickRep::PrinterSetupCaption, ListPane);
    PrinterSetupButton->setObjectName(QStringLiteral("PrinterSetupButton"));
    PrinterSetupButton->setFixedSize(105, 25);
    // Enter on a focused button presses that button, as in a dialog.
    for (QPushButton *button : {ButtonGo, PrintButton, PrinterSetupButton})
        button->setAutoDefault(true);
    connect(PrintButton, &QPushButton::clicked, this, [this] { guarded([this] { PrintButtonClicked(); }); });
    connect(PrinterSetupButton, &QPushButton::clicked, this,
            [this] { guarded([this] { PrinterSetupButtonClicked(); }); });
    buttons->addWidget(PrintButton);
    buttons->addWidget(PrinterSetupButton);
    buttons->addStretch();
    right->addLayout(buttons);
    return ListPane;
}

void TDictionaryForm::buildDiseaseList(QWidget *pane)
{
    DiseaseList = new QTableView(pane);
    DiseaseList->setObjectName(QStringLiteral("DiseaseList"));
    DiseaseList->setShowGrid(false);
    DiseaseList->setWordWrap(false);
    DiseaseList->setTextElideMode(Qt::ElideRight);
    DiseaseList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DiseaseList->setSelectionMode(QAbstractItemView::SingleSelection);
    DiseaseList->setSelectionBehavior(QAbstractItemView::SelectRows);
    DiseaseList->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    DiseaseList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    DiseaseList->setSortingEnabled(false);
    DiseaseList->setItemDelegate(new TCellDelegate(DiseaseList));
    DiseaseList->verticalHeader()->hide();
    DiseaseList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have one fixed height of the font's line height plus 4. For example, a 16-pixel line
    // gives 20-pixel rows.
    DiseaseList->verticalHeader()->setDefaultSectionSize(QFontMetrics(font()).height() + 4);
    QHeaderView *header = DiseaseList->horizontalHeader();
    header->setFont(FormLook::formFont(true));
    header->setSectionsMovable(false);
    header->setSectionsClickable(false);
    header->setHighlightSections(false);
    header->setStretchLastSection(true);
    header->setMinimumSectionSize(50);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Only a change to column 0 is recorded, as its share of the viewport width. For example, 120
    // pixels of 480 gives 0.25. Nothing is recorded while m_fittingColumns is set, and a zero
    // width is skipped so there is no division by zero.
    connect(header, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        const int width = DiseaseList->viewport()->width();
        if (!m_fittingColumns && section == 0 && width > 0)
            m_codeColumnShare = double(size) / width;
    });
    // The current row keeps its highlight while the search box has the keyboard.
    QPalette listPalette = DiseaseList->palette();
    // The active highlight colour is copied into the inactive group, so the selected row looks the
    // same whether or not the list has focus.
    const QColor highlight = listPalette.color(QPalette::Active, QPalette::Highlight);
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        listPalette.setColor(group, QPalette::Highlight, highlight);
        listPalette.setColor(group, QPalette::HighlightedText, Qt::white);
        listPalette.setColor(group, QPalette::Base, Qt::white);
        listPalette.setColor(group, QPalette::Text, Qt::black);
    }
    DiseaseList->setPalette(listPalette);
    DiseaseList->viewport()->installEventFilter(this);
    // The list is reached with Tab too, so the keyboard alone can walk it; a click in it leaves
    // the focus in the search box, where typing goes on.
    DiseaseList->setFocusPolicy(Qt::TabFocus);
    // Right clicks emit customContextMenuRequested instead of opening the view's own menu; the
    // form builds the menu itself.
    DiseaseList->setContextMenuPolicy(Qt::CustomContextMenu);
    // Tab leaves the list for the next control rather than moving between its cells.
    DiseaseList->setTabKeyNavigation(false);
}

void TDictionaryForm::buildStatusLine()
{
    StatusLine = statusBar();
    StatusLine->setObjectName(QStringLiteral("StatusLine"));
    // Of any width beyond the panels' 50-pixel minimums, the count panel (stretch 1) gets a
    // quarter and the hint panel (stretch 3) gets three quarters.
    StatusLine->setFixedHeight(19);
    CountPanel = new QLabel(StatusLine);
    CountPanel->setObjectName(QStringLiteral("CountPanel"));
    CountPanel->setMinimumWidth(50);
    StatusLine->addWidget(CountPanel, 1);
    HintPanel = new QLabel(StatusLine);
    HintPanel->setObjectName(QStringLiteral("HintPanel"));
    HintPanel->setMinimumWidth(50);
    StatusLine->addWidget(HintPanel, 3);
}

void TDictionaryForm::buildAccessibility()
{
    // A screen reader names each control: the tree and the list by the labels above them, "»" by
    // what it does.
    const auto withoutMnemonic = [](const QLabel *label) { return QString(label->text()).remove(u'&'); };
    // A control's accessible name is taken from the label text with its '&' removed. For example,
    // "&Capitol/subcapitol (grupă)" becomes "Capitol/subcapitol (grupă)".
    BlocksTreeList->setAccessibleName(withoutMnemonic(LabelPopupEdit));
    DiseaseList->setAccessibleName(withoutMnemonic(m_search->label()));
    ButtonGo->setAccessibleName(QStringLiteral("Afișează detaliile"));

    QLineEdit *search = m_search->edit();
    // Each setTabOrder call links one pair. Together they form the chain tree, search edit, "»",
    // words box, terms box, list, print, printer setup, so each link has to follow the one before
    // it.
    setTabOrder(BlocksTreeList, search);
    setTabOrder(search, ButtonGo);
    // The search's modes belong to the search: right after it.
    setTabOrder(ButtonGo, m_search->wordsBox());
    setTabOrder(m_search->wordsBox(), m_search->termsBox());
    setTabOrder(m_search->termsBox(), DiseaseList);
    setTabOrder(DiseaseList, PrintButton);
    setTabOrder(PrintButton, PrinterSetupButton);
}
