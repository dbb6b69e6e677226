// Copying a code for a record: Ctrl+C on the list, the list's context menu, the details window's
// context menu; the search box's own copy is unchanged; the status line says what was copied.

#include "MainWindowParts.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "WindowFixture.h"

#include "data/MainDataModuleUnit.h"
#include "ui/DetailsFormUnit.h"
#include "ui/DetailsRichEdit.h"
#include "ui/DictionaryFormUnit.h"

#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Each test gets a new window fixture from init and loses it in cleanup, so the current row, the
// details window and the clipboard start from the same state every time.
class TestCopyCode final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void ctrlCOnTheList();
    void menus_data();
    void menus();
    void searchBoxCopiesItsSelection();

private:
    void makeCurrent(const QString &code);
    // The context menu that opens now, its item of that text triggered.
    void chooseFromMenu(const QString &item);

    // Owns the window; m_main and m_module point into it and are valid only between init and
    // cleanup.
    std::unique_ptr<TestSupport::WindowFixture> m_window;
    TDictionaryForm *m_main = nullptr;
    TMainDataModule *m_module = nullptr;
};

void TestCopyCode::init()
{
    m_window = std::make_unique<TestSupport::WindowFixture>(QStringLiteral(FIXTURE_DB));
    m_main = m_window->main.get();
    m_module = m_window->module.get();
    m_main->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_main));
    m_module->Refilter();
    // The clipboard is seeded with a known text, so a copy that does nothing fails the comparisons
    // instead of finding a code left by an earlier test.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
}

void TestCopyCode::cleanup()
{
    m_window.reset();
}

void TestCopyCode::makeCurrent(const QString &code)
{
    // QVERIFY2 returns from this helper only; the failure is still recorded against the calling
    // test, and the message names the code that could not be made current.
    QVERIFY2(m_window->makeCurrent(code), qPrintable(code));
}

void TestCopyCode::chooseFromMenu(const QString &item)
{
    QMenu *menu = nullptr;
    // Polls until the popup opened by the sent context-menu event is the active popup widget; the
    // assignment inside the condition keeps the menu that was found.
    QTRY_VERIFY((menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())));
    for (QAction *action : menu->actions()) {
        if (action->text() == item) {
            action->trigger();
            // The menu is closed after triggering, so no popup is left open when the next step
            // runs.
            menu->close();
            return;
        }
    }
    // Reached only when no action's text equals the item exactly; the failure message names the
    // item looked for.
    QFAIL(qPrintable(item));
}

void TestCopyCode::ctrlCOnTheList()
{
    makeCurrent(QStringLiteral("A01.0"));
    // The list is reached with Tab, as the keyboard reaches it.
    TestSupport::diseaseList(*m_main)->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), TestSupport::diseaseList(*m_main));
    // The window's actions are refreshed once the list holds focus, before Ctrl+C is sent to it.
    m_main->UpdateActions();
    QTest::keyClick(TestSupport::diseaseList(*m_main), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("A01.0"));
    // The status line shows the prefix "Copiat: " followed by exactly the text put on the
    // clipboard.
    QCOMPARE(TestSupport::hintPanel(*m_main)->text(), QStringLiteral("Copiat: A01.0"));
    // A code as the list shows it: a category without subcategories has no dot.
    makeCurrent(QStringLiteral("A16"));
    // The list keeps the focus it got above, so the second Ctrl+C needs no focus step.
    QTest::keyClick(TestSupport::diseaseList(*m_main), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("A16"));
}

void TestCopyCode::menus_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("copied");
    QTest::newRow("list, code") << "list"
                                << "Copiază codul"
                                << "A01.0";
    QTest::newRow("list, code and name") << "list"
                                         << "Copiază codul și denumirea"
                                         << "A01.0 Febra tifoidă";
    QTest::newRow("details, code") << "details"
                                   << "Copiază codul"
                                   << "A01.0";
    QTest::newRow("details, code and name") << "details"
                                            << "Copiază codul și denumirea"
                                            << "A01.0 Febra tifoidă";
}

void TestCopyCode::menus()
{
    QFETCH(QString, where);
    QFETCH(QString, item);
    QFETCH(QString, copied);
    if (where == u"list") {
        // The menu acts on the row under the pointer, whichever row was current.
        makeCurrent(QStringLiteral("A15.0"));
        QTableView *list = TestSupport::diseaseList(*m_main);
        int row = 0;
        // Finds the row whose first column is A01.0; the loop has no bound, so the fixture must
        // hold that code.
        while (list->model()->index(row, 0).data().toString() != u"A01.0")
            ++row;
        // The pointer goes to the centre of column 1 of A01.0's row, a row other than the current
        // A15.0.
        const QPoint point = list->visualRect(list->model()->index(row, 1)).center();
        // The position is in viewport coordinates and the global position is mapped from the same
        // point, as a right-click on the viewport delivers them.
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, list->viewport()->mapToGlobal(point));
        QApplication::sendEvent(list->viewport(), &event);
        chooseFromMenu(item);
        // Choosing from the menu leaves the row under the pointer, A01.0, as the current row.
        QCOMPARE(m_module->Query.fieldText(QStringLiteral("complete_code")), QStringLiteral("A01.0"));
    } else {
        makeCurrent(QStringLiteral("A01.0"));
        m_main->ExecuteAction(TestSupport::action(*m_main, "ActionDetails"));
        // Another row current meanwhile: the details' own code is copied.
        makeCurrent(QStringLiteral("A15.0"));
        DetailsRichEdit *edit = DetailsForm->RichEdit;
        // Any point inside the rich edit opens its menu; (5, 5) lies just inside the top-left
        // corner of its viewport.
        const QPoint point(5, 5);
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, edit->viewport()->mapToGlobal(point));
        QApplication::sendEvent(edit->viewport(), &event);
        chooseFromMenu(item);
    }
    // Both branches end with the same two checks on the clipboard and the status line.
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    QCOMPARE(TestSupport::hintPanel(*m_main)->text(), QStringLiteral("Copiat: ") + copied);
}

void TestCopyCode::searchBoxCopiesItsSelection()
{
    makeCurrent(QStringLiteral("A01.0"));
    QLineEdit *box = TestSupport::searchEdit(*m_main);
    box->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), box);
    box->setText(QStringLiteral("holera"));
    // setSelection(0, 4) selects the first four characters, so from "holera" the copy gives
    // "hole".
    box->setSelection(0, 4);
    m_main->UpdateActions();
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("hole"));
    // The box's own copy leaves the status line empty; only a copied code is reported there.
    QCOMPARE(TestSupport::hintPanel(*m_main)->text(), QString());
}

QTEST_MAIN(TestCopyCode)
#include "tst_copycode.moc"
