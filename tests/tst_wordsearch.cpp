// The search by words on real databases: the WHO classification found as clinicians phrase it,
// through the data module as the main window refilters and through nosolex-find as a process; the
// exact search left as it was; the tool's exit codes and refusals; the window's status line,
// tooltips and marked words.

#include "DatabaseDamage.h"
#include "EnvironmentScope.h"
#include "MainWindowParts.h"
#include "ProcessRun.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "WindowFixture.h"
#include "data/MainDataModuleUnit.h"
#include "data/RecordFilter.h"
#include "ui/DiseaseListModel.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Path fixed at build time; when no file is there, initTestCase leaves m_full empty and every test
// that needs the full database skips.
const QString FullDatabase = QStringLiteral(FULL_DB);

// The codes of the list as shown, in order.
QStringList shownCodes(const FbDataSet &query)
{
    QStringList codes;
    // The column is looked up by name once; each shown position i is mapped to its record through
    // acceptedRow, so the list follows the order on screen, not the order of the records.
    const int column = query.fieldIndex(QStringLiteral("COMPLETE_CODE"));
    for (int i = 0; i < query.acceptedCount(); ++i)
        codes.append(query.text(query.acceptedRow(i), column));
    return codes;
}

// The place of code among codes counting from 1, 0 when it is not there.
int rankOf(const QStringList &codes, const QString &code)
{
    // indexOf gives -1 for a missing code, so adding 1 turns that into 0; a code at index 2 is
    // rank 3.
    return int(codes.indexOf(code)) + 1;
}

} // namespace

// The tests share one temporary directory, the settings variables pointed into it, and the module
// opened once on the full database; initTestCase builds them and cleanupTestCase releases the
// module before the environment scope.
class TestWordSearch : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void phrases_data();
    void phrases();
    void phrasesThroughTheTool_data() { phrases_data(); }
    void phrasesThroughTheTool();
    void sampleInRomanian_data();
    void sampleInRomanian();
    void exactSearchUnchanged_data();
    void exactSearchUnchanged();
    void groupRestrictsTheWords();

    void toolExitCodes_data();
    void toolExitCodes();
    void toolRefusesADamagedDatabase();

    void windowSaysWhatItFound();
    void windowMarksTheWords();

private:
    // Runs nosolex-find in a directory holding a copy of database, with no settings of its own.
    TestSupport::ProcessRun find(const QString &database, const QStringList &arguments);

    // Holds the settings paths, the module's directory and one work directory per database copied
    // for the tool.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Keeps the two settings variables set in initTestCase in place for the whole run.
    std::unique_ptr<TestSupport::EnvironmentScope> m_environment;
    // Null when FULL_DB is absent; each test on the full database checks it and skips.
    std::unique_ptr<TMainDataModule> m_full;
    QString m_toolDir;
};

void TestWordSearch::initTestCase()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // No settings file of the machine's or the user's decides anything here.
    m_environment = std::make_unique<TestSupport::EnvironmentScope>();
    // Both settings paths point inside the temporary directory, so windowSaysWhatItFound can later
    // read the file written under config/nosolex/nosolex.conf.
    m_environment->set("XDG_CONFIG_HOME", m_dir->filePath(QStringLiteral("config")));
    m_environment->set("NOSOLEX_SYSTEM_CONFIG", m_dir->filePath(QStringLiteral("system.conf")));
    // The module is opened only when the file is there; otherwise m_full stays null.
    if (QFile::exists(FullDatabase)) {
        QDir().mkpath(m_dir->filePath(QStringLiteral("module")));
        m_full = TestSupport::openModule(FullDatabase, m_dir->filePath(QStringLiteral("module")));
    }
}

void TestWordSearch::cleanupTestCase()
{
    // The module is released while the variables set in initTestCase still hold; the scope goes
    // after it.
    m_full.reset();
    m_environment.reset();
}

TestSupport::ProcessRun TestWordSearch::find(const QString &database, const QStringList &arguments)
{
    // The work directory is named after the database's base name, so all calls on one database
    // share one copy: a database at /data/full.gdb gives a directory named full.
    const QString work = m_dir->filePath(QFileInfo(database).completeBaseName());
    // Calls that find nosolex.gdb already in that directory skip the copy.
    if (!QFile::exists(QDir(work).filePath(QStringLiteral("nosolex.gdb")))) {
        QDir().mkpath(work);
        TestSupport::copyDatabase(database, work);
    }
    TestSupport::RunOptions options;
    options.workingDirectory = work;
    // Standard error is kept apart from run.output, so the tests that split output into result
    // lines see only those lines and not the tool's notes.
    options.mergeErrors = false;
    return TestSupport::runProcess(QStringLiteral(FIND_PATH), arguments, options);
}

void TestWordSearch::phrases_data()
{
    QTest::addColumn<QString>("phrase");
    QTest::addColumn<QString>("code");
    // The row the code must reach at least.
    QTest::addColumn<int>("rank");

    // Most rows need the code listed first; the long word with two typos and the phrase heart
    // attack allow it as low as third.
    QTest::newRow("words in another order")
        << QStringLiteral("pneumonia bacterial") << QStringLiteral("J15.9") << 1;
    QTest::newRow("a word the title lacks")
        << QStringLiteral("acute bacterial pneumonia") << QStringLiteral("J15.9") << 1;
    QTest::newRow("the category's title")
        << QStringLiteral("flutter paroxysmal") << QStringLiteral("I48.0") << 1;
    QTest::newRow("an inclusion term")
        << QStringLiteral("salmonella typhi infection") << QStringLiteral("A01.0") << 1;
    QTest::newRow("a term of a few words")
        << QStringLiteral("benign prostatic hypertrophy") << QStringLiteral("N40") << 1;
    QTest::newRow("American spelling")
        << QStringLiteral("esophageal varices") << QStringLiteral("I85.9") << 1;
    QTest::newRow("American, in another order")
        << QStringLiteral("leukemia acute lymphoblastic") << QStringLiteral("C91.0") << 1;
    QTest::newRow("anemia") << QStringLiteral("iron deficiency anemia") << QStringLiteral("D50.9") << 1;
    QTest::newRow("a typo") << QStringLiteral("benign prostatic hyperthophy") << QStringLiteral("N40") << 1;
    QTest::newRow("two typos in a long word")
        << QStringLiteral("cholecystisits") << QStringLiteral("K81.9") << 3;
    QTest::newRow("a typo and a modifier")
        << QStringLiteral("bilateral inguinal hernai") << QStringLiteral("K40.2") << 1;
    QTest::newRow("the generic code") << QStringLiteral("hypertension") << QStringLiteral("I10") << 1;
    QTest::newRow("the unspecified code")
        << QStringLiteral("urinary tract infection") << QStringLiteral("N39.0") << 1;
    QTest::newRow("beginnings of words")
        << QStringLiteral("fractur femur neck") << QStringLiteral("S72.0") << 1;
    QTest::newRow("a clinician's word") << QStringLiteral("breast cancer") << QStringLiteral("C50.9") << 1;
    QTest::newRow("a clinician's phrase") << QStringLiteral("heart attack") << QStringLiteral("I21.9") << 3;
}

void TestWordSearch::phrases()
{
    if (!m_full)
        QSKIP("the WHO's file is not there, nor the database built from it");
    QFETCH(QString, phrase);
    QFETCH(QString, code);
    QFETCH(int, rank);
    // Word search is switched on before the text is set and Refilter runs, so the list holds the
    // ranked word hits.
    m_full->setWordSearch(true);
    m_full->setSearchText(phrase);
    m_full->Refilter();
    const QStringList codes = shownCodes(m_full->Query);
    const int found = rankOf(codes, code);
    // A missing code gives rank 0 and fails; the message lists the first ten codes shown, to see
    // what came instead.
    QVERIFY2(found >= 1 && found <= rank, qPrintable(codes.mid(0, 10).join(u' ')));
    // The best row is current, as after any refilter.
    QCOMPARE(m_full->Query.currentIndex(), 0);
}

void TestWordSearch::phrasesThroughTheTool()
{
    if (!m_full)
        QSKIP("the WHO's file is not there, nor the database built from it");
    QFETCH(QString, phrase);
    QFETCH(QString, code);
    QFETCH(int, rank);
    // The phrase is split at spaces, so the tool receives each word as its own argument, as a
    // shell would pass them.
    const TestSupport::ProcessRun run = find(FullDatabase, phrase.split(u' '));
    QCOMPARE(run.exitCode, 0);
    QStringList codes;
    // Every output line must be a code and two more tab-separated fields; only the code is kept,
    // in order, to compare with the window's list.
    for (const QString &line : run.output.split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(u'\t');
        QCOMPARE(fields.size(), 3);
        codes.append(fields[0]);
    }
    const int found = rankOf(codes, code);
    QVERIFY2(found >= 1 && found <= rank, qPrintable(codes.mid(0, 10).join(u' ')));
    // The window's list, row for row.
    m_full->setWordSearch(true);
    m_full->setSearchText(phrase);
    m_full->Refilter();
    // The whole list must be equal to the window's, not just the rank of the one code.
    QCOMPARE(codes, shownCodes(m_full->Query));
}

void TestWordSearch::sampleInRomanian_data()
{
    QTest::addColumn<QString>("phrase");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("matched");

    // Without the diacritics the titles have, in another order, through the category's title.
    QTest::newRow("diacritics left out")
        << QStringLiteral("holera clasica") << QStringLiteral("A00.0") << QStringLiteral("title");
    // The third column is the third field of the tool's first line: the word title, or the
    // category through which the row was found.
    QTest::newRow("category and own title") << QStringLiteral("san tumora maligna") << QStringLiteral("C50.9")
                                            << QStringLiteral("category C50: Tumoră malignă a sânului");
    QTest::newRow("comma and cedilla meet")
        << QStringLiteral("tesut") << QStringLiteral("U04.9") << QStringLiteral("title");
}

void TestWordSearch::sampleInRomanian()
{
    QFETCH(QString, phrase);
    QFETCH(QString, code);
    QFETCH(QString, matched);
    const TestSupport::ProcessRun run = find(QStringLiteral(FIXTURE_DB), {phrase});
    QCOMPARE(run.exitCode, 0);
    // Only the first line counts: section takes the text before the first newline, and value()
    // gives an empty string for a missing field, so a short line fails the comparison instead of
    // indexing past the end.
    const QStringList first = run.output.section(u'\n', 0, 0).split(u'\t');
    QCOMPARE(first.value(0), code);
    QCOMPARE(first.value(2), matched);
}

void TestWordSearch::exactSearchUnchanged_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("name") << QStringLiteral("bacterial pneumonia");
    QTest::newRow("code") << QStringLiteral("j15");
    QTest::newRow("letter") << QStringLiteral("p");
    // The row named nothing reverses the words of bacterial pneumonia, a phrase the word search
    // finds in phrases.
    QTest::newRow("nothing") << QStringLiteral("pneumonia bacterial");
}

void TestWordSearch::exactSearchUnchanged()
{
    if (!m_full)
        QSKIP("the WHO's file is not there, nor the database built from it");
    QFETCH(QString, text);
    // Off, after it was on: the record filter's rows in the list's order.
    m_full->setWordSearch(true);
    m_full->setSearchText(text);
    m_full->Refilter();
    m_full->setWordSearch(false);
    m_full->Refilter();
    QVERIFY(!m_full->wordResult().partial() || m_full->wordResult().hits.isEmpty());
    const FbDataSet &query = m_full->Query;
    const int code = query.fieldIndex(QStringLiteral("COMPLETE_CODE"));
    const int name = query.fieldIndex(QStringLiteral("NAME"));
    const int block = query.fieldIndex(QStringLiteral("BLOCK"));
    QList<int> expected;
    // The expected rows come from the record filter's own check, run on every record in record
    // order with the same text.
    const SearchPattern pattern(text);
    for (int row = 0; row < query.recordCount(); ++row) {
        const FilterRow filterRow{
            query.textView(row, code), query.textView(row, name), query.int32Value(row, block), {}};
        if (recordAccepted(pattern, filterRow, {}))
            expected.append(row);
    }
    QList<int> shown;
    for (int i = 0; i < query.acceptedCount(); ++i)
        shown.append(query.acceptedRow(i));
    // Comparing position by position checks both which rows are shown and that their order is left
    // as the records have it.
    QCOMPARE(shown, expected);
    // With word search off, a name that holds the search words still gets no marks.
    QVERIFY(m_full->wordMarks(QStringLiteral("Bacterial pneumonia")).isEmpty());

    // The tool's --exact lists the same.
    const TestSupport::ProcessRun run = find(FullDatabase, {QStringLiteral("--exact"), text});
    // The tool exits 1 when it lists nothing and 0 otherwise, and prints one line per row, so both
    // must agree with the rows expected.
    QCOMPARE(run.exitCode, expected.isEmpty() ? 1 : 0);
    QCOMPARE(run.output.count(u'\n'), expected.size());
}

void TestWordSearch::groupRestrictsTheWords()
{
    if (!m_full)
        QSKIP("the WHO's file is not there, nor the database built from it");
    const TestSupport::ProcessRun all = find(FullDatabase, {QStringLiteral("pneumonia")});
    const TestSupport::ProcessRun group = find(
        FullDatabase, {QStringLiteral("--group"), QStringLiteral("J09-J18"), QStringLiteral("pneumonia")});
    QCOMPARE(group.exitCode, 0);
    const QStringList lines = group.output.split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(!lines.isEmpty());
    // The group must narrow the list: fewer lines than the same word with no group.
    QVERIFY(lines.size() < all.output.count(u'\n'));
    for (const QString &line : lines)
        QVERIFY2(line >= QStringLiteral("J09") && line < QStringLiteral("J19"), qPrintable(line));
    // A chapter by its range, and a code search that looks across every group as in the window.
    for (const QString &line : find(FullDatabase, {QStringLiteral("--group"), QStringLiteral("A00-B99"),
                                                   QStringLiteral("pneumonia")})
                                   .output.split(u'\n', Qt::SkipEmptyParts))
        QVERIFY2(line.startsWith(u'A') || line.startsWith(u'B'), qPrintable(line));
    // The text a01 still lists A01 first, though A01 lies outside the group J09-J18.
    QVERIFY(find(FullDatabase, {QStringLiteral("--group"), QStringLiteral("J09-J18"), QStringLiteral("a01")})
                .output.startsWith(QStringLiteral("A01")));
}

void TestWordSearch::toolExitCodes_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("error");

    // Exit 0 when rows are found, 1 when none, 2 for a refused call; lines counts standard
    // output's newlines, and an empty error leaves standard error unchecked. holera gives three
    // rows in the fixture database.
    QTest::newRow("found") << QStringList{QStringLiteral("holera")} << 0 << 3 << QString();
    QTest::newRow("limited") << QStringList{QStringLiteral("--limit"), QStringLiteral("1"),
                                            QStringLiteral("holera")}
                             << 0 << 1 << QString();
    QTest::newRow("nothing") << QStringList{QStringLiteral("zzqqxx")} << 1 << 0 << QString();
    // One word finds nothing, yet the rows of the other keep the exit at 0, with a note on
    // standard error.
    QTest::newRow("partial") << QStringList{QStringLiteral("holera"), QStringLiteral("zzqqxx")} << 0 << 3
                             << QStringLiteral("hold 1 of them");
    QTest::newRow("a code") << QStringList{QStringLiteral("a00.0")} << 0 << 1 << QString();
    QTest::newRow("no text") << QStringList{} << 2 << 0 << QStringLiteral("Usage");
    QTest::newRow("blank text") << QStringList{QStringLiteral("  ")} << 2 << 0 << QStringLiteral("Usage");
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--fast"), QStringLiteral("holera")} << 2
                                    << 0 << QStringLiteral("--fast");
    // A limit of 0 is refused as a usage error, like a limit that is not a number.
    QTest::newRow("limit of none") << QStringList{QStringLiteral("--limit"), QStringLiteral("0"),
                                                  QStringLiteral("x")}
                                   << 2 << 0 << QStringLiteral("--limit");
    QTest::newRow("limit not a number")
        << QStringList{QStringLiteral("--limit"), QStringLiteral("ten"), QStringLiteral("x")} << 2 << 0
        << QStringLiteral("\"ten\"");
    QTest::newRow("no such group") << QStringList{QStringLiteral("--group"), QStringLiteral("Z99-Z99"),
                                                  QStringLiteral("holera")}
                                   << 2 << 0 << QStringLiteral("Z99-Z99");
    // The -- ends the options, so --exact is searched as plain text, finds nothing and gives 1.
    QTest::newRow("a text that looks like an option")
        << QStringList{QStringLiteral("--"), QStringLiteral("--exact")} << 1 << 0 << QString();
}

void TestWordSearch::toolExitCodes()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(int, lines);
    QFETCH(QString, error);
    // QProcess is driven here directly rather than through find(), to check the exit status and
    // read each stream on its own; this copy of the fixture lives in its own directory, made once
    // across all rows.
    const QString work = m_dir->filePath(QStringLiteral("exit"));
    if (!QFile::exists(QDir(work).filePath(QStringLiteral("nosolex.gdb")))) {
        QDir().mkpath(work);
        TestSupport::copyDatabase(QStringLiteral(FIXTURE_DB), work);
    }
    QProcess process;
    process.setWorkingDirectory(work);
    process.start(QStringLiteral(FIND_PATH), arguments);
    QVERIFY(process.waitForFinished(-1));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    // Counts newlines in the raw bytes of standard output, one per listed row.
    QCOMPARE(process.readAllStandardOutput().count('\n'), lines);
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    if (!error.isEmpty())
        QVERIFY2(errors.contains(error), qPrintable(errors));
}

void TestWordSearch::toolRefusesADamagedDatabase()
{
    // The program refuses a database damaged on disk at its start; so does the tool, naming the
    // user's file, and it lists nothing of it.
    const QString work = m_dir->filePath(QStringLiteral("damaged"));
    QDir().mkpath(work);
    const QString database = TestSupport::copyDatabase(QStringLiteral(FIXTURE_DB), work);
    // A negative result fails the test before the tool runs, so the checks below never run on an
    // undamaged copy.
    QVERIFY(DatabaseDamage::flipByte(database, DatabaseDamage::Place::DiseaseName) >= 0);
    QProcess process;
    process.setWorkingDirectory(work);
    process.start(QStringLiteral(FIND_PATH), {QStringLiteral("holera")});
    QVERIFY(process.waitForFinished(-1));
    // A damaged database gives the same code 2 as a refused call, with nothing on standard output.
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(process.readAllStandardOutput().isEmpty());
    const QString errors = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(errors.contains(QStringLiteral("nosolex.gdb este deteriorata")), qPrintable(errors));

    // Nowhere to find a classification: no file here, none beside the tool.
    const QString empty = m_dir->filePath(QStringLiteral("empty"));
    QDir().mkpath(empty);
    // The same QProcess, already finished, is started again in a directory holding no database.
    process.setWorkingDirectory(empty);
    process.start(QStringLiteral(FIND_PATH), {QStringLiteral("holera")});
    QVERIFY(process.waitForFinished(-1));
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(process.readAllStandardOutput().isEmpty());
}

void TestWordSearch::windowSaysWhatItFound()
{
    TestSupport::WindowFixture fixture{QStringLiteral(NOTES_FIXTURE_DB)};
    TDictionaryForm &form = *fixture.main;
    // Calls the type timer's handler directly, so each search runs at once without waiting for the
    // timer.
    const auto search = [&form](const QString &text) {
        TestSupport::searchEdit(form)->setText(text);
        form.searchBox().TypeTimerTimer();
    };

    // The exact search finds nothing: the status line says what the words would find, and how.
    QVERIFY(!TestSupport::wordsBox(form)->isChecked());
    search(QStringLiteral("clasica holera"));
    // Words out of the title's order find nothing while the exact search is on.
    QCOMPARE(fixture.module->Query.acceptedCount(), 0);
    QVERIFY2(TestSupport::hintPanel(form)->text().contains(QStringLiteral("ar găsi 1 cod")) &&
                 TestSupport::hintPanel(form)->text().contains(QStringLiteral("Alt+U")),
             qPrintable(TestSupport::hintPanel(form)->text()));

    // Ticked: the list holds it, the box is kept, and the search in terms is greyed.
    TestSupport::wordsBox(form)->click();
    // The click reruns the search with word search on, and the reversed words now list A00.0
    // first.
    QCOMPARE(shownCodes(fixture.module->Query).value(0), QStringLiteral("A00.0"));
    QVERIFY(!TestSupport::termsBox(form)->isEnabled());
    QVERIFY(TestSupport::termsBox(form)->toolTip().contains(QStringLiteral("cuvinte")));
    // The settings file sits under the XDG_CONFIG_HOME set in initTestCase, so the checkbox's
    // state is read back from the test's own directory.
    QVERIFY(
        TestSupport::fileBytes(
            QDir(m_dir->filePath(QStringLiteral("config"))).filePath(QStringLiteral("nosolex/nosolex.conf")))
            .contains("words=true"));

    // A partial match says so.
    search(QStringLiteral("holera zzqqxx"));
    QVERIFY(fixture.module->Query.acceptedCount() > 0);
    QVERIFY2(TestSupport::hintPanel(form)->text().startsWith(QStringLiteral("Potrivire parțială")),
             qPrintable(TestSupport::hintPanel(form)->text()));

    // A row found through its category says so in the status line and its tooltip.
    search(QStringLiteral("san tumora"));
    // makeCurrent fails when C50.9 is not in the list, so the checks below run on the intended
    // row.
    QVERIFY(fixture.makeCurrent(QStringLiteral("C50.9")));
    const QString why = QStringLiteral("Găsit prin categoria C50: Tumoră malignă a sânului");
    QVERIFY2(TestSupport::hintPanel(form)->text().contains(why),
             qPrintable(TestSupport::hintPanel(form)->text()));
    // Column 1 of the current row: the name cell, whose tooltip must end with the same sentence as
    // the status line.
    const QModelIndex cell =
        TestSupport::diseaseList(form)->model()->index(fixture.module->Query.currentIndex(), 1);
    QVERIFY(cell.data(Qt::ToolTipRole).toString().endsWith(why));

    // Unticking the box writes the setting back as false.
    TestSupport::wordsBox(form)->click();
    QVERIFY(
        TestSupport::fileBytes(
            QDir(m_dir->filePath(QStringLiteral("config"))).filePath(QStringLiteral("nosolex/nosolex.conf")))
            .contains("words=false"));
}

void TestWordSearch::windowMarksTheWords()
{
    TestSupport::WindowFixture fixture{QStringLiteral(FIXTURE_DB)};
    TDictionaryForm &form = *fixture.main;
    // setChecked is used here, so word search is already on when the text is searched.
    TestSupport::wordsBox(form)->setChecked(true);
    TestSupport::searchEdit(form)->setText(QStringLiteral("holera clasica"));
    form.searchBox().TypeTimerTimer();
    const QAbstractItemModel *model = TestSupport::diseaseList(form)->model();
    const QModelIndex name = model->index(0, 1);
    QCOMPARE(name.data().toString(), QStringLiteral("Holeră clasică"));
    // Marks are pairs of start and length in the shown name: Holeră covers 6 characters from 0,
    // and clasică, after the space at 6, covers 7 from 7, giving (0, 6) and (7, 7).
    QCOMPARE(name.data(DiseaseListModel::MarksRole).toList(), (QVariantList{QPoint(0, 6), QPoint(7, 7)}));
    // A screen reader hears them.
    QCOMPARE(name.data(Qt::AccessibleDescriptionRole).toString(),
             QStringLiteral("Cuvinte găsite: Holeră, clasică"));
    // The code column, column 0, carries no marks at all.
    QVERIFY(!model->index(0, 0).data(DiseaseListModel::MarksRole).isValid());
    // Painted, the marked cell is as wide as it was: the view shows it without a fault.
    form.resize(600, 400);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The list must be painted once, with the marks in place, before the exact search is checked.
    QVERIFY(!TestSupport::diseaseList(form)->grab().isNull());

    // The exact search marks nothing.
    TestSupport::wordsBox(form)->setChecked(false);
    TestSupport::searchEdit(form)->setText(QStringLiteral("holer"));
    form.searchBox().TypeTimerTimer();
    // No marks value and an empty list are both accepted.
    QVERIFY(!model->index(0, 1).data(DiseaseListModel::MarksRole).isValid() ||
            model->index(0, 1).data(DiseaseListModel::MarksRole).toList().isEmpty());
}

// QTEST_MAIN, not the GUI-less form used for the support test, because the window tests build,
// show and grab widgets.
QTEST_MAIN(TestWordSearch)
#include "tst_wordsearch.moc"
