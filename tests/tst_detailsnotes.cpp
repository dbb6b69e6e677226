// The details window over a database with notes (the sample classification with notes of our own
// at every level, tests/fixtures/sample-notes.tsv): what shows under the details' lines, and the
// references that lead to other rows and groups, by mouse, keyboard and assistive technology, and
// back; the introductions, folded until opened, and the texts that lead to them; references to
// codes the WHO moved; a level with more notes than a screen holds; a database of an earlier
// builder. Without notes the window is today's (tst_detailsform).

#include "DatabaseDamage.h"
#include "DatabaseFixtures.h"
#include "MainWindowParts.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "WindowFixture.h"

#include "data/DatabaseContract.h"
#include "data/MainDataModuleUnit.h"
#include "data/NoteText.h"
#include "mkdb/DatabaseBuilder.h"
#include "mkdb/NotesBuilder.h"
#include "ui/BlocksTreeModel.h"
#include "ui/DetailsFormUnit.h"
#include "ui/DetailsRichEdit.h"
#include "ui/DictionaryFormUnit.h"

#include <QAccessible>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextList>
#include <QTreeView>
#include <QtTest>

#include <memory>

#include <zlib.h>

// Checks what the details window shows when the database carries notes: the lines under each code,
// which references become links, where following them leads, how chapter introductions fold and
// open, and how far long notes are cut. init opens the notes fixture before every test, and some
// tests reopen the window over a different database through open. Each test makes a code current
// and runs the details action through showDetails. It then reads the details editor's plain text,
// text blocks, link ranges and accessible children. Links are followed through activate, by mouse,
// keyboard or assistive technology, and the form's history records the pages that can be returned
// to.
class TestDetailsNotes final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void notesOfEveryLevel();
    void referenceLeads_data();
    void referenceLeads();
    void backReturns();
    void tallNotesScroll();
    void notesReadByAssistiveTechnology();
    void introductionOpensAndFolds_data();
    void introductionOpensAndFolds();
    void whoIntroductionsReached_data();
    void whoIntroductionsReached();
    void movedCodesLeadWhereTheyWent();
    void crowdedNotesShowTheirBeginning();
    void earlierDatabaseShowsAsBefore();

private:
    // Destroys the current window fixture and builds a new one over the given database file.
    void open(const QString &database);
    // Makes the code the current row of the list, then runs the details action, the same action
    // the window's command runs.
    void showDetails(const QString &code);
    // Splits the editor's plain text at newlines, one entry per text block, so an index here is
    // read as the block number that findBlockByNumber takes elsewhere in these tests.
    QStringList shownLines() const;
    QString lineAtCaret() const;
    // Position of the first link whose text matches, counted in the order of Links(), or -1 when
    // no link has that text.
    int linkIndex(const QString &text) const;
    // Selects the first blocks-tree row whose TITLE begins with the given prefix, and fails the
    // test when no row does.
    void selectGroup(const QString &titleStart);
    QString treeTitle() const;
    QString currentCode() const;
    // Activates the link with this text: "mouse", "keyboard" (Tab to it, then Enter) or "accessible".
    void activate(const QString &link, const QString &how);

    // Owns the main window and data module for one test; cleanup and open release it.
    std::unique_ptr<TestSupport::WindowFixture> m_window;
    // Borrowed from m_window; it is valid only until m_window is reset.
    TDictionaryForm *m_main = nullptr;
    TMainDataModule *m_module = nullptr;
};

void TestDetailsNotes::init()
{
    open(QStringLiteral(NOTES_FIXTURE_DB));
}

void TestDetailsNotes::open(const QString &database)
{
    // The old fixture is torn down before the new one is built, so two fixtures' windows never
    // exist at once.
    m_window.reset();
    m_window = std::make_unique<TestSupport::WindowFixture>(database);
    m_main = m_window->main.get();
    m_module = m_window->module.get();
    m_main->show();
    // A test only runs against a database whose notes were loaded.
    QVERIFY(m_module->Notes.available());
}

QStringList TestDetailsNotes::shownLines() const
{
    // A list item or heading occupies its own block, so it comes out as its own line here.
    return DetailsForm->RichEdit->toPlainText().split(u'\n');
}

QString TestDetailsNotes::lineAtCaret() const
{
    return DetailsForm->RichEdit->textCursor().block().text();
}

int TestDetailsNotes::linkIndex(const QString &text) const
{
    // The tests expect Links() in reading order, with the window's two action links first.
    const QList<DetailsRichEdit::LinkRange> &links = DetailsForm->RichEdit->Links();
    for (int i = 0; i < links.size(); ++i) {
        if (links[i].text == text)
            return i;
    }
    return -1;
}

void TestDetailsNotes::cleanup()
{
    // Each test's window is destroyed before the next init builds a fresh one.
    m_window.reset();
}

void TestDetailsNotes::showDetails(const QString &code)
{
    // Passes the code as the failure message, so a code the list cannot reach is named in the test
    // report.
    QVERIFY2(m_window->makeCurrent(code), qPrintable(code));
    m_main->ExecuteAction(TestSupport::action(*m_main, "ActionDetails"));
    // Lets the details form fill and lay out before the test inspects it.
    QCoreApplication::processEvents();
}

void TestDetailsNotes::selectGroup(const QString &titleStart)
{
    const BlocksTreeModel *model = m_main->blocksTreeModel();
    const FbDataSet &tree = m_module->BlocksTree;
    const int title = tree.fieldIndex(QStringLiteral("TITLE"));
    // A linear scan over the dataset; the first title that matches wins, so a prefix such as "I. "
    // has to be unique enough to pick the intended node.
    for (int row = 0; row < tree.recordCount(); ++row) {
        if (tree.text(row, title).startsWith(titleStart)) {
            // The dataset row is turned into the tree model's index, because the view selects by
            // model index.
            TestSupport::blocksTree(*m_main)->setCurrentIndex(model->indexOfDataSetRow(row));
            return;
        }
    }
    QFAIL(qPrintable(titleStart));
}

QString TestDetailsNotes::treeTitle() const
{
    // The title currently shown by the selected tree node, matched by prefix against the expected
    // value.
    return TestSupport::blocksTree(*m_main)->currentIndex().data().toString();
}

QString TestDetailsNotes::currentCode() const
{
    // The complete_code of the query's current row, which is the row the list has selected.
    return m_module->Query.fieldText(QStringLiteral("complete_code"));
}

void TestDetailsNotes::activate(const QString &link, const QString &how)
{
    DetailsRichEdit *edit = DetailsForm->RichEdit;
    const QList<DetailsRichEdit::LinkRange> links = edit->Links();
    int index = 0;
    // Stops at the first link with this text, just as linkIndex does.
    while (index < links.size() && links[index].text != link)
        ++index;
    QVERIFY2(index < links.size(), qPrintable(link));
    if (how == u"mouse") {
        QTextCursor cursor(edit->document());
        // Puts the caret one character past the link's start, so the rectangle clicked lies on the
        // link's own text and not on the boundary before it.
        cursor.setPosition(links[index].start + 1);
        edit->setTextCursor(cursor);
        // Scrolls first, so the click point falls inside the viewport even when the link lies
        // below the visible part.
        edit->ensureCursorVisible();
        const QPoint point = edit->cursorRect(cursor).center();
        QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, point);
    } else if (how == u"keyboard") {
        // Key events only take effect in the active window, so the test waits until the details
        // window is active.
        DetailsForm->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(DetailsForm));
        edit->setFocus();
        // Clears the selection so that Tab counting starts from the top: the first Tab selects
        // link 0, so link index 2 takes three Tabs.
        edit->SetSelection(0, 0);
        for (int i = 0; i <= index; ++i)
            QTest::keyClick(edit, Qt::Key_Tab);
        // Checks that the Tab presses selected the intended link before Return activates it.
        QCOMPARE(edit->SelectedLink(), index);
        QTest::keyClick(edit, Qt::Key_Return);
    } else {
        QAccessibleInterface *view = QAccessible::queryAccessibleInterface(edit);
        // Accessible children are expected to follow the same order as Links(), so the link's
        // index picks its child.
        QAccessibleInterface *child = view->child(index);
        QCOMPARE(child->text(QAccessible::Name), link);
        child->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    // Lets the navigation or the folding that the activation started finish before the test
    // asserts.
    QCoreApplication::processEvents();
}

void TestDetailsNotes::notesOfEveryLevel()
{
    showDetails(QStringLiteral("A01.0"));
    const DetailsRichEdit *edit = DetailsForm->RichEdit;
    const QStringList lines = edit->toPlainText().split(u'\n');
    // The first seven lines are the name, the code and the action links, separated by empty lines,
    // the same as a window without notes shows.
    QCOMPARE(lines.mid(0, 7), (QStringList{"Denumire", "Febra tifoidă", "", "Cod", "A01.0", "",
                                           "Vezi originalul | Raporteaza greseala"}));
    // The code's own notes, one heading per kind, then those of its category, group and chapter;
    // fragments joined, references in parentheses, the modifier's inclusion among the code's own.
    const QStringList notes{
        "La codul A01.0",
        "Titlu complet",
        "Febra tifoidă (titlul lung al probei)",
        "Include",
        "Infectie cu Salmonella typhi",
        "febra: enterica",
        "vibrion clasic",
        "Exclude",
        "febra: paratifoidă A (A01.1)",
        "hepatită virală cronică (B18.-)",
        "tuberculoză (A15.0, A16)",
        "boală pe care clasificarea nu o are (B59)",
        "Indicație de codificare",
        "Folosiți codul (U04.9) numai când diagnosticul e confirmat.",
        "Din categoria A01",
        "Text",
        "Subdiviziunile de mai jos se folosesc la categoriile A00-A01:",
        ".0 Forma clasică",
        ".1 Forma El Tor",
        ".9 Forma nespecificată",
        "Din grupa A00-A09",
        "Exclude",
        "boli tuberculoase ale intestinului (A15-A19)",
        "Indicație de codificare",
        "Folosiți un cod suplimentar pentru agentul infecțios, dacă se dorește.",
        "Din capitolul I",
        "Exclude",
        "purtător de boală infecțioasă (Z22.-)",
        "Notă",
        "Notă de capitol: moștenită de fiecare cod al capitolului.",
        "Sursa notelor: Note de probă",
    };
    // Compared exactly, so any extra line, missing line or reordering of the notes fails the test.
    QCOMPARE(lines.mid(7), notes);

    // Headings in bold; inclusions, exclusions and the subdivisions as bullets, nothing else.
    const QStringList bulleted{"Infectie cu Salmonella typhi",
                               "febra: enterica",
                               "vibrion clasic",
                               "febra: paratifoidă A (A01.1)",
                               "hepatită virală cronică (B18.-)",
                               "tuberculoză (A15.0, A16)",
                               "boală pe care clasificarea nu o are (B59)",
                               ".0 Forma clasică",
                               ".1 Forma El Tor",
                               ".9 Forma nespecificată",
                               "boli tuberculoase ale intestinului (A15-A19)",
                               "purtător de boală infecțioasă (Z22.-)"};
    // Starting at block 7 covers only the notes. Each block must sit in a list exactly when it is
    // one of the bulleted lines.
    for (QTextBlock block = edit->document()->findBlockByNumber(7); block.isValid(); block = block.next()) {
        QCOMPARE(block.textList() != nullptr, bulleted.contains(block.text()));
        // The heading test covers "La codul …", every "Din …" level heading, and the Include,
        // Exclude and Notă kinds. Other kind headings such as "Text" are not checked for weight.
        const bool heading = block.text().startsWith(QLatin1String("La codul ")) ||
                             block.text().startsWith(QLatin1String("Din ")) || block.text() == u"Include" ||
                             block.text() == u"Exclude" || block.text() == u"Notă";
        if (heading)
            QVERIFY2(block.begin().fragment().charFormat().fontWeight() >= QFont::Bold,
                     qPrintable(block.text()));
    }

    // References that lead somewhere are links, in reading order; codes the classification does not
    // have (B59, Z22, D10) stay text.
    QStringList links;
    for (const DetailsRichEdit::LinkRange &link : edit->Links())
        links.append(link.text);
    // Eight links in all: the two action links and then six references in the order they are read.
    QCOMPARE(links, (QStringList{"Vezi originalul", "Raporteaza greseala", "A01.1", "B18.-", "A15.0", "A16",
                                 "U04.9", "A15-A19"}));
}

void TestDetailsNotes::referenceLeads_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("group");  // the tree node selected before, by the start of its title
    QTest::addColumn<QString>("search"); // typed after the details opened
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("code"); // the current row after
    QTest::addColumn<QString>("tree"); // the tree node after, by the start of its title
    QTest::addColumn<QString>("searchAfter");

    // The tree title expected once a link leads outside the selected group.
    const QString all = DatabaseContract::allChaptersTitle();
    // Each of the three ways of activating gets the same two rows.
    for (const char *how : {"mouse", "keyboard", "accessible"}) {
        QTest::addRow("%s: a code of another group lifts the group", how) << how << "A00-A09"
                                                                          << ""
                                                                          << "A15.0"
                                                                          << "A15.0" << all << "";
        QTest::addRow("%s: a range selects its group", how) << how << "A00-A09"
                                                            << ""
                                                            << "A15-A19"
                                                            << "A15.0"
                                                            << "A15-A19"
                                                            << "";
    }
    // A reference to a category's subcategories, written with ".-", is expected to land on its
    // first subcategory, B18.0.
    QTest::newRow("a category's subcategories lead to the first") << "mouse"
                                                                  << ""
                                                                  << ""
                                                                  << "B18.-"
                                                                  << "B18.0"
                                                                  << "I. "
                                                                  << "";
    // "febra" filters the list so that A15.0 is absent, so following the link must empty the
    // search text.
    QTest::newRow("a search that hides the code is cleared") << "mouse"
                                                             << ""
                                                             << "febra"
                                                             << "A15.0"
                                                             << "A15.0"
                                                             << "I. "
                                                             << "";
    // A search whose results still include A15.0 is expected to survive the navigation unchanged.
    QTest::newRow("a search that shows the code stays") << "mouse"
                                                        << ""
                                                        << "Tuberculoza"
                                                        << "A15.0"
                                                        << "A15.0"
                                                        << "I. "
                                                        << "Tuberculoza";
    QTest::newRow("a code of the group keeps the group") << "keyboard"
                                                         << "A00-A09"
                                                         << ""
                                                         << "A01.1"
                                                         << "A01.1"
                                                         << "A00-A09"
                                                         << "";
}

void TestDetailsNotes::referenceLeads()
{
    QFETCH(QString, how);
    QFETCH(QString, group);
    QFETCH(QString, search);
    QFETCH(QString, link);
    QFETCH(QString, code);
    QFETCH(QString, tree);
    QFETCH(QString, searchAfter);

    // An empty group column means the test starts from chapter I's node.
    selectGroup(group.isEmpty() ? QStringLiteral("I. ") : group);
    showDetails(QStringLiteral("A01.0"));
    if (!search.isEmpty()) {
        TestSupport::searchEdit(*m_main)->setText(search);
        // The pause after the typing ends: the list follows the text.
        m_main->searchBox().TypeTimerTimer();
    }
    activate(link, how);

    QCOMPARE(currentCode(), code);
    QVERIFY2(treeTitle().startsWith(tree), qPrintable(treeTitle()));
    QCOMPARE(TestSupport::searchEdit(*m_main)->text(), searchAfter);
    // The list shows the row, and the details window shows it too.
    QCOMPARE(TestSupport::diseaseList(*m_main)->currentIndex().row(), m_module->Query.currentIndex());
    QCOMPARE(DetailsForm->DiseaseCode, code);
    // Block 4 holds the code line of the details' header.
    QCOMPARE(DetailsForm->RichEdit->document()->findBlockByNumber(4).text(), code);
    // The history holds only the page that was left.
    QCOMPARE(DetailsForm->history(), QStringList{"A01.0"});
}

void TestDetailsNotes::backReturns()
{
    showDetails(QStringLiteral("A01.0"));
    activate(QStringLiteral("A01.1"), QStringLiteral("accessible"));
    // A01.1 inherits its group's reference to a range.
    activate(QStringLiteral("A15-A19"), QStringLiteral("mouse"));
    QCOMPARE(DetailsForm->DiseaseCode, QStringLiteral("A15.0"));
    QCOMPARE(DetailsForm->history(), (QStringList{"A01.0", "A01.1"}));

    // Backspace returns to the last page in the history and moves the list's current row with it.
    QTest::keyClick(DetailsForm->RichEdit, Qt::Key_Backspace);
    QCOMPARE(DetailsForm->DiseaseCode, QStringLiteral("A01.1"));
    QCOMPARE(currentCode(), QStringLiteral("A01.1"));
    // Alt+Left goes back the same way Backspace does.
    QTest::keyClick(DetailsForm->RichEdit, Qt::Key_Left, Qt::AltModifier);
    QCOMPARE(DetailsForm->DiseaseCode, QStringLiteral("A01.0"));
    QCOMPARE(currentCode(), QStringLiteral("A01.0"));
    // Nothing further back: the window stays as it is.
    QTest::keyClick(DetailsForm->RichEdit, Qt::Key_Backspace);
    QCOMPARE(DetailsForm->DiseaseCode, QStringLiteral("A01.0"));
    QVERIFY(DetailsForm->isVisible());

    // Opened afresh from the list, the way back starts anew.
    activate(QStringLiteral("A15.0"), QStringLiteral("mouse"));
    QCOMPARE(DetailsForm->history(), QStringList{"A01.0"});
    // Opening details from the list clears whatever history was there.
    showDetails(QStringLiteral("A16"));
    QVERIFY(DetailsForm->history().isEmpty());
}

void TestDetailsNotes::tallNotesScroll()
{
    // Narrowed to a few letters a line, the notes need far more height than the screen has.
    showDetails(QStringLiteral("A01.0"));
    // A width of 60 pixels wraps the notes into very many short lines.
    DetailsForm->resize(60, DetailsForm->height());
    QCoreApplication::processEvents();
    // Shows the code again at the narrow width; the frame height checked below is the one this
    // second showing produced.
    showDetails(QStringLiteral("A01.0"));
    const QRect area = DetailsForm->screen()->availableGeometry();
    // The content is taller than the screen's available area, yet the window's frame must fit
    // within it.
    QVERIFY(DetailsForm->RichEdit->document()->size().height() > area.height());
    QVERIFY2(DetailsForm->frameGeometry().height() <= area.height(),
             qPrintable(QString::number(DetailsForm->frameGeometry().height())));
    // Uses QTRY because the scroll bar may only become visible after later layout events.
    QTRY_VERIFY(DetailsForm->RichEdit->verticalScrollBar()->isVisible());
}

void TestDetailsNotes::notesReadByAssistiveTechnology()
{
    showDetails(QStringLiteral("A01.0"));
    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(DetailsForm->RichEdit);
    QVERIFY(view);
    // The name as without notes; the notes are the description, links and all as text.
    QCOMPARE(view->text(QAccessible::Name), QStringLiteral("Denumire\nFebra tifoidă\nCod\nA01.0"));
    const QString description = view->text(QAccessible::Description);
    QVERIFY2(description.startsWith(QStringLiteral("La codul A01.0\nTitlu complet\n")),
             qPrintable(description));
    QVERIFY(description.contains(QStringLiteral("\ntuberculoză (A15.0, A16)\n")));
    QVERIFY(description.endsWith(QStringLiteral("Sursa notelor: Note de probă")));
    // Every link is a link that can be pressed.
    QCOMPARE(view->childCount(), 8);
    for (int i = 0; i < view->childCount(); ++i) {
        QCOMPARE(view->child(i)->role(), QAccessible::Link);
        QVERIFY(view->child(i)->actionInterface()->actionNames().contains(
            QAccessibleActionInterface::pressAction()));
    }
}

void TestDetailsNotes::introductionOpensAndFolds_data()
{
    QTest::addColumn<QString>("how");
    for (const char *how : {"mouse", "keyboard", "accessible"})
        QTest::newRow(how) << how;
}

void TestDetailsNotes::introductionOpensAndFolds()
{
    QFETCH(QString, how);
    const QString link = QStringLiteral("Introducerea capitolului II");
    // rowBefore is kept so the test can confirm that toggling the introduction does not move the
    // list.
    showDetails(QStringLiteral("C00.1"));
    const int rowBefore = m_module->Query.currentIndex();
    // Folded: its link and its first line, under the chapter's heading; the link a section that
    // expands, to assistive technology.
    QStringList lines = shownLines();
    // Later positions are counted from the chapter heading, since the lines above it depend on the
    // code's own notes.
    const qsizetype chapter = lines.indexOf(QStringLiteral("Din capitolul II"));
    QVERIFY(chapter > 0);
    QCOMPARE(lines.mid(chapter, 3), (QStringList{"Din capitolul II", "Introducere",
                                                 "▸ Introducerea capitolului II — Note: 1. Tumori primare"}));
    // Only the first line of the folded introduction is shown, so the second note is absent.
    QVERIFY(!lines.contains(QStringLiteral("2. Leziuni suprapuse")));
    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(DetailsForm->RichEdit);
    QAccessible::State state = view->child(linkIndex(link))->state();
    QVERIFY(state.expandable && state.collapsed && !state.expanded);

    // Opening it replaces the folded link line with the ▾ heading and inserts the full
    // introduction in its place.
    activate(link, how);
    // Open: headings, numbered notes and a list, as the WHO prints them; the same code shown,
    // the list where it was, nothing to go back to.
    lines = shownLines();
    const QStringList open{"▾ Introducerea capitolului II",
                           "Note",
                           "1. Tumori primare",
                           "Tumorile primare se clasifică după locul lor de origine [see note 2].",
                           "2. Leziuni suprapuse",
                           "O tumoră întinsă pe locuri învecinate se clasifică la subcategoria .8:",
                           "C00.8 Leziune suprapusă a buzei",
                           "buza și cavitatea bucală",
                           "Excl.:",
                           "tumorile secundare se clasifică după locul lor."};
    // The open text starts two lines after the chapter heading, in the same spot the ▸ line held.
    QCOMPARE(lines.mid(chapter + 2, open.size()), open);
    // The caret is put on the opened heading.
    QCOMPARE(lineAtCaret(), open.first());
    QCOMPARE(DetailsForm->DiseaseCode, QStringLiteral("C00.1"));
    // Opening is not a navigation: the row, the shown code and the empty history all stay the
    // same.
    QCOMPARE(m_module->Query.currentIndex(), rowBefore);
    QVERIFY(DetailsForm->history().isEmpty());
    state = view->child(linkIndex(link))->state();
    QVERIFY(state.expandable && state.expanded && !state.collapsed);
    // chapter + 8 is the seventh open line, "C00.8 Leziune suprapusă a buzei", which must be a
    // list item.
    const QTextBlock item = DetailsForm->RichEdit->document()->findBlockByNumber(int(chapter + 8));
    QVERIFY(item.textList());

    // The note that the code's own text points to, and the one the introduction points to.
    activate(link, how);
    QVERIFY(!shownLines().contains(QStringLiteral("2. Leziuni suprapuse")));
    // The first pointer lies in the code's own notes and opens the folded introduction. The second
    // lies inside the introduction that is now open. Both must put the caret on note 2.
    for (const char *pointer : {"See note 2 at the beginning of this chapter", "see note 2"}) {
        activate(QString::fromLatin1(pointer), how);
        QCOMPARE(lineAtCaret(), QStringLiteral("2. Leziuni suprapuse"));
        const QRect caret = DetailsForm->RichEdit->cursorRect();
        // The caret's rectangle must lie within the viewport, meaning the note was scrolled into
        // view.
        QVERIFY2(DetailsForm->RichEdit->viewport()->rect().contains(caret), qPrintable(pointer));
    }
}

void TestDetailsNotes::whoIntroductionsReached_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("link");    // activated, by assistive technology
    QTest::addColumn<QString>("reached"); // the line at the caret after
    QTest::addColumn<QString>("shown");   // a line of the introduction, shown below it

    // Each row pairs a code from the full database with the pointer text in its notes, the
    // introduction line the caret should reach, and a line shown after it.
    QTest::newRow("a note of chapter II") << "C26.8"
                                          << "See note 5 at the beginning of this chapter"
                                          << "5. Malignant neoplasms overlapping site boundaries and the use "
                                             "of subcategory .8 (overlapping lesion)"
                                          << "C26.8 Overlapping lesion of digestive system";
    QTest::newRow("the transport accidents' group") << "V89.2"
                                                    << "Introducerea grupei V01-V99"
                                                    << "▾ Introducerea grupei V01-V99"
                                                    << "Definitions related to transport accidents";
    QTest::newRow("chapter XIX") << "S72.0"
                                 << "Introducerea capitolului XIX"
                                 << "▾ Introducerea capitolului XIX"
                                 << "Superficial injury";
    QTest::newRow("the place of occurrence at the beginning of chapter XX")
        << "W01"
        << "See at the beginning of this chapter"
        << "▾ Introducerea capitolului XX"
        << "Place of occurrence code";
    QTest::newRow("the site of involvement at the beginning of chapter XIII")
        << "M23.2"
        << "see also note at the beginning of this chapter"
        << "▾ Introducerea capitolului XIII"
        << "Site of musculoskeletal involvement";
}

void TestDetailsNotes::whoIntroductionsReached()
{
    QFETCH(QString, code);
    QFETCH(QString, link);
    QFETCH(QString, reached);
    QFETCH(QString, shown);
    // Runs only when the full database and the WHO notes file are present; otherwise the test is
    // skipped.
    if (!TestSupport::haveFullDatabase() || !QFile::exists(QStringLiteral(ICD_NOTES)))
        QSKIP("the full WHO database was not built with the WHO's notes");
    open(QStringLiteral(FULL_DB));
    showDetails(code);
    // The line the caret should reach is not shown before the link is activated.
    QVERIFY(!shownLines().contains(reached));
    activate(link, QStringLiteral("accessible"));
    QCOMPARE(lineAtCaret(), reached);
    const QStringList lines = shownLines();
    // The sample line must come after the reached line. On failure the message shows the lines
    // joined by "|", cut to 2000 characters.
    QVERIFY2(lines.indexOf(shown, lines.indexOf(reached)) > 0, qPrintable(lines.join(u'|').left(2000)));
    QCOMPARE(DetailsForm->DiseaseCode, code);
    // Opened, it scrolls with the rest: the window stays within the screen.
    QVERIFY(DetailsForm->frameGeometry().height() <= DetailsForm->screen()->availableGeometry().height());
    QTRY_VERIFY(DetailsForm->RichEdit->verticalScrollBar()->isVisible());
}

void TestDetailsNotes::movedCodesLeadWhereTheyWent()
{
    // A code the classification lacks and that has no single destination stays text, saying so.
    showDetails(QStringLiteral("U04.9"));
    // U06 has no single destination, so the note says so in text.
    QVERIFY(shownLines().contains(QStringLiteral("urgență a ediției 2016 (U06 – nu există în ediția 2019)")));
    // U06 is plain text and not a link.
    QCOMPARE(linkIndex(QStringLiteral("U06")), -1);

    if (!TestSupport::haveFullDatabase() || !QFile::exists(QStringLiteral(ICD_NOTES)))
        QSKIP("the full WHO database was not built with the WHO's notes");
    open(QStringLiteral(FULL_DB));
    showDetails(QStringLiteral("J16.0"));
    QVERIFY(shownLines().contains(QStringLiteral("pneumocystosis (B48.5)")));
    const int index = linkIndex(QStringLiteral("B48.5"));
    QVERIFY(index >= 0);
    // The code the notes named, in the tooltip and to assistive technology.
    QVERIFY(DetailsForm->RichEdit->LinkFormat(index).toolTip().contains(QStringLiteral("B59")));
    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(DetailsForm->RichEdit);
    QVERIFY(view->child(index)->text(QAccessible::Description).contains(QStringLiteral("B59")));
    // It leads to the code, which has the notes written on the former one.
    activate(QStringLiteral("B48.5"), QStringLiteral("mouse"));
    QCOMPARE(DetailsForm->DiseaseCode, QStringLiteral("B48.5"));
    const QStringList lines = shownLines();
    // The four lines starting at B48.5's own heading carry the inclusions the notes wrote for the
    // former code.
    QCOMPARE(lines.mid(lines.indexOf(QStringLiteral("La codul B48.5")), 4),
             (QStringList{"La codul B48.5", "Include", "Pneumonia due to: Pneumocystis carinii",
                          "Pneumonia due to: Pneumocystis jirovecii"}));
}

void TestDetailsNotes::crowdedNotesShowTheirBeginning()
{
    // A rubric file an institution supplies: 100,000 inclusions on one code, 20,000 references in
    // one exclusion of another.
    QTemporaryDir dir;
    // A rubric file built in memory and handed straight to the builder.
    RubricFile rubrics;
    rubrics.path = QStringLiteral("crowded.tsv");
    rubrics.edition = QStringLiteral("Note de probă");
    // Numbers 1 to 100000, all inclusions on A01.0, each with a distinct term.
    for (int i = 1; i <= 100000; ++i)
        rubrics.lines.push_back({i, QStringLiteral("A01.0"), QStringLiteral("inclusion"), QStringLiteral("l"),
                                 QStringLiteral("termenul %1").arg(i)});
    QStringList codes;
    // Even i gives A16 and odd i gives A15.0, so the references alternate starting with A16, which
    // is what the pattern below expects.
    for (int i = 0; i < 20000; ++i)
        codes.append(i % 2 ? QStringLiteral("A15.0") : QStringLiteral("A16"));
    // The text before "#" is shown with the references after it in parentheses, as the expected
    // "multe (A16, A15.0, …" line shows.
    rubrics.lines.push_back({100001, QStringLiteral("A00.0"), QStringLiteral("exclusion"),
                             QStringLiteral("lR"),
                             QStringLiteral("multe#") + codes.join(QStringLiteral(", "))});
    // A second, short exclusion on the same code, whose single reference must stay plain text once
    // the link limit is used up.
    rubrics.lines.push_back({100002, QStringLiteral("A00.0"), QStringLiteral("exclusion"),
                             QStringLiteral("lR"), QStringLiteral("încă una#A15.0")});
    const QString path = dir.filePath(QStringLiteral("crowded.gdb"));
    NotesSummary summary;
    buildDatabase(readClassification(QStringLiteral(SOURCE_DIR "/data/sample-icd10.xml")), TitleOverlay(),
                  path, &rubrics, &summary);
    // The builder names the code.
    QCOMPARE(summary.crowded, QStringList{"A01.0: 100000"});
    open(path);

    showDetails(QStringLiteral("A01.0"));
    QStringList lines = shownLines();
    const qsizetype first = lines.indexOf(QStringLiteral("termenul 1"));
    QVERIFY(first > 0);
    // The line at first + MaxRubricsShown − 1 is the last inclusion shown. "termenul 200" there
    // means 200 are shown, and the next line counts the rest: 100000 − 200 = 99.800.
    QCOMPARE(lines.mid(first + NoteText::MaxRubricsShown - 1, 2),
             (QStringList{"termenul 200", "… și încă 99.800 de note la acest nivel, neafișate"}));

    showDetails(QStringLiteral("A00.0"));
    lines = shownLines();
    const qsizetype many = lines.indexOf(QRegularExpression(QStringLiteral("^multe \\(A16, A15.0, .*")));
    QVERIFY(many > 0);
    // 20000 references with 19.900 left out means 100 are shown in the line above.
    QCOMPARE(lines.value(many + 1), QStringLiteral("… (încă 19.900 de trimiteri neafișate)"));
    // To assistive technology too, only the references shown are links, and no more of them in
    // all than a screen reader reads at once: the rest of the window's references are text.
    QAccessibleInterface *view = QAccessible::queryAccessibleInterface(DetailsForm->RichEdit);
    // Counts the accessible children named as one of the two referenced codes. There must be
    // exactly MaxLinksShown of them, across both exclusions.
    int references = 0;
    for (int i = 0; i < view->childCount(); ++i) {
        const QString name = view->child(i)->text(QAccessible::Name);
        references += name == u"A15.0" || name == u"A16" ? 1 : 0;
    }
    QCOMPARE(references, NoteText::MaxLinksShown);
    QVERIFY(lines.contains(QStringLiteral("încă una (A15.0)")));
}

void TestDetailsNotes::earlierDatabaseShowsAsBefore()
{
    // Notes as a builder of before wrote them: no introductions and no moves recorded, the texts
    // as the WHO's file has them. The window shows them as it always did: a pointer to a
    // chapter's beginning plain text, a code the classification lacks plain, the texts unrepaired.
    QTemporaryDir dir;
    // Works on a copy, so the shared fixture database is left unchanged.
    const QString path = TestSupport::copyDatabase(QStringLiteral(NOTES_FIXTURE_DB), dir.path());
    QString text;
    // The notes text is stored in pieces; joining them in piece order rebuilds the whole text.
    for (const QString &piece :
         DatabaseDamage::selectedTexts(path, QStringLiteral("select content from notes order by piece")))
        text += piece;
    QString earlier;
    // Keeps only the lines beginning with "E" or "N" followed by a tab, dropping every other
    // record of the fixture's notes.
    for (const QStringView line : QStringView(text).split(u'\n', Qt::SkipEmptyParts)) {
        if (line.startsWith(u"E\t") || line.startsWith(u"N\t"))
            earlier += line.toString() + u'\n';
    }
    // Adds four rubrics in the earlier form: a pointer to a chapter's beginning, a fragmented
    // exclusion, a code the classification lacks, and a text with several parts.
    earlier +=
        NoteText::rubricRecord("C00.1", "text", "l", "[See note 2 at the beginning of this chapter]") +
        NoteText::rubricRecord("A09", "exclusion", "FFRRl", "gastroenterita:#neinfecțioasă#A00#A01#, ") +
        NoteText::rubricRecord("U04", "exclusion", "lR", "urgență#U06") +
        NoteText::rubricRecord("C50", "text", "PLX", "Opțional:#0 stânga#sânul drept1");
    const QByteArray bytes = earlier.toUtf8();
    // The inner crc32_z call yields zlib's starting value, and the outer call runs the CRC-32 over
    // the UTF-8 bytes.
    const uLong crc = crc32_z(crc32_z(0, nullptr, 0), reinterpret_cast<const Bytef *>(bytes.constData()),
                              size_t(bytes.size()));
    // The digest is the byte count, a space, then the CRC as eight hex digits padded with zeros.
    // For example, 1234 bytes with CRC 0x1a2b would give "1234 00001a2b".
    const QString digest = QStringLiteral("%1 %2")
                               .arg(bytes.size())
                               .arg(QString::number(quint32(crc), 16).rightJustified(8, u'0'));
    QString literal = earlier;
    // Doubles single quotes so the text can sit inside an SQL string literal.
    literal.replace(u'\'', QStringLiteral("''"));
    // Replaces every notes piece with a single piece, then stores the matching digest so the
    // rewritten notes agree with their digest.
    DatabaseFixtures::rewriteRows(
        path, {QStringLiteral("delete from notes"),
               QStringLiteral("insert into notes (piece, content) values (1, '%1')").arg(literal),
               QStringLiteral("update %1 set digest = '%2'")
                   .arg(QLatin1String(DatabaseContract::NotesDigestTableName), digest)});
    open(path);

    // For each code, the lines expected from its first heading onward. U04.9 and C50.0 show their
    // category's rubrics.
    const QList<std::pair<QString, QStringList>> shown{
        {"C00.1", {"La codul C00.1", "Text", "[See note 2 at the beginning of this chapter]"}},
        {"A09", {"La codul A09", "Exclude", "gastroenterita: neinfecțioasă (A00, A01), "}},
        {"U04.9", {"Din categoria U04", "Exclude", "urgență (U06)"}},
        {"C50.0", {"Din categoria C50", "Text", "Opțional:", "0 stânga", "Exclude: sânul drept1"}},
    };
    for (const auto &[code, lines] : shown) {
        showDetails(code);
        const QStringList all = shownLines();
        // Compares just the expected lines, starting where the first of them appears.
        QCOMPARE(all.mid(all.indexOf(lines.first()), lines.size()), lines);
        // The earlier notes record no introductions, so no "Introducere" heading appears.
        QVERIFY(!all.contains(QStringLiteral("Introducere")));
        QStringList links;
        for (const DetailsRichEdit::LinkRange &link : DetailsForm->RichEdit->Links())
            links.append(link.text);
        // Neither the chapter pointer nor the code the classification lacks becomes a link.
        QVERIFY2(!links.contains(QStringLiteral("See note 2 at the beginning of this chapter")) &&
                     !links.contains(QStringLiteral("U06")),
                 qPrintable(links.join(u' ')));
    }
}

// Creates the application object and runs every private slot as a test, with init and cleanup
// around each one.
QTEST_MAIN(TestDetailsNotes)
#include "tst_detailsnotes.moc"
