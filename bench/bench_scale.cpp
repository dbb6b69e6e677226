// How start-up, memory and the search grow with the classification: the WHO database beside the
// generated ones that bench/make-large-db.sh builds (a list of 1,000,000 rows; trees of 60,000
// groups, and the same list under a WHO-sized tree). Every figure comes from a process of its own,
// so that each peak of memory belongs to one database alone.
//   list rows     database stage (attach through the private copy, fetch the list and the tree),
//                 peak memory over the process's memory before it, per list row, beside the row's
//                 text in UTF-16, and the refilter of the list and its view for a few searches
//   tree          the main window's start on each tree database, and the group tree's model alone:
//                 60,000 groups two deep and 1,000 deep beside 275 groups, over the same list
// A timed tool, not a Google Benchmark: bench_scale [runs], default 3 (the median is shown).

#include "BenchSupport.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "data/MainDataModuleUnit.h"
#include "ui/BlocksTreeModel.h"
#include "ui/DictionaryFormUnit.h"
#include "ui/DiseaseListModel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

namespace {

// Directory of the generated databases, taken from a macro the build defines.
const QString LargeDir = QStringLiteral(LARGE_DB_DIR);

using BenchSupport::cpuMs;
using BenchSupport::medianOf;
using BenchSupport::statusKb;

// The searches timed on every list; the group restriction is chapter I's.
const std::vector<std::pair<const char *, const char *>> Searches = {
    {"name", "fractur"},
    {"code", "a01"},
    {"letter", "s"},
};

// Child mode "list": prints one "name value" line on stdout for each figure. It works on a copy of
// the database in a temporary directory, so the source file is never opened directly.
int runList(const QString &source)
{
    QTemporaryDir dir;
    const QString path = TestSupport::copyDatabase(source, dir.path());
    // Resident memory before the module exists, subtracted from both peaks below so that only this
    // database's cost is left.
    const qint64 rssBefore = statusKb("VmRSS:");

    QElapsedTimer timer;
    timer.start();
    const double cpuStart = cpuMs();
    // The model and the view are attached before the connection, so the stage time covers their
    // reaction to the first fetch as well as the fetch itself.
    TMainDataModule module;
    DiseaseListModel model(module.Query);
    QTableView view;
    view.setModel(&model);
    view.resize(600, 400);
    module.Database.setDBName(path);
    module.Database.setConnected(true);
    const double stageMs = double(timer.nsecsElapsed()) / 1e6;
    const double stageCpuMs = cpuMs() - cpuStart;
    // VmHWM is the process's high-water mark of resident memory, so this is the peak reached up to
    // the end of the stage.
    const qint64 peakAfterStart = statusKb("VmHWM:");

    std::printf("stage_ms %.1f\n", stageMs);
    std::printf("stage_cpu_ms %.1f\n", stageCpuMs);
    std::printf("rows %d\n", module.Query.recordCount());
    std::printf("tree_rows %d\n", module.BlocksTree.recordCount());

    for (const auto &[kind, text] : Searches) {
        std::vector<double> times;
        // Five timed runs per search and the median printed; only the first run switches away from
        // the previous needle, and later runs repeat the same text.
        for (int i = 0; i < 5; ++i) {
            timer.restart();
            // The box hands down a fresh text after every key.
            module.setSearchText(QString::fromLatin1(text));
            module.Refilter();
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        std::printf("refilter_%s_ms %.2f\n", kind, medianOf(times));
        std::printf("accepted_%s %d\n", kind, module.Query.acceptedCount());
    }
    // With the text cleared, the group refilter filters by the first tree row's group alone.
    module.setSearchText(QString());
    {
        std::vector<double> times;
        for (int i = 0; i < 5; ++i) {
            timer.restart();
            module.BlocksTree.setCurrentIndex(0);
            module.SetBlockRestriction();
            module.Refilter();
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        std::printf("refilter_group_ms %.2f\n", medianOf(times));
        std::printf("accepted_group %d\n", module.Query.acceptedCount());
    }
    // Peak over the whole run, including every refilter above.
    const qint64 peak = statusKb("VmHWM:");
    std::printf("start_peak_kb %lld\n", peakAfterStart - rssBefore);
    std::printf("peak_kb %lld\n", peak - rssBefore);

    // What the rows hold as text, counted after the peaks were read.
    qint64 textBytes = 0;
    // Only QString values count, at two bytes per UTF-16 unit. A 10-character name adds 20 bytes,
    // and numbers or nulls add nothing.
    for (int c = 0; c < module.Query.fieldCount(); ++c) {
        for (int r = 0; r < module.Query.recordCount(); ++r) {
            const QVariant v = module.Query.value(r, c);
            if (v.typeId() == QMetaType::QString)
                textBytes += v.toString().size() * qint64(sizeof(char16_t));
        }
    }
    std::printf("text_bytes %lld\n", textBytes);
    // Disconnects before the module goes out of scope and returns 0, whatever the figures were.
    module.Database.setConnected(false);
    return 0;
}

// Child mode "tree": the form is connected before the database, so the stage includes the window's
// reaction to the data. window_ms uses the same timer, so it contains the stage as well.
int runTree(const QString &source)
{
    QTemporaryDir dir;
    const QString path = TestSupport::copyDatabase(source, dir.path());
    QElapsedTimer timer;
    timer.start();
    const double cpuStart = cpuMs();
    TMainDataModule module;
    {
        TDictionaryForm form;
        form.ConnectDataModule(&module);
        module.Database.setDBName(path);
        module.Database.setConnected(true);
        std::printf("stage_ms %.1f\n", double(timer.nsecsElapsed()) / 1e6);
        std::printf("stage_cpu_ms %.1f\n", cpuMs() - cpuStart);
        form.show();
        // Handles the events queued by show, so window_ms includes the first layout of the shown
        // window.
        QCoreApplication::processEvents();
        std::printf("window_ms %.1f\n", double(timer.nsecsElapsed()) / 1e6);
        std::printf("window_cpu_ms %.1f\n", cpuMs() - cpuStart);
        std::printf("tree_rows %d\n", module.BlocksTree.recordCount());
        std::printf("top_level %d\n", form.blocksTreeModel()->rowCount());

        std::vector<double> times;
        for (int i = 0; i < 5; ++i) {
            timer.restart();
            // Times only the construction over the already fetched tree; the timer is read before
            // the model is destroyed at the end of the iteration.
            BlocksTreeModel model(module.BlocksTree);
            times.push_back(double(timer.nsecsElapsed()) / 1e6);
        }
        std::printf("model_ms %.2f\n", medianOf(times));
        // Closed and destroyed inside this block, so the form is gone before the module
        // disconnects.
        form.close();
    }
    module.Database.setConnected(false);
    return 0;
}

using BenchSupport::Figures;
using BenchSupport::measure;

void printList(const Figures &who, const Figures &large)
{
    // Missing keys print as 0, and the ratio is large over WHO, or 0 when WHO is 0. Stages of 120
    // and 9,000 ms give 75.0. A scale of 1/1024 turns kB into MB.
    auto row = [&](const char *label, const QString &key, const char *format, double scale = 1) {
        const double a = who.count(key) ? who.at(key) * scale : 0;
        const double b = large.count(key) ? large.at(key) * scale : 0;
        std::printf("  %-34s", label);
        std::printf(format, a);
        std::printf(format, b);
        std::printf(" %9.1f\n", a > 0 ? b / a : 0.0);
    };
    std::printf("List                                        WHO      large      ratio\n");
    row("rows", QStringLiteral("rows"), " %10.0f");
    row("tree rows", QStringLiteral("tree_rows"), " %10.0f");
    row("database stage, ms", QStringLiteral("stage_ms"), " %10.1f");
    row("  CPU time of it, ms", QStringLiteral("stage_cpu_ms"), " %10.1f");
    for (const auto &[kind, text] : Searches) {
        const QString label =
            QStringLiteral("refilter %1 \"%2\", ms").arg(QLatin1String(kind), QLatin1String(text));
        row(qPrintable(label), QStringLiteral("refilter_%1_ms").arg(QLatin1String(kind)), " %10.2f");
        row("  rows accepted", QStringLiteral("accepted_%1").arg(QLatin1String(kind)), " %10.0f");
    }
    row("refilter chapter I (no text), ms", QStringLiteral("refilter_group_ms"), " %10.2f");
    row("  rows accepted", QStringLiteral("accepted_group"), " %10.0f");
    row("peak memory at start, MB", QStringLiteral("start_peak_kb"), " %10.1f", 1.0 / 1024);
    row("peak memory in all, MB", QStringLiteral("peak_kb"), " %10.1f", 1.0 / 1024);

    auto perRow = [](const Figures &f, const char *key) {
        return f.count(key) && f.at("rows") > 0 ? f.at(key) / f.at("rows") : 0.0;
    };
    std::printf("  %-34s %10.1f %10.1f\n", "stage per 1,000 rows, ms", perRow(who, "stage_ms") * 1000,
                perRow(large, "stage_ms") * 1000);
    std::printf("  %-34s %10.1f %10.1f\n", "  CPU per 1,000 rows, ms", perRow(who, "stage_cpu_ms") * 1000,
                perRow(large, "stage_cpu_ms") * 1000);
    std::printf("  %-34s %10.0f %10.0f\n", "peak memory per row, bytes", perRow(who, "peak_kb") * 1024,
                perRow(large, "peak_kb") * 1024);
    std::printf("  %-34s %10.0f %10.0f\n", "row text in UTF-16, bytes", perRow(who, "text_bytes"),
                perRow(large, "text_bytes"));
    // The marginal cost per row uses the difference between the two databases, and only when the
    // large one has more rows. For example, 400,000 kB more peak over 989,340 more rows gives
    // 400,000 × 1024 / 989,340 ≈ 414 bytes per row.
    if (large.count("rows") && who.count("rows") && large.at("rows") > who.at("rows")) {
        // The engine's caches and the program's fixed memory cancel out between the two.
        const double rows = large.at("rows") - who.at("rows");
        const double memory = (large.at("peak_kb") - who.at("peak_kb")) * 1024 / rows;
        const double text = (large.at("text_bytes") - who.at("text_bytes")) / rows;
        const double stage = (large.at("stage_ms") - who.at("stage_ms")) / rows * 1000;
        const double cpu = (large.at("stage_cpu_ms") - who.at("stage_cpu_ms")) / rows * 1000;
        std::printf("  each further row: %.0f bytes of peak memory for %.0f bytes of text (%.2fx), "
                    "%.2f ms of start (%.2f ms CPU) per 1,000 rows\n",
                    memory, text, memory / text, stage, cpu);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A first argument of "list" or "tree" runs one child measurement on the path given second;
    // any other first argument is read as the run count.
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == u"list")
        return runList(args.value(1));
    if (args.value(0) == u"tree")
        return runTree(args.value(1));

    // toInt yields 0 for text that is not a number, and max raises that to 1. So "abc" gives 1 run
    // and "5" gives 5.
    const int runs = std::max(1, args.value(0, QStringLiteral("3")).toInt());
    const QString large = LargeDir + QStringLiteral("/large.gdb");
    const QString tree = LargeDir + QStringLiteral("/tree.gdb");
    const QString treeDeep = LargeDir + QStringLiteral("/tree-deep.gdb");
    const QString treeSmall = LargeDir + QStringLiteral("/tree-small.gdb");
    // All five databases are checked before any measurement starts, so a missing one stops the
    // tool without partial output.
    for (const QString &path : {QStringLiteral(FULL_DB), large, tree, treeDeep, treeSmall}) {
        if (!QFile::exists(path)) {
            std::fprintf(stderr,
                         "%s is missing: build the full database (ctest -R build_full_db) and "
                         "the generated ones (bash bench/make-large-db.sh)\n",
                         qPrintable(path));
            return 1;
        }
    }

    std::printf("Median of %d runs, each in a process of its own.\n\n", runs);
    printList(measure(QStringLiteral("list"), QStringLiteral(FULL_DB), runs),
              measure(QStringLiteral("list"), large, runs));
    // Writes out the list table before the slower tree measurements begin.
    std::fflush(stdout);

    const Figures small = measure(QStringLiteral("tree"), treeSmall, runs);
    const Figures wide = measure(QStringLiteral("tree"), tree, runs);
    const Figures deep = measure(QStringLiteral("tree"), treeDeep, runs);
    // Missing keys read as 0, like the row lambda in printList.
    auto at = [](const Figures &f, const char *key) { return f.count(key) ? f.at(key) : 0.0; };
    std::printf("\nTree over the same list of 10,000 rows     small   two-deep  1000-deep\n");
    // Each tuple holds a label, the figure's key and a printf format, printed once per column, in
    // the order small, two-deep, 1000-deep.
    for (const auto &[label, key, format] :
         {std::tuple{"tree rows", "tree_rows", " %10.0f"},
          std::tuple{"main window start, ms", "window_ms", " %10.1f"},
          std::tuple{"  CPU time of it, ms", "window_cpu_ms", " %10.1f"},
          std::tuple{"  of which database stage, ms", "stage_ms", " %10.1f"},
          std::tuple{"  CPU time of it, ms", "stage_cpu_ms", " %10.1f"},
          std::tuple{"tree model alone, ms", "model_ms", " %10.2f"}}) {
        std::printf("  %-34s", label);
        for (const Figures *f : {&small, &wide, &deep})
            std::printf(format, at(*f, key));
        std::printf("\n");
    }
    // Both amounts are differences from the small tree over the same list, so the cost of the list
    // itself cancels out.
    std::printf(
        "  the large tree adds %.0f ms (two deep) and %.0f ms (1,000 deep) to the main window's start\n",
        at(wide, "window_ms") - at(small, "window_ms"), at(deep, "window_ms") - at(small, "window_ms"));
    return 0;
}
