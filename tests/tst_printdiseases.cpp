/*
 * Renders the disease list report through QPrinter into PDF files and reads them back with
 * poppler's pdftotext and pdfinfo, parsing numbered rows, page footers and word boxes to check row
 * order, pagination, band positions, page ranges, cancelling and printer settings. FixedRows and
 * SlowRows stand in for the database as the report's row source where a check needs other rows.
 * CupsScheduler runs a private CUPS daemon on a socket in a directory that main creates and names
 * in CUPS_SERVER before QApplication exists, so the system has no printer until a test starts that
 * scheduler. init gives each test a fresh form, published through the PrintDiseasesForm global,
 * and cleanup releases module, globals and directory in that order. main also serves as a child
 * process for shiftKeysOnX11, printing the Shift keys' state and what a print click did.
 */
#include "DesktopSession.h"
#include "MainWindowParts.h"
#include "ModuleFixture.h"
#include "ProcessRun.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "WhenShown.h"
#include "XTestKeyboard.h"

#include "data/MainDataModuleUnit.h"
#include "shell/ProjectTools.h"
#include "ui/DictionaryFormUnit.h"
#include "ui/KeyState.h"
#include "ui/PrintDiseasesFormUnit.h"
#include "ui/ReportPrinterSettings.h"

#include <QApplication>
#include <QDirIterator>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <memory>

namespace {

// pdftotext gives boxes in points, 72 to the inch, and an inch is 25.4 mm, so dividing by this
// ratio (about 2.835) turns points into millimetres, e.g. 283.46 pt into 100 mm.
constexpr qreal PointsPerMm = 72.0 / 25.4;

QString run(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
{
    TestSupport::RunOptions options;
    // Standard error stays out of the returned text, so the parsers below see only what the tool
    // wrote to standard output.
    options.mergeErrors = false;
    TestSupport::ProcessRun result = TestSupport::runProcess(program, arguments, options);
    if (exitCode)
        *exitCode = result.exitCode;
    // The exit code reaches the caller only when a pointer is passed; the output is moved out of
    // the run result.
    return std::move(result.output);
}

// The PDF's text page by page, laid out as printed.
QStringList pdfPages(const QString &pdf)
{
    // With "-" as the output file, pdftotext writes to standard output and ends every page with a
    // form feed, so splitting on it gives one string per page.
    QStringList pages =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
            .split(QLatin1Char('\f'));
    // The form feed after the last page leaves an empty piece: "p1\fp2\f" splits into three, and
    // dropping the last makes the count equal the page count.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// One word of the PDF as pdftotext boxes it, with every length converted to millimetres from the
// page's top-left corner.
struct Word
{
    // Counts from 1, because the page tag that opens each page raises the counter before that
    // page's words are read.
    int page;
    QString text;
    qreal xMm;
    qreal yMm; // top of the word's box
    qreal widthMm;
    qreal heightMm;
};

// Every word of the PDF with the top-left corner of its box, from pdftotext's bounding boxes.
QList<Word> pdfWords(const QString &pdf)
{
    const QString html =
        run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    // One alternation matches either a page's opening tag or a whole word element with its four
    // coordinates; capture 0 tells the two apart.
    static const QRegularExpression tag(QStringLiteral(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
    QList<Word> words;
    int page = 0;
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const auto match = it.next();
        // Width and height are xMax minus xMin and yMax minus yMin, converted like the corner.
        if (match.captured(0).startsWith(u"<page"))
            ++page;
        else
            words.append({page, match.captured(5), match.captured(1).toDouble() / PointsPerMm,
                          match.captured(2).toDouble() / PointsPerMm,
                          (match.captured(3).toDouble() - match.captured(1).toDouble()) / PointsPerMm,
                          (match.captured(4).toDouble() - match.captured(2).toDouble()) / PointsPerMm});
    }
    return words;
}

struct PrintedRow
{
    int number;
    QString code;
    int page;
    int line;
};

// The numbered rows of the printed text, in order, with the page and line each starts on.
QList<PrintedRow> printedRows(const QStringList &pages)
{
    // A row line starts with the number, then a code of a capital letter, two digits and an
    // optional dotted part, then a space: "  12  A15.0  Tuberculoza" gives 12 and A15.0. Headers
    // and the continuation lines of a wrapped name lack that start and are skipped.
    static const QRegularExpression row(QStringLiteral(R"(^\s*(\d+)\s+([A-Z]\d\d(?:\.\d+)?)\s)"));
    QList<PrintedRow> rows;
    for (int page = 0; page < pages.size(); ++page) {
        // Line numbers count from 0 within each page, so gaps between rows are in printed lines.
        const QStringList lines = pages.at(page).split(QLatin1Char('\n'));
        for (int line = 0; line < lines.size(); ++line)
            if (const auto match = row.match(lines.at(line)); match.hasMatch())
                rows.append({match.captured(1).toInt(), match.captured(2), page, line});
    }
    return rows;
}

QString pdfInfo(const QString &pdf, const QString &key)
{
    // pdfinfo prints one "Key: value" pair per line.
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    // The key goes into the pattern as it is; MultilineOption lets ^ and $ match at each line, so
    // only the line for that key is taken. With no such line the result is empty.
    const QRegularExpression line(QStringLiteral("^%1:\\s*(.*)$").arg(key),
                                  QRegularExpression::MultilineOption);
    return line.match(info).captured(1).trimmed();
}

// Fixed rows for layout checks that need more rows, or other names, than the fixture holds.
class FixedRows final : public ReportRows
{
public:
    // Each pair is a code and a name, served in the list's order.
    explicit FixedRows(QList<std::pair<QString, QString>> rows) : m_rows(std::move(rows)) {}
    int count() const override { return int(m_rows.size()); }
    QString field(int index, const QString &fieldName) const override
    {
        // COMPLETE_CODE gives the pair's code and any other field name gives its name; the index
        // must be below count().
        return fieldName == u"COMPLETE_CODE" ? m_rows.at(index).first : m_rows.at(index).second;
    }

private:
    QList<std::pair<QString, QString>> m_rows;
};

// Rows that take a while to read, so that a run lasts long enough to be cancelled from its window.
class SlowRows final : public ReportRows
{
public:
    // A fixed 400 rows, enough for a print run to show its progress window before it ends.
    int count() const override { return 400; }
    QString field(int index, const QString &fieldName) const override
    {
        // Each field read sleeps 2 ms, so reading one field of every row takes at least 0.8 s.
        QThread::msleep(2);
        return fieldName == u"COMPLETE_CODE" ? QStringLiteral("C%1").arg(index) : QStringLiteral("Rand lent");
    }
};

QList<std::pair<QString, QString>> shortRows(int count)
{
    QList<std::pair<QString, QString>> rows;
    for (int i = 0; i < count; ++i)
        rows.append({QStringLiteral("B%1.%2").arg(10 + i / 10).arg(i % 10),
                     QStringLiteral("Boala scurta %1").arg(i)});
    return rows;
}

// A private CUPS scheduler on a domain socket inside the test's directory, with a cups-pdf queue
// as its default destination; stopped when the object goes.
class CupsScheduler
{
public:
    // Everything the scheduler needs, its configuration, spool, state and logs, lives inside this
    // directory.
    explicit CupsScheduler(const QString &directory) : m_dir(directory) {}
    ~CupsScheduler() { stop(); }
    Q_DISABLE_COPY_MOVE(CupsScheduler)

    QString socket() const { return m_dir.filePath(QStringLiteral("cups.sock")); }
    QString pageLog() const { return m_dir.filePath(QStringLiteral("log/page_log")); }

    QString start()
    {
        // Each tool is looked up in the system directories as well, since cupsd and lpadmin often
        // live in sbin paths that are not on PATH. A missing one is returned as the reason, and
        // the caller skips with it.
        for (const char *tool : {"cupsd", "lpadmin", "lpstat"})
            if (QStandardPaths::findExecutable(QLatin1String(tool), {"/usr/sbin", "/usr/bin", "/sbin"})
                    .isEmpty())
                return QStringLiteral("%1 is not installed").arg(QLatin1String(tool));
        if (!QFile::exists(QStringLiteral("/usr/lib/cups/backend/cups-pdf")))
            return QStringLiteral("the cups-pdf backend is not installed");
        // These are the roots that cups-files.conf names below, all created inside the directory.
        for (const char *sub : {"root", "spool", "cache", "state", "tmp", "log"})
            m_dir.mkpath(QLatin1String(sub));
        // Filters run as the unprivileged lp user and need to pass through and write here.
        QFile::setPermissions(m_dir.path(), QFileDevice::Permissions(0x7755));
        QFile::setPermissions(m_dir.filePath(QStringLiteral("tmp")), QFileDevice::Permissions(0x7777));
        // The scheduler listens only on the domain socket, lets every request through without
        // authentication, and runs with no web interface and no browsing.
        writeFile(QStringLiteral("cupsd.conf"),
                  QStringLiteral("Listen %1\nLogLevel info\nDefaultAuthType None\n"
                                 "WebInterface No\nBrowsing No\n"
                                 "<Location />\n  Order allow,deny\n  Allow all\n"
                                 "</Location>\n<Policy default>\n  <Limit All>\n"
                                 "    Order allow,deny\n    Allow all\n  </Limit>\n"
                                 "</Policy>\n")
                      .arg(socket()));
        // Every %1 in the text below takes this path, so all of the scheduler's roots and logs
        // stay inside the directory.
        const QString d = m_dir.path();
        writeFile(
            QStringLiteral("cups-files.conf"),
            QStringLiteral("ServerRoot %1/root\nRequestRoot %1/spool\nCacheDir %1/cache\nStateDir %1/state\n"
                           "TempDir %1/tmp\nAccessLog %1/log/access_log\nErrorLog %1/log/error_log\n"
                           "PageLog %1/log/page_log\nSandboxing Relaxed\n")
                .arg(d));
        // -f keeps cupsd in the foreground, so QProcess tracks its life and stop() can end it; -c
        // and -s give the two configuration files written above.
        m_process.start(QStringLiteral("cupsd"),
                        {QStringLiteral("-f"), QStringLiteral("-c"),
                         m_dir.filePath(QStringLiteral("cupsd.conf")), QStringLiteral("-s"),
                         m_dir.filePath(QStringLiteral("cups-files.conf"))});
        if (!m_process.waitForStarted())
            return QStringLiteral("cupsd did not start");
        // However long a busy machine makes it take; a scheduler that gives up ends.
        if (!TestSupport::waitWhileRunning(m_process, [this] { return QFile::exists(socket()); }))
            return QStringLiteral("cupsd ended without a socket");
        // An empty reason means the scheduler is up and its socket exists.
        return {};
    }

    bool addPdfQueue(const QString &name)
    {
        int code = 0;
        // -E enables the queue and lets it accept jobs; the device is the cups-pdf backend with
        // its PPD.
        run(QStringLiteral("lpadmin"),
            {QStringLiteral("-h"), socket(), QStringLiteral("-p"), name, QStringLiteral("-E"),
             QStringLiteral("-v"), QStringLiteral("cups-pdf:/"), QStringLiteral("-P"),
             QStringLiteral("/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd")},
            &code);
        // Each lpadmin step must exit with 0; the first failure ends with false and skips the
        // rest.
        if (code != 0)
            return false;
        // The queue's default PostScript step (Ghostscript) leaves a PDF whose text cannot be
        // extracted; poppler's cairo renderer keeps it readable for the checks.
        run(QStringLiteral("lpadmin"),
            {QStringLiteral("-h"), socket(), QStringLiteral("-p"), name, QStringLiteral("-o"),
             QStringLiteral("pdftops-renderer-default=pdftocairo")},
            &code);
        if (code != 0)
            return false;
        // -d makes the queue the default destination, so a print with no printer name chosen lands
        // on it.
        run(QStringLiteral("lpadmin"), {QStringLiteral("-h"), socket(), QStringLiteral("-d"), name}, &code);
        return code == 0;
    }

    // Waits until the scheduler has no pending job, or can print no more: it ended, or a job that
    // failed stopped its queue. A job's PDF is written by then.
    void waitIdle()
    {
        // lpstat -o lists the pending jobs; empty output means none is left. The wait also ends
        // when the scheduler process ends.
        TestSupport::waitWhileRunning(m_process, [this] {
            return queueStopped() ||
                   run(QStringLiteral("lpstat"), {QStringLiteral("-h"), socket(), QStringLiteral("-o")})
                       .trimmed()
                       .isEmpty();
        });
    }

    const QProcess &process() const { return m_process; }

    // Whether a queue was stopped, as the scheduler does when a job on it fails.
    bool queueStopped()
    {
        // lpstat -p describes each printer, and a stopped one is reported as disabled.
        return run(QStringLiteral("lpstat"), {QStringLiteral("-h"), socket(), QStringLiteral("-p")})
            .contains(QLatin1String("disabled"));
    }

    QString errorLog() const
    {
        QFile log(m_dir.filePath(QStringLiteral("log/error_log")));
        // Gives the log's text, or the reason it could not be read, for use as a failure message.
        return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : log.errorString();
    }

    void stop()
    {
        // Does nothing once the process has ended, so an explicit stop followed by the
        // destructor's is harmless.
        if (m_process.state() == QProcess::NotRunning)
            return;
        // Sends the terminate signal, then waits with no time limit until cupsd has ended.
        m_process.terminate();
        m_process.waitForFinished(-1);
    }

private:
    void writeFile(const QString &name, const QString &text)
    {
        QFile file(m_dir.filePath(name));
        // A failed open records a test failure and returns from writeFile only; start() goes on
        // afterwards.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }

    QDir m_dir;
    QProcess m_process;
};

// Where cups-pdf puts a job's PDF: its Out directory with the job owner's home, or the
// anonymous spool.
QStringList cupsPdfDirectories()
{
    // The candidates when the configuration names no Out directory: a PDF folder in the home
    // directory and the anonymous spool.
    QStringList dirs = {QDir::homePath() + QStringLiteral("/PDF"),
                        QStringLiteral("/var/spool/cups-pdf/ANONYMOUS")};
    QFile conf(QStringLiteral("/etc/cups/cups-pdf.conf"));
    if (conf.open(QIODevice::ReadOnly))
        for (const QString &line : QString::fromUtf8(conf.readAll()).split(QLatin1Char('\n')))
            if (line.startsWith(u"Out "))
                dirs.prepend(line.mid(4).trimmed().replace(QStringLiteral("${HOME}"), QDir::homePath()));
    // Out may name one of the default directories, which would otherwise be searched twice.
    dirs.removeDuplicates();
    return dirs;
}

QStringList pdfsNewerThan(const QDateTime &since)
{
    QStringList found;
    for (const QString &dir : cupsPdfDirectories())
        for (QDirIterator it(dir, {QStringLiteral("Lista_maladiilor*.pdf")}, QDir::Files); it.hasNext();) {
            const QString path = it.next();
            // One second of slack covers whole-second file times: with since at 12:00:05.3, a file
            // stamped 12:00:05 passes, because the bound is 12:00:04.3.
            if (QFileInfo(path).lastModified() >= since.addSecs(-1))
                found.append(path);
        }
    return found;
}

using TestSupport::whenShown;

} // namespace

class TestPrintDiseases final : public QObject
{
    Q_OBJECT
public:
    // The scheduler's directory, created by main, whose socket CUPS_SERVER names.
    explicit TestPrintDiseases(const QString &cupsDirectory) : m_cupsDirectory(cupsDirectory) {}

private slots:
    void init();
    void cleanup();

    void noPrinterPrintsNothing();
    void dateTimeText_data();
    void dateTimeText();
    void printedRowsFollowTheList_data();
    void printedRowsFollowTheList();
    void wrappedNamePushesNextRowDown();
    void pagination();
    void bandPositions();
    void emptyList();
    void pageRangeAndCancel();
    void printerSetupReachesNextPrint();
    void printerSetupDialog();
    void previewWindow();
    void shiftKeysOnX11_data();
    void shiftKeysOnX11();
    void fullListRestricted();
    void directPrintThroughCups();
    void firstPrintLoadsThePrintingSupport();

private:
    void openDatabase(const char *source);
    QString renderToPdf(const QString &name, ReportRunResult *result = nullptr,
                        const ReportRunOptions &options = {});

    QString m_cupsDirectory;
    // Held through unique_ptr so that init and cleanup decide when each object is created and
    // destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TMainDataModule> m_module;
    std::unique_ptr<TPrintDiseasesForm> m_form;
};

void TestPrintDiseases::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_form = std::make_unique<TPrintDiseasesForm>();
    // The form stays reachable through the PrintDiseasesForm global for the whole test; cleanup
    // clears the global before destroying the form.
    PrintDiseasesForm = m_form.get();
}

void TestPrintDiseases::cleanup()
{
    // The module goes first, and each global is cleared before its object is destroyed, so no
    // global points at a destroyed object.
    m_module.reset();
    MainDataModule = nullptr;
    PrintDiseasesForm = nullptr;
    m_form.reset();
    m_dir.reset();
}

void TestPrintDiseases::openDatabase(const char *source)
{
    // The module is opened on the given database inside the test's own directory.
    m_module = TestSupport::openModule(QString::fromUtf8(source), m_dir->path());
    // Refilter fills the query's accepted rows, which the report prints, before any test reads or
    // renders them.
    m_module->Refilter();
}

QString TestPrintDiseases::renderToPdf(const QString &name, ReportRunResult *result,
                                       const ReportRunOptions &options)
{
    QString path = m_dir->filePath(name);
    // The report's stored settings are applied first and the output is switched to a PDF file
    // afterwards, so copies and orientation still reach the file.
    QPrinter printer(QPrinter::HighResolution);
    m_form->DiseaseListReport.ApplyPrinterSettings(printer);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    // The run result is copied out only when the caller passes a pointer for it.
    const ReportRunResult run = m_form->DiseaseListReport.Render(printer, options);
    if (result)
        *result = run;
    return path;
}

void TestPrintDiseases::noPrinterPrintsNothing()
{
    // No scheduler answers on this test's socket yet, so the system has no printer.
    QVERIFY(QPrinterInfo::availablePrinterNames().isEmpty());
    openDatabase(FIXTURE_DB);
    // Print on a system with no printer must open no window and send nothing to the scheduler,
    // whose page log stays absent.
    m_form->DiseaseListReport.Print();
    QCOMPARE(QApplication::topLevelWidgets().size(), 0);
    QVERIFY(!QFile::exists(QDir(m_cupsDirectory).filePath(QStringLiteral("log/page_log"))));
}

void TestPrintDiseases::dateTimeText_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QTime>("time");
    QTest::newRow("ro afternoon") << QStringLiteral("ro_RO") << QTime(14, 5, 9);
    QTest::newRow("ro midnight") << QStringLiteral("ro_RO") << QTime(0, 0, 0);
    QTest::newRow("ro one second past") << QStringLiteral("ro_RO") << QTime(0, 0, 1);
    QTest::newRow("en morning") << QStringLiteral("en_US") << QTime(9, 30, 0);
    QTest::newRow("en afternoon") << QStringLiteral("en_US") << QTime(14, 5, 9);
}

// The texts are the locale's as the Qt release at hand writes them (Qt 6.8 puts a narrow no-break
// space before "AM"): the date in its short form, then, unless it is midnight, the time as the
// long form writes it up to the time zone, which the list never showed.
void TestPrintDiseases::dateTimeText()
{
    QFETCH(QString, locale);
    QFETCH(QTime, time);
    const QLocale language(locale);
    // One fixed date keeps the date part the same in every row of the data.
    const QDate date(2026, 3, 7);
    const QString text = reportDateTimeText(QDateTime(date, time), language);
    const QString dateText = language.toString(date, QLocale::ShortFormat);
    // At midnight the text must be the short date alone.
    if (time == QTime(0, 0)) {
        QCOMPARE(text, dateText);
        return;
    }
    QVERIFY2(text.startsWith(dateText + u' '), qPrintable(text));
    // The time part is whatever follows the date and its single space.
    const QString timeText = text.mid(dateText.size() + 1);
    const QString longTime = language.toString(time, QLocale::LongFormat);
    // The time part must be a prefix of the long format, that is, the long form cut short.
    QVERIFY2(longTime.startsWith(timeText), qPrintable(timeText + u'|' + longTime));
    // Everything of the time is there, seconds and the half of the day included; nothing of the zone.
    QVERIFY2(timeText.contains(language.toString(time, QStringLiteral("mm:ss"))), qPrintable(timeText));
    for (const QString &half : {language.amText(), language.pmText()})
        QCOMPARE(timeText.contains(half), longTime.contains(half));
    // Something must remain of the long form after the cut, so the cut removed its time zone
    // rather than nothing.
    QVERIFY2(!longTime.mid(timeText.size()).trimmed().isEmpty(), qPrintable(longTime));
    // The cut must leave no space at the end of the text.
    QVERIFY(!timeText.back().isSpace());
}

void TestPrintDiseases::printedRowsFollowTheList_data()
{
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("restrictToBlock");
    QTest::newRow("all rows") << QString() << false;
    QTest::newRow("search by name") << QStringLiteral("tuberc") << false;
    QTest::newRow("search by code") << QStringLiteral("a0") << false;
    QTest::newRow("group") << QString() << true;
}

void TestPrintDiseases::printedRowsFollowTheList()
{
    QFETCH(QString, search);
    QFETCH(bool, restrictToBlock);
    openDatabase(FIXTURE_DB);
    FbDataSet &query = m_module->Query;
    const int code = query.fieldIndex(QStringLiteral("COMPLETE_CODE"));
    if (restrictToBlock) {
        // The block of the first accepted row becomes the only allowed one.
        m_module->FilterBlockIds = {
            query.value(query.acceptedRow(0), query.fieldIndex(QStringLiteral("BLOCK"))).toInt()};
    }
    m_module->setSearchText(search);
    m_module->Refilter();
    QStringList expected;
    // The expected codes are the accepted rows' codes in the list's own order.
    for (int i = 0; i < query.acceptedCount(); ++i)
        expected.append(query.text(query.acceptedRow(i), code));
    QVERIFY(!expected.isEmpty());
    // A search or a block filter must shrink the list, or the row would prove nothing the full
    // list doesn't.
    if (!search.isEmpty() || restrictToBlock)
        QVERIFY(expected.size() < query.recordCount());

    // Two runs, so the second shows that numbering starts again at 1.
    for (int runNo = 0; runNo < 2; ++runNo) {
        const QList<PrintedRow> rows =
            printedRows(pdfPages(renderToPdf(QStringLiteral("list%1.pdf").arg(runNo))));
        QStringList printed;
        for (int i = 0; i < rows.size(); ++i) {
            // Printed numbers must run 1, 2, 3 and so on with no gap, in both runs.
            QCOMPARE(rows.at(i).number, i + 1);
            printed.append(rows.at(i).code);
        }
        QCOMPARE(printed, expected);
    }
    if (search == u"tuberc") {
        // QFile::copy does not overwrite an existing file, so the earlier copy is removed first.
        QDir().mkpath(QStringLiteral(ARTIFACT_DIR));
        const QString kept = QStringLiteral(ARTIFACT_DIR "/printed-list-tuberc.pdf");
        QFile::remove(kept);
        QVERIFY(QFile::copy(m_dir->filePath(QStringLiteral("list0.pdf")), kept));
    }
}

void TestPrintDiseases::wrappedNamePushesNextRowDown()
{
    openDatabase(FIXTURE_DB);
    const QStringList pages = pdfPages(renderToPdf(QStringLiteral("wrapped.pdf")));
    const QList<PrintedRow> rows = printedRows(pages);
    int wrapped = -1;
    // The loop stops one short of the end, so the found row always has a row after it; the last
    // A15.0 found is kept.
    for (int i = 0; i + 1 < rows.size(); ++i)
        if (rows.at(i).code == u"A15.0")
            wrapped = i;
    QVERIFY2(wrapped >= 0, "A15.0 is not the last printed row of the fixture");
    // The next row must be on the same page, so the gap counts lines and not a page break.
    QCOMPARE(rows.at(wrapped + 1).page, rows.at(wrapped).page);
    // A name that fits on one line gives a gap of 1; at least 3 shows the name took more lines and
    // pushed the next row down.
    const int gap = rows.at(wrapped + 1).line - rows.at(wrapped).line;
    QVERIFY2(gap >= 3, qPrintable(QStringLiteral("next row only %1 lines below").arg(gap)));
    // The continuation lines sit in the name column, with nothing in the number or code column.
    const QStringList lines = pages.at(rows.at(wrapped).page).split(QLatin1Char('\n'));
    // The column where the row's A15.0 code starts.
    const int nameColumn =
        lines.at(rows.at(wrapped).line).indexOf(QRegularExpression(QStringLiteral("A15\\.0\\s+\\S")));
    // Every non-blank line between the two rows must start more than 5 columns past that, beyond
    // the code's width: with the code at column 10, continuation text must begin after column 15.
    for (int line = rows.at(wrapped).line + 1; line < rows.at(wrapped + 1).line; ++line)
        if (!lines.at(line).trimmed().isEmpty())
            QVERIFY2(lines.at(line).indexOf(QRegularExpression(QStringLiteral("\\S"))) > nameColumn + 5,
                     qPrintable(lines.at(line)));
}

void TestPrintDiseases::pagination()
{
    // Short single-line rows: 26 fit below the title on page 1, 33 on every later page.
    const int total = 26 + 33 + 5;
    // The row source replaces the database for this run, so no module is opened.
    m_form->DiseaseListReport.RowSource = [] { return std::make_unique<FixedRows>(shortRows(total)); };
    ReportRunResult result;
    const QString pdf = renderToPdf(QStringLiteral("pages.pdf"), &result);
    QCOMPARE(result.pages, 3);
    QCOMPARE(result.rows, total);
    const QStringList pages = pdfPages(pdf);
    QCOMPARE(pages.size(), 3);
    const QList<PrintedRow> rows = printedRows(pages);
    QCOMPARE(rows.size(), total);
    // Indices 0 to 25 fill page 1, 26 to 58 page 2, and 59 to 63 page 3, all counted from 0 here.
    QCOMPARE(rows.at(25).page, 0);
    QCOMPARE(rows.at(26).page, 1);
    QCOMPARE(rows.at(58).page, 1);
    QCOMPARE(rows.at(59).page, 2);
    for (int page = 0; page < pages.size(); ++page) {
        const QString &text = pages.at(page);
        // Every page must end with its own number after "Pagina:".
        QVERIFY2(text.contains(QRegularExpression(QStringLiteral("Pagina:\\s+%1\\s*$").arg(page + 1))),
                 qPrintable(text.right(200)));
        const bool first = page == 0;
        // Title, column heads and the printed time appear on the first page only.
        QCOMPARE(text.contains(u"Lista maladiilor conform"), first);
        QCOMPARE(text.contains(u"Denumirea maladiei"), first);
        QCOMPARE(text.contains(QRegularExpression(QStringLiteral("Nr\\.\\s+Cod"))), first);
        QCOMPARE(text.contains(QRegularExpression(QStringLiteral("\\b\\d\\d?:\\d\\d:\\d\\d\\b"))), first);
    }
}

void TestPrintDiseases::bandPositions()
{
    m_form->DiseaseListReport.RowSource = [] {
        return std::make_unique<FixedRows>(
            QList<std::pair<QString, QString>>{{QStringLiteral("A00.0"), QStringLiteral("Holeră clasică")},
                                               {QStringLiteral("A00.1"), QStringLiteral("Holeră El Tor")}});
    };
    const QList<Word> words = pdfWords(renderToPdf(QStringLiteral("positions.pdf")));
    const auto find = [&](const QString &text) -> Word {
        for (const Word &word : words)
            if (word.text == text)
                return word;
        // A word that isn't found gets page -1 and far-off coordinates, so every check on it
        // fails.
        return {-1, text, -100, -100, 0, 0};
    };
    // Text boxes start a little below an element's top: the font's internal leading.
    const auto near = [](qreal actual, qreal expected, qreal tolerance = 1.2) {
        return qAbs(actual - expected) <= tolerance;
    };
    // The page's left and top margins in millimetres, which every expected position below is
    // measured from.
    const qreal left = 10.00125;
    const qreal top = 10.00125;
    // The first row's top; the second row is expected 7.94 mm below it.
    const qreal detailTop = top + 57.88;
    struct Expect
    {
        const char *text;
        qreal x, y;
    };
    const Expect expects[] = {
        {"Nr.", left + 1.32, top + 51.26},           {"Cod", left + 19.84, top + 51.26},
        {"Denumirea", left + 43.66, top + 51.26},    {"1", left + 1.32, detailTop + 1.32},
        {"A00.0", left + 19.84, detailTop + 1.32},   {"Holeră", left + 43.66, detailTop + 1.32},
        {"2", left + 1.32, detailTop + 7.94 + 1.32}, {"A00.1", left + 19.84, detailTop + 7.94 + 1.32},
        {"Pagina:", left + 161.40, 276.42 + 2.65},   {"Lista", -1, top + 20.51},
    };
    for (const Expect &expect : expects) {
        const Word word = find(QString::fromUtf8(expect.text));
        // All the expected words are on the first page, which pdfWords numbers 1.
        QVERIFY2(word.page == 1, expect.text);
        if (expect.x >= 0)
            QVERIFY2(near(word.xMm, expect.x),
                     qPrintable(QStringLiteral("%1 at x %2").arg(word.text).arg(word.xMm)));
        QVERIFY2(near(word.yMm, expect.y),
                 qPrintable(QStringLiteral("%1 at y %2").arg(word.text).arg(word.yMm)));
    }
    // The title is centred in its box and wraps inside it.
    const Word title = find(QStringLiteral("Lista"));
    // The title's first word must start within 20 mm to the right of 62.18 mm past the margin.
    QVERIFY(title.xMm > left + 62.18 && title.xMm < left + 62.18 + 20);
    // "Maladiilor" more than 5 mm below "Lista" shows the title wrapped onto another line.
    QVERIFY(find(QStringLiteral("Maladiilor")).yMm > title.yMm + 5);
    QVERIFY(find(QStringLiteral("Internaţional")).page == 1);
    const Word page = find(QStringLiteral("Pagina:"));
    // The page number is the word "1" below 270 mm, which keeps it apart from the first row's
    // number "1" higher up.
    const Word pageNo = [&] {
        for (const Word &word : words)
            if (word.text == u"1" && word.yMm > 270)
                return word;
        return Word{-1, {}, -100, -100, 0, 0};
    }();
    // The number must stand on the same line as "Pagina:", within 0.3 mm.
    QVERIFY(near(pageNo.xMm, left + 174.63) && near(pageNo.yMm, page.yMm, 0.3));
}

void TestPrintDiseases::emptyList()
{
    openDatabase(FIXTURE_DB);
    // A search that matches nothing empties the list.
    m_module->setSearchText(QStringLiteral("nu exista asa ceva"));
    m_module->Refilter();
    QCOMPARE(m_module->Query.acceptedCount(), 0);
    ReportRunResult result;
    const QStringList pages = pdfPages(renderToPdf(QStringLiteral("empty.pdf"), &result));
    // An empty list still prints one page with its title, column heads and footer.
    QCOMPARE(result.pages, 1);
    QCOMPARE(pages.size(), 1);
    QVERIFY(pages.at(0).contains(u"Lista maladiilor conform"));
    QVERIFY(pages.at(0).contains(u"Denumirea maladiei"));
    QVERIFY(pages.at(0).contains(QRegularExpression(QStringLiteral("Pagina:\\s+1\\s*$"))));
    QVERIFY(printedRows(pages).isEmpty());
}

void TestPrintDiseases::pageRangeAndCancel()
{
    // 120 rows make 4 pages: 26 + 33 + 33 = 92 fall short, and the fourth page holds the last 28.
    m_form->DiseaseListReport.RowSource = [] { return std::make_unique<FixedRows>(shortRows(120)); };
    {
        ReportRunOptions options;
        options.firstPage = 2;
        options.lastPage = 3;
        ReportRunResult result;
        const QStringList pages = pdfPages(renderToPdf(QStringLiteral("range.pdf"), &result, options));
        // pages counts every page of the report; pagesPainted and the PDF count only pages 2 and
        // 3.
        QCOMPARE(result.pages, 4);
        QCOMPARE(result.pagesPainted, 2);
        QCOMPARE(pages.size(), 2);
        QVERIFY(pages.at(0).contains(QRegularExpression(QStringLiteral("Pagina:\\s+2\\s*$"))));
        QVERIFY(pages.at(1).contains(QRegularExpression(QStringLiteral("Pagina:\\s+3\\s*$"))));
        // Page 2 begins after page 1's 26 rows, so its first row is number 27.
        QCOMPARE(printedRows(pages).first().number, 27);
    }
    {
        ReportRunOptions options;
        int seen = 0;
        // afterRow runs after each row and returns false on its 30th call, when seen reaches 30,
        // which stops the run.
        options.afterRow = [&seen] { return ++seen < 30; };
        ReportRunResult result;
        const QList<PrintedRow> rows =
            printedRows(pdfPages(renderToPdf(QStringLiteral("cancel.pdf"), &result, options)));
        QVERIFY(result.cancelled);
        // The row whose callback stopped the run is still counted and printed, which makes 30.
        QCOMPARE(result.rows, 30);
        QCOMPARE(rows.size(), 30);
    }
}

void TestPrintDiseases::printerSetupReachesNextPrint()
{
    openDatabase(FIXTURE_DB);
    TQuickRep &report = m_form->DiseaseListReport;
    // A new form starts with one copy, portrait orientation and no printer name.
    QCOMPARE(report.PrinterSettings.copies, 1);
    QCOMPARE(report.PrinterSettings.orientation, QPageLayout::Portrait);
    QVERIFY(report.PrinterSettings.printerName.isEmpty());

    // What the print dialog leaves on its printer when the user picks two copies and landscape.
    QPrinter chosen(QPrinter::HighResolution);
    report.ApplyPrinterSettings(chosen);
    chosen.setCopyCount(2);
    chosen.setPageOrientation(QPageLayout::Landscape);
    // The settings are stored from the printer as the dialog would leave it.
    report.TakePrinterSettings(chosen);
    // A page range of 0 to 0 stands for all pages.
    QCOMPARE(report.PrinterSettings.firstPage, 0);
    QCOMPARE(report.PrinterSettings.lastPage, 0);

    QPrinter next(QPrinter::HighResolution);
    report.ApplyPrinterSettings(next);
    // A new printer takes the stored copies, orientation and full range.
    QCOMPARE(next.copyCount(), 2);
    QCOMPARE(next.pageLayout().orientation(), QPageLayout::Landscape);
    QCOMPARE(next.printRange(), QPrinter::AllPages);

    const QString pdf = renderToPdf(QStringLiteral("landscape.pdf"));
    const QStringList size = pdfInfo(pdf, QStringLiteral("Page size")).split(QLatin1Char(' '));
    // pdfinfo writes the size as "width x height pts", so parts 0 and 2 are width and height; 842
    // by 595 points is A4 lying on its side.
    QCOMPARE(qRound(size.value(0).toDouble()), 842);
    QCOMPARE(qRound(size.value(2).toDouble()), 595);
    const QStringList pages = pdfPages(pdf);
    QVERIFY(pages.at(0).contains(QRegularExpression(QStringLiteral("Pagina:\\s+1\\s*$"))));

    // A fresh start begins again with one copy, portrait, the default printer.
    TPrintDiseasesForm restarted;
    QCOMPARE(restarted.DiseaseListReport.PrinterSettings.copies, 1);
    QCOMPARE(restarted.DiseaseListReport.PrinterSettings.orientation, QPageLayout::Portrait);
    QVERIFY(restarted.DiseaseListReport.PrinterSettings.printerName.isEmpty());
}

void TestPrintDiseases::printerSetupDialog()
{
    TQuickRep &report = m_form->DiseaseListReport;
    report.PrinterSettings.copies = 3;
    report.PrinterSettings.orientation = QPageLayout::Landscape;
    const auto settingsNow = [&report] {
        return std::tuple(report.PrinterSettings.printerName, report.PrinterSettings.copies,
                          report.PrinterSettings.orientation, report.PrinterSettings.firstPage,
                          report.PrinterSettings.lastPage);
    };
    // A snapshot of every stored setting, compared after the dialog is cancelled.
    const auto before = settingsNow();

    // Cancel: the dialog came up from the report's settings and leaves them as they were.
    int shownCopies = 0;
    QPageLayout::Orientation shownOrientation = QPageLayout::Portrait;
    bool offersFile = true;
    bool offersSelection = true;
    // The handler runs once the dialog shows: it records what the dialog was opened with, changes
    // the copies, and cancels.
    whenShown<QPrintDialog>([&](QPrintDialog *dialog) {
        shownCopies = dialog->printer()->copyCount();
        shownOrientation = dialog->printer()->pageLayout().orientation();
        offersFile = dialog->testOption(QAbstractPrintDialog::PrintToFile);
        offersSelection = dialog->testOption(QAbstractPrintDialog::PrintSelection);
        if (auto *copies = dialog->findChild<QSpinBox *>(QStringLiteral("copies")))
            copies->setValue(7);
        dialog->reject();
    });
    report.PrinterSetup();
    QCOMPARE(shownCopies, 3);
    QCOMPARE(shownOrientation, QPageLayout::Landscape);
    // Print to file and print selection must both be switched off in this dialog.
    QVERIFY(!offersFile);
    QVERIFY(!offersSelection);
    // After Cancel the settings must be exactly as before, though the dialog's copies were changed
    // to 7.
    QVERIFY(settingsNow() == before);

    // OK keeps what the dialog shows.
    bool changed = false;
    whenShown<QPrintDialog>([&](QPrintDialog *dialog) {
        if (auto *copies = dialog->findChild<QSpinBox *>(QStringLiteral("copies"))) {
            copies->setValue(2);
            changed = true;
        }
        // With OK, the dialog's changed copies must be stored; the orientation stays landscape and
        // the range resets to all pages.
        dialog->accept();
    });
    report.PrinterSetup();
    QVERIFY(changed);
    QCOMPARE(report.PrinterSettings.copies, 2);
    QCOMPARE(report.PrinterSettings.orientation, QPageLayout::Landscape);
    QCOMPARE(report.PrinterSettings.firstPage, 0);
    QCOMPARE(report.PrinterSettings.lastPage, 0);
}

void TestPrintDiseases::previewWindow()
{
    // 100 rows make 4 pages: 92 fit on the first three and the rest go on the fourth.
    m_form->DiseaseListReport.RowSource = [] { return std::make_unique<FixedRows>(shortRows(100)); };
    bool shown = false;
    bool maximised = true;
    bool modalOverApp = true;
    int pages = 0;
    QPrintPreviewWidget::ZoomMode zoom = QPrintPreviewWidget::CustomZoom;
    bool printAskedForPrinter = false;
    whenShown<QPrintPreviewDialog>([&](QPrintPreviewDialog *dialog) {
        shown = true;
        maximised = dialog->isMaximized() || dialog->isFullScreen();
        modalOverApp = dialog->windowModality() == Qt::ApplicationModal;
        auto *preview = dialog->findChild<QPrintPreviewWidget *>();
        // The pages are laid out once the preview has been shown, however long that takes.
        TestSupport::waitUntil([&] { return !preview || preview->pageCount() > 0; });
        pages = preview ? preview->pageCount() : 0;
        zoom = preview ? preview->zoomMode() : zoom;
        // Print goes straight to the report's printer (none here), without a print dialog.
        const QString printText = QCoreApplication::translate("QPrintPreviewDialog", "Print");
        for (QAction *action : dialog->findChildren<QAction *>())
            if (action->text() == printText) {
                // A print dialog would be modal, so it would show and be seen within trigger().
                QTimer *asking = whenShown<QPrintDialog>([&](QPrintDialog *asked) {
                    printAskedForPrinter = true;
                    asked->reject();
                });
                action->trigger();
                if (!printAskedForPrinter)
                    delete asking;
            }
        dialog->close();
    });
    // Preview comes back only after the handler has closed the preview window.
    m_form->DiseaseListReport.Preview();
    QVERIFY(shown);
    QVERIFY(!maximised);
    QVERIFY(!modalOverApp);
    QCOMPARE(pages, 4);
    QCOMPARE(zoom, QPrintPreviewWidget::FitInView);
    QVERIFY(!printAskedForPrinter);
    // Afterwards no top-level window may still be visible.
    for (QWidget *widget : QApplication::topLevelWidgets())
        QVERIFY(!widget->isVisible());
}

void TestPrintDiseases::shiftKeysOnX11_data()
{
    QTest::addColumn<QStringList>("held");
    QTest::addColumn<QString>("expected");
    // Either Shift key alone turns the click into a preview; without one it prints (here on no
    // printer, so nothing shows).
    QTest::newRow("no key") << QStringList() << QStringLiteral("left 0 right 0 print");
    QTest::newRow("right Shift") << QStringList{QStringLiteral("Shift_R")}
                                 << QStringLiteral("left 0 right 1 preview");
    QTest::newRow("left Shift") << QStringList{QStringLiteral("Shift_L")}
                                << QStringLiteral("left 1 right 0 preview");
    QTest::newRow("both") << QStringList{QStringLiteral("Shift_L"), QStringLiteral("Shift_R")}
                          << QStringLiteral("left 1 right 1 preview");
}

void TestPrintDiseases::shiftKeysOnX11()
{
    // The left and the right Shift key apart, as the X server's keymap has them held.
    QFETCH(QStringList, held);
    QFETCH(QString, expected);
    // A private X server, so the probe's Shift keys come only from this server's keymap.
    TestSupport::XvfbServer xvfb;
    if (!xvfb.isRunning())
        QSKIP("Xvfb is not installed");
    XTestKeyboard keyboard(xvfb.display());
    QVERIFY2(keyboard.isOpen(), "the X server offers no XTest");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), xvfb.display());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Makes the child run main's probe branch instead of the tests.
    environment.insert(QStringLiteral("NOSOLEX_KEY_STATE_PROBE"), QStringLiteral("1"));
    const auto probe = [&] {
        QProcess process;
        process.setProcessEnvironment(environment);
        // The child is this very program, started again with no arguments.
        process.start(QCoreApplication::applicationFilePath(), {});
        process.waitForFinished(-1);
        return QString::fromLatin1(process.readAllStandardOutput()).trimmed();
    };
    // The keys are down on the server before the probe starts, and up again before the next one.
    for (const QString &key : held)
        QVERIFY2(keyboard.press(key), qPrintable(key));
    // With the right Shift key held, for example, the probe must report "left 0 right 1 preview".
    QCOMPARE(probe(), expected);
    for (const QString &key : held)
        QVERIFY2(keyboard.release(key), qPrintable(key));
    // After every key is released, the probe must report no key held and a plain print, so no
    // state survives between runs.
    QCOMPARE(probe(), QStringLiteral("left 0 right 0 print"));
}

void TestPrintDiseases::fullListRestricted()
{
    if (!TestSupport::haveFullDatabase())
        QSKIP("the full classification database was not built");
    openDatabase(FULL_DB);
    // The full database lists 10660 rows with no filter.
    QCOMPARE(m_module->Query.acceptedCount(), 10660);
    ReportRunResult result;
    const QString pdf = renderToPdf(QStringLiteral("full.pdf"), &result);
    QCOMPARE(result.rows, 10660);
    QVERIFY2(result.pages > 300, qPrintable(QString::number(result.pages)));
    // pdfinfo's page count must equal the page count the run reports.
    QCOMPARE(pdfInfo(pdf, QStringLiteral("Pages")).toInt(), result.pages);
    const QStringList pages = pdfPages(pdf);
    QCOMPARE(pages.size(), result.pages);
    const QList<PrintedRow> rows = printedRows(pages);
    QCOMPARE(rows.size(), 10660);
    // The last row's number must be 10660, so numbering never restarts within one run.
    QCOMPARE(rows.last().number, 10660);
    for (int page = 0; page < pages.size(); ++page)
        QVERIFY2(
            pages.at(page).contains(QRegularExpression(QStringLiteral("Pagina:\\s+%1\\s*$").arg(page + 1))),
            qPrintable(QString::number(page + 1)));
    QDir().mkpath(QStringLiteral(ARTIFACT_DIR));
    // QFile::copy does not overwrite, so any earlier copy is removed first.
    QFile::remove(QStringLiteral(ARTIFACT_DIR "/printed-list-full.pdf"));
    QVERIFY(QFile::copy(pdf, QStringLiteral(ARTIFACT_DIR "/printed-list-full.pdf")));

    m_module->setSearchText(QStringLiteral("tuberc"));
    m_module->Refilter();
    const int listed = m_module->Query.acceptedCount();
    // The search must leave some rows but not all of them.
    QVERIFY(listed > 0 && listed < 10660);
    const QList<PrintedRow> found = printedRows(pdfPages(renderToPdf(QStringLiteral("tuberc.pdf"))));
    QCOMPARE(found.size(), listed);
    QCOMPARE(found.last().number, listed);
}

void TestPrintDiseases::directPrintThroughCups()
{
    // The scheduler runs only for this test and stops when the object goes.
    CupsScheduler cups(m_cupsDirectory);
    if (const QString why = cups.start(); !why.isEmpty())
        QSKIP(qPrintable(why));
    QVERIFY(cups.addPdfQueue(QStringLiteral("NosolexPDF")));
    // QTRY_VERIFY polls until Qt's printer list shows the new queue.
    QTRY_VERIFY(QPrinterInfo::availablePrinterNames().contains(u"NosolexPDF"));

    openDatabase(FIXTURE_DB);
    m_module->setSearchText(QStringLiteral("tuberc"));
    m_module->Refilter();
    const int listed = m_module->Query.acceptedCount();
    QVERIFY(listed > 0);

    struct Job
    {
        int copies;
        QPageLayout::Orientation orientation;
    };
    // One job prints a single portrait copy, the other two landscape copies.
    for (const Job job : {Job{1, QPageLayout::Portrait}, Job{2, QPageLayout::Landscape}}) {
        m_form->DiseaseListReport.PrinterSettings.copies = job.copies;
        m_form->DiseaseListReport.PrinterSettings.orientation = job.orientation;
        const QDateTime started = QDateTime::currentDateTime();
        // Starting the print only after the next whole second has begun keeps the job's
        // whole-second file time from falling before started: at started 12:00:04.7, a file
        // written at 12:00:04.9 would be stamped 12:00:04 and missed.
        QThread::msleep(1100); // cups-pdf files carry whole seconds
        m_form->DiseaseListReport.Print();
        // A direct print must leave no window showing.
        for (QWidget *widget : QApplication::topLevelWidgets())
            QVERIFY(!widget->isVisible());
        cups.waitIdle();
        QStringList pdfs;
        // The file comes from the scheduler's job: once the scheduler ended or stopped the queue,
        // it cannot come any more.
        const bool settled = TestSupport::waitWhileRunning(cups.process(), [&] {
            return !(pdfs = pdfsNewerThan(started.addSecs(1))).isEmpty() || cups.queueStopped();
        });
        // On failure the scheduler's error log becomes the message.
        QVERIFY2(settled && !pdfs.isEmpty(), qPrintable(cups.errorLog()));
        // Removed however the checks below end, so that no job's file outlives the test.
        const auto removePdfs = qScopeGuard([pdfs] {
            for (const QString &pdf : pdfs)
                QFile::remove(pdf);
        });
        // Exactly one new file per job.
        QCOMPARE(pdfs.size(), 1);
        // Each copy is the whole report again, numbered from 1.
        const QStringList pages = pdfPages(pdfs.first());
        const QList<PrintedRow> rows = printedRows(pages);
        // Each copy repeats the whole list; numbering restarts with each copy: with 12 rows
        // listed, the 13th printed row is number 1 again.
        QCOMPARE(rows.size(), job.copies * listed);
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(rows.at(i).number, i % listed + 1);
        // The page count must split evenly among the copies, and page numbers restart with each
        // copy.
        QCOMPARE(pages.size() % job.copies, 0);
        for (int page = 0; page < pages.size(); ++page)
            QVERIFY(pages.at(page).contains(QRegularExpression(
                QStringLiteral("Pagina:\\s+%1\\s*$").arg(page % (pages.size() / job.copies) + 1))));
        const QStringList size = pdfInfo(pdfs.first(), QStringLiteral("Page size")).split(QLatin1Char(' '));
        const int rotation = pdfInfo(pdfs.first(), QStringLiteral("Page rot")).toInt();
        // The scheduler may turn a landscape report onto portrait paper; then its lines run
        // up or down the sheet.
        const QList<Word> words = pdfWords(pdfs.first());
        const auto heading = std::find_if(words.cbegin(), words.cend(),
                                          [](const Word &word) { return word.text == u"Denumirea"; });
        QVERIFY(heading != words.cend());
        // wideSheet is whether the sheet as shown is wider than tall: the raw size's answer,
        // flipped when the page is rotated by 90 or 270 degrees.
        const bool wideSheet = (size.value(0).toDouble() > size.value(2).toDouble()) != (rotation % 180 != 0);
        // A heading box taller than wide means the text runs up or down the sheet.
        const bool turned = heading->heightMm > heading->widthMm;
        // The report is landscape exactly when one of the two holds: portrait paper of 595 by 842
        // with a turned heading counts as landscape.
        QCOMPARE(wideSheet != turned, job.orientation == QPageLayout::Landscape);
        QFile log(cups.pageLog());
        QVERIFY(log.open(QIODevice::ReadOnly));
        // The page log's last line is for the latest job and must name its page count after
        // "total".
        const QString last = QString::fromUtf8(log.readAll()).trimmed().split(QLatin1Char('\n')).last();
        QVERIFY2(last.contains(QStringLiteral(" total %1 ").arg(pages.size())), qPrintable(last));
    }

    // Cancel in the progress window withdraws the job: the scheduler receives nothing.
    m_form->DiseaseListReport.RowSource = [] { return std::make_unique<SlowRows>(); };
    // The page log as it stands before the cancelled run; an unreadable log counts as empty.
    const QByteArray pageLogBefore = [&] {
        QFile log(cups.pageLog());
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }();
    bool cancelled = false;
    whenShown<QProgressDialog>([&](QProgressDialog *progress) {
        // The cancel counts only if the run had not already reached its end.
        cancelled = progress->value() < progress->maximum();
        progress->cancel();
    });
    const QDateTime started = QDateTime::currentDateTime();
    m_form->DiseaseListReport.Print();
    QVERIFY(cancelled);
    cups.waitIdle();
    // A cancelled job must leave no new PDF and no new page log entry.
    QVERIFY(pdfsNewerThan(started.addSecs(1)).isEmpty());
    QFile log(cups.pageLog());
    QVERIFY(log.open(QIODevice::ReadOnly));
    QCOMPARE(log.readAll(), pageLogBefore);
    cups.stop();
}

namespace {

// The files of the printing support that the running process has mapped: Qt's and our module.
QStringList printingSupportMapped(qint64 pid)
{
    // Each line of the process's memory map names a mapped file after its first slash.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    QStringList found;
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no maps)")};
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const QString path = QString::fromLocal8Bit(line.mid(line.indexOf('/')));
        // A library is mapped in several segments; each path is taken once.
        if (line.contains('/') &&
            (path.contains(QLatin1String("libQt6PrintSupport")) ||
             path.endsWith(QLatin1String("/nosolex-print.so"))) &&
            !found.contains(path))
            found.append(path);
    }
    return found;
}

} // namespace

// The program loads Qt's printing support only when the user first prints: it has not at its
// first frame, and a press of "Imprimare lista" as the first thing (by a screen reader's action,
// on the X server of the test's own) loads it and prints the list onto the scheduler's queue.
void TestPrintDiseases::firstPrintLoadsThePrintingSupport()
{
    const QString launcher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
    const QString python = QStringLiteral("/usr/bin/python3");
    // Each missing tool skips the test with its name as the reason.
    for (const char *tool : {"Xvfb", "dbus-daemon"})
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(tool))));
    if (!QFileInfo(launcher).isExecutable())
        QSKIP("at-spi2-core is not installed");
    int imported = -1;
    // The probe script needs pyatspi; an import that fails skips the test.
    run(python, {QStringLiteral("-c"), QStringLiteral("import pyatspi")}, &imported);
    if (imported != 0)
        QSKIP("python3-pyatspi is not installed");
    CupsScheduler cups(m_cupsDirectory);
    if (const QString why = cups.start(); !why.isEmpty())
        QSKIP(qPrintable(why));
    QVERIFY(cups.addPdfQueue(QStringLiteral("NosolexPDF")));

    TestSupport::XvfbServer xvfb;
    QVERIFY(xvfb.isRunning());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), xvfb.display());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("NOSOLEX_INSTANCE_DIR"), m_dir->path());
    // A session bus of the test's own, whose address the launcher, the program and the probe all
    // receive.
    TestSupport::SessionBus bus(environment);
    QVERIFY(bus.isRunning());
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    QProcess accessibility;
    accessibility.setProcessEnvironment(environment);
    accessibility.start(launcher, {QStringLiteral("--launch-immediately")});
    QVERIFY(accessibility.waitForStarted(-1));
    const auto stopAccessibility = qScopeGuard([&] { TestSupport::stopProcess(accessibility); });
    // Added only after the launcher started, so the program and the probe get it but the launcher
    // does not.
    environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));

    // The program runs in the test's directory, which NOSOLEX_INSTANCE_DIR also names, with a copy
    // of the fixture database in it.
    QVERIFY(!TestSupport::copyDatabase(QStringLiteral(FIXTURE_DB), m_dir->path()).isEmpty());
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setWorkingDirectory(m_dir->path());
    // The program's output goes straight into the test's own output.
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(NOSOLEXD_PATH), {});
    QVERIFY(program.waitForStarted(-1));
    const auto stopProgram = qScopeGuard([&] { TestSupport::stopProcess(program); });
    const QString probe = QStringLiteral(SOURCE_DIR "/tests/helpers/atspi_probe.py");
    const auto runProbe = [&](const QStringList &arguments) {
        TestSupport::RunOptions options;
        options.environment = environment;
        return TestSupport::runProcess(python, QStringList{probe} + arguments, options);
    };
    const QString name = QFileInfo(QStringLiteral(NOSOLEXD_PATH)).fileName();
    const TestSupport::ProcessRun shown =
        runProbe({QStringLiteral("dump"), name, QStringLiteral("push button:Imprimare lista")});
    // The dump must succeed before anything is pressed; its output becomes the failure message.
    QVERIFY2(shown.exitCode == 0, qPrintable(shown.output));
    // Before any print, no printing library may be mapped into the program.
    QCOMPARE(printingSupportMapped(program.processId()), QStringList());

    // Earlier runs' files may carry the same second: the job's file is the one that is new.
    const QStringList earlier = pdfsNewerThan(QDateTime::fromSecsSinceEpoch(0));
    const TestSupport::ProcessRun pressed =
        runProbe({QStringLiteral("press"), name, QStringLiteral("Imprimare lista")});
    QVERIFY2(pressed.exitCode == 0, qPrintable(pressed.output));
    QStringList pdfs;
    const bool printed = TestSupport::waitWhileRunning(program, [&] {
        pdfs.clear();
        for (const QString &pdf : pdfsNewerThan(QDateTime::fromSecsSinceEpoch(0)))
            if (!earlier.contains(pdf))
                pdfs.append(pdf);
        // The wait ends at the first new file, a stopped queue, or a scheduler that ended, and
        // also when the program itself ends.
        return !pdfs.isEmpty() || cups.queueStopped() || cups.process().state() == QProcess::NotRunning;
    });
    QVERIFY2(printed && !pdfs.isEmpty(), qPrintable(cups.errorLog()));
    // The job's file is whole once the scheduler has no job left.
    cups.waitIdle();
    // The job's files are removed however the checks below end.
    const auto removePdfs = qScopeGuard([pdfs] {
        for (const QString &pdf : pdfs)
            QFile::remove(pdf);
    });
    // The whole list of the sample, numbered from 1.
    const QList<PrintedRow> rows = printedRows(pdfPages(pdfs.first()));
    // The fixture's whole list is 20 rows, beginning with A00.0.
    QCOMPARE(rows.size(), 20);
    QCOMPARE(rows.first().code, QStringLiteral("A00.0"));
    const QStringList mapped = printingSupportMapped(program.processId());
    // After printing, Qt's print support and the program's print module must each be mapped
    // exactly once.
    QVERIFY2(mapped.filter(QStringLiteral("libQt6PrintSupport")).size() == 1 &&
                 mapped.filter(QStringLiteral("nosolex-print.so")).size() == 1,
             qPrintable(mapped.join(u' ')));
    cups.stop();
}

int main(int argc, char **argv)
{
    // Started again by shiftKeysOnX11 on a private X server: report both Shift keys, then what a
    // click on "Imprimare lista" does with them, and stop.
    if (qEnvironmentVariableIsSet("NOSOLEX_KEY_STATE_PROBE")) {
        // The probe needs a QApplication on the test's X server before reading key state or
        // creating windows.
        QApplication app(argc, argv);
        // Both Shift keys are read before the click, as 0 or 1 each.
        std::printf("left %d right %d", int(IsKeyDown(GetKeyState(VK_LSHIFT))),
                    int(IsKeyDown(GetKeyState(VK_RSHIFT))));
        TPrintDiseasesForm form;
        PrintDiseasesForm = &form;
        TDictionaryForm window;
        bool previewed = false;
        // A preview window is recorded and closed at once, so the click returns.
        whenShown<QPrintPreviewDialog>([&previewed](QPrintPreviewDialog *dialog) {
            previewed = true;
            dialog->close();
        });
        // The form's print button in the dictionary window is clicked; on this X server there is
        // no printer, so a plain print shows nothing.
        TestSupport::printButton(window)->click();
        std::printf(" %s\n", previewed ? "preview" : "print");
        return 0;
    }
    // libcups reads CUPS_SERVER once, so the test points it at its own scheduler's socket before
    // anything asks; until that scheduler starts, the system has no printer.
    QTemporaryDir cupsDirectory(QStringLiteral("/tmp/nosolex-cups-XXXXXX"));
    // Set before QApplication and before anything asks for printers, so libcups reads this socket
    // and no other.
    qputenv("CUPS_SERVER", QDir(cupsDirectory.path()).filePath(QStringLiteral("cups.sock")).toLocal8Bit());
    QApplication app(argc, argv);
    TestPrintDiseases test(cupsDirectory.path());
    return QTest::qExec(&test, argc, argv);
}

#include "tst_printdiseases.moc"
