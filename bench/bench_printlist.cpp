// Laying out and painting the printed list of the full classification (10,660 rows) to PDF, the
// way a direct print or a preview paints it: once into a file, once with the bytes thrown away,
// and the layout alone.

#include "ModuleFixture.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "data/MainDataModuleUnit.h"
#include "ui/PrintDiseasesFormUnit.h"
#include "ui/ReportPrinterSettings.h"

#include <QApplication>
#include <QPrinter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct FullList
{
    QTemporaryDir dir;
    std::unique_ptr<TMainDataModule> module = TestSupport::openModule(QStringLiteral(FULL_DB), dir.path());
    TPrintDiseasesForm form;

    FullList()
    {
        module->Refilter();
        PrintDiseasesForm = &form;
    }
};

FullList &fullList()
{
    static FullList list;
    return list;
}

enum class Output
{
    File,
    NoDisk,
    LayoutOnly
};

void renderBenchmark(benchmark::State &state, Output output)
{
    if (!TestSupport::haveFullDatabase()) {
        state.SkipWithError("the full classification database was not built");
        return;
    }
    FullList &list = fullList();
    const QString path = list.dir.filePath(QStringLiteral("list.pdf"));
    qint64 pages = 0;
    for (auto _ : state) {
        QPrinter printer(QPrinter::HighResolution);
        list.form.DiseaseListReport.ApplyPrinterSettings(printer);
        printer.setOutputFormat(QPrinter::PdfFormat);
        // /dev/null keeps the PDF engine's work and drops only the disk writes.
        printer.setOutputFileName(output == Output::File ? path : QStringLiteral("/dev/null"));
        // Layout alone is the cancellable first walk of a direct print.
        ReportRunOptions options;
        options.paint = output != Output::LayoutOnly;
        const ReportRunResult result = list.form.DiseaseListReport.Render(printer, options);
        pages += result.pages;
        int rows = result.rows;
        benchmark::DoNotOptimize(rows);
    }
    state.counters["pages"] = benchmark::Counter(double(pages), benchmark::Counter::kIsRate);
    state.counters["rows"] = benchmark::Counter(double(list.module->Query.acceptedCount()));
    state.counters["pages_per_run"] = benchmark::Counter(double(pages) / double(state.iterations()));
}

void BM_FullListToPdf(benchmark::State &state)
{
    renderBenchmark(state, Output::File);
}
void BM_FullListToPdfNoDisk(benchmark::State &state)
{
    renderBenchmark(state, Output::NoDisk);
}
void BM_FullListLayoutOnly(benchmark::State &state)
{
    renderBenchmark(state, Output::LayoutOnly);
}

BENCHMARK(BM_FullListToPdf)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FullListToPdfNoDisk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FullListLayoutOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
