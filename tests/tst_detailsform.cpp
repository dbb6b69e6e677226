// The details window filled from the list's current row: its lines and link ranges, where it
// stands when shown and refilled, its fitted height, and the addresses its two links hand over.

#include "EnvironmentScope.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "UrlCatcher.h"
#include "WindowFixture.h"

#include "data/MainDataModuleUnit.h"
#include "shell/ReferenceLink.h"
#include "ui/DetailsFormUnit.h"
#include "ui/DetailsRichEdit.h"
#include "ui/DictionaryFormUnit.h"

#include <QAbstractTextDocumentLayout>
#include <QAccessible>
#include <QDesktopServices>
#include <QPointer>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

// Qt Test suite for the details window; init builds a fresh window fixture before every test
// function and every data row, and cleanup destroys it, so position, size and current row never
// carry over between cases.
class TestDetailsForm final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void filling();
    void emptyRow();
    void refillKeepsPosition();
    void escapeHidesAndNextShowingIsTopLeft_data();
    void escapeHidesAndNextShowingIsTopLeft();
    void minimisedIsRestored();
    void heightFitsWholeText();
    void heightNeverBeyondScreen();
    void linkClicks_data();
    void linkClicks();
    void keyboardOpensLinks_data();
    void keyboardOpensLinks();
    void linksExposedToAssistiveTechnology();
    void errorReportSurvivesAnyCode_data();
    void errorReportSurvivesAnyCode();
    void fullClassification();
    void originalAddress_data();
    void originalAddress();

private:
    void showDetails(const QString &code);
    int linkLineStart() const;
    QPoint charPoint(int position) const;
    void click(int pressPosition, int releasePosition, Qt::MouseButton button);
    bool contentFits() const;

    TestSupport::UrlCatcher m_catcher;
    std::unique_ptr<TestSupport::WindowFixture> m_window;
    QTemporaryDir *m_dir = nullptr;
    TMainDataModule *m_module = nullptr;
    TDictionaryForm *m_main = nullptr;
};

void TestDetailsForm::initTestCase()
{
    // Each address opened through QDesktopServices with these four schemes goes to the open slot
    // of m_catcher, which records it instead of starting a browser or mail program; every test
    // then reads the links' results from m_catcher.urls.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &m_catcher, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_catcher, "open");
}

void TestDetailsForm::cleanupTestCase()
{
    // The handlers are dropped at the end of the suite, because m_catcher is destroyed along with
    // this test object.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void TestDetailsForm::init()
{
    // FIXTURE_DB is a string literal macro naming the small test database the fixture opens.
    m_window = std::make_unique<TestSupport::WindowFixture>(QStringLiteral(FIXTURE_DB));
    // These three raw pointers borrow from the fixture and stay valid only until cleanup resets
    // m_window.
    m_main = m_window->main.get();
    m_module = m_window->module.get();
    m_dir = &m_window->directory;
    // The catcher outlives each fixture, so addresses caught by an earlier case are cleared here.
    m_catcher.urls.clear();
}

void TestDetailsForm::cleanup()
{
    // Destroying the fixture here leaves m_main, m_module and m_dir dangling until the next init
    // reassigns them.
    m_window.reset();
}

void TestDetailsForm::showDetails(const QString &code)
{
    // A failed QVERIFY2 returns only from this helper, so the calling test keeps running after a
    // row that cannot be made current; the failure is still recorded.
    QVERIFY2(m_window->makeCurrent(code), qPrintable(code));
    DictionaryForm->ActionDetailsExecute();
    // Lets the queued show, move and resize events settle before the caller reads geometry or
    // text.
    QCoreApplication::processEvents();
}

int TestDetailsForm::linkLineStart() const
{
    // Block 6 is the link line "Vezi originalul | Raporteaza greseala" in the eight-block layout
    // checked by filling(); every click offset in the tests is added to its start, so adding or
    // removing a line above it shifts them all.
    return DetailsForm->RichEdit->document()->findBlockByNumber(6).position();
}

// The middle of one character of the view's text, in viewport coordinates.
QPoint TestDetailsForm::charPoint(int position) const
{
    QTextCursor cursor(DetailsForm->RichEdit->document());
    cursor.setPosition(position);
    const QRect left = DetailsForm->RichEdit->cursorRect(cursor);
    cursor.setPosition(position + 1);
    const QRect right = DetailsForm->RichEdit->cursorRect(cursor);
    // The x value is the average of the caret's left edges before and after the character; for a
    // character spanning x 10 to 17 that gives 13. This assumes both positions lie on the same
    // visual line.
    return QPoint((left.left() + right.left()) / 2, left.center().y());
}

void TestDetailsForm::click(int pressPosition, int releasePosition, Qt::MouseButton button)
{
    // Mouse events go to the viewport, the widget a QTextEdit uses to receive clicks on its text.
    QWidget *viewport = DetailsForm->RichEdit->viewport();
    QTest::mousePress(viewport, button, {}, charPoint(pressPosition));
    // Press and release are given separately, so a case can start on one link and end on another.
    QTest::mouseRelease(viewport, button, {}, charPoint(releasePosition));
}

bool TestDetailsForm::contentFits() const
{
    const DetailsRichEdit *edit = DetailsForm->RichEdit;
    // Both conditions are needed: the bar must be hidden, and the document's laid-out height must
    // not exceed the visible area. isVisible is false while the window is hidden, so this helper
    // only means something after a showing.
    return !edit->verticalScrollBar()->isVisible() &&
           edit->document()->size().height() <= edit->viewport()->height();
}

void TestDetailsForm::filling()
{
    showDetails(QStringLiteral("A01.0"));
    TDetailsForm *form = DetailsForm;
    const DetailsRichEdit *edit = form->RichEdit;

    // DiseaseCode and the title both carry the code of the shown row.
    QCOMPARE(form->DiseaseCode, QStringLiteral("A01.0"));
    QCOMPARE(form->windowTitle(), QStringLiteral("A01.0"));
    QVERIFY(form->isVisible());
    QVERIFY(!form->isModal());
    QVERIFY(!form->FitToContent);
    // Splitting on newlines gives the eight blocks: heading and value for the name (0, 1), a blank
    // (2), heading and value for the code (3, 4), a blank (5), the link line (6) and an empty
    // final block (7).
    QCOMPARE(edit->toPlainText().split(u'\n'),
             (QStringList{"Denumire", "Febra tifoidă", "", "Cod", "A01.0", "",
                          "Vezi originalul | Raporteaza greseala", ""}));

    const QTextDocument *document = edit->document();
    // Blocks 0 and 3 are the headings, bold at 10 points; block 5, the blank before the links, is
    // checked separately at 8 points.
    for (int line : {0, 3}) {
        // begin().fragment() is the block's first fragment, which exists here because neither
        // heading is empty.
        const QTextCharFormat heading = document->findBlockByNumber(line).begin().fragment().charFormat();
        QVERIFY2(heading.fontWeight() >= QFont::Bold, qPrintable(QString::number(line)));
        QCOMPARE(heading.font().pointSize(), 10);
    }
    QCOMPARE(document->findBlockByNumber(5).charFormat().font().pointSize(), 8);

    // Every character that acts as a link, as (start, text) ranges.
    QList<std::pair<int, QString>> links;
    // Adjacent anchor fragments are merged, so one link split by formatting still counts once:
    // fragments "Vezi " at 100 and "originalul" at 105 become (100, "Vezi originalul").
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isAnchor())
                continue;
            if (!links.isEmpty() && links.last().first + links.last().second.size() == fragment.position())
                links.last().second += fragment.text();
            else
                links.append({fragment.position(), fragment.text()});
        }
    }
    const int start = linkLineStart();
    // The second link starts 18 after the first: 15 characters of "Vezi originalul" plus " | ".
    // The bar and the blanks around it are not anchors.
    QCOMPARE(links, (QList<std::pair<int, QString>>{{start, QStringLiteral("Vezi originalul")},
                                                    {start + 18, QStringLiteral("Raporteaza greseala")}}));

    // Filling leaves the caret at the very start with nothing selected.
    QCOMPARE(edit->textCursor().position(), 0);
    QVERIFY(!edit->textCursor().hasSelection());
}

void TestDetailsForm::emptyRow()
{
    // Searching for "zzz" accepts no rows, so there is no current row to show.
    MainDataModule->setSearchText(QStringLiteral("zzz"));
    MainDataModule->Refilter();
    QCOMPARE(MainDataModule->Query.acceptedCount(), 0);
    // The action is run directly, not through showDetails, because makeCurrent has no row it could
    // choose.
    DictionaryForm->ActionDetailsExecute();

    // With no row, the code and title are empty, while the headings and link line stay in place.
    QCOMPARE(DetailsForm->DiseaseCode, QString());
    QCOMPARE(DetailsForm->windowTitle(), QString());
    QCOMPARE(DetailsForm->RichEdit->toPlainText().split(u'\n'),
             (QStringList{"Denumire", "", "", "Cod", "", "", "Vezi originalul | Raporteaza greseala", ""}));
    // Offset 20 lies inside "Raporteaza greseala", which starts at 18; the mail link still opens,
    // and its subject ends just after the colon and blank.
    click(linkLineStart() + 20, linkLineStart() + 20, Qt::LeftButton);
    QCOMPARE(m_catcher.urls.size(), 1);
    QCOMPARE(QUrlQuery(m_catcher.urls.first()).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
             QStringLiteral("Nosolex: Suggest an error: "));
}

void TestDetailsForm::refillKeepsPosition()
{
    showDetails(QStringLiteral("A01.0"));
    // The first showing places the window at the top-left corner.
    QCOMPARE(DetailsForm->pos(), QPoint(0, 0));
    DetailsForm->move(200, 150);
    QCoreApplication::processEvents();
    QCOMPARE(DetailsForm->pos(), QPoint(200, 150));

    // Refilling while the window is still shown keeps the position the user moved it to, while the
    // title and block 4 take the new code.
    showDetails(QStringLiteral("A15.0"));
    QCOMPARE(DetailsForm->pos(), QPoint(200, 150));
    QCOMPARE(DetailsForm->windowTitle(), QStringLiteral("A15.0"));
    QCOMPARE(DetailsForm->RichEdit->document()->findBlockByNumber(4).text(), QStringLiteral("A15.0"));
}

void TestDetailsForm::escapeHidesAndNextShowingIsTopLeft_data()
{
    // Escape must hide the window whatever modifiers are held, including all three together.
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::newRow("alone") << Qt::KeyboardModifiers();
    QTest::newRow("shift") << Qt::KeyboardModifiers(Qt::ShiftModifier);
    QTest::newRow("ctrl") << Qt::KeyboardModifiers(Qt::ControlModifier);
    QTest::newRow("alt") << Qt::KeyboardModifiers(Qt::AltModifier);
    QTest::newRow("all three") << (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
}

void TestDetailsForm::escapeHidesAndNextShowingIsTopLeft()
{
    QFETCH(Qt::KeyboardModifiers, modifiers);
    showDetails(QStringLiteral("A01.0"));
    DetailsForm->move(240, 130);
    QCoreApplication::processEvents();
    // A QPointer becomes null if the form is deleted, so the check below tells hiding apart from
    // destroying.
    const QPointer<TDetailsForm> form = DetailsForm;

    // The key is sent to RichEdit, the widget inside the form that would hold focus.
    QTest::keyClick(DetailsForm->RichEdit, Qt::Key_Escape, modifiers);
    QVERIFY(form);
    QVERIFY(!form->isVisible());

    // After a hide, the next showing reuses the same object but puts it back at the top-left
    // corner, unlike a refill while visible.
    showDetails(QStringLiteral("A15.0"));
    QVERIFY(form->isVisible());
    QCOMPARE(form->pos(), QPoint(0, 0));
}

void TestDetailsForm::minimisedIsRestored()
{
    showDetails(QStringLiteral("A01.0"));
    DetailsForm->move(120, 90);
    // The window is moved before it is minimised, so the check below can show the restore keeps
    // that place.
    DetailsForm->setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    QVERIFY(DetailsForm->isMinimized());

    // Showing another row brings a minimised window back to normal state without moving it.
    showDetails(QStringLiteral("A15.0"));
    QVERIFY(!DetailsForm->isMinimized());
    QVERIFY(DetailsForm->isVisible());
    QCOMPARE(DetailsForm->pos(), QPoint(120, 90));
}

void TestDetailsForm::heightFitsWholeText()
{
    showDetails(QStringLiteral("A01.0"));
    const int width = DetailsForm->width();
    const int shortHeight = DetailsForm->height();
    // The short name of A01.0 leaves the whole text visible with no scroll bar.
    QVERIFY(contentFits());

    // The name of A15.0 wraps into more than two lines; width stays the same while the height
    // grows by at least two line spacings.
    showDetails(QStringLiteral("A15.0"));
    QCOMPARE(DetailsForm->width(), width);
    const QTextBlock name = DetailsForm->RichEdit->document()->findBlockByNumber(1);
    QVERIFY(name.layout()->lineCount() > 2);
    QVERIFY(DetailsForm->height() >= shortHeight + 2 * DetailsForm->fontMetrics().lineSpacing());
    QVERIFY(contentFits());
    // No more than the text needs: the space left under it is less than one line.
    QVERIFY(DetailsForm->RichEdit->viewport()->height() - DetailsForm->RichEdit->document()->size().height() <
            DetailsForm->fontMetrics().lineSpacing());

    // Rewrapping by the user's resizing asks for a new size, which is not obeyed...
    const int longHeight = DetailsForm->height();
    // Halving the width rewraps the text so that it needs more height, but the window does not
    // grow by itself, and the text no longer fits.
    DetailsForm->resize(width / 2, longHeight);
    QCoreApplication::processEvents();
    QCOMPARE(DetailsForm->height(), longHeight);
    QVERIFY(!contentFits());

    // ...until the next filling, which fits the narrower window again.
    showDetails(QStringLiteral("A15.0"));
    // The next filling keeps the user's narrower width and grows the height past the earlier
    // value.
    QCOMPARE(DetailsForm->width(), width / 2);
    QVERIFY(DetailsForm->height() > longHeight);
    QVERIFY(contentFits());
}

void TestDetailsForm::heightNeverBeyondScreen()
{
    // A window narrowed to a few letters a line needs far more height than the screen has.
    showDetails(QStringLiteral("A01.0"));
    // At 40 pixels wide only a few letters fit on a line, so A15.0's text needs more height than
    // any screen offers.
    DetailsForm->resize(40, DetailsForm->height());
    QCoreApplication::processEvents();
    showDetails(QStringLiteral("A15.0"));

    // availableGeometry leaves out the screen space that panels and task bars take.
    const QRect area = DetailsForm->screen()->availableGeometry();
    // The frame, title bar included, stays within the available area while still taking more than
    // half of it, and its top-left corner sits at the area's top-left corner.
    QVERIFY(DetailsForm->RichEdit->document()->size().height() > area.height());
    QVERIFY2(DetailsForm->frameGeometry().height() <= area.height(),
             qPrintable(QString::number(DetailsForm->frameGeometry().height())));
    QVERIFY(DetailsForm->height() > area.height() / 2);
    QCOMPARE(DetailsForm->frameGeometry().topLeft(), area.topLeft());
    // The view's scroll bar reaches the rest of the text.
    QVERIFY(!contentFits());
    // QTRY_VERIFY keeps processing events until its timeout, giving the scroll bar time to appear
    // after layout settles.
    QTRY_VERIFY(DetailsForm->RichEdit->verticalScrollBar()->isVisible());
}

void TestDetailsForm::linkClicks_data()
{
    // Offsets into the link line "Vezi originalul | Raporteaza greseala".
    QTest::addColumn<int>("press");
    QTest::addColumn<int>("release");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QString>("expected");

    const QString reference = QStringLiteral("https://icd.who.int/browse10/2019/en#/A01.0");
    // Left and right buttons both open a link, even when press and release fall on different
    // characters of the same link, such as 2 and 12 or 14 and 0.
    QTest::newRow("left on Vezi originalul") << 2 << 12 << Qt::LeftButton << reference;
    QTest::newRow("right on Vezi originalul") << 14 << 0 << Qt::RightButton << reference;
    QTest::newRow("left on Raporteaza greseala") << 18 << 36 << Qt::LeftButton << "mailto";
    QTest::newRow("right on Raporteaza greseala") << 25 << 25 << Qt::RightButton << "mailto";
    // Pressing on one link and releasing on the other opens nothing, whichever button is used.
    QTest::newRow("press on one, release on the other") << 5 << 25 << Qt::LeftButton << QString();
    QTest::newRow("right press on one, release on the other") << 25 << 5 << Qt::RightButton << QString();
    // Blanks, the bar, and a press on the bar ending on a link all open nothing; press and release
    // must both land on the same link.
    QTest::newRow("blank before the bar") << 15 << 15 << Qt::LeftButton << QString();
    QTest::newRow("bar") << 16 << 16 << Qt::RightButton << QString();
    QTest::newRow("blank after the bar") << 17 << 17 << Qt::LeftButton << QString();
    QTest::newRow("press on the bar, release on a link") << 16 << 20 << Qt::LeftButton << QString();
    // The middle button opens nothing, even on a link.
    QTest::newRow("middle button") << 5 << 5 << Qt::MiddleButton << QString();
}

void TestDetailsForm::linkClicks()
{
    QFETCH(int, press);
    QFETCH(int, release);
    QFETCH(Qt::MouseButton, button);
    QFETCH(QString, expected);

    showDetails(QStringLiteral("A01.0"));
    const int start = linkLineStart();
    click(start + press, start + release, button);

    // An empty expected value means no address at all; "mailto" checks the scheme and the decoded
    // subject; any other value must match exactly.
    if (expected.isEmpty()) {
        QCOMPARE(m_catcher.urls, QList<QUrl>());
    } else if (expected == u"mailto") {
        QCOMPARE(m_catcher.urls.size(), 1);
        QCOMPARE(m_catcher.urls.first().scheme(), expected);
        QCOMPARE(
            QUrlQuery(m_catcher.urls.first()).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
            QStringLiteral("Nosolex: Suggest an error: A01.0"));
    } else {
        QCOMPARE(m_catcher.urls.size(), 1);
        QCOMPARE(m_catcher.urls.first().toString(), expected);
    }
    // Opening a link never closes the details window.
    QVERIFY(DetailsForm->isVisible());
}

void TestDetailsForm::keyboardOpensLinks_data()
{
    // The keys are stored as ints and cast back to Qt::Key when sent.
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("expected");

    const QString reference = QStringLiteral("https://icd.who.int/browse10/2019/en#/A01.0");
    // Tab reaches the first link and a second Tab the next one, while Backtab steps back; Return,
    // keypad Enter and Space all open the focused link.
    QTest::newRow("Tab, Enter") << QList<int>{Qt::Key_Tab, Qt::Key_Return} << reference;
    QTest::newRow("Tab, Space") << QList<int>{Qt::Key_Tab, Qt::Key_Space} << reference;
    QTest::newRow("Tab, keypad Enter") << QList<int>{Qt::Key_Tab, Qt::Key_Enter} << reference;
    QTest::newRow("Tab twice, Enter") << QList<int>{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return} << "mailto";
    QTest::newRow("Tab twice, Space") << QList<int>{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Space} << "mailto";
    QTest::newRow("Tab twice, back, Enter")
        << QList<int>{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Return} << reference;
    // Without a Tab, no link has focus, so Enter and Space open nothing.
    QTest::newRow("Enter with no link selected") << QList<int>{Qt::Key_Return} << QString();
    QTest::newRow("Space with no link selected") << QList<int>{Qt::Key_Space} << QString();
}

void TestDetailsForm::keyboardOpensLinks()
{
    QFETCH(QList<int>, keys);
    QFETCH(QString, expected);

    showDetails(QStringLiteral("A01.0"));
    // Key events only reach the form once it is exposed, active and has RichEdit focused, so each
    // of these steps is awaited in turn.
    QVERIFY(QTest::qWaitForWindowExposed(DetailsForm));
    DetailsForm->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(DetailsForm));
    QTRY_COMPARE(QApplication::focusWidget(), DetailsForm->RichEdit);
    // Focus is read again before each key, so keys follow focus if a Tab moves it to another
    // widget.
    for (const int key : keys)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));

    if (expected.isEmpty()) {
        QCOMPARE(m_catcher.urls, QList<QUrl>());
    } else {
        QCOMPARE(m_catcher.urls.size(), 1);
        if (expected == u"mailto")
            QCOMPARE(QUrlQuery(m_catcher.urls.first())
                         .queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
                     QStringLiteral("Nosolex: Suggest an error: A01.0"));
        else
            QCOMPARE(m_catcher.urls.first().toString(), expected);
    }
    // The text stays as filled, and the window open.
    QCOMPARE(DetailsForm->RichEdit->toPlainText().section(u'\n', 4, 4), QStringLiteral("A01.0"));
    QVERIFY(DetailsForm->isVisible());
}

void TestDetailsForm::linksExposedToAssistiveTechnology()
{
    showDetails(QStringLiteral("A01.0"));
    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(DetailsForm->RichEdit);
    QVERIFY(view);
    // The view's accessible name carries the whole text: it starts with the first heading and
    // contains the code.
    QVERIFY(view->text(QAccessible::Name).contains(QStringLiteral("A01.0")));
    QVERIFY(view->text(QAccessible::Name).startsWith(QStringLiteral("Denumire")));
    // Only the two links are children; the bar and the other lines are not.
    QCOMPARE(view->childCount(), 2);
    QStringList names;
    for (int i = 0; i < view->childCount(); ++i) {
        QAccessibleInterface *link = view->child(i);
        // Each child must be a focusable link whose parent and index lead back to the view.
        QCOMPARE(link->role(), QAccessible::Link);
        QVERIFY(link->state().focusable);
        QCOMPARE(link->parent(), view);
        QCOMPARE(view->indexOfChild(link), i);
        names.append(link->text(QAccessible::Name));
    }
    QCOMPARE(names, QStringList({"Vezi originalul", "Raporteaza greseala"}));

    // Pressing a link through its action opens it as a click does.
    QAccessibleActionInterface *press = view->child(1)->actionInterface();
    QVERIFY(press);
    QVERIFY(press->actionNames().contains(QAccessibleActionInterface::pressAction()));
    press->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(m_catcher.urls.size(), 1);
    QCOMPARE(m_catcher.urls.first().scheme(), QStringLiteral("mailto"));

    // Refilled for another row, the same two links, now carrying the new code.
    showDetails(QStringLiteral("A15.0"));
    // The interface fetched before the refill still reports two links, and pressing the first
    // opens an address ending in the new code rather than the one from the first filling.
    QCOMPARE(view->childCount(), 2);
    view->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(m_catcher.urls.size(), 2);
    QVERIFY(m_catcher.urls.last().toString().endsWith(QStringLiteral("#/A15.0")));
}

void TestDetailsForm::errorReportSurvivesAnyCode_data()
{
    QTest::addColumn<QString>("code");
    // Codes containing characters that carry meaning in addresses or need percent escapes: '&',
    // '=', '#', '%', '?', '/', ';', '+', blanks and non-ASCII letters.
    QTest::newRow("plain") << "A01.0";
    QTest::newRow("ampersand and equals") << "A&B=C";
    QTest::newRow("hash") << "A#01";
    QTest::newRow("percent escape lookalike") << "A%20%zz";
    QTest::newRow("blanks and plus") << " A 01+1 ";
    QTest::newRow("query and slash") << "A?/01;x";
    QTest::newRow("diacritics") << "Ă01.ş";
}

void TestDetailsForm::errorReportSurvivesAnyCode()
{
    QFETCH(QString, code);
    showDetails(QStringLiteral("A01.0"));
    // DiseaseCode is overwritten after filling, so the addresses below are built from this code
    // while the text on screen still shows A01.0.
    DetailsForm->DiseaseCode = code;
    const int start = linkLineStart();
    // Offset 20 opens the mail link and offset 5 the reference, in that order, so urls[0] is the
    // mail and urls[1] the reference.
    click(start + 20, start + 20, Qt::LeftButton);
    click(start + 5, start + 5, Qt::LeftButton);
    QCOMPARE(m_catcher.urls.size(), 2);

    // Read back from the encoded text, which is what the mail program and the browser get.
    const QByteArray mailText = m_catcher.urls.at(0).toEncoded();
    // No raw blank may reach the encoded text; for example, " A 01+1 " must arrive escaped.
    QVERIFY2(!mailText.contains(' '), mailText.constData());
    // StrictMode rejects malformed percent escapes, so an unescaped "%zz" from "A%20%zz" would
    // make the address invalid.
    const QUrl mail = QUrl::fromEncoded(mailText, QUrl::StrictMode);
    QVERIFY(mail.isValid());
    QCOMPARE(mail.scheme(), QStringLiteral("mailto"));
    // The path keeps the mail address, and there is no fragment, so the '#' in "A#01" stayed
    // inside the subject.
    QVERIFY(mail.path().contains(u'@'));
    QVERIFY(!mail.hasFragment());
    const QUrlQuery query(mail);
    // Exactly one query item shows that the '&' and '=' in "A&B=C" did not split the subject.
    QCOMPARE(query.queryItems().size(), 1);
    QCOMPARE(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
             QStringLiteral("Nosolex: Suggest an error: ") + code);

    const QUrl reference = QUrl::fromEncoded(m_catcher.urls.at(1).toEncoded(), QUrl::StrictMode);
    QVERIFY(reference.isValid());
    const QString expected = BuildBrowserUrl(code);
    // The expected string is split at its first '#': everything after it must equal the decoded
    // fragment, and everything before it the address without its fragment.
    QCOMPARE(reference.fragment(QUrl::FullyDecoded), expected.section(u'#', 1, -1));
    QCOMPARE(reference.adjusted(QUrl::RemoveFragment).toString(), expected.section(u'#', 0, 0));
}

void TestDetailsForm::fullClassification()
{
    // This test only runs when the full classification database has been built.
    if (!TestSupport::haveFullDatabase())
        QSKIP("The full classification database was not built");
    // Bound to the main window before it connects: the window sees the rows arrive.
    QTemporaryDir directory;
    const auto opened =
        TestSupport::openModule(QStringLiteral(FULL_DB), directory.path(), {},
                                [this](TMainDataModule &module) { m_main->ConnectDataModule(&module); });
    TMainDataModule &full = *opened;
    // The guard points MainDataModule back at the fixture's module and reconnects the main window
    // even when a check returns early; declared after opened, it runs before the full module is
    // destroyed.
    const auto restore = qScopeGuard([this] {
        MainDataModule = m_module;
        m_main->ConnectDataModule(m_module);
    });

    showDetails(QStringLiteral("A01.0"));
    // The expected name comes from the full database's current row rather than a fixed string.
    const QString name = full.Query.fieldText(QStringLiteral("name"));
    QVERIFY(!name.isEmpty());
    // Today's lines, then the WHO's notes where the empty last line stood.
    QCOMPARE(DetailsForm->RichEdit->toPlainText().split(u'\n').mid(0, 8),
             (QStringList{"Denumire", name, "", "Cod", "A01.0", "", "Vezi originalul | Raporteaza greseala",
                          "La codul A01.0"}));

    const int start = linkLineStart();
    // Offset 5 opens the reference link and offset 25 the error report.
    click(start + 5, start + 5, Qt::LeftButton);
    click(start + 25, start + 25, Qt::LeftButton);
    QCOMPARE(m_catcher.urls.size(), 2);
    QCOMPARE(m_catcher.urls.at(0).toString(), QStringLiteral("https://icd.who.int/browse10/2019/en#/A01.0"));
    QCOMPARE(QUrlQuery(m_catcher.urls.at(1)).queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
             QStringLiteral("Nosolex: Suggest an error: A01.0"));
}

void TestDetailsForm::originalAddress_data()
{
    QTest::addColumn<QString>("code");
    // The settings column holds the raw contents of a configuration file; an empty value means no
    // file is written.
    QTest::addColumn<QByteArray>("settings");
    QTest::addColumn<QString>("address");

    QTest::newRow("subcategory, WHO's 2019 browser")
        << "A01.0" << QByteArray() << "https://icd.who.int/browse10/2019/en#/A01.0";
    QTest::newRow("three-character category, WHO's 2019 browser")
        << "A16" << QByteArray() << "https://icd.who.int/browse10/2019/en#/A16";
    // The 2003 volume copy is set under [reference] as volume2003, alongside an empty [database]
    // name.
    const QByteArray volume = "[database]\nname=\n\n[reference]\nvolume2003=http://intranet.example/icd/"
                              "vol1htm2003/\n";
    // The page and anchor come from the code: A01.0 gives ga00.htm#a01 and A16 gives ga15.htm#a16,
    // each appended to the configured base.
    QTest::newRow("subcategory, a copy of the 2003 volume")
        << "A01.0" << volume << "http://intranet.example/icd/vol1htm2003/ga00.htm#a01";
    QTest::newRow("three-character category, a copy of the 2003 volume")
        << "A16" << volume << "http://intranet.example/icd/vol1htm2003/ga15.htm#a16";
    // Builds a file that holds only the [reference] section with the given volume2003 value.
    const auto base = [](const QByteArray &value) { return "[reference]\nvolume2003=" + value + '\n'; };
    // An https base and a file base naming a folder are both accepted, and the page is appended to
    // them in the same way.
    QTest::newRow("a copy served over https")
        << "A01.0" << base("https://intranet.example/icd/") << "https://intranet.example/icd/ga00.htm#a01";
    QTest::newRow("a copy in a local folder")
        << "A01.0" << base("file://" SOURCE_DIR "/data/") << "file://" SOURCE_DIR "/data/ga00.htm#a01";
    // Anything else is refused, once, and the link opens the WHO's browser.
    const QString browser = QStringLiteral("https://icd.who.int/browse10/2019/en#/A01.0");
    // Each of these values falls back to the browser address: other schemes, a file address naming
    // a file, no scheme, or a value starting with dashes.
    QTest::newRow("javascript:") << "A01.0" << base("javascript:alert(1)//") << browser;
    QTest::newRow("data:") << "A01.0" << base("data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==")
                           << browser;
    QTest::newRow("vbscript:") << "A01.0" << base("vbscript:msgbox(1)") << browser;
    QTest::newRow("another scheme") << "A01.0" << base("ftp://intranet.example/icd/") << browser;
    QTest::newRow("file: naming a file") << "A01.0" << base("file:///etc/shadow#") << browser;
    QTest::newRow("no scheme") << "A01.0" << base("intranet.example/icd/") << browser;
    QTest::newRow("an option of the opener") << "A01.0" << base("--version") << browser;
}

void TestDetailsForm::originalAddress()
{
    QFETCH(QString, code);
    QFETCH(QByteArray, settings);
    QFETCH(QString, address);
    TestSupport::EnvironmentScope environment;
    // The system configuration path names a file that is never created, and the user configuration
    // home is the fixture directory, so the file written below is the one the settings come from.
    environment.set("NOSOLEX_SYSTEM_CONFIG", m_dir->filePath(QStringLiteral("no-system.conf")));
    environment.set("XDG_CONFIG_HOME", m_dir->path());
    // The QFile closes when this block ends, which writes its contents out before showDetails
    // reads the settings.
    if (!settings.isEmpty()) {
        QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("nosolex")));
        QFile file(m_dir->filePath(QStringLiteral("nosolex/nosolex.conf")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(settings);
    }
    // The log of a refusal lies in the current directory.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir->path()));
    // The guard restores the earlier directory on every exit, including failed checks and the
    // early return below.
    const auto back = qScopeGuard([&previous] { QDir::setCurrent(previous); });
    showDetails(code);
    // The reference link is clicked twice: both clicks must give the same address, yet a refusal
    // is logged only once.
    click(linkLineStart() + 5, linkLineStart() + 5, Qt::LeftButton);
    click(linkLineStart() + 5, linkLineStart() + 5, Qt::LeftButton);
    QCOMPARE(m_catcher.urls.size(), 2);
    QCOMPARE(m_catcher.urls.first().toString(), address);
    QCOMPARE(m_catcher.urls.last(), m_catcher.urls.first());
    const QByteArray log = TestSupport::fileBytes(m_dir->filePath(QStringLiteral("nosolexd.log")));
    // A log is expected only when settings exist and the address fell back to the browser; in
    // every other case the log file must be empty.
    if (settings.isEmpty() || !address.startsWith(u"https://icd.who.int/")) {
        QCOMPARE(log, QByteArray());
        return;
    }
    // Refused once in a run, naming the file and the key.
    QVERIFY2(log.count('\n') == 1 &&
                 TestSupport::containsInOrder(QString::fromUtf8(log),
                                              {m_dir->filePath(QStringLiteral("nosolex/nosolex.conf")),
                                               QStringLiteral("volume2003"), QStringLiteral("[reference]")}),
             log.constData());
}

// QTEST_MAIN supplies main(), which creates the application object and runs every private slot of
// the suite in order.
QTEST_MAIN(TestDetailsForm)
#include "tst_detailsform.moc"
