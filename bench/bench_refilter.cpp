// Refiltering the full disease list after a pause in typing, as the main window does it (the record
// filter over every row, then the list model's and view's reset), beside a plain byte search of the
// same needle through the same names, which is the least any search could cost.

#include "MainWindowParts.h"
#include "ModuleFixture.h"
#include "TestPaths.h"
#include "data/MainDataModuleUnit.h"
#include "ui/DictionaryFormUnit.h"
#include "ui/DiseaseListModel.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

struct FullList
{
    QTemporaryDir dir;
    std::unique_ptr<TMainDataModule> module;
    std::unique_ptr<DiseaseListModel> model;
    std::unique_ptr<QTableView> view;
    std::vector<QByteArray> names;
    std::vector<QByteArray> codes;

    FullList()
    {
        // The callback gets the opened module and builds the list model on its Query, with a table
        // view over it, so the timed refilters also pay for that model and view. Both are owned
        // here rather than by the module.
        module =
            TestSupport::openModule(QStringLiteral(FULL_DB), dir.path(), {}, [this](TMainDataModule &opened) {
                model = std::make_unique<DiseaseListModel>(opened.Query);
                view = std::make_unique<QTableView>();
                view->setModel(model.get());
                view->resize(400, 300);
            });
        const int name = module->Query.fieldIndex(QStringLiteral("NAME"));
        const int code = module->Query.fieldIndex(QStringLiteral("COMPLETE_CODE"));
        // Copies every row's NAME and COMPLETE_CODE as UTF-8 with one shared index, so names[r]
        // and codes[r] come from the same row; the baselines search these copies and never touch
        // the query.
        for (int r = 0; r < module->Query.recordCount(); ++r) {
            names.push_back(module->Query.text(r, name).toUtf8());
            codes.push_back(module->Query.text(r, code).toUtf8());
        }
    }
};

FullList &fullList()
{
    // Built on the first call, after main has made the QApplication, and then shared by every
    // refilter and baseline benchmark; main releases its widgets and module before returning.
    static FullList list;
    return list;
}

void refilter(benchmark::State &state, const char *text)
{
    FullList &list = fullList();
    // One untimed refilter first, so the first timed iteration starts from this needle's result,
    // like every later one.
    list.module->setSearchText(QString::fromUtf8(text));
    list.module->Refilter();
    for (auto _ : state) {
        // The box's text object changes at every key, so the module is handed a fresh one each time.
        list.module->setSearchText(QString::fromUtf8(text));
        list.module->Refilter();
        benchmark::DoNotOptimize(list.model->rowCount());
    }
    // rows is the size of the whole list, accepted the rows that the needle kept.
    state.counters["rows"] = double(list.module->Query.recordCount());
    state.counters["accepted"] = double(list.module->Query.acceptedCount());
    // Clears the search and refilters, so the next benchmark that shares the static list starts
    // from the full list.
    list.module->setSearchText(QString());
    list.module->Refilter();
}

void baseline(benchmark::State &state, const std::vector<QByteArray> &haystacks, const char *needle)
{
    const size_t length = std::strlen(needle);
    for (auto _ : state) {
        int found = 0;
        // memmem compares bytes exactly, so case matters, and each row counts at most once however
        // often the needle occurs in it.
        for (const QByteArray &text : haystacks)
            found += memmem(text.constData(), size_t(text.size()), needle, length) != nullptr;
        benchmark::DoNotOptimize(found);
    }
}

// The main window over the full list, for the keys that must not touch the list.
struct FormOnFullList
{
    QTemporaryDir dir;
    std::unique_ptr<TDictionaryForm> form = std::make_unique<TDictionaryForm>();
    // Members are built in declaration order, so the form already exists when the callback
    // connects it to the opened module.
    std::unique_ptr<TMainDataModule> module =
        TestSupport::openModule(QStringLiteral(FULL_DB), dir.path(), {},
                                [this](TMainDataModule &opened) { form->ConnectDataModule(&opened); });

    FormOnFullList() { form->show(); }
    ~FormOnFullList()
    {
        // Destroys the form before the module it is connected to, the reverse of the default
        // member destruction order.
        form.reset();
        module.reset();
    }
};

FormOnFullList &formOnFullList()
{
    static FormOnFullList form;
    return form;
}

void pressKey(QWidget *widget, Qt::Key key, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    // sendEvent delivers the event synchronously, so the widget's key handling runs inside the
    // timed region.
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &release);
}

// A typed letter only restarts the pause timer; Down only moves the current row.
void BM_TypedKeyWithoutRefilter(benchmark::State &state)
{
    QLineEdit *box = TestSupport::searchEdit(*formOnFullList().form);
    for (auto _ : state) {
        pressKey(box, Qt::Key_A, QStringLiteral("a"));
        // Clearing untimed keeps the box at a single letter on every iteration.
        state.PauseTiming();
        box->clear();
        state.ResumeTiming();
    }
}

void BM_DownKeyOnFullList(benchmark::State &state)
{
    FormOnFullList &f = formOnFullList();
    for (auto _ : state) {
        pressKey(TestSupport::searchEdit(*f.form), Qt::Key_Down, QString());
        // At the last accepted row Down cannot move further, so the row is put back to 0 untimed
        // and every timed press moves it. With 10,660 accepted rows the reset happens at index
        // 10,659.
        if (f.module->Query.currentIndex() == f.module->Query.acceptedCount() - 1) {
            state.PauseTiming();
            f.module->Query.setCurrentIndex(0);
            state.ResumeTiming();
        }
    }
}

BENCHMARK(BM_TypedKeyWithoutRefilter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DownKeyOnFullList)->Unit(benchmark::kMicrosecond);

void BM_RefilterNameSearch(benchmark::State &state)
{
    refilter(state, "fever");
}
void BM_BaselineNameSearch(benchmark::State &state)
{
    baseline(state, fullList().names, "fever");
}
void BM_RefilterCodeSearch(benchmark::State &state)
{
    refilter(state, "a01");
}
void BM_BaselineCodeSearchOverNames(benchmark::State &state)
{
    baseline(state, fullList().names, "a01");
}
void BM_BaselineCodeSearchOverCodes(benchmark::State &state)
{
    // The needle is upper case here because memmem does not fold case, unlike the lower-case text
    // given to the refilter.
    baseline(state, fullList().codes, "A01");
}

BENCHMARK(BM_RefilterNameSearch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BaselineNameSearch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RefilterCodeSearch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BaselineCodeSearchOverNames)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BaselineCodeSearchOverCodes)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The widgets, the models and the modules are released while the QApplication still exists,
    // since the statics are destroyed only after main returns. Each form goes before its module,
    // and each view before the model it shows.
    formOnFullList().form.reset();
    formOnFullList().module.reset();
    fullList().view.reset();
    fullList().model.reset();
    fullList().module.reset();
    return 0;
}
