/*
 * Drives the dictionary main window through Qt Test against a database copy in a temporary folder,
 * one fresh Harness per test. Keys, mouse clicks and wheel events go to its controls, and
 * TypeTimerTimer is called directly in place of waiting for the pause. The results are read back
 * from several places: the data set's current row and accepted count, the refilter count that
 * Harness takes from each reset signal, the status line and the view models. The tree-shape tests
 * build a BlocksTreeModel straight over literal select statements. The fuzz test feeds random
 * search texts to the full database. Besides application settings, the only state shared between
 * tests is the global DetailsForm pointer, which a test must set and clear itself.
 */
#include "DatabaseFixtures.h"
#include "MainWindowParts.h"
#include "ModuleFixture.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "data/ClassificationDigest.h"

#include "data/MainDataModuleUnit.h"
#include "shell/AppError.h"
#include "ui/BlocksTreeModel.h"
#include "ui/DetailsFormUnit.h"
#include "ui/DictionaryFormUnit.h"
#include "ui/DiseaseListModel.h"
#include "ui/ListNavigation.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QStyleHints>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QWheelEvent>

#include <array>
#include <functional>
#include <memory>

using namespace TestSupport;

namespace {

// A main window over its own copy of a database: window first, then the data module, bound before
// connecting, so that the window sees the rows arrive (start-up binds it once they are read).
// beforeConnect sees the window bound, its models still empty.
class Harness
{
public:
    // The database defaults to the fixture, and beforeConnect defaults to empty, in which case it
    // is skipped.
    explicit Harness(const QString &database = QStringLiteral(FIXTURE_DB),
                     const std::function<void(TDictionaryForm &)> &beforeConnect = {})
    {
        // The window must exist before openModule, whose callback binds the window to the module.
        form = std::make_unique<TDictionaryForm>();
        // The lambda captures by reference, so form must stay alive while openModule runs. Binding
        // and beforeConnect both happen inside the callback, before any rows are read.
        module = TestSupport::openModule(database, dir.path(), {}, [&](TMainDataModule &opened) {
            form->ConnectDataModule(&opened);
            if (beforeConnect)
                beforeConnect(*form);
        });
        // Kept for tests that need the database file name, such as the expected damaged-database
        // message.
        path = module->Database.dbName();
        // Every reset of Query counts as one refilter. The connection is made only after opening,
        // so the load at connect time is not counted; firstShow relies on the count starting at
        // zero.
        QObject::connect(&module->Query, &FbDataSet::reset, [this] { ++refilters; });
    }
    // Members are destroyed in reverse order, so by default module would go before form while form
    // is still bound to it. Resetting form first lets the window let go of a module that still
    // exists.
    ~Harness()
    {
        form.reset();
        module.reset();
    }
    // The constructor's lambda captures this, so a copied or moved Harness would count refilters
    // into the wrong object.
    Q_DISABLE_COPY_MOVE(Harness)

    void showActive()
    {
        // A failing QVERIFY here returns only from this helper; the failure is still recorded and
        // the test goes on running.
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        // Focus and accelerator tests need the window active, not just exposed, so both waits are
        // needed.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
    }

    // The search text as if typed and then left alone for a pause, without the wait.
    void applySearch(const QString &text)
    {
        // setText alone starts no pause (unchangedTextDoesNotRefilter checks this), so the tick is
        // called by hand to apply the text at once.
        searchEdit(*form)->setText(text);
        form->searchBox().TypeTimerTimer();
    }

    void selectNode(const QString &titlePrefix)
    {
        // The search starts from the root; an invalid result fails the check with the prefix as
        // its message.
        const QModelIndex node = form->blocksTreeModel()->findByPrefix(titlePrefix, QModelIndex(), true);
        QVERIFY2(node.isValid(), qPrintable(titlePrefix));
        // Changing the view's current index is what drives the selection change, and with it one
        // refilter and the status text.
        blocksTree(*form)->setCurrentIndex(node);
    }

    // Reads the values as the view's model shows them: column 0 holds the code and column 1 the
    // name, as the headers say.
    QStringList listColumn(int column) const
    {
        QStringList values;
        const QAbstractItemModel *model = diseaseList(*form)->model();
        // Rows are read through the view's model, so they match what is displayed, not the raw
        // data set.
        for (int r = 0; r < model->rowCount(); ++r)
            values.append(model->index(r, column).data().toString());
        return values;
    }

    // The data set's own row index, -1 when no row is accepted, as navigationMovesCurrentRow
    // expects.
    int currentRow() const { return module->Query.currentIndex(); }

    // Declared first so that it is destroyed last, after the module that has the database file in
    // it open.
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<TDictionaryForm> form;
    std::unique_ptr<TMainDataModule> module;
    // Counts Query resets since construction.
    int refilters = 0;
};

// Only the global position and the vertical angle delta are set. In Qt, 120 angle units are one
// wheel notch, so -120 is one notch down. Pixel delta is zero and the direction is not inverted.
QWheelEvent wheelAt(const QPoint &global, int delta)
{
    return QWheelEvent(QPointF(), QPointF(global), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                       Qt::NoScrollPhase, false);
}

// Only the key itself, without the presses of its modifier keys that QTest::keyClick adds (they
// are kept keys of their own and would restart the pause timer).
void pressKey(QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
{
    // Press and release with empty text and no auto-repeat, so nothing else reaches the widget.
    QTest::simulateEvent(widget, true, key, modifiers, QString(), false);
    QTest::simulateEvent(widget, false, key, modifiers, QString(), false);
}

QPoint centreOf(const QWidget *widget)
{
    // Returned in global coordinates, because wheelAt carries only a global position.
    return widget->mapToGlobal(widget->rect().center());
}

// Sees the wheel events that the window left to the control under the pointer.
class WheelSpy : public QObject
{
public:
    // Grows by one for each wheel event that reaches the filter; other events are ignored.
    int seen = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Wheel)
            ++seen;
        // Returning false lets the event go on to its receiver unchanged, so the spy only counts.
        return false;
    }
};

// The rows of a tree result set as a statement of literals, in the given order. Each row is
// "id parent title", "-" for a null.
QString treeRowsStatement(const QStringList &rows)
{
    // Each row becomes a one-row select from rdb$database. The seq column keeps the given order,
    // because "union all" alone promises none. Each row must have exactly three space-separated
    // fields, and a title must contain no quote, since it is placed inside a literal as it stands.
    QStringList selects;
    for (int i = 0; i < rows.size(); ++i) {
        const QStringList f = rows[i].split(u' ');
        auto number = [](const QString &v) {
            // "-" becomes a typed null, so the id and parent columns keep the integer type in
            // every branch of the union.
            return v == u"-" ? QStringLiteral("cast(null as integer)")
                             : QStringLiteral("cast(%1 as integer)").arg(v);
        };
        // The first arg fills %1 with the row index, and the three-argument arg then fills %2 to
        // %4, the lowest placeholders left. For example, "3 1 c" at index 0 gives "select 0 as
        // seq, cast(3 as integer) as id, cast(1 as integer) as parent, cast('c' as varchar(20)) as
        // title from rdb$database".
        selects.append(QStringLiteral("select %1 as seq, %2 as id, %3 as parent, cast('%4' as varchar(20)) "
                                      "as title from rdb$database")
                           .arg(i)
                           .arg(number(f[0]), number(f[1]), f[2]));
    }
    // The outer select drops seq and sorts by it, so rows arrive in list order.
    return QStringLiteral("select id, parent, title from (%1) order by seq")
        .arg(selects.join(u" union all "));
}

// The tree as the view reads it: "a(b,c(d)),e".
QString treeText(const QAbstractItemModel &model, const QModelIndex &parent = QModelIndex())
{
    // Walks depth first. Each node's title is followed by its children in brackets, only when it
    // has any, and siblings are separated by commas.
    QStringList nodes;
    for (int r = 0; r < model.rowCount(parent); ++r) {
        const QModelIndex node = model.index(r, 0, parent);
        // Recursive, so very deep trees are checked with treeShapes' own loop instead.
        const QString below = treeText(model, node);
        nodes.append(node.data().toString() + (below.isEmpty() ? QString() : u'(' + below + u')'));
    }
    return nodes.join(u',');
}

} // namespace

// Each slot is one test; the _data slots supply the rows of the slot with the same name. Q_OBJECT
// needs the moc include at the end of the file.
class TestDictionaryForm : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void firstShow();
    void layoutAsDesigned();
    void acceleratorsAndTabOrder();
    void accessibleNamesAndListKeys();

    void typingRefiltersOncePausedAfterLastKey();
    void unchangedTextDoesNotRefilter();
    void caseChangeRefilters();
    void failedRefilterLeavesTimerToTickAgain();
    void searchBoxKeys_data();
    void searchBoxKeys();
    void modifiedCharactersNeverType_data();
    void modifiedCharactersNeverType();
    void navigationMovesCurrentRow();
    void pageMovesFollowTheView();
    void enterOpensDetailsOnlyWhenEnabled();
    void editShortcutsAreMenuCommands();

    void treeSelectionRestrictsAndWritesStatus();
    void codeSearchIgnoresGroup();
    void treeSelectionErrorSkipsTheRest();
    void damagedGroupIsRefusedOnce();
    void treeIncrementalSearchOpensCollapsedNodes();
    void treeShapes_data();
    void treeShapes();

    void wheelRoutedByPosition_data();
    void wheelRoutedByPosition();

    void minimiseWithoutTrayStaysMinimised();
    void closingDisconnects();
    void modelsPassTheTester();

    void fuzzSearchText();
};

// Runs before every test.
void TestDictionaryForm::init()
{
    // wheelRoutedByPosition changes this setting, and the other tests expect three lines per notch
    // again.
    QApplication::setWheelScrollLines(3);
}

// Checks the state after first showing, before any input.
void TestDictionaryForm::firstShow()
{
    Harness h;
    TDictionaryForm &form = *h.form;
    // The tray icon appears only once the window is shown.
    QVERIFY(!form.tray().icon()->isVisible());
    h.showActive();

    // The keyboard starts in the search box.
    QCOMPARE(QApplication::focusWidget(), searchEdit(form));
    QVERIFY(!form.tray().hiddenInTray());
    QVERIFY(form.tray().icon()->isVisible());
    QVERIFY(blocksTree(form)->isHeaderHidden());

    // Only the first top-level node is open, one level deep; nothing is selected or written.
    const BlocksTreeModel *tree = form.blocksTreeModel();
    const QModelIndex first = tree->index(0, 0);
    QVERIFY(tree->rowCount(first) > 0);
    QVERIFY(blocksTree(form)->isExpanded(first));
    for (int r = 0; r < tree->rowCount(first); ++r)
        QVERIFY(!blocksTree(form)->isExpanded(tree->index(r, 0, first)));
    for (int r = 1; r < tree->rowCount(); ++r)
        QVERIFY(!blocksTree(form)->isExpanded(tree->index(r, 0)));
    // Nothing has been selected yet, so no refilter has run and no status text is written.
    QVERIFY(form.StatusText().isEmpty());
    QCOMPARE(h.refilters, 0);
    QCOMPARE(form.searchBox().lastSearchText(), QString());
    // The pause timer has not been started, because no key has been typed.
    QVERIFY(!form.searchBox().typeTimer()->isActive());
}

// Checks sizes, texts, colours, view settings, tray and menus against the intended design.
void TestDictionaryForm::layoutAsDesigned()
{
    Harness h;
    TDictionaryForm &form = *h.form;
    h.showActive();

    QCOMPARE(form.windowTitle(),
             QStringLiteral("Clasificatorul International al Maladiilor, Revizia a 10-a O.M.S."));
    // Default size and minimum size of the window.
    QCOMPARE(form.size(), QSize(600, 454));
    QCOMPARE(form.minimumSize(), QSize(172, 178));
    QCOMPARE(blocksTreeLabel(form)->text(), QStringLiteral("&Capitol/subcapitol (grupă)"));
    QCOMPARE(searchLabel(form)->text(), QStringLiteral("Cău&tare (după cod sau denumirea maladiei)"));
    QVERIFY(blocksTreeLabel(form)->font().bold());
    QCOMPARE(detailsButton(form)->text(), QStringLiteral("»"));
    QCOMPARE(printButton(form)->text(), QStringLiteral("Imprimare lista"));
    QCOMPARE(printerSetupButton(form)->text(), QStringLiteral("Setare imprimanta"));
    QCOMPARE(paneSplitter(form)->handleWidth(), 8);
    QVERIFY(paneSplitter(form)->opaqueResize());
    QCOMPARE(groupsPane(form)->width(), 265);

    // Resizing the window widens the right pane and keeps the left one.
    form.resize(800, 500);
    // The right pane gets the window width less the fixed left pane (265) and the splitter handle
    // (8): 800 - 265 - 8 = 527. QTRY waits for the layout to settle.
    QTRY_COMPARE(listPane(form)->width(), 800 - 265 - 8);
    QCOMPARE(groupsPane(form)->width(), 265);

    QTableView *list = diseaseList(form);
    const QAbstractItemModel *model = list->model();
    QCOMPARE(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Cod"));
    QCOMPARE(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Denumirea maladiei"));
    // The code column has a grey background, while the name column stays white.
    QCOMPARE(model->index(0, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(240, 238, 238));
    QCOMPARE(model->index(0, 1).data(Qt::BackgroundRole).value<QColor>(), QColor(Qt::white));
    QVERIFY(list->horizontalHeader()->font().bold());
    QVERIFY(!list->showGrid());
    // Reached with Tab, never by a click, which leaves the keyboard in the search box.
    QCOMPARE(list->focusPolicy(), Qt::TabFocus);
    QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(!list->horizontalHeader()->sectionsMovable());
    // Both columns fill the view, the code column in its designed share and never under 50.
    QTRY_COMPARE(list->columnWidth(0) + list->columnWidth(1), list->viewport()->width());
    // The code column takes 50/387 of the viewport, within one pixel for rounding; a 387-pixel
    // viewport gives 50.
    QVERIFY(qAbs(list->columnWidth(0) - qRound(list->viewport()->width() * 50.0 / 387.0)) <= 1);
    form.resize(200, 300);
    // At a narrow window the share would fall below 50, so the lower bound takes over.
    QTRY_VERIFY(list->columnWidth(0) >= 50);
    // The current row looks the same whether or not the list has the focus (it never has).
    const QPalette palette = list->palette();
    // The inactive highlight colour equals the active one, so the current row looks the same in
    // both states.
    QCOMPARE(palette.color(QPalette::Inactive, QPalette::Highlight),
             palette.color(QPalette::Active, QPalette::Highlight));
    QCOMPARE(palette.color(QPalette::Inactive, QPalette::HighlightedText), QColor(Qt::white));
    // Row 0 is selected from the start.
    QVERIFY(list->selectionModel()->isRowSelected(0, QModelIndex()));

    QCOMPARE(form.tray().icon()->toolTip(), QStringLiteral("Clasificatorul International al Maladiilor"));
    // Restore is the tray menu's default item and is shown in bold.
    QCOMPARE(form.tray().menu()->defaultAction(), action(form, "ActionRestore"));
    QVERIFY(action(form, "ActionRestore")->font().bold());
    // A separator is recorded as "-", so the expected list shows the menu's layout.
    QStringList trayItems;
    for (QAction *action : form.tray().menu()->actions())
        trayItems.append(action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(trayItems, QStringList({"&Restabilire", "-", "Despre", "-", "&Iesire"}));
    QStringList menus;
    // Each top-level menu becomes "title|item|item", so one compare covers all three menus.
    for (QAction *top : form.menuBar()->actions()) {
        QStringList items{top->text()};
        for (QAction *item : top->menu()->actions())
            items.append(item->text());
        menus.append(items.join(u'|'));
    }
    QCOMPARE(menus,
             QStringList({"Dictionar|&Iesire", "&Editare|&Decupare|&Copiere|&Lipire", "A&jutor|Despre"}));
}

// Alt accelerators reach their controls, and Tab visits the controls in the designed order,
// wrapping round.
void TestDictionaryForm::acceleratorsAndTabOrder()
{
    Harness h;
    TDictionaryForm &form = *h.form;
    h.showActive();
    // Action states are refreshed before any key is sent.
    form.UpdateActions();

    // Alt+C comes from "&Capitol" in the tree label and moves focus to the tree.
    QTest::keyClick(&form, Qt::Key_C, Qt::AltModifier);
    QTRY_COMPARE(QApplication::focusWidget(), blocksTree(form));
    // Alt+T comes from "Cău&tare" and moves focus back to the search box.
    QTest::keyClick(&form, Qt::Key_T, Qt::AltModifier);
    QTRY_COMPARE(QApplication::focusWidget(), searchEdit(form));
    // An accelerator is not a kept key, so the pause timer stays off.
    QVERIFY(!form.searchBox().typeTimer()->isActive());

    // Starting from the tree makes the first Tab land on the search box; the last step wraps round
    // to the tree.
    blocksTree(form)->setFocus();
    const QList<QWidget *> order{searchEdit(form),  detailsButton(form), wordsBox(form),
                                 diseaseList(form), printButton(form),   printerSetupButton(form),
                                 blocksTree(form)};
    for (QWidget *next : order) {
        // Each Tab goes to whichever widget has the focus at that moment.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), next);
    }
    QVERIFY(!form.searchBox().typeTimer()->isActive());
}

// Screen readers get the label texts without "&" as names, and the list reacts to its own keys
// once Tab has reached it.
void TestDictionaryForm::accessibleNamesAndListKeys()
{
    Harness h;
    TDictionaryForm &form = *h.form;
    h.showActive();
    // Empty when the widget has no accessibility interface, so a missing interface fails the
    // compare instead of crashing.
    const auto nameOf = [](QWidget *widget) {
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(widget);
        return face ? face->text(QAccessible::Name) : QString();
    };
    QCOMPARE(nameOf(blocksTree(form)), QStringLiteral("Capitol/subcapitol (grupă)"));
    // The list carries the search label's name, because the box and the list are read as one
    // search.
    QCOMPARE(nameOf(diseaseList(form)), QStringLiteral("Căutare (după cod sau denumirea maladiei)"));
    QCOMPARE(nameOf(detailsButton(form)), QStringLiteral("Afișează detaliile"));
    // The button's visible text stays "»"; only its accessible name describes it.
    QCOMPARE(detailsButton(form)->text(), QStringLiteral("»"));
    QCOMPARE(nameOf(searchEdit(form)), QStringLiteral("Căutare (după cod sau denumirea maladiei)"));

    // A click in the list leaves the keyboard in the search box; Tab reaches the list, whose
    // arrow keys move the current row and whose Enter opens the details.
    QTest::mouseClick(diseaseList(form)->viewport(), Qt::LeftButton, {},
                      diseaseList(form)->visualRect(diseaseList(form)->model()->index(1, 0)).center());
    QCOMPARE(h.currentRow(), 1);
    QCOMPARE(QApplication::focusWidget(), searchEdit(form));
    // The list accepts only Tab focus, so the reason given must be TabFocusReason.
    diseaseList(form)->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), diseaseList(form));
    QTest::keyClick(diseaseList(form), Qt::Key_Down);
    QCOMPARE(h.currentRow(), 2);
    // The global DetailsForm points at a local form. The guard is declared after it, so it clears
    // the pointer before the form is destroyed.
    TDetailsForm details;
    DetailsForm = &details;
    const auto forget = qScopeGuard([] { DetailsForm = nullptr; });
    QTest::keyClick(diseaseList(form), Qt::Key_Return);
    QVERIFY(details.isVisible());
    // The details form receives the complete_code of the current row, which is row 2 after Down.
    QCOMPARE(details.DiseaseCode, h.module->Query.fieldText(QStringLiteral("complete_code")));
}

// A refilter runs once, only after the full pause following the last kept key, and each key
// restarts the pause.
void TestDictionaryForm::typingRefiltersOncePausedAfterLastKey()
{
    Harness h;
    TDictionaryForm &form = *h.form;
    h.showActive();
    const int total = h.module->Query.acceptedCount();

    // Hold the values at the moment of the reset, filled in by the lambda below.
    int refiltersAtTick = -1;
    qint64 pauseAtRefilter = -1;
    QElapsedTimer sinceLastKey;
    // Connected after Harness's counter, and Qt calls slots in connection order, so
    // refiltersAtTick shows the count already raised.
    QObject::connect(&h.module->Query, &FbDataSet::reset, [&] {
        pauseAtRefilter = sinceLastKey.elapsed();
        refiltersAtTick = h.refilters;
    });
    QTest::keyClick(searchEdit(form), Qt::Key_A);
    // Remaining time just after the first key, compared later to show the restart.
    const int remainingAfterFirst = form.searchBox().typeTimer()->remainingTime();
    QVERIFY(form.searchBox().typeTimer()->isActive());
    // Waits until at least 200 ms of the pause have run out.
    QTRY_VERIFY_WITH_TIMEOUT(form.searchBox().typeTimer()->remainingTime() < remainingAfterFirst - 200, 5000);
    QCOMPARE(h.refilters, 0);
    // Each kept key gives the pause its full length again.
    QTest::keyClick(searchEdit(form), Qt::Key_0);
    // The second key has put the remaining time back above that point, so the pause started again.
    QVERIFY(form.searchBox().typeTimer()->remainingTime() > remainingAfterFirst - 200);
    QTest::keyClick(searchEdit(form), Qt::Key_1);
    // The pause from here on is measured from the last key.
    sinceLastKey.start();
    QCOMPARE(h.refilters, 0);
    // While typing goes on the list keeps all its rows.
    QCOMPARE(h.module->Query.acceptedCount(), total);

    QTRY_COMPARE_WITH_TIMEOUT(h.refilters, 1, 10000);
    // The refilter came no sooner than 790 ms after the last key.
    QVERIFY2(pauseAtRefilter >= 790, qPrintable(QString::number(pauseAtRefilter)));
    QCOMPARE(refiltersAtTick, 1);
    // The text is applied as typed, in lower case.
    QCOMPARE(form.searchBox().lastSearchText(), QStringLiteral("a01"));
    QVERIFY(!form.searchBox().typeTimer()->isActive());
    const QStringList codes = h.listColumn(0);
    QVERIFY(!codes.isEmpty());
    // The codes are upper case while the text is lower case, so matching ignores case.
    for (const QString &code : codes)
        QVERIFY2(code.startsWith(QStringLiteral("A01")), qPrintable(code));
    // After a refilter the first row is current.
    QCOMPARE(h.currentRow(), 0);

    // Nothing more happens once the pause is over.
    QTest::qWait(1000);
    QCOMPARE(h.refilters, 1);
}

// A pause over text equal to the applied one runs no refilter, and setText by itself starts no
// pause.
void TestDictionaryForm::unchangedTextDoesNotRefilter()
{
    Harness h;
    TDictionaryForm &form = *h.form;
    h.showActive();

    // X then Backspace leaves the box empty, the same as the applied text.
    QTest::keyClick(searchEdit(form), Qt::Key_X);
    QTest::keyClick(searchEdit(form), Qt::Key_Backspace);
    // Modifier and cursor keys count as kept keys and restart the pause, even though they change
    // nothing.
    for (const Qt::Key key :
         {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Left, Qt::Key_Right, Qt::Key_Home, Qt::Key_End})
        QTest::keyClick(searchEdit(form), key);
    QVERIFY(form.searchBox().typeTimer()->isActive());
    // The timer stops by itself after its tick.
    QTRY_VERIFY_WITH_TIMEOUT(!form.searchBox().typeTimer()->isActive(), 10000);
    // The text matched the applied one, so no refilter ran.
    QCOMPARE(h.refilters, 0);

    // A change of text without a key in the box starts nothing.
    searchEdit(form)->setText(QStringLiteral("holer"));
    QVERIFY(!form.searchBox().typeTimer()->isActive());
    QCOMPARE(h.refilters, 0);
}

// Changing only the letter case counts as a new text, so the list is refiltered, but matching
// ignores case.
void TestDictionaryForm::caseChangeRefilters()
{
    Harness h;
    TDictionaryForm &form = *h.form;
    h.showActive();
    QTest::keyClicks(searchEdit(form), QStringLiteral("hol"));
    QTRY_COMPARE_WITH_TIMEOUT(h.refilters, 1, 10000);
    const QStringList names = h.listColumn(1);
    QVERIFY(!names.isEmpty());

    // With everything selected, the typed text replaces "hol".
    searchEdit(form)->selectAll();
    QTest::keyClicks(searchEdit(form), QStringLiteral("HOL"));
    // "HOL" differs from "hol", so a second refilter runs, yet the names shown are the same.
    QTRY_COMPARE_WITH_TIMEOUT(h.refilters, 2, 10000);
    QCOMPARE(form.searchBox().lastSearchText(), QStringLiteral("HOL"));
    QCOMPARE(h.listColumn(1), names);
}

// After a refilter throws, the timer is left running, and its next tick stops without trying
// again.
void TestDictionaryForm::failedRefilterLeavesTimerToTickAgain()
{
    Harness h;
    TDictionaryForm &form = *h.form;
    // The filter throws for every row, so any refilter fails.
    h.module->Query.setRecordFilter(
        [](const FbDataSet &, int, bool &) { throw AppError(QStringLiteral("broken")); });
    searchEdit(form)->setText(QStringLiteral("abc"));
    // Started by hand, as a kept key would start it.
    form.searchBox().typeTimer()->start();
    // The exception comes straight out of the tick.
    QVERIFY_THROWS_EXCEPTION(AppError, form.searchBox().TypeTimerTimer());
    // The text is taken as applied before the refilter fails.
    QCOMPARE(form.searchBox().lastSearchText(), QStringLiteral("abc"));
    QVERIFY(form.searchBox().typeTimer()->isActive());
    // The next tick finds the text applied and switches off without trying again.
    form.searchBox().TypeTimerTimer();
    QVERIFY(!form.searchBox().typeTimer()->isActive());
    // No reset was ever emitted, because no refilter finished.
    QCOMPARE(h.refilters, 0);
}

// swallowed marks keys that move the list and never reach the box; the others are kept keys that
// the box edits with.
void TestDictionaryForm::searchBoxKeys_data()
{
    // The key is stored as an int, and Qt::Key is rebuilt from it in the test.
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<bool>("swallowed");

    const auto none = Qt::KeyboardModifiers();
    QTest::newRow("PageUp") << int(Qt::Key_PageUp) << none << true;
    QTest::newRow("PageDown") << int(Qt::Key_PageDown) << none << true;
    QTest::newRow("Shift+PageDown") << int(Qt::Key_PageDown) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                    << true;
    QTest::newRow("Up") << int(Qt::Key_Up) << none << true;
    QTest::newRow("Down") << int(Qt::Key_Down) << none << true;
    QTest::newRow("Shift+Down") << int(Qt::Key_Down) << Qt::KeyboardModifiers(Qt::ShiftModifier) << true;
    QTest::newRow("Ctrl+Up") << int(Qt::Key_Up) << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
    QTest::newRow("Ctrl+Home") << int(Qt::Key_Home) << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
    QTest::newRow("Ctrl+End") << int(Qt::Key_End) << Qt::KeyboardModifiers(Qt::ControlModifier) << true;
    QTest::newRow("Ctrl+Shift+End") << int(Qt::Key_End) << (Qt::ControlModifier | Qt::ShiftModifier) << true;
    // Home and End without Ctrl stay in the box and move its cursor.
    QTest::newRow("Home") << int(Qt::Key_Home) << none << false;
    QTest::newRow("End") << int(Qt::Key_End) << none << false;
    QTest::newRow("Shift+Home") << int(Qt::Key_Home) << Qt::KeyboardModifiers(Qt::ShiftModifier) << false;
    QTest::newRow("Left") << int(Qt::Key_Left) << none << false;
    QTest::newRow("Right") << int(Qt::Key_Right) << none << false;
    QTest::newRow("Backspace") << int(Qt::Key_Backspace) << none << false;
    QTest::newRow("Delete") << int(Qt::Key_Delete) << none << false;
    QTest::newRow("Escape") << int(Qt::Key_Escape) << none << false;
    // A modifier alone still counts as a kept key.
    QTest::newRow("Shift alone") << int(Qt::Key_Shift) << none << false;
    QTest::newRow("Ctrl alone") << int(Qt::Key_Control) << none << false;
    QTest::newRow("letter") << int(Qt::Key_Q) << none << false;
}

// Each row's key is pressed once in a box holding "holera" with the cursor after "hol".
void TestDictionaryForm::searchBoxKeys()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, swallowed);

    Harness h;
    TDictionaryForm &form = *h.form;
    h.showActive();
    searchEdit(form)->setText(QStringLiteral("holera"));
    searchEdit(form)->setCursorPosition(3);
    QVERIFY(!form.searchBox().typeTimer()->isActive());

    // pressKey sends no separate modifier key events, which would count as kept keys.
    pressKey(searchEdit(form), Qt::Key(key), modifiers);
    // A swallowed key leaves the box alone and the pause timer untouched; a kept key restarts it.
    QCOMPARE(form.searchBox().typeTimer()->isActive(), !swallowed);
    // A swallowed key leaves the text, the cursor and the selection as they were; Shift+Down, for
    // instance, would otherwise have selected text.
    if (swallowed) {
        QCOMPARE(searchEdit(form)->text(), QStringLiteral("holera"));
        QCOMPARE(searchEdit(form)->cursorPosition(), 3);
        QVERIFY(!searchEdit(form)->hasSelectedText());
    }
    // No tick happens here, so no refilter either.
    QCOMPARE(h.refilters, 0);
}

// expected is the box text after the key: a plain or shifted letter goes in at the cursor, for
// example "hol" + "d" + "era"; Alt or Ctrl combinations type nothing.
void TestDictionaryForm::modifiedCharactersNeverType_data()
{
    // The test derives the key from the character, so the data gives characters rather than keys.
    QTest::addColumn<char>("character");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("expected");

    // The box holds "holera" with the cursor after "hol".
    const QString unchanged = QStringLiteral("holera");
    QTest::newRow("Alt+D") << 'd' << Qt::KeyboardModifiers(Qt::AltModifier) << unchanged;
    QTest::newRow("Alt+Shift+D") << 'D' << (Qt::AltModifier | Qt::ShiftModifier) << unchanged;
    QTest::newRow("Ctrl+Alt+D") << 'd' << (Qt::ControlModifier | Qt::AltModifier) << unchanged;
    QTest::newRow("Alt+1") << '1' << Qt::KeyboardModifiers(Qt::AltModifier) << unchanged;
    QTest::newRow("Alt+space") << ' ' << Qt::KeyboardModifiers(Qt::AltModifier) << unchanged;
    QTest::newRow("Ctrl+D") << 'd' << Qt::KeyboardModifiers(Qt::ControlModifier) << unchanged;
    QTest::newRow("Ctrl+K") << 'k' << Qt::KeyboardModifiers(Qt::ControlModifier) << unchanged;
    QTest::newRow("Ctrl+U") << 'u' << Qt::KeyboardModifiers(Qt::ControlModifier) << unchanged;
    QTest::newRow("Ctrl+H") << 'h' << Qt::KeyboardModifiers(Qt::ControlModifier) << unchanged;
    QTest::newRow("Ctrl+Shift+K") << 'K' << (Qt::ControlModifier | Qt::ShiftModifier) << unchanged;
    QTest::newRow("letter") << 'd' << Qt::KeyboardModifiers() << QStringLiteral("holdera");
    QTest::newRow("Shift+letter") << 'D' << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                  << QStringLiteral("holDera");
}

void TestDictionaryForm::modifiedCharactersNeverType()
{
    QFETCH(char, character);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, expected);

    Harness h;
    TDictionaryForm &form = *h.form;
    h.showActive();
    // Applied first, so "holera" is the applied text and the tick below compares against it.
    h.applySearch(QStringLiteral("holera"));
    searchEdit(form)->setCursorPosition(3);
    const int refilters = h.refilters;

    QTest::keyClick(searchEdit(form), character, modifiers);
    QCOMPARE(searchEdit(form)->text(), expected);
    // None of the combinations moves the focus out of the box.
    QCOMPARE(QApplication::focusWidget(), searchEdit(form));
    // Whatever the key, the list follows the text only after the pause, and only when it changed.
    form.searchBox().TypeTimerTimer();
    // 0 refilters when the text is still "holera", otherwise 1.
    QCOMPARE(h.refilters - refilters, expected == u"holera" ? 0 : 1);
}

// Up, Down, Ctrl+Home and Ctrl+End in the box move the data set's current row, stop at the ends,
// and do nothing on an empty list.
void TestDictionaryForm::navigationMovesCurrentRow()
{
    Harness h;
    TDictionaryForm &form = *h.form;
    h.showActive();
    const int last = h.module->Query.acceptedCount() - 1;
    // At least five rows, so the moves below have room.
    QVERIFY(last > 3);
    QLineEdit *box = searchEdit(form);

    QCOMPARE(h.currentRow(), 0);
    // Up on the first row stays on it.
    QTest::keyClick(box, Qt::Key_Up);
    QCOMPARE(h.currentRow(), 0);
    QTest::keyClick(box, Qt::Key_Down);
    QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(h.currentRow(), 2);
    QTest::keyClick(box, Qt::Key_Up);
    QCOMPARE(h.currentRow(), 1);
    QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(h.currentRow(), last);
    // Down on the last row stays on it.
    QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(h.currentRow(), last);
    // The view shows the current row and marks it.
    QVERIFY(diseaseList(form)->selectionModel()->isRowSelected(last, QModelIndex()));
    QCOMPARE(diseaseList(form)->currentIndex().row(), last);
    // The current row is scrolled fully into the viewport.
    QVERIFY(diseaseList(form)->visualRect(diseaseList(form)->currentIndex()).bottom() <=
            diseaseList(form)->viewport()->height());
    QTest::keyClick(box, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(h.currentRow(), 0);
    // The details action reads what the list shows as current.
    QCOMPARE(h.module->Query.fieldText(QStringLiteral("complete_code")),
             diseaseList(form)->model()->index(0, 0).data().toString());

    // A click in the list moves the current row too.
    const QRect third = diseaseList(form)->visualRect(diseaseList(form)->model()->index(2, 1));
    // A click on row 2's name cell moves the current row while the focus stays in the box.
    QTest::mouseClick(diseaseList(form)->viewport(), Qt::LeftButton, {}, third.center());
    QCOMPARE(h.currentRow(), 2);
    QCOMPARE(QApplication::focusWidget(), box);

    // With an empty list none of the keys has an effect.
    h.applySearch(QStringLiteral("zzzzz"));
    QCOMPARE(h.module->Query.acceptedCount(), 0);
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_PageUp})
        QTest::keyClick(box, key);
    QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
    // With no rows the current row stays -1, whatever key is pressed.
    QCOMPARE(h.currentRow(), -1);
}

// PageUp and PageDown move the top row and the current row as ListNavigation computes them from
// the view's visible row count.
void TestDictionaryForm::pageMovesFollowTheView()
{
    Harness h;
    TDictionaryForm &form = *h.form;
    h.showActive();
    const int count = h.module->Query.acceptedCount();
    // Visible rows at the default size, used to see when the resize has taken effect.
    const int shownBefore = form.ListVisibleRows();
    // A shorter window, so there are several pages.
    form.resize(600, 300);
    // The list has its new height once it shows fewer rows and its scroll range reaches the last.
    QTRY_VERIFY(form.ListVisibleRows() < shownBefore &&
                diseaseList(form)->verticalScrollBar()->maximum() >=
                    ListNavigation::maxTopRow(count, form.ListVisibleRows()));
    const int visible = form.ListVisibleRows();
    // More than two rows visible and more than two rows hidden, so the pages differ.
    QVERIFY2(visible > 2 && visible < count - 2,
             qPrintable(QStringLiteral("%1 of %2").arg(visible).arg(count)));
    QLineEdit *box = searchEdit(form);

    QTest::keyClick(box, Qt::Key_PageDown);
    // The top row ListNavigation gives for the first page down from row 0; the current row goes to
    // the same row.
    const int firstPage = ListNavigation::pageDownTopRow(count, visible, 0);
    QCOMPARE(form.ListTopRow(), firstPage);
    QCOMPARE(h.currentRow(), firstPage);
    // On the last page the top row shown becomes current, even when that moves the row up.
    QTest::keyClick(box, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(h.currentRow(), count - 1);
    QTest::keyClick(box, Qt::Key_PageDown);
    QCOMPARE(form.ListTopRow(), ListNavigation::maxTopRow(count, visible));
    QCOMPARE(h.currentRow(), ListNavigation::maxTopRow(count, visible));
    QTest::keyClick(box, Qt::Key_PageUp);
    // One page up from the last top row.
    const int up = ListNavigation::pageUpTopRow(count, visible, ListNavigation::maxTopRow(count, visible));
    QCOMPARE(form.ListTopRow(), up);
    QCOMPARE(h.currentRow(), up);
    // count presses are more than enough to reach the top from anywhere.
    for (int i = 0; i < count; ++i)
        QTest::keyClick(box, Qt::Key_PageUp);
    QCOMPARE(form.ListTopRow(), 0);
    QCOMPARE(h.currentRow(), 0);
    // Paging never refilters.
    QCOMPARE(h.refilters, 0);
}

// Enter opens details only while "»" is enabled; otherwise it is an ordinary key for the box.
void TestDictionaryForm::enterOpensDetailsOnlyWhenEnabled()
{
    Harness h;
    TDictionaryForm &form = *h.form;
    // Heap-allocated because it must outlive several steps; it is deleted and the pointer cleared
    // at the end.
    DetailsForm = new TDetailsForm;
    h.showActive();
    // The list has rows, so this enables "»".
    form.UpdateActions();
    QVERIFY(detailsButton(form)->isEnabled());

    // "»" enabled: Enter opens the current row, and the box never sees the key.
    QTest::keyClick(searchEdit(form), Qt::Key_Down);
    QTest::keyClick(searchEdit(form), Qt::Key_Return);
    QVERIFY(!form.searchBox().typeTimer()->isActive());
    // Opening may be deferred, hence the wait.
    QTRY_VERIFY(DetailsForm->isVisible());
    QCOMPARE(DetailsForm->DiseaseCode, diseaseList(form)->model()->index(1, 0).data().toString());
    DetailsForm->hide();

    // An empty list greys "»": Enter then reaches the box and restarts the pause timer, while a
    // click or a double-click does nothing.
    h.applySearch(QStringLiteral("zzzzz"));
    form.UpdateActions();
    QVERIFY(!detailsButton(form)->isEnabled());
    // Enter now reaches the box as a kept key, so the pause restarts.
    QTest::keyClick(searchEdit(form), Qt::Key_Return);
    QVERIFY(form.searchBox().typeTimer()->isActive());
    // Stopped so that a later tick does not refilter in the middle of the test.
    form.searchBox().typeTimer()->stop();
    // With "»" disabled, a click, a double-click and a direct ExecuteAction all leave the details
    // form closed.
    QTest::mouseClick(diseaseList(form)->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
    QTest::mouseDClick(diseaseList(form)->viewport(), Qt::LeftButton, {}, QPoint(20, 5));
    form.ExecuteAction(action(form, "ActionDetails"));
    // Lets any queued work run before the check.
    QTest::qWait(50);
    QVERIFY(!DetailsForm->isVisible());

    // Enter with a modifier is the box's key even while "»" is enabled.
    h.applySearch(QString());
    form.UpdateActions();
    QVERIFY(detailsButton(form)->isEnabled());
    // Shift+Enter goes to the box and opens nothing.
    pressKey(searchEdit(form), Qt::Key_Return, Qt::ShiftModifier);
    QVERIFY(form.searchBox().typeTimer()->isActive());
    QVERIFY(!DetailsForm->isVisible());
    form.searchBox().typeTimer()->stop();

    // A double-click in the list opens the row under the pointer.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    const QRect second = diseaseList(form)->visualRect(diseaseList(form)->model()->index(2, 1));
    // A real double click begins with a press, which makes the row current.
    QTest::mouseClick(diseaseList(form)->viewport(), Qt::LeftButton, {}, second.center());
    // The press of the first click makes row 2 current, and the double-click then opens it.
    QTest::mouseDClick(diseaseList(form)->viewport(), Qt::LeftButton, {}, second.center());
    QTRY_VERIFY(DetailsForm->isVisible());
    QCOMPARE(DetailsForm->DiseaseCode, diseaseList(form)->model()->index(2, 0).data().toString());

    delete DetailsForm;
    DetailsForm = nullptr;
}

// Ctrl+C, Ctrl+X and Ctrl+V act on the box as menu commands and never restart the pause, and the
// Edit items follow the box's selection.
void TestDictionaryForm::editShortcutsAreMenuCommands()
{
    Harness h;
    TDictionaryForm &form = *h.form;
    h.showActive();
    QLineEdit *box = searchEdit(form);
    box->setText(QStringLiteral("holera"));
    // Selects "hol", the first three characters.
    box->setSelection(0, 3);

    // Copying puts "hol" on the clipboard and leaves the timer off.
    pressKey(box, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("hol"));
    QVERIFY(!form.searchBox().typeTimer()->isActive());
    // Cutting leaves "era".
    pressKey(box, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(box->text(), QStringLiteral("era"));
    QVERIFY(!form.searchBox().typeTimer()->isActive());
    // The cursor goes to the end of "era", so the paste gives "erahol".
    box->setCursorPosition(3);
    pressKey(box, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(box->text(), QStringLiteral("erahol"));
    QVERIFY(!form.searchBox().typeTimer()->isActive());
    QCOMPARE(h.refilters, 0);

    // The menu items follow the box: nothing selected, nothing to cut or copy.
    box->deselect();
    // Nothing selected: Cut and Copy are disabled, while Paste stays enabled because the clipboard
    // holds text.
    form.UpdateActions();
    QVERIFY(!action(form, "ActionEditCut")->isEnabled());
    QVERIFY(!action(form, "ActionEditCopy")->isEnabled());
    QVERIFY(action(form, "ActionEditPaste")->isEnabled());
    box->selectAll();
    // A selection enables Cut and Copy again.
    form.UpdateActions();
    QVERIFY(action(form, "ActionEditCut")->isEnabled());
    QVERIFY(action(form, "ActionEditCopy")->isEnabled());
}

// Selecting a node limits the list to its group or chapter, and the status line always shows the
// total number of diseases.
void TestDictionaryForm::treeSelectionRestrictsAndWritesStatus()
{
    Harness h;
    TDictionaryForm &form = *h.form;
    h.showActive();
    // recordCount is every row, while acceptedCount counts only those passing the filter; the
    // status shows the former.
    const int total = h.module->Query.recordCount();
    const QString status = QStringLiteral("Total maladii: %1").arg(total);

    // One selection runs one refilter.
    h.selectNode(QStringLiteral("A15-A19"));
    QCOMPARE(h.refilters, 1);
    QCOMPARE(form.StatusText(), status);
    QStringList codes = h.listColumn(0);
    QVERIFY(!codes.isEmpty());
    // In the fixture, the A15-A19 group holds only A15 and A16 codes.
    for (const QString &code : codes)
        QVERIFY2(code.startsWith(QStringLiteral("A15")) || code.startsWith(QStringLiteral("A16")),
                 qPrintable(code));
    QCOMPARE(h.currentRow(), 0);

    // A name search stays within the group.
    h.applySearch(QStringLiteral("tubercul"));
    // A name that matches the whole group keeps the same list.
    QCOMPARE(h.listColumn(0), codes);
    h.applySearch(QStringLiteral("holer"));
    // "holer" matches nothing within this group.
    QCOMPARE(h.module->Query.acceptedCount(), 0);
    QCOMPARE(form.StatusText(), status);

    // A chapter takes in the groups below it; the text applied last still counts.
    h.applySearch(QString());
    h.selectNode(QStringLiteral("I."));
    codes = h.listColumn(0);
    QVERIFY(codes.contains(QStringLiteral("A00.0")) && codes.contains(QStringLiteral("B18.00")));
    QVERIFY(!codes.contains(QStringLiteral("C00.0")));

    // The node with no id lifts the restriction.
    h.selectNode(DatabaseContract::allChaptersTitle());
    // Every row is accepted again.
    QCOMPARE(h.module->Query.acceptedCount(), total);
    QCOMPARE(form.StatusText(), status);
}

// A code-like search text is matched across every group, whichever node is selected.
void TestDictionaryForm::codeSearchIgnoresGroup()
{
    Harness h;
    TDictionaryForm &form = *h.form;
    h.showActive();
    h.selectNode(QStringLiteral("B15-B19"));
    const QStringList group = h.listColumn(0);
    QVERIFY(!group.contains(QStringLiteral("A00.0")));

    // The box's text is read at the group selection: a code search there finds codes of every group.
    searchEdit(form)->setText(QStringLiteral("a0"));
    // Even under the C group, "a0" brings A codes.
    h.selectNode(QStringLiteral("C00-C97"));
    QStringList codes = h.listColumn(0);
    QVERIFY(codes.contains(QStringLiteral("A00.0")) && codes.contains(QStringLiteral("A01.1")));
    for (const QString &code : codes)
        QVERIFY2(code.contains(QStringLiteral("A0")), qPrintable(code));

    h.applySearch(QStringLiteral("b18.0"));
    codes = h.listColumn(0);
    // The exact codes of the fixture, in its order.
    QCOMPARE(codes, QStringList({"B18.0", "B18.00", "B18.09"}));
}

// When the tree selection fails partway, the steps after the failure are skipped.
void TestDictionaryForm::treeSelectionErrorSkipsTheRest()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("broken.gdb"));
    // The database is built without the procedure that the group selection needs.
    DatabaseFixtures::build(path, DatabaseFixtures::Fault::NoProcedure);
    Harness h(path);
    TDictionaryForm &form = *h.form;
    // A marker, to show the status line is not rewritten.
    countPanel(form)->setText(QStringLiteral("before"));
    // Sets the data set's current row directly and calls the handler by hand, so the exception
    // comes out here.
    h.module->BlocksTree.setCurrentIndex(0);
    QVERIFY_THROWS_EXCEPTION(AppError, form.BlocksTreeListSelectionChanged());
    // The refilter was never reached.
    QCOMPARE(h.refilters, 0);
    QCOMPARE(form.StatusText(), QStringLiteral("before"));
}

// A group whose answer differs from the stored one shows no list: one message, and the program
// ends as a start on a damaged database would.
void TestDictionaryForm::damagedGroupIsRefusedOnce()
{
    QTemporaryDir dir;
    const QString damaged = TestSupport::copyDatabase(QStringLiteral(FIXTURE_DB), dir.path());
    // Moves the first C block under the block titled C50, so the stored tree no longer matches
    // what is read back for that chapter.
    DatabaseFixtures::rewriteRows(damaged,
                                  {QStringLiteral("update blocks set parent_id = (select id from blocks "
                                                  "where title starting with 'C50') where series = 'C' "
                                                  "and block_no = 1")});
    Harness h(damaged);
    TDictionaryForm &form = *h.form;
    h.showActive();
    QStringList boxes;
    // Polls every 20 ms for a modal message box, records its text and accepts it, so the modal
    // loop returns and the test goes on.
    QTimer answer;
    answer.setInterval(20);
    connect(&answer, &QTimer::timeout, this, [&boxes] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            boxes.append(box->text());
            box->accept();
        }
    });
    answer.start();

    // A group the damage left alone shows its codes.
    h.selectNode(QStringLiteral("A00-A09"));
    // A group outside the damage lists normally and raises no message.
    QCOMPARE(h.listColumn(0).first(), QStringLiteral("A00.0"));
    QCOMPARE(boxes, QStringList());

    h.selectNode(QStringLiteral("C00-C14"));
    // Exactly one message, naming the database by its canonical path.
    QCOMPARE(boxes, QStringList{damagedDatabaseText(QFileInfo(h.path).canonicalFilePath())});
    // The list is emptied, the window is hidden and the database is disconnected.
    QCOMPARE(diseaseList(form)->model()->rowCount(), 0);
    QVERIFY(!form.isVisible());
    QVERIFY(!h.module->Database.connected());
}

// Typing in the tree finds nodes under collapsed parents, opens their ancestors and selects them.
void TestDictionaryForm::treeIncrementalSearchOpensCollapsedNodes()
{
    Harness h;
    TDictionaryForm &form = *h.form;
    h.showActive();
    QTreeView *tree = blocksTree(form);
    // The tree must have the focus so that typed keys go to its keyboard search.
    tree->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), tree);
    // Every node is closed, so the target starts hidden.
    tree->collapseAll();

    // Groups of the closed second chapter are found and shown.
    QTest::keyClicks(tree, QStringLiteral("c00-c1"));
    QModelIndex current = tree->currentIndex();
    QVERIFY2(current.data().toString().startsWith(QStringLiteral("C00-C14")),
             qPrintable(current.data().toString()));
    // Each ancestor of the found node has been expanded.
    for (QModelIndex up = current.parent(); up.isValid(); up = up.parent())
        QVERIFY(tree->isExpanded(up));
    QVERIFY(tree->selectionModel()->isSelected(current));
    // The tree's move is a selection change like any other.
    QCOMPARE(form.StatusText(), QStringLiteral("Total maladii: %1").arg(h.module->Query.recordCount()));
    QVERIFY(h.listColumn(0).contains(QStringLiteral("C00.0")));
    QVERIFY(!h.listColumn(0).contains(QStringLiteral("A00.0")));

    // After a pause a new search begins past the current node and wraps round.
    QTest::qWait(QApplication::keyboardInputInterval() + 100);
    QTest::keyClicks(tree, QStringLiteral("a"));
    current = tree->currentIndex();
    // The search for "a" matches regardless of case.
    QVERIFY2(current.data().toString().startsWith(QStringLiteral("A"), Qt::CaseInsensitive),
             qPrintable(current.data().toString()));
    QVERIFY(!tree->model()->data(current).toString().isEmpty());
}

// Each row gives a statement and the expected treeText. In "children in row order", c comes before
// b under a because c's row comes first. A parent id that no row has (9), or a null parent, puts
// the row at the top. A null id can never be a parent. A repeated id belongs to its first row. A
// row whose parent is itself goes to the top. In a loop, its first row in the result goes to the
// top: b there, a in the last case.
void TestDictionaryForm::treeShapes_data()
{
    QTest::addColumn<QString>("statement");
    QTest::addColumn<QString>("tree");

    QTest::newRow("children in row order, before their parents")
        << treeRowsStatement({"3 1 c", "1 -1 a", "2 1 b", "4 2 d", "5 -1 e"}) << "a(c,b(d)),e";
    QTest::newRow("missing or null parent key at the top")
        << treeRowsStatement({"1 -1 a", "2 9 b", "3 - c", "4 2 d"}) << "a,b(d),c";
    QTest::newRow("null key is nobody's parent")
        << treeRowsStatement({"1 -1 a", "- -1 all", "2 1 b"}) << "a(b),all";
    QTest::newRow("first row owns a repeated key")
        << treeRowsStatement({"1 -1 a", "1 -1 b", "2 1 c"}) << "a(c),b";
    QTest::newRow("own parent") << treeRowsStatement({"1 1 a", "2 1 b"}) << "a(b)";
    QTest::newRow("loop cut at its first row") << treeRowsStatement({"2 1 b", "1 2 a", "3 -1 c"}) << "b(a),c";
    QTest::newRow("rows below a loop keep their parent")
        << treeRowsStatement({"5 1 h", "1 3 a", "2 1 b", "3 2 c", "4 3 d"}) << "a(h,b(c(d)))";

    // A thousand levels, each row's parent in the row after it.
    const QString digits =
        QStringLiteral("(select 0 as d from rdb$database union all select 1 from rdb$database "
                       "union all select 2 from rdb$database union all select 3 from "
                       "rdb$database union all select 4 from rdb$database union all select 5 "
                       "from rdb$database union all select 6 from rdb$database union all "
                       "select 7 from rdb$database union all select 8 from rdb$database union "
                       "all select 9 from rdb$database)");
    QString chain;
    // Builds from the inside out: 1000 gives "1000", 999 gives "999(1000)", and so on down to
    // "1(2(...(1000)...))".
    for (int level = 1000; level >= 1; --level)
        chain = QString::number(level) + (chain.isEmpty() ? QString() : u'(' + chain + u')');
    QTest::newRow("a thousand levels, deepest row first")
        << QStringLiteral(
               "select n as id, case when n = 1 then -1 else n - 1 end as parent, "
               "cast(cast(n as integer) as varchar(20)) as title from "
               "(select a.d * 100 + b.d * 10 + c.d + 1 as n from %1 a, %1 b, %1 c) order by n desc")
               .arg(digits)
        << chain;
}

// Builds the tree model straight over the statement's rows and checks the shape, the node-row
// mapping and clearing on close.
void TestDictionaryForm::treeShapes()
{
    QFETCH(QString, statement);
    QFETCH(QString, tree);
    QTemporaryDir dir;
    // A module of its own, connected to a copy of the fixture, just to run the statement.
    TMainDataModule module;
    module.Database.setDBName(TestSupport::copyDatabase(QStringLiteral(FIXTURE_DB), dir.path()));
    module.Database.setConnected(true);
    FbDataSet rows(module.Database);
    rows.setSelectSQL(statement);
    // The model is made before the rows are opened, so the tester watches the load as well.
    BlocksTreeModel model(rows);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    rows.open();

    QCOMPARE(treeText(model), tree);
    // Every row is a node, and the node and its row find each other.
    int nodes = 0;
    // An explicit stack instead of recursion, so the thousand-level chain is walked without deep
    // calls.
    std::vector<QModelIndex> pending{QModelIndex()};
    while (!pending.empty()) {
        const QModelIndex parent = pending.back();
        pending.pop_back();
        for (int r = 0; r < model.rowCount(parent); ++r) {
            const QModelIndex node = model.index(r, 0, parent);
            // A node maps to its data set row, and that row maps back to the same index.
            QCOMPARE(model.indexOfDataSetRow(model.dataSetRow(node)), node);
            // Each node's text is the row's title column (column 2).
            QCOMPARE(node.data().toString(), rows.text(model.dataSetRow(node), 2));
            pending.push_back(node);
            ++nodes;
        }
    }
    // Each row appears as exactly one node.
    QCOMPARE(nodes, rows.recordCount());
    rows.close();
    // Closing the rows empties the model.
    QCOMPARE(model.rowCount(), 0);
    // Disconnected before the module is destroyed.
    module.Database.setConnected(false);
}

// handled says whether the window takes the event itself. Over the list, the search box, the tree
// or the tree label it scrolls that pane by the wheel-lines setting, positive down. A zero delta
// scrolls down, and a part of a notch (-15) still moves one line. A setting of zero or below moves
// nothing. Over the splitter or the status bar the event is left to the control.
void TestDictionaryForm::wheelRoutedByPosition_data()
{
    QTest::addColumn<QString>("over");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("listMove");
    QTest::addColumn<int>("treeMove");
    QTest::addColumn<bool>("handled");

    QTest::newRow("list, down") << "list" << 3 << -120 << 3 << 0 << true;
    QTest::newRow("list, up") << "list" << 3 << 120 << -3 << 0 << true;
    QTest::newRow("list, zero delta goes down") << "list" << 2 << 0 << 2 << 0 << true;
    QTest::newRow("list, one line") << "list" << 1 << -15 << 1 << 0 << true;
    QTest::newRow("search box counts as the right pane") << "search" << 3 << -120 << 3 << 0 << true;
    QTest::newRow("tree, down") << "tree" << 3 << -120 << 0 << 3 << true;
    QTest::newRow("tree, up") << "tree" << 3 << 120 << 0 << -3 << true;
    QTest::newRow("tree label counts as the left pane") << "label" << 2 << -120 << 0 << 2 << true;
    QTest::newRow("list, no lines") << "list" << 0 << -120 << 0 << 0 << true;
    QTest::newRow("tree, negative lines") << "tree" << -1 << -120 << 0 << 0 << true;
    QTest::newRow("splitter") << "splitter" << 3 << -120 << 0 << 0 << false;
    QTest::newRow("status bar") << "status" << 3 << -120 << 0 << 0 << false;
}

// A wheel event is routed by the pointer's position, whichever control receives it, and never
// moves the current row.
void TestDictionaryForm::wheelRoutedByPosition()
{
    QFETCH(QString, over);
    QFETCH(int, lines);
    QFETCH(int, delta);
    QFETCH(int, listMove);
    QFETCH(int, treeMove);
    QFETCH(bool, handled);

    Harness h;
    TDictionaryForm &form = *h.form;
    h.showActive();
    // Short enough for both panes to scroll.
    form.resize(600, 180);
    blocksTree(form)->expandAll();
    // The moves below need six lines of scrolling in both panes. The fixture's twelve tree nodes
    // have them only because a node's row is as tall as its book icon, which Qt draws through its
    // SVG plugins: without those (qt6-svg-plugins on Debian 13) the rows shrink and the tree fits.
    const QIcon book = form.blocksTreeModel()->index(0, 0).data(Qt::DecorationRole).value<QIcon>();
    QVERIFY2(!book.pixmap(blocksTree(form)->iconSize()).isNull(), "the tree's book icon cannot be drawn");
    QScrollBar *listBar = diseaseList(form)->verticalScrollBar();
    QScrollBar *treeBar = blocksTree(form)->verticalScrollBar();
    // At least six lines of range, so the start value of 3 can move 3 lines either way.
    QTRY_VERIFY(listBar->maximum() >= 6 && treeBar->maximum() >= 6);
    // The setting is read again when it changes.
    QApplication::setWheelScrollLines(lines);

    QPoint point;
    if (over == QLatin1String("list"))
        point = centreOf(diseaseList(form)->viewport());
    else if (over == QLatin1String("search"))
        point = centreOf(searchEdit(form));
    else if (over == QLatin1String("tree"))
        point = centreOf(blocksTree(form)->viewport());
    else if (over == QLatin1String("label"))
        point = centreOf(blocksTreeLabel(form));
    else if (over == QLatin1String("splitter"))
        point = centreOf(paneSplitter(form)->handle(1));
    else
        point = centreOf(statusLine(form));

    // Scrolling must not move the current row.
    const int currentBefore = h.currentRow();
    WheelSpy spy;
    // Whichever control receives the event, the pointer's position decides.
    for (QWidget *receiver : {static_cast<QWidget *>(searchEdit(form)), blocksTree(form)->viewport(),
                              diseaseList(form)->viewport()}) {
        // Reset each round, so every event starts from the middle of the range.
        listBar->setValue(3);
        treeBar->setValue(3);
        const int listBefore = listBar->value();
        const int treeBefore = treeBar->value();
        const int seenBefore = spy.seen;
        QWheelEvent event = wheelAt(point, delta);
        // The spy watches only this receiver, and only for this one event.
        receiver->installEventFilter(&spy);
        QApplication::sendEvent(receiver, &event);
        receiver->removeEventFilter(&spy);
        // The spy should see the event exactly when the window leaves it unhandled.
        QCOMPARE(spy.seen > seenBefore, !handled);
        // What the control under the pointer does with an event left to it is its own business.
        if (handled) {
            QCOMPARE(listBar->value() - listBefore, listMove);
            QCOMPARE(treeBar->value() - treeBefore, treeMove);
        }
    }
    QCOMPARE(h.currentRow(), currentBefore);
}

// Without a system tray, minimising keeps the window visible and minimised, and Restore is
// disabled.
void TestDictionaryForm::minimiseWithoutTrayStaysMinimised()
{
    if (QSystemTrayIcon::isSystemTrayAvailable())
        QSKIP("a system tray is present: the tray path is checked under X11");
    Harness h;
    TDictionaryForm &form = *h.form;
    h.showActive();
    // Minimised with no tray to hide into.
    form.showMinimized();
    QTest::qWait(100);
    QVERIFY(!form.tray().hiddenInTray());
    QVERIFY(form.isVisible());
    form.UpdateActions();
    QVERIFY(!action(form, "ActionRestore")->isEnabled());

    // BringForward undoes the minimise.
    form.BringForward();
    QTRY_VERIFY(!form.isMinimized());
    QVERIFY(form.isVisible());
}

// Exit hides the window, disconnects the database and empties both models.
void TestDictionaryForm::closingDisconnects()
{
    Harness h;
    TDictionaryForm &form = *h.form;
    h.showActive();
    QVERIFY(h.module->Database.connected());
    action(form, "ActionFileExit")->trigger();
    QVERIFY(!form.isVisible());
    QVERIFY(!h.module->Database.connected());
    QCOMPARE(diseaseList(form)->model()->rowCount(), 0);
    QCOMPARE(blocksTree(form)->model()->rowCount(), 0);
}

// QAbstractItemModelTester checks both view models through loading, filtering and disconnecting.
void TestDictionaryForm::modelsPassTheTester()
{
    // The testers watch the models from before the connect; they go with the window.
    Harness h(QStringLiteral(FIXTURE_DB), [](TDictionaryForm &bound) {
        // The testers are created in beforeConnect and parented to the window, so they see the
        // first load and are deleted with the window.
        for (QAbstractItemModel *model : {blocksTree(bound)->model(), diseaseList(bound)->model()})
            new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::QtTest,
                                         &bound);
    });
    TDictionaryForm &form = *h.form;
    // The connect filled the tree.
    QVERIFY(blocksTree(form)->model()->rowCount() > 0);
    h.showActive();
    h.selectNode(QStringLiteral("B15"));
    h.applySearch(QStringLiteral("a0"));
    h.applySearch(QStringLiteral("zzzz"));
    // Disconnecting empties the models with the testers still watching.
    h.module->Database.setConnected(false);
    QCOMPARE(diseaseList(form)->model()->rowCount(), 0);
}

namespace {

// A search text of one of the kinds a user or a paste may bring, drawn from random.
QString randomSearchText(QRandomGenerator &random)
{
    // bounded(8) picks a case. Cases 0 to 4 are one eighth each, and the default takes 5, 6 and 7,
    // three eighths.
    QString text;
    switch (random.bounded(8)) {
    case 0: { // any UTF-16 units, lone surrogates included
        // Any 16-bit value, so surrogate halves can appear unpaired.
        const int length = random.bounded(1, 12);
        for (int i = 0; i < length; ++i)
            text.append(QChar(char16_t(random.bounded(0x10000))));
        break;
    }
    case 1: { // control characters among letters
        const int length = random.bounded(1, 10);
        for (int i = 0; i < length; ++i)
            text.append(random.bounded(2) ? QChar(char16_t(random.bounded(0x20)))
                                          : QChar(u'a' + random.bounded(26)));
        break;
    }
    case 2: { // a long paste, now and then
        // Four times in five just a number below 100000.
        if (random.bounded(5) != 0) {
            text = QString::number(random.bounded(100000));
            break;
        }
        // Otherwise 200 to 4999 characters, or 200000 one time in a thousand.
        const int length = random.bounded(1000) == 0 ? 200000 : random.bounded(200, 5000);
        for (int i = 0; i < length; ++i)
            text.append(QChar(char16_t(random.bounded(0x20, 0x3000))));
        break;
    }
    case 3: // code-like
        // For example "K42.7", then cut to a random length from 1 to its full size, such as "K4".
        text = QString(QChar(u'A' + random.bounded(26))) + QString::number(random.bounded(100)) + u'.' +
               QString::number(random.bounded(10));
        text.truncate(random.bounded(1, text.size() + 1));
        break;
    case 4: // supplementary planes
        // One to four code points above the BMP, each stored as a surrogate pair.
        for (int i = random.bounded(1, 5); i > 0; --i)
            text.append(QString::fromUcs4(
                std::array<char32_t, 1>{char32_t(random.bounded(0x10000, 0x110000))}.data(), 1));
        break;
    default: { // lower-case words and fragments
        const int length = random.bounded(1, 8);
        for (int i = 0; i < length; ++i)
            text.append(QChar(u"aeioubcdlmnrst ăîşţ"[random.bounded(19)]));
        break;
    }
    }
    return text;
}

} // namespace

// Random search texts against the full database must keep the list, its row count and the current
// row consistent.
void TestDictionaryForm::fuzzSearchText()
{
    if (!TestSupport::haveFullDatabase())
        QSKIP("the full classification database has not been built");
    Harness h(QStringLiteral(FULL_DB));
    TDictionaryForm &form = *h.form;
    h.showActive();
    const int total = h.module->Query.recordCount();
    // The full database's row count as the test expects it.
    QCOMPARE(total, 10660);

    // A new seed each run, printed so that a failing sequence can be replayed with the same seed.
    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("seed %u", seed);
    QRandomGenerator random(seed);

    // A fresh seed every run, so the runs add up to far more texts than one of them tries; one run
    // stays a minute or two on an idle machine. NOSOLEX_FUZZ_STRINGS sets another sample (the
    // sanitizer run takes half of it; a long session on a spare machine may take millions).
    const int strings = qEnvironmentVariableIntValue("NOSOLEX_FUZZ_STRINGS") > 0
                            ? qEnvironmentVariableIntValue("NOSOLEX_FUZZ_STRINGS")
                            : 20000;
    for (int i = 0; i < strings; ++i) {
        const QString text = randomSearchText(random);
        // One text in 5000 is typed key by key instead of being set.
        if (i % 5000 == 0) {
            // Now and then through the keyboard, control characters and all.
            searchEdit(form)->clear();
            // Only the first 40 characters, to keep the keyed runs short.
            for (const QChar c : text.left(40)) {
                // ASCII letters and digits map to their Qt::Key through the upper-case code, since
                // Key_A to Key_Z and Key_0 to Key_9 equal those codes. Other characters go as
                // Key_unknown with the character as text.
                const Qt::Key key = c.isLetterOrNumber() && c.unicode() < 0x80
                                        ? Qt::Key(c.toUpper().unicode())
                                        : Qt::Key_unknown;
                QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
                QApplication::sendEvent(searchEdit(form), &press);
                QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
                QApplication::sendEvent(searchEdit(form), &release);
            }
        } else {
            searchEdit(form)->setText(text);
        }
        // Applies the text at once instead of waiting for the pause.
        form.searchBox().TypeTimerTimer();
        const int accepted = h.module->Query.acceptedCount();
        // The accepted count stays within 0 and the total.
        QVERIFY(accepted >= 0 && accepted <= total);
        // The view shows exactly the accepted rows.
        QCOMPARE(diseaseList(form)->model()->rowCount(), accepted);
        // The first row is current, or -1 when nothing matches.
        QCOMPARE(h.currentRow(), accepted > 0 ? 0 : -1);
        // Events are processed every 1000 texts, so queued work does not pile up over the loop.
        if (i % 1000 == 0)
            QCoreApplication::processEvents();
    }
    // An empty text brings back every row.
    h.applySearch(QString());
    QCOMPARE(h.module->Query.acceptedCount(), total);
}

QTEST_MAIN(TestDictionaryForm)
#include "tst_dictionaryform.moc"
