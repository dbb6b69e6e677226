// The search in inclusion terms: which rows a text finds with the box on and off, how a row found
// only by a term says so, the box's state kept in the user's settings file (written safely, the
// rest of the file kept), and the box disabled when the database has no notes.

#include "EnvironmentScope.h"
#include "MainWindowParts.h"
#include "OtherUsers.h"
#include "TestPaths.h"
#include "TestSupport.h"

#include "data/MainDataModuleUnit.h"
#include "data/SettingsFile.h"
#include "data/UserSettings.h"
#include "shell/AppError.h"
#include "ui/DictionaryFormUnit.h"
#include "ui/DiseaseListModel.h"
#include "ui/PrintDiseasesFormUnit.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

// Each slot runs as its own test; QtTest calls init before and cleanup after every test function,
// once per data row, and each *_data slot supplies the rows of the slot of the same name.
class TestTermSearch final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void rowsFound_data();
    void rowsFound();
    void rowFoundByATermSaysWhy();
    void choiceKeptInTheUsersFile();
    void disabledWithoutNotes();
    void reachedByKeyboard();
    void settingsTextKeptAround_data();
    void settingsTextKeptAround();
    void settingsKeptWhileAnotherWrites();
    void settingsFileWrittenSafely_data();
    void settingsFileWrittenSafely();
    void settingsFileEncodings_data();
    void settingsFileEncodings();

private:
    void open(const QString &database);
    QStringList shownCodes() const;
    QString settingsPath() const { return m_dir->filePath(QStringLiteral("config/nosolex/nosolex.conf")); }

    // Owns the temporary directory that holds the settings file and the database copies; resetting
    // it removes the directory.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TestSupport::EnvironmentScope> m_environment;
    std::unique_ptr<TDictionaryForm> m_main;
    std::unique_ptr<TMainDataModule> m_module;
};

void TestTermSearch::init()
{
    // A new directory for each test, so a settings file written by one row is never seen by the
    // next.
    m_dir = std::make_unique<QTemporaryDir>();
    m_environment = std::make_unique<TestSupport::EnvironmentScope>();
    // The user's settings file is looked for under this directory, at config/nosolex/nosolex.conf,
    // which is what settingsPath returns.
    m_environment->set("XDG_CONFIG_HOME", m_dir->filePath(QStringLiteral("config")));
    m_environment->set("NOSOLEX_SYSTEM_CONFIG", m_dir->filePath(QStringLiteral("system.conf")));
    // Only config is made here; tests that write the file first create config/nosolex themselves.
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("config")));
    // The directory is made owner-only, so that only the shared-directory row of
    // settingsFileWrittenSafely, which opens it to everyone, meets that state.
    QFile::setPermissions(m_dir->filePath(QStringLiteral("config")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestTermSearch::cleanup()
{
    // The global pointer is cleared before the form it points at is destroyed, and the form goes
    // before the module it was connected to.
    DictionaryForm = nullptr;
    m_main.reset();
    m_module.reset();
    // The environment is reset before the directory it pointed into is removed.
    m_environment.reset();
    m_dir.reset();
}

// A second call stands for the program's next start: a new form reads the settings file again.
void TestTermSearch::open(const QString &database)
{
    // The old form goes before the old module, the same order as cleanup.
    m_main.reset();
    m_module.reset();
    m_main = std::make_unique<TDictionaryForm>();
    DictionaryForm = m_main.get();
    m_module = std::make_unique<TMainDataModule>();
    m_main->ConnectDataModule(m_module.get());
    // The fixture is copied into the temporary directory, so connecting to it never touches the
    // original.
    m_module->Database.setDBName(TestSupport::copyDatabase(database, m_dir->path()));
    m_module->Database.setConnected(true);
    MainDataModule = m_module.get();
}

// The codes are read from column 0 in row order, so every comparison checks the order of the rows
// as well as which rows are shown.
QStringList TestTermSearch::shownCodes() const
{
    QStringList codes;
    const QAbstractItemModel *model = TestSupport::diseaseList(*m_main)->model();
    for (int row = 0; row < model->rowCount(); ++row)
        codes.append(model->index(row, 0).data().toString());
    return codes;
}

void TestTermSearch::rowsFound_data()
{
    // text is typed into the search box; off and on are the codes expected with the terms box
    // unchecked and checked.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("off");
    QTest::addColumn<QStringList>("on");

    // Names of the sample are Romanian with diacritics; its inclusion terms are plain ASCII.
    QTest::newRow("a term only") << "typhi" << QStringList() << QStringList{"A01.0"};
    // The match in the terms ignores case.
    QTest::newRow("a term in another case") << "SALMONELLA" << QStringList() << QStringList{"A01.0"};
    // One term reaches two codes, and both are listed.
    QTest::newRow("a modifier's term on two codes")
        << "vibrion" << QStringList() << QStringList{"A00.0", "A01.0"};
    // A row matched both by its name and by a term is listed once.
    QTest::newRow("found by name and by term once")
        << "febra" << QStringList{"A01.0", "A01.1"} << QStringList{"A01.0", "A01.1"};
    QTest::newRow("a name only") << "Holer" << QStringList{"A00.0", "A00.1", "A00.9"}
                                 << QStringList{"A00.0", "A00.1", "A00.9"};
    // A line break keeps the text from matching across two separate terms, so nothing is found
    // even with the box on.
    QTest::newRow("the text spans two terms") << "typhi\nfebra" << QStringList() << QStringList();
    // A single character searches names only, so checking the box adds nothing.
    QTest::newRow("one character: names only") << "g" << QStringList{"A09"} << QStringList{"A09"};
    // A code search is unaffected by the box.
    QTest::newRow("a code search") << "a01" << QStringList{"A01.0", "A01.1", "A01.4"}
                                   << QStringList{"A01.0", "A01.1", "A01.4"};
}

void TestTermSearch::rowsFound()
{
    QFETCH(QString, text);
    QFETCH(QStringList, off);
    QFETCH(QStringList, on);
    open(QStringLiteral(NOTES_FIXTURE_DB));
    // No settings file exists yet, so the box starts enabled and unchecked.
    QVERIFY(TestSupport::termsBox(*m_main)->isEnabled());
    QVERIFY(!TestSupport::termsBox(*m_main)->isChecked());
    TestSupport::searchEdit(*m_main)->setText(text);
    // The filter is applied explicitly after setText, so the list reflects the new text before it
    // is compared.
    m_main->searchBox().refilter();
    QCOMPARE(shownCodes(), off);
    // Clicking the box refilters on its own; no refilter call follows.
    TestSupport::termsBox(*m_main)->click();
    QCOMPARE(shownCodes(), on);
    // Kept for the next start, in a settings directory made for it.
    QVERIFY(QFile::exists(settingsPath()));
    TestSupport::termsBox(*m_main)->click();
    QCOMPARE(shownCodes(), off);
}

void TestTermSearch::rowFoundByATermSaysWhy()
{
    // The box is checked before any text is set, so both searches below run with the terms
    // included.
    open(QStringLiteral(NOTES_FIXTURE_DB));
    TestSupport::termsBox(*m_main)->click();
    TestSupport::searchEdit(*m_main)->setText(QStringLiteral("febra"));
    m_main->searchBox().refilter();
    // Found by its name: nothing to say. The same search in the terms alone: the term says why.
    QCOMPARE(TestSupport::hintPanel(*m_main)->text(), QString());
    // "enteric" appears in no name, so A01.0 is reached only through its inclusion term.
    TestSupport::searchEdit(*m_main)->setText(QStringLiteral("enteric"));
    m_main->searchBox().refilter();
    QCOMPARE(shownCodes(), QStringList{"A01.0"});
    QCOMPARE(TestSupport::hintPanel(*m_main)->text(),
             QStringLiteral("Găsit în termenii incluși: febra: enterica"));
    // Column 1 holds the name; the hint is added to its tooltip, after a line break, while the
    // displayed text stays the bare name.
    const QModelIndex name = TestSupport::diseaseList(*m_main)->model()->index(0, 1);
    QCOMPARE(name.data(Qt::ToolTipRole).toString(),
             QStringLiteral("Febra tifoidă\nGăsit în termenii incluși: febra: enterica"));
    QCOMPARE(name.data(Qt::DisplayRole).toString(), QStringLiteral("Febra tifoidă"));

    // The printed list holds the rows as shown.
    TPrintDiseasesForm print;
    // The report builds its rows from the same filtered list: one row, with code A01.0.
    const std::unique_ptr<ReportRows> printed = print.DiseaseListReport.RowSource();
    QVERIFY(printed);
    QCOMPARE(printed->count(), 1);
    QCOMPARE(printed->field(0, QStringLiteral("COMPLETE_CODE")), QStringLiteral("A01.0"));
}

void TestTermSearch::choiceKeptInTheUsersFile()
{
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("config/nosolex")));
    // The file holds a comment, an empty value and a second group, all of which must survive the
    // rewrite byte for byte.
    const QByteArray before = "# my settings\n[database]\nname=\n\n[print]\ncopies=2\n";
    {
        QFile file(settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    open(QStringLiteral(NOTES_FIXTURE_DB));
    TestSupport::termsBox(*m_main)->click();
    QFile file(settingsPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // With no search group in the file, a blank line and the new group are appended after the old
    // text.
    QCOMPARE(file.readAll(), before + "\n[search]\ninclusionTerms=true\n");
    file.close();
    // With no search text, nothing is found by a term, so there is no hint.
    QCOMPARE(TestSupport::hintPanel(*m_main)->text(), QString());

    // The next start finds the box as it was left, and the search behaves so.
    open(QStringLiteral(NOTES_FIXTURE_DB));
    QVERIFY(TestSupport::termsBox(*m_main)->isChecked());
    TestSupport::searchEdit(*m_main)->setText(QStringLiteral("typhi"));
    m_main->searchBox().refilter();
    QCOMPARE(shownCodes(), QStringList{"A01.0"});
    TestSupport::termsBox(*m_main)->click();
    // The same QFile is reopened after it was closed, to read the file as rewritten by the second
    // click.
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Unchecking rewrites the value in place; the rest of the file stays as before.
    QCOMPARE(file.readAll(), before + "\n[search]\ninclusionTerms=false\n");
}

void TestTermSearch::disabledWithoutNotes()
{
    // A database built without notes: the box says why it cannot be used, whatever the file says.
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("config/nosolex")));
    QFile file(settingsPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The file asks for the box checked, yet the database decides.
    file.write("[search]\ninclusionTerms=true\n");
    file.close();
    open(QStringLiteral(FIXTURE_DB));
    QVERIFY(!TestSupport::termsBox(*m_main)->isEnabled());
    QVERIFY(!TestSupport::termsBox(*m_main)->isChecked());
    QVERIFY(TestSupport::termsBox(*m_main)->toolTip().contains(QStringLiteral("nu conține notele")));
    TestSupport::searchEdit(*m_main)->setText(QStringLiteral("febra"));
    m_main->searchBox().refilter();
    // Only the name matches are listed, the same rows rowsFound expects with the box off.
    QCOMPARE(shownCodes(), (QStringList{"A01.0", "A01.1"}));
}

void TestTermSearch::reachedByKeyboard()
{
    open(QStringLiteral(NOTES_FIXTURE_DB));
    m_main->show();
    m_main->activateWindow();
    // The window has to be active before the Alt shortcut reaches it.
    QVERIFY(QTest::qWaitForWindowActive(m_main.get()));
    // Alt+I turns the search in the terms on and off, and leaves the keyboard on the box.
    QTest::keyClick(m_main.get(), Qt::Key_I, Qt::AltModifier);
    // A button's mnemonic clicks it as the eye sees a click: pressed, then released a moment later.
    QTRY_VERIFY(TestSupport::termsBox(*m_main)->isChecked());
    // The mnemonic moves the keyboard focus onto the box.
    QCOMPARE(QApplication::focusWidget(), TestSupport::termsBox(*m_main));
    QTest::keyClick(TestSupport::termsBox(*m_main), Qt::Key_Space);
    // Space toggles the box at once, so a plain QVERIFY is enough here.
    QVERIFY(!TestSupport::termsBox(*m_main)->isChecked());
    // In the Tab order between "»" with the search by words' box and the list.
    QTest::keyClick(TestSupport::termsBox(*m_main), Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), TestSupport::diseaseList(*m_main));
    // The tab walk below starts again from the search field: field, details button, words box,
    // terms box, then the list, as checked above.
    m_main->UpdateActions();
    TestSupport::searchEdit(*m_main)->setFocus();
    QTest::keyClick(TestSupport::searchEdit(*m_main), Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), TestSupport::detailsButton(*m_main));
    QTest::keyClick(TestSupport::detailsButton(*m_main), Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), TestSupport::wordsBox(*m_main));
    QTest::keyClick(TestSupport::wordsBox(*m_main), Qt::Key_Tab);
    QTRY_COMPARE(QApplication::focusWidget(), TestSupport::termsBox(*m_main));
}

void TestTermSearch::settingsTextKeptAround_data()
{
    // before is the file's text, empty for no file; after is what iniWithValue returns once
    // search/inclusionTerms is set to true.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("no file") << QByteArray() << QByteArray("[search]\ninclusionTerms=true\n");
    QTest::newRow("a group after others")
        << QByteArray("[database]\nname=srv:db\n")
        << QByteArray("[database]\nname=srv:db\n\n[search]\ninclusionTerms=true\n");
    // A final line break is added before the new group is appended.
    QTest::newRow("no line break at the end")
        << QByteArray("[database]\nname=srv:db")
        << QByteArray("[database]\nname=srv:db\n\n[search]\ninclusionTerms=true\n");
    // The spaces around the key and the equals sign are not kept when the line is replaced.
    QTest::newRow("the key replaced in place")
        << QByteArray("[search]\n inclusionTerms = false\nother=1\n[database]\nname=x\n")
        << QByteArray("[search]\ninclusionTerms=true\nother=1\n[database]\nname=x\n");
    // A new key goes after the group's last key line, ahead of the blank line and comment that
    // follow it.
    QTest::newRow("added to its group, blank line and comment kept")
        << QByteArray("[search]\nother=1\n\n; comment\n[database]\nname=x\n")
        << QByteArray("[search]\nother=1\ninclusionTerms=true\n\n; comment\n[database]\nname=x\n");
    QTest::newRow("a key of the same name in another group untouched")
        << QByteArray("[print]\ninclusionTerms=7\n")
        << QByteArray("[print]\ninclusionTerms=7\n\n[search]\ninclusionTerms=true\n");
    // The file's CRLF line ends are kept, and the added line uses them too.
    QTest::newRow("line ends of Windows") << QByteArray("[search]\r\nother=1\r\n")
                                          << QByteArray("[search]\r\nother=1\r\ninclusionTerms=true\r\n");
    // Where the reader takes the key from: the key's last line, in any group of the name.
    QTest::newRow("two groups of the name, the key in both: the last")
        << QByteArray("[search]\ninclusionTerms=false\n[database]\nname=x\n[search]\ninclusionTerms=false\n")
        << QByteArray("[search]\ninclusionTerms=false\n[database]\nname=x\n[search]\ninclusionTerms=true\n");
    QTest::newRow("two groups of the name, the key in the first")
        << QByteArray("[search]\ninclusionTerms=false\n[database]\nname=x\n[search]\nother=1\n")
        << QByteArray("[search]\ninclusionTerms=true\n[database]\nname=x\n[search]\nother=1\n");
    QTest::newRow("two groups of the name, no key: added to the last")
        << QByteArray("[search]\nother=1\n[database]\nname=x\n[search]\nmore=2\n")
        << QByteArray("[search]\nother=1\n[database]\nname=x\n[search]\nmore=2\ninclusionTerms=true\n");
    // Only the key's last line is replaced; the earlier line stays false.
    QTest::newRow("the key twice in its group: the last line")
        << QByteArray("[search]\ninclusionTerms=false\ninclusionTerms=false\n")
        << QByteArray("[search]\ninclusionTerms=false\ninclusionTerms=true\n");
    // Blanks inside the brackets still name the search group.
    QTest::newRow("the group written with blanks")
        << QByteArray("[ search ]\nother=1\n") << QByteArray("[ search ]\nother=1\ninclusionTerms=true\n");
    // The escaped spelling counts as the same key, and the line is rewritten in plain form.
    QTest::newRow("the key written with an escape")
        << QByteArray("[search]\ninclusion%54erms=false\n") << QByteArray("[search]\ninclusionTerms=true\n");
}

void TestTermSearch::settingsTextKeptAround()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    // iniWithValue only transforms text; no file is read or written.
    const QByteArray written = iniWithValue(before, QStringLiteral("search"),
                                            QStringLiteral("inclusionTerms"), QStringLiteral("true"));
    QCOMPARE(written, after);
    // The reader takes what the writer wrote.
    const QString path = m_dir->filePath(QStringLiteral("written.conf"));
    TestSupport::writeFile(path, written);
    // readSettingsFile maps each group to its keys; in the rows with duplicates, the value read is
    // the one the writer changed, not the earlier line still holding false.
    QCOMPARE(readSettingsFile(path).value(QStringLiteral("search")).value(QStringLiteral("inclusionTerms")),
             QStringLiteral("true"));
}

// Two of this user's programs rewrite the file at once, each its own key: neither loses the other's.
void TestTermSearch::settingsKeptWhileAnotherWrites()
{
    QVERIFY(QDir(m_dir->path()).mkpath(QStringLiteral("config/nosolex")));
    // The main thread's last write has i equal to 99, which is odd, so the value left in the file
    // must be false.
    constexpr int Writes = 100;
    QString failure;
    // failure is captured by reference; it is written only inside the thread and read only after
    // join, so the two threads never touch it at the same time.
    std::thread other([&failure] {
        // An exception leaving the thread function would end the program, so AppError is caught
        // here and reported after join.
        try {
            for (int i = 0; i < Writes; ++i)
                writeUserSetting(QStringLiteral("other"), QStringLiteral("key%1").arg(i),
                                 QStringLiteral("1"));
        } catch (const AppError &error) {
            failure = error.message();
        }
    });
    for (int i = 0; i < Writes; ++i)
        writeTermSearchSetting(i % 2 == 0);
    other.join();
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    const auto groups = readSettingsFile(settingsPath());
    QCOMPARE(groups.value(QStringLiteral("search")).value(QStringLiteral("inclusionTerms")),
             QStringLiteral("false"));
    // One hundred keys in the other group mean none of the other thread's writes was lost.
    QCOMPARE(groups.value(QStringLiteral("other")).size(), Writes);
}

void TestTermSearch::settingsFileWrittenSafely_data()
{
    // Each row sets up one fault; in all five, writeTermSearchSetting must throw AppError and
    // leave everything as it was.
    QTest::addColumn<QString>("fault");
    QTest::newRow("a link planted in place of the file") << "link";
    QTest::newRow("a directory open to other users") << "shared directory";
    QTest::newRow("a file of another user") << "foreign file";
    QTest::newRow("a directory of another user") << "foreign directory";
    QTest::newRow("a fifo in place of the file") << "fifo";
}

void TestTermSearch::settingsFileWrittenSafely()
{
    QFETCH(QString, fault);
    const bool root = ::geteuid() == 0;
    // Changing a file's owner with chown needs root, so the two foreign rows are skipped
    // otherwise.
    if (fault.startsWith(QLatin1String("foreign")) && !root)
        QSKIP("needs root to give a file to another user");
    const QString folder = m_dir->filePath(QStringLiteral("config/nosolex"));
    QVERIFY(QDir().mkpath(folder));
    // The victim file lies outside the settings directory; the link row points the settings path
    // at it.
    const QString victim = m_dir->filePath(QStringLiteral("victim.conf"));
    const QByteArray victimText = "[database]\nname=somewhere:else\n";
    {
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(victimText);
    }
    const QByteArray path = QFile::encodeName(settingsPath());
    if (fault == u"link") {
        QVERIFY(QFile::link(victim, settingsPath()));
    } else if (fault == u"shared directory") {
        // The settings directory is opened to every user, with no settings file in it.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
    } else if (fault == u"fifo") {
        // A named pipe sits where the file is expected, owner-only.
        QVERIFY(::mkfifo(path.constData(), 0600) == 0);
    } else {
        // For both foreign rows the file is a copy of the victim; only the file or only its
        // directory is given to nobody.
        QVERIFY(QFile::copy(victim, settingsPath()));
        const QByteArray owned = fault == u"foreign file" ? path : QFile::encodeName(folder);
        QVERIFY(::chown(owned.constData(), TestSupport::nobodyUid(), TestSupport::nogroupGid()) == 0);
    }

    QVERIFY_THROWS_EXCEPTION(AppError, writeTermSearchSetting(true));
    // Nothing was written anywhere: the file or link as it was, no temporary file left.
    QFile file(victim);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), victimText);
    // Hidden and System make dot files and special entries such as fifos and links show up, so any
    // leftover temporary file would be listed.
    const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    // In the shared-directory row nothing was ever in the folder, and nothing was added.
    QCOMPARE(left, fault == u"shared directory" ? QStringList() : QStringList{"nosolex.conf"});
    if (fault == u"link")
        QVERIFY(QFileInfo(settingsPath()).isSymLink());
}

void TestTermSearch::settingsFileEncodings_data()
{
    QTest::addColumn<QByteArray>("before");
    // A row whose expected text is empty stands for a refusal.
    QTest::addColumn<QByteArray>("after"); // empty: refused, the file left as it was
    // The UTF-8 byte order mark is kept ahead of the rewritten text.
    QTest::newRow("UTF-8 with its mark, kept") << QByteArray("\xEF\xBB\xBF[search]\ninclusionTerms=false\n")
                                               << QByteArray("\xEF\xBB\xBF[search]\ninclusionTerms=true\n");
    // The length is given because the text contains zero bytes; without it the array would stop at
    // the first one.
    QTest::newRow("UTF-16 with its mark") << QByteArray("\xFF\xFE[\0s\0]\0\n\0", 10) << QByteArray();
    // The byte sequence is not valid UTF-8, so the write is refused.
    QTest::newRow("Windows-1250") << QByteArray("[database]\nname=c\xE3utare\n") << QByteArray();
}

void TestTermSearch::settingsFileEncodings()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    // init creates only config, so the nosolex folder is made here.
    QVERIFY(QDir().mkpath(QFileInfo(settingsPath()).absolutePath()));
    {
        QFile file(settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    if (after.isEmpty()) {
        QVERIFY_THROWS_EXCEPTION(AppError, writeTermSearchSetting(true));
        // After a refusal the file is compared with the text it had before.
        after = before;
    } else {
        writeTermSearchSetting(true);
        // The setting reads back as true from the file just written.
        QVERIFY(readTermSearchSetting());
    }
    QFile file(settingsPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), after);
}

// QTEST_MAIN supplies main and creates the application that the widgets need; the moc include is
// required because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestTermSearch)
#include "tst_termsearch.moc"
