// The details window over a database with notes (the sample classification with notes of our own
// at every level, tests/fixtures/sample-notes.tsv): what shows under the details' lines, and the
// references that lead to other rows and groups, by mouse, keyboard and assistive technology, and
// back. Without notes the window is today's (tst_detailsform).

#include "TestPaths.h"
#include "TestSupport.h"
#include "WindowFixture.h"

#include "data/DatabaseContract.h"
#include "data/MainDataModuleUnit.h"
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

private:
    void showDetails(const QString &code);
    void selectGroup(const QString &titleStart);
    QString treeTitle() const;
    QString currentCode() const;
    // Activates the link with this text: "mouse", "keyboard" (Tab to it, then Enter) or "accessible".
    void activate(const QString &link, const QString &how);

    std::unique_ptr<TestSupport::WindowFixture> m_window;
    TDictionaryForm *m_main = nullptr;
    TMainDataModule *m_module = nullptr;
};

void TestDetailsNotes::init()
{
    m_window = std::make_unique<TestSupport::WindowFixture>(QStringLiteral(NOTES_FIXTURE_DB));
    m_main = m_window->main.get();
    m_module = m_window->module.get();
    m_main->show();
    QVERIFY(m_module->Notes.available());
}

void TestDetailsNotes::cleanup()
{
    m_window.reset();
}

void TestDetailsNotes::showDetails(const QString &code)
{
    QVERIFY2(m_window->makeCurrent(code), qPrintable(code));
    m_main->ExecuteAction(m_main->ActionDetails);
    QCoreApplication::processEvents();
}

void TestDetailsNotes::selectGroup(const QString &titleStart)
{
    const BlocksTreeModel *model = m_main->blocksTreeModel();
    const FbDataSet &tree = m_module->BlocksTree;
    const int title = tree.fieldIndex(QStringLiteral("TITLE"));
    for (int row = 0; row < tree.recordCount(); ++row) {
        if (tree.text(row, title).startsWith(titleStart)) {
            m_main->BlocksTreeList->setCurrentIndex(model->indexOfDataSetRow(row));
            return;
        }
    }
    QFAIL(qPrintable(titleStart));
}

QString TestDetailsNotes::treeTitle() const
{
    return m_main->BlocksTreeList->currentIndex().data().toString();
}

QString TestDetailsNotes::currentCode() const
{
    return m_module->Query.fieldText(QStringLiteral("complete_code"));
}

void TestDetailsNotes::activate(const QString &link, const QString &how)
{
    DetailsRichEdit *edit = DetailsForm->RichEdit;
    const QList<DetailsRichEdit::LinkRange> links = edit->Links();
    int index = 0;
    while (index < links.size() && links[index].text != link)
        ++index;
    QVERIFY2(index < links.size(), qPrintable(link));
    if (how == u"mouse") {
        QTextCursor cursor(edit->document());
        cursor.setPosition(links[index].start + 1);
        edit->setTextCursor(cursor);
        edit->ensureCursorVisible();
        const QPoint point = edit->cursorRect(cursor).center();
        QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, point);
    } else if (how == u"keyboard") {
        DetailsForm->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(DetailsForm));
        edit->setFocus();
        edit->SetSelection(0, 0);
        for (int i = 0; i <= index; ++i)
            QTest::keyClick(edit, Qt::Key_Tab);
        QCOMPARE(edit->SelectedLink(), index);
        QTest::keyClick(edit, Qt::Key_Return);
    } else {
        QAccessibleInterface *view = QAccessible::queryAccessibleInterface(edit);
        QAccessibleInterface *child = view->child(index);
        QCOMPARE(child->text(QAccessible::Name), link);
        child->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
    QCoreApplication::processEvents();
}

void TestDetailsNotes::notesOfEveryLevel()
{
    showDetails(QStringLiteral("A01.0"));
    const DetailsRichEdit *edit = DetailsForm->RichEdit;
    const QStringList lines = edit->toPlainText().split(u'\n');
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
    for (QTextBlock block = edit->document()->findBlockByNumber(7); block.isValid(); block = block.next()) {
        QCOMPARE(block.textList() != nullptr, bulleted.contains(block.text()));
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

    const QString all = DatabaseContract::allChaptersTitle();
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
    QTest::newRow("a category's subcategories lead to the first") << "mouse"
                                                                  << ""
                                                                  << ""
                                                                  << "B18.-"
                                                                  << "B18.0"
                                                                  << "I. "
                                                                  << "";
    QTest::newRow("a search that hides the code is cleared") << "mouse"
                                                             << ""
                                                             << "febra"
                                                             << "A15.0"
                                                             << "A15.0"
                                                             << "I. "
                                                             << "";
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

    selectGroup(group.isEmpty() ? QStringLiteral("I. ") : group);
    showDetails(QStringLiteral("A01.0"));
    if (!search.isEmpty()) {
        m_main->EditSearch->setText(search);
        m_main->LastSearchText = search;
        m_module->Refilter();
    }
    activate(link, how);

    QCOMPARE(currentCode(), code);
    QVERIFY2(treeTitle().startsWith(tree), qPrintable(treeTitle()));
    QCOMPARE(m_main->EditSearch->text(), searchAfter);
    // The list shows the row, and the details window shows it too.
    QCOMPARE(m_main->GridDBTableView1->currentIndex().row(), m_module->Query.currentIndex());
    QCOMPARE(DetailsForm->DiseaseCode, code);
    QCOMPARE(DetailsForm->RichEdit->document()->findBlockByNumber(4).text(), code);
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

    QTest::keyClick(DetailsForm->RichEdit, Qt::Key_Backspace);
    QCOMPARE(DetailsForm->DiseaseCode, QStringLiteral("A01.1"));
    QCOMPARE(currentCode(), QStringLiteral("A01.1"));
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
    showDetails(QStringLiteral("A16"));
    QVERIFY(DetailsForm->history().isEmpty());
}

void TestDetailsNotes::tallNotesScroll()
{
    // Narrowed to a few letters a line, the notes need far more height than the screen has.
    showDetails(QStringLiteral("A01.0"));
    DetailsForm->resize(60, DetailsForm->height());
    QCoreApplication::processEvents();
    showDetails(QStringLiteral("A01.0"));
    const QRect area = DetailsForm->screen()->availableGeometry();
    QVERIFY(DetailsForm->RichEdit->document()->size().height() > area.height());
    QVERIFY2(DetailsForm->frameGeometry().height() <= area.height(),
             qPrintable(QString::number(DetailsForm->frameGeometry().height())));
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

QTEST_MAIN(TestDetailsNotes)
#include "tst_detailsnotes.moc"
