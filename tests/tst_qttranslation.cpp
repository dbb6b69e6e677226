// Qt's own windows as the program shows them, in Romanian: the print preview's toolbar, the
// printer dialog, the edit menus of the search box and of the details text, and the buttons of a
// message box. The application object is the program's own, which loads the catalogue at start.

#include "MainWindowParts.h"
#include "WhenShown.h"
#include "ui/Application.h"
#include "ui/DetailsRichEdit.h"
#include "ui/DictionaryFormUnit.h"
#include "ui/QtTranslation.h"
#include "ui/ReportQuickRep.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QtTest>

#include <functional>

namespace {

using TestSupport::whenShown;

// A menu entry as the user reads it: without the shortcut that Qt appends after a tab.
QStringList menuTexts(const QMenu &menu)
{
    QStringList texts;
    // Separators carry no caption and are skipped. section keeps what comes before the first tab,
    // so an entry "&Copy\tCtrl+C" gives "&Copy", and an entry with no tab is kept whole.
    for (const QAction *action : menu.actions())
        if (!action->isSeparator())
            texts.append(action->text().section(u'\t', 0, 0));
    return texts;
}

// Every caption a dialog shows: its title, buttons, labels, group boxes, tabs and list entries.
QStringList dialogTexts(const QWidget &dialog)
{
    // The title comes first, then each kind of widget in turn. findChildren searches the whole
    // tree of children, hidden ones too, and duplicates are kept; that does no harm because the
    // test only asks whether a caption is present.
    QStringList texts{dialog.windowTitle()};
    for (const QAbstractButton *button : dialog.findChildren<QAbstractButton *>())
        texts.append(button->text());
    for (const QLabel *label : dialog.findChildren<QLabel *>())
        texts.append(label->text());
    for (const QGroupBox *box : dialog.findChildren<QGroupBox *>())
        texts.append(box->title());
    for (const QTabWidget *tabs : dialog.findChildren<QTabWidget *>())
        for (int i = 0; i < tabs->count(); ++i)
            texts.append(tabs->tabText(i));
    for (const QComboBox *combo : dialog.findChildren<QComboBox *>())
        for (int i = 0; i < combo->count(); ++i)
            texts.append(combo->itemText(i));
    return texts;
}

// The callback given to whenShown fills the list through a reference and closes the dialog, so the
// list is read only after Preview has returned.
QStringList previewTexts()
{
    QStringList texts;
    TQuickRep report;
    whenShown<QPrintPreviewDialog>([&texts](QPrintPreviewDialog *dialog) {
        texts.append(dialog->windowTitle());
        // Only the first toolbar found is read, and separators and actions with empty text are
        // skipped, so the list holds the window title followed by the toolbar commands' captions.
        if (const auto *toolbar = dialog->findChild<QToolBar *>())
            for (const QAction *action : toolbar->actions())
                if (!action->isSeparator() && !action->text().isEmpty())
                    texts.append(action->text());
        dialog->close();
    });
    report.Preview();
    return texts;
}

QStringList printerDialogTexts()
{
    QStringList texts;
    TQuickRep report;
    // The whole list is replaced rather than appended to, and reject closes the dialog without
    // printing.
    whenShown<QPrintDialog>([&texts](QPrintDialog *dialog) {
        texts = dialogTexts(*dialog);
        dialog->reject();
    });
    report.PrinterSetup();
    return texts;
}

// The menu a right click on the widget opens, read and closed.
QStringList contextMenuTexts(QWidget &widget)
{
    // The event is sent synchronously with a point two pixels inside the widget and the matching
    // screen point. The widget is expected to have popped up its menu as a visible top-level QMenu
    // by the time sendEvent returns.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2), widget.mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(&widget, &event);
    QStringList texts;
    // Every visible top-level menu is read and closed. With several, the last one read wins; with
    // none the list stays empty, so each expected caption then fails with an empty listing.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *menu = qobject_cast<QMenu *>(top); menu && menu->isVisible()) {
            texts = menuTexts(*menu);
            menu->close();
        }
    return texts;
}

QStringList searchBoxMenuTexts()
{
    TDictionaryForm window;
    // Text is put in the box before the right click, so the menu is built for a box that is not
    // empty.
    TestSupport::searchEdit(window)->setText(QStringLiteral("holera"));
    return contextMenuTexts(*TestSupport::searchEdit(window));
}

QStringList detailsTextMenuTexts()
{
    DetailsRichEdit details;
    // The event goes to the viewport rather than to the edit itself, since a scroll area receives
    // its mouse and context-menu events through its viewport.
    details.AddLine(QStringLiteral("A00 Holera"));
    details.show();
    return contextMenuTexts(*details.viewport());
}

QStringList messageBoxTexts()
{
    // Every standard button is requested so that all their captions can be checked in one box. The
    // box is never shown, and dialogTexts does not need it to be, since it reads the children
    // directly.
    QMessageBox box(QMessageBox::Question, QStringLiteral("Nosolex"), QStringLiteral("?"),
                    QMessageBox::Ok | QMessageBox::Save | QMessageBox::Open | QMessageBox::Yes |
                        QMessageBox::YesToAll | QMessageBox::No | QMessageBox::NoToAll | QMessageBox::Abort |
                        QMessageBox::Retry | QMessageBox::Ignore | QMessageBox::Close | QMessageBox::Cancel |
                        QMessageBox::Discard | QMessageBox::Help | QMessageBox::Apply | QMessageBox::Reset |
                        QMessageBox::RestoreDefaults);
    // A detailed text adds the button that shows the details, whose caption the data expects as
    // "Afișare detalii...".
    box.setDetailedText(QStringLiteral("A00"));
    return dialogTexts(box);
}

QStringList shownTexts(const QString &window)
{
    // The table is built once, on the first call. Each key must match the window column of
    // windowsInRomanian_data, because an unknown key gives an empty std::function, and calling
    // that throws std::bad_function_call.
    static const QHash<QString, std::function<QStringList()>> openers = {
        {QStringLiteral("preview"), previewTexts},
        {QStringLiteral("printer"), printerDialogTexts},
        {QStringLiteral("search"), searchBoxMenuTexts},
        {QStringLiteral("details"), detailsTextMenuTexts},
        {QStringLiteral("box"), messageBoxTexts}};
    return openers.value(window)();
}

} // namespace

// QtTest runs the private slots in the order they are declared, so the catalogue's location and
// loading are checked before the windows that use it.
class TestQtTranslation final : public QObject
{
    Q_OBJECT

private slots:
    void catalogueFromTheBuildTree();
    void windowsInRomanian_data();
    void windowsInRomanian();
};

void TestQtTranslation::catalogueFromTheBuildTree()
{
    // The installed layout comes first; this program runs from the build tree, one level below
    // its root, where the build compiled the catalogue.
    const QStringList directories = qtTranslationDirectories();
    // There must be at least two directories: the installed location first and, second, the one
    // this test expects the build to fill.
    QVERIFY(directories.size() >= 2);
    const QDir program(QCoreApplication::applicationDirPath());
    // The path is taken relative to the test program's own directory, so the check does not depend
    // on where the build tree lives.
    QCOMPARE(program.relativeFilePath(directories.at(0)), QStringLiteral("../../share/nosolex/translations"));
    QVERIFY(QFile::exists(QDir(directories.at(1)).filePath(QStringLiteral("qtbase_ro.qm"))));
    // A known Qt caption, read through the application's translators, shows that the catalogue was
    // not only found but also installed by TApplication at start.
    QCOMPARE(QCoreApplication::translate("QPrintPreviewDialog", "Print Preview"),
             QStringLiteral("Previzualizare imprimare"));
}

void TestQtTranslation::windowsInRomanian_data()
{
    // The columns are the key that shownTexts opens, whether to drop every ampersand first, the
    // captions that must all appear, and the English ones of which none may appear.
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("withoutMnemonics");
    QTest::addColumn<QStringList>("romanian");
    QTest::addColumn<QStringList>("english");

    // The preview's setup command carries the report's own caption.
    QTest::newRow("print preview toolbar")
        << QStringLiteral("preview") << false
        << QStringList{"Previzualizare imprimare",
                       "Potrivire la lățime",
                       "Potrivire la pagină",
                       "Micșorare",
                       "Mărire",
                       "Portret",
                       "Peisaj",
                       "Prima pagină",
                       "Pagina anterioară",
                       "Pagina următoare",
                       "Ultima pagină",
                       "O singură pagină",
                       "Pagini alăturate",
                       "Toate paginile",
                       "Setare imprimanta",
                       "Imprimare"}
        << QStringList{"Print Preview", "Zoom in", "Zoom out", "Print", "Page setup", "Fit page"};
    // Mnemonics are kept here, so "&Nume:" must match the shown label exactly, ampersand included.
    QTest::newRow("printer dialog") << QStringLiteral("printer") << false
                                    << QStringList{"Imprimare",
                                                   "Imprimantă",
                                                   "&Nume:",
                                                   "P&roprietăți",
                                                   "Locație:",
                                                   "Tip:",
                                                   "&Opțiuni >>",
                                                   "&Imprimare",
                                                   "Anulare",
                                                   "Copii:",
                                                   "Asamblare",
                                                   "Ordine inversă",
                                                   "Interval de imprimare",
                                                   "Toate",
                                                   "Paginile de la",
                                                   "Opțiuni",
                                                   "Setări de ieșire",
                                                   "Imprimare față-verso",
                                                   "Fără",
                                                   "Tonuri de gri",
                                                   "Toate paginile",
                                                   "Paginile impare"}
                                    << QStringList{"Print",       "Printer",     "&Name:",   "P&roperties",
                                                   "&Options >>", "&Print",      "Cancel",   "Copies:",
                                                   "Collate",     "Print range", "All Pages"};
    QTest::newRow("search box menu") << QStringLiteral("search") << false
                                     << QStringList{"&Anulare", "&Refacere", "&Decupare",       "&Copiere",
                                                    "&Lipire",  "Ștergere",  "Selectare totală"}
                                     << QStringList{"&Undo",  "&Redo",  "Cu&t",      "&Copy",
                                                    "&Paste", "Delete", "Select All"};
    QTest::newRow("details text menu")
        << QStringLiteral("details") << false << QStringList{"&Copiere", "Selectare totală"}
        << QStringList{"&Copy", "Select All"};
    // Without the mnemonics, which a desktop's theme may place differently.
    QTest::newRow("message box buttons")
        << QStringLiteral("box") << true
        << QStringList{"OK",
                       "Salvare",
                       "Deschidere",
                       "Da",
                       "Da la toate",
                       "Nu",
                       "Nu la toate",
                       "Abandonare",
                       "Reîncercare",
                       "Ignorare",
                       "Închidere",
                       "Anulare",
                       "Renunțare",
                       "Ajutor",
                       "Aplicare",
                       "Resetare",
                       "Restabilire valori implicite",
                       "Afișare detalii..."}
        << QStringList{"Save", "Open", "Yes", "No", "Cancel", "Close", "Show Details..."};
}

void TestQtTranslation::windowsInRomanian()
{
    QFETCH(QString, window);
    QFETCH(bool, withoutMnemonics);
    QFETCH(QStringList, romanian);
    QFETCH(QStringList, english);
    QStringList shown = shownTexts(window);
    // replaceInStrings removes every ampersand from every entry, so "&Yes" is compared as "Yes".
    if (withoutMnemonics)
        shown.replaceInStrings(QStringLiteral("&"), QString());
    // contains compares whole entries case-sensitively, so a caption must equal a shown entry in
    // full and "Print" is not found inside "Print Preview". A failure prints the missing caption
    // and all shown entries joined by " | ".
    for (const QString &text : romanian)
        QVERIFY2(shown.contains(text),
                 qPrintable(text + QStringLiteral(" not in: ") + shown.join(QStringLiteral(" | "))));
    // The English captions are also checked as whole entries, so a Romanian entry that merely
    // contains English text does not fail.
    for (const QString &text : english)
        QVERIFY2(!shown.contains(text),
                 qPrintable(text + QStringLiteral(" in: ") + shown.join(QStringLiteral(" | "))));
}

int main(int argc, char **argv)
{
    // libcups asks a scheduler on this socket, where none answers: the printer dialog shows the
    // same captions whatever printers the machine has, and the test never waits on the system's.
    QTemporaryDir cupsDirectory;
    // The directory is declared first so it lives until main returns, and the variable is set
    // before the application object is built.
    qputenv("CUPS_SERVER", QDir(cupsDirectory.path()).filePath(QStringLiteral("cups.sock")).toLocal8Bit());
    TApplication app(argc, argv);
    TestQtTranslation test;
    // qExec receives the same arguments, so test options on the command line still select
    // functions and output.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_qttranslation.moc"
