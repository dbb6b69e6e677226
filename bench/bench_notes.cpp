// What the WHO's notes cost: the full database built with them beside the same built without.
//   database stage   attach through the private copy, fetch the list, the tree and the notes, check
//                    the digests: with notes against without, the median of processes of their own
//   memory           resident memory after the main window's start, with notes against without
//   details          the details window filled and shown for E11, A01.0, S72.0 and F32: the 95th
//                    percentile of a hundred showings each; and C26.8 with chapter II's
//                    introduction opened at its note 5
//   refilter         the whole list searched for "enteritis", "fractur" and "asthma" with the search
//                    in inclusion terms on against off
//   crowded          a rubric file an institution might supply, on the sample classification:
//                    100,000 rubrics on A01.0, 20,000 references in one rubric of A00.0; the window
//                    shown for each, and A00.0's read through the accessibility interfaces that
//                    the AT-SPI bridge serves (the view's name and description, every link's name,
//                    role, state and actions); bench/atspi_read.py reads it through AT-SPI itself
//   builder          the whole build of the WHO database with its notes, introductions kept,
//                    against the same notes without their introductions
// A timed tool, not a Google Benchmark: bench_notes [pairs of starts], default 5; bench_notes
// crowded, bench_notes builder [pairs] for one part alone. The database without notes is built
// once into the build tree (bench/plain.gdb) from the WHO file, the crowded one into
// bench/crowded.gdb.

#include "BenchSupport.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "data/MainDataModuleUnit.h"
#include "data/NoteText.h"
#include "mkdb/DatabaseBuilder.h"
#include "mkdb/NotesBuilder.h"
#include "mkdb/RubricReader.h"
#include "ui/DetailsFormUnit.h"
#include "ui/DetailsRichEdit.h"
#include "ui/DictionaryFormUnit.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <vector>

namespace {

using BenchSupport::cpuMs;
using BenchSupport::Figures;
using BenchSupport::medianOf;
using BenchSupport::statusKb;

// The CPU time of this thread alone: what filling the window costs, whatever else the machine runs.
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double percentile95(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[std::min(values.size() - 1, values.size() * 95 / 100)];
}

// One process: the database stage, then the main window's start; what the stage took and the
// resident memory the start added.
int runStart(const QString &source)
{
    QTemporaryDir dir;
    const QString path = TestSupport::copyDatabase(source, dir.path());
    const qint64 before = statusKb("VmRSS:");
    TDictionaryForm form;
    TMainDataModule module;
    form.ConnectDataModule(&module);
    module.Database.setDBName(path);
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = cpuMs();
    module.Database.setConnected(true);
    std::printf("stage_ms %.2f\n", double(timer.nsecsElapsed()) / 1e6);
    std::printf("stage_cpu_ms %.2f\n", cpuMs() - cpuStart);
    timer.restart();
    // Read whole, as a server's notes are; a local file's wait until first asked for.
    module.Notes.open(module.ReadTransaction, module.Database.displayName(), true);
    std::printf("notes_ms %.2f\n", double(timer.nsecsElapsed()) / 1e6);
    form.show();
    QCoreApplication::processEvents();
    std::printf("memory_kb %lld\n", statusKb("VmRSS:") - before);
    std::printf("notes %d\n", module.Notes.available() ? 1 : 0);
    form.close();
    module.Database.setConnected(false);
    return 0;
}

// The details window filled and shown, a hundred times for each code; the first showing of all
// sorts the notes out by code and is left out.
void details(const QString &database)
{
    QTemporaryDir dir;
    TDictionaryForm form;
    TMainDataModule module;
    form.ConnectDataModule(&module);
    module.Database.setDBName(TestSupport::copyDatabase(database, dir.path()));
    module.Database.setConnected(true);
    MainDataModule = &module;
    DictionaryForm = &form;
    TDetailsForm detailsForm;
    DetailsForm = &detailsForm;
    form.show();
    module.Refilter();
    QElapsedTimer timer;
    std::vector<double> all;
    bool first = true;
    // E11 and F32 have subcategories: the list shows their first, which inherits their notes.
    for (const char *code : {"E11", "A01.0", "S72.0", "F32"}) {
        const int row = module.listRowOfCode(QString::fromLatin1(code));
        std::vector<double> times;
        std::vector<double> cpu;
        for (int i = 0; i < 101; ++i) {
            module.Query.setCurrentIndex(row);
            const double cpuStart = threadCpuMs();
            timer.start();
            form.ActionDetailsExecute();
            QCoreApplication::processEvents();
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            cpu.push_back(threadCpuMs() - cpuStart);
            if (first) {
                std::printf("first showing of all, ms %.1f\n", ms);
                first = false;
                continue;
            }
            times.push_back(ms);
        }
        all.insert(all.end(), times.begin(), times.end());
        std::printf("details %-6s (%s, %d lines): median %.2f ms, p95 %.2f ms; CPU time of the thread: "
                    "median %.2f ms, p95 %.2f ms\n",
                    code, qPrintable(detailsForm.DiseaseCode), detailsForm.RichEdit->document()->blockCount(),
                    medianOf(times), percentile95(times), medianOf(cpu), percentile95(cpu));
    }
    std::printf("details, all four: p95 %.2f ms\n", percentile95(all));

    // C26.8's text leads to note 5 of chapter II's introduction: the window filled again with
    // the introduction open, at that note.
    std::vector<double> opened;
    module.Query.setCurrentIndex(module.listRowOfCode(QStringLiteral("C26.8")));
    for (int i = 0; i < 100; ++i) {
        form.ActionDetailsExecute();
        QCoreApplication::processEvents();
        timer.start();
        form.OpenIntroduction(QStringLiteral("II"), QStringLiteral("5"));
        QCoreApplication::processEvents();
        opened.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf("details C26.8 with chapter II's introduction opened at note 5 (%d lines): median %.2f ms, "
                "p95 %.2f ms\n",
                detailsForm.RichEdit->document()->blockCount(), medianOf(opened), percentile95(opened));
    DetailsForm = nullptr;
    DictionaryForm = nullptr;
    MainDataModule = nullptr;
}

// The whole list refiltered for a name, with the search in inclusion terms off and on.
void refilter(const QString &database)
{
    QTemporaryDir dir;
    TMainDataModule module;
    module.Database.setDBName(TestSupport::copyDatabase(database, dir.path()));
    module.Database.setConnected(true);
    QElapsedTimer timer;
    module.setTermSearch(true);
    module.setSearchText(QStringLiteral("warm"));
    timer.start();
    module.Refilter();
    std::printf("terms of every row gathered at the first search in them, ms %.1f\n",
                double(timer.nsecsElapsed()) / 1e6);
    std::vector<double> ratios;
    for (const char *text : {"enteritis", "fractur", "asthma"}) {
        std::vector<double> off;
        std::vector<double> on;
        int offRows = 0;
        int onRows = 0;
        for (int i = 0; i < 9; ++i) {
            for (const bool terms : {false, true}) {
                module.setTermSearch(terms);
                // The box hands down a fresh text after every key.
                module.setSearchText(QString::fromLatin1(text));
                timer.start();
                module.Refilter();
                (terms ? on : off).push_back(double(timer.nsecsElapsed()) / 1e6);
                (terms ? onRows : offRows) = module.Query.acceptedCount();
            }
        }
        const double ratio = medianOf(on) / medianOf(off);
        ratios.push_back(ratio);
        std::printf("refilter \"%s\": off %.2f ms (%d rows), on %.2f ms (%d rows), on/off %.2f\n", text,
                    medianOf(off), offRows, medianOf(on), onRows, ratio);
    }
}

// The sample classification with a rubric file no screen can show whole.
QString crowdedDatabase()
{
    QString path = QStringLiteral(BINARY_DIR "/bench/crowded.gdb");
    if (QFile::exists(path))
        return path;
    std::printf("Building %s: 100,000 rubrics on A01.0, 20,000 references in a rubric of A00.0...\n",
                qPrintable(path));
    std::fflush(stdout);
    RubricFile rubrics;
    rubrics.path = QStringLiteral("crowded");
    rubrics.edition = QStringLiteral("bench");
    for (int i = 1; i <= 100000; ++i)
        rubrics.lines.push_back({i, QStringLiteral("A01.0"), QStringLiteral("inclusion"), QStringLiteral("l"),
                                 QStringLiteral("term %1").arg(i)});
    QStringList codes;
    for (int i = 0; i < 20000; ++i)
        codes.append(i % 2 ? QStringLiteral("A15.0") : QStringLiteral("A16"));
    rubrics.lines.push_back({100001, QStringLiteral("A00.0"), QStringLiteral("exclusion"),
                             QStringLiteral("lR"),
                             QStringLiteral("many#") + codes.join(QStringLiteral(", "))});
    buildDatabase(readClassification(QStringLiteral(SOURCE_DIR "/data/sample-icd10.xml")), TitleOverlay(),
                  path, &rubrics);
    return path;
}

// Everything the AT-SPI bridge hands a screen reader that reads the details window.
int readAccessibly(QWidget *view)
{
    QAccessibleInterface *edit = QAccessible::queryAccessibleInterface(view);
    int characters = int(edit->text(QAccessible::Name).size() + edit->text(QAccessible::Description).size());
    for (int i = 0; i < edit->childCount(); ++i) {
        QAccessibleInterface *link = edit->child(i);
        characters += int(link->text(QAccessible::Name).size() + link->text(QAccessible::Description).size());
        characters += int(link->role()) + (link->state().focusable ? 1 : 0);
        if (QAccessibleActionInterface *actions = link->actionInterface())
            characters += int(actions->actionNames().size());
    }
    return characters;
}

void crowded()
{
    QTemporaryDir dir;
    TDictionaryForm form;
    TMainDataModule module;
    form.ConnectDataModule(&module);
    module.Database.setDBName(TestSupport::copyDatabase(crowdedDatabase(), dir.path()));
    module.Database.setConnected(true);
    MainDataModule = &module;
    DictionaryForm = &form;
    TDetailsForm detailsForm;
    DetailsForm = &detailsForm;
    form.show();
    module.Refilter();
    QAccessible::setActive(true);
    QElapsedTimer timer;
    bool first = true;
    for (const char *code : {"A01.0", "A00.0"}) {
        module.Query.setCurrentIndex(module.listRowOfCode(QString::fromLatin1(code)));
        std::vector<double> times;
        for (int i = 0; i < 21; ++i) {
            timer.start();
            form.ActionDetailsExecute();
            QCoreApplication::processEvents();
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            if (first)
                std::printf("crowded %s: first showing of all (the notes sorted out by code) %.1f ms\n", code,
                            ms);
            else
                times.push_back(ms);
            first = false;
        }
        std::printf("crowded %s (%d lines, %lld links): median %.2f ms, p95 %.2f ms\n", code,
                    detailsForm.RichEdit->document()->blockCount(),
                    qlonglong(detailsForm.RichEdit->Links().size()), medianOf(times), percentile95(times));
    }
    std::vector<double> reads;
    int characters = 0;
    for (int i = 0; i < 21; ++i) {
        // Each read after a filling, as a screen reader reads a window just shown.
        form.ActionDetailsExecute();
        QCoreApplication::processEvents();
        timer.start();
        characters = readAccessibly(detailsForm.RichEdit);
        reads.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::printf(
        "crowded A00.0 read through the accessibility interfaces (%d characters): median %.2f ms, p95 "
        "%.2f ms\n",
        characters, medianOf(reads), percentile95(reads));
    DetailsForm = nullptr;
    DictionaryForm = nullptr;
    MainDataModule = nullptr;
}

// The whole build with the WHO's notes, introductions kept, against the same notes without them.
void builder(int pairs)
{
    const auto chapters = readClassification(QStringLiteral(ICD_XML));
    const TitleOverlay overlay = readTitleOverlay(QStringLiteral(TITLES_RO));
    const RubricFile notes = readRubricFile(QStringLiteral(ICD_NOTES), defaultNotesEdition());
    RubricFile without = notes;
    without.lines.clear();
    for (const RubricLine &line : notes.lines) {
        if (line.kind != u"introduction")
            without.lines.push_back(line);
    }
    QTemporaryDir dir;
    std::vector<double> with;
    std::vector<double> plain;
    std::vector<double> ratios;
    for (int i = 0; i < pairs; ++i) {
        QElapsedTimer timer;
        timer.start();
        buildDatabase(chapters, overlay, dir.filePath(QStringLiteral("with.gdb")), &notes);
        with.push_back(double(timer.elapsed()));
        timer.start();
        buildDatabase(chapters, overlay, dir.filePath(QStringLiteral("without.gdb")), &without);
        plain.push_back(double(timer.elapsed()));
        ratios.push_back(with.back() / plain.back());
    }
    std::printf("builder, %d pairs: with introductions %.0f ms, without %.0f ms; with/without %.3f\n", pairs,
                medianOf(with), medianOf(plain), medianOf(ratios));
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == u"start")
        return runStart(args.value(1));
    if (args.value(0) == u"details") {
        details(QStringLiteral(FULL_DB));
        return 0;
    }
    if (args.value(0) == u"crowded") {
        crowded();
        return 0;
    }
    if (args.value(0) == u"builder") {
        builder(std::max(1, args.value(1, QStringLiteral("3")).toInt()));
        return 0;
    }

    const int runs = std::max(1, args.value(0, QStringLiteral("5")).toInt());
    const QString withNotes = QStringLiteral(FULL_DB);
    const QString without = QStringLiteral(PLAIN_DB);
    if (!QFile::exists(withNotes)) {
        std::fprintf(stderr,
                     "Build the full database with the WHO's notes first (ctest -R build_full_db).\n");
        return 1;
    }
    if (!QFile::exists(without)) {
        std::printf("Building %s from the WHO file without notes...\n", qPrintable(without));
        std::fflush(stdout);
        buildDatabase(readClassification(QStringLiteral(ICD_XML)),
                      readTitleOverlay(QStringLiteral(TITLES_RO)), without);
    }

    std::printf("Database stage and memory after the main window's start, processes of their own, "
                "%d pairs:\n",
                runs);
    std::map<QString, std::vector<double>> figures;
    for (int i = 0; i < runs; ++i) {
        // Taken in turns, so that a busy moment of the machine weighs on both alike.
        const Figures a = BenchSupport::measure(QStringLiteral("start"), withNotes, 1);
        const Figures b = BenchSupport::measure(QStringLiteral("start"), without, 1);
        if (a.empty() || b.empty() || a.at("notes") != 1 || b.at("notes") != 0) {
            std::fprintf(stderr, "the databases are not one with notes and one without\n");
            return 1;
        }
        figures["stage with"].push_back(a.at("stage_ms"));
        figures["stage without"].push_back(b.at("stage_ms"));
        figures["stage ratio"].push_back(a.at("stage_ms") / b.at("stage_ms"));
        figures["cpu ratio"].push_back(a.at("stage_cpu_ms") / b.at("stage_cpu_ms"));
        figures["memory with"].push_back(a.at("memory_kb"));
        figures["memory without"].push_back(b.at("memory_kb"));
        figures["notes open"].push_back(a.at("notes_ms"));
    }
    std::printf("  database stage: with notes %.1f ms, without %.1f ms; with/without %.3f (CPU time %.3f)\n",
                medianOf(figures["stage with"]), medianOf(figures["stage without"]),
                medianOf(figures["stage ratio"]), medianOf(figures["cpu ratio"]));
    std::printf("  of which reading and checking the notes: %.1f ms\n", medianOf(figures["notes open"]));
    std::printf("  memory after start: with notes %.1f MB, without %.1f MB; with/without %.3f\n",
                medianOf(figures["memory with"]) / 1024, medianOf(figures["memory without"]) / 1024,
                medianOf(figures["memory with"]) / medianOf(figures["memory without"]));
    std::fflush(stdout);
    details(withNotes);
    refilter(withNotes);
    crowded();
    builder(3);
    return 0;
}
