// A timed tool: the program's start beside a bare Qt Widgets program (bare_window) that shows the
// same rows and tree, read from a text file, in the same kinds of widgets. Both run in turn on an
// X server (the one in DISPLAY, else an Xvfb of the tool's own), the order swapped every pair, from
// the full database (its copy as nosolex.gdb in the working directory). For each run: the time
// from starting the process to its first frame with the list drawn, and its resident memory then
// (VmRSS) and at its peak so far (VmHWM), as medians and as the program's ratio to the bare one.
// With --timeline, the median moment of every stage the program logs (shell/StartUpTimeline.h),
// from the process's start; with --libraries, the libraries mapped into each at its first frame
// that the other has not.
// With --rows FILE, writes the bare program's file and ends, for runs of it by hand.
//   bench_coldstart [--pairs N] [--timeline] [--libraries]
//   bench_coldstart --rows FILE

#include "BenchSupport.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "data/MainDataModuleUnit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <vector>

namespace {

double monotonicMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// The rows and the tree as the program reads them, in the bare program's file format.
bool writeRowsFile(const QString &database, const QString &path)
{
    TMainDataModule module;
    module.Database.setDBName(database);
    module.Database.setConnected(true);
    QByteArray text;
    const FbDataSet &tree = module.BlocksTree;
    const int id = tree.fieldIndex(QStringLiteral("ID"));
    const int parent = tree.fieldIndex(QStringLiteral("PARENT"));
    const int title = tree.fieldIndex(QStringLiteral("TITLE"));
    for (int row = 0; row < tree.recordCount(); ++row)
        text += "T\t" + tree.text(row, id).toUtf8() + '\t' + tree.text(row, parent).toUtf8() + '\t' +
                tree.text(row, title).toUtf8() + '\n';
    const FbDataSet &list = module.Query;
    const int code = list.fieldIndex(QStringLiteral("COMPLETE_CODE"));
    const int name = list.fieldIndex(QStringLiteral("NAME"));
    for (int row = 0; row < list.recordCount(); ++row)
        text += "R\t" + list.text(row, code).toUtf8() + '\t' + list.text(row, name).toUtf8() + '\n';
    module.Database.setConnected(false);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

struct Run
{
    std::map<QString, double> stages; // ms from the process's start
    double rssMb = 0;
    double peakMb = 0;
    QSet<QString> libraries;
};

double statusMb(const QByteArray &status, const char *key)
{
    for (const QByteArray &line : status.split('\n')) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

QSet<QString> mappedLibraries(qint64 pid)
{
    QSet<QString> libraries;
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return libraries;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash >= 0 && line.contains(".so"))
            libraries.insert(QString::fromLocal8Bit(line.mid(slash)).section(u'/', -1));
    }
    return libraries;
}

// Starts the program, reads its stages until the first frame, takes its memory and ends it.
std::optional<Run> runOnce(const QString &program, const QStringList &arguments, const QString &directory,
                           const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(directory);
    process.setReadChannel(QProcess::StandardError);
    const double started = monotonicMs();
    process.start(program, arguments);
    Run run;
    QByteArray pending;
    bool framed = false;
    while (!framed && process.waitForReadyRead(-1)) {
        pending += process.readAllStandardError();
        qsizetype end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            static const QByteArray prefix("nosolex.startup: ");
            if (!line.startsWith(prefix))
                continue;
            const QList<QByteArray> words = line.mid(prefix.size()).split(' ');
            if (words.size() != 2)
                continue;
            run.stages[QString::fromLatin1(words[0])] = words[1].toDouble() - started;
            framed = framed || words[0] == "first-frame";
        }
    }
    if (framed) {
        QFile status(QStringLiteral("/proc/%1/status").arg(process.processId()));
        const QByteArray text = status.open(QIODevice::ReadOnly) ? status.readAll() : QByteArray();
        run.rssMb = statusMb(text, "VmRSS:");
        run.peakMb = statusMb(text, "VmHWM:");
        run.libraries = mappedLibraries(process.processId());
    }
    process.terminate();
    process.waitForFinished(-1);
    if (!framed) {
        std::fprintf(stderr, "%s drew no first frame: %s\n", qPrintable(program),
                     (pending + process.readAllStandardError()).constData());
        return std::nullopt;
    }
    return run;
}

double median(const std::vector<Run> &runs, const std::function<double(const Run &)> &figure)
{
    std::vector<double> values;
    values.reserve(runs.size());
    for (const Run &run : runs)
        values.push_back(figure(run));
    return BenchSupport::medianOf(values);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int pairs = args.contains(QStringLiteral("--pairs"))
                          ? args.value(args.indexOf(QStringLiteral("--pairs")) + 1).toInt()
                          : 30;
    if (!TestSupport::haveFullDatabase()) {
        std::fprintf(stderr, "Build the full database first (ctest -R build_full_db).\n");
        return 1;
    }
    if (args.contains(QStringLiteral("--rows")))
        return writeRowsFile(QStringLiteral(FULL_DB), args.value(args.indexOf(QStringLiteral("--rows")) + 1))
                   ? 0
                   : 1;
    QTemporaryDir work;
    const QString database = QDir(work.path()).filePath(QStringLiteral("nosolex.gdb"));
    const QString rows = QDir(work.path()).filePath(QStringLiteral("rows.txt"));
    if (!QFile::copy(QStringLiteral(FULL_DB), database) || !writeRowsFile(database, rows)) {
        std::fprintf(stderr, "Could not prepare %s\n", qPrintable(work.path()));
        return 1;
    }

    std::optional<TestSupport::XvfbServer> xvfb;
    QString display = qEnvironmentVariable("DISPLAY");
    if (display.isEmpty()) {
        xvfb.emplace();
        display = xvfb->display();
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("nosolex.startup.info=true"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Each copy of the program ends before the next starts, in a record directory of the tool's own.
    const QString instances = QDir(work.path()).filePath(QStringLiteral("instances"));
    QDir().mkpath(instances);
    QFile::setPermissions(instances,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    environment.insert(QStringLiteral("NOSOLEX_INSTANCE_DIR"), instances);

    std::vector<Run> program;
    std::vector<Run> bare;
    for (int pair = 0; pair < pairs; ++pair) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool ours = (pair + turn) % 2 == 0;
            const std::optional<Run> run =
                ours ? runOnce(QStringLiteral(NOSOLEXD_PATH), {}, work.path(), environment)
                     : runOnce(QStringLiteral(BARE_WINDOW_PATH), {rows}, work.path(), environment);
            if (!run)
                return 1;
            (ours ? program : bare).push_back(*run);
        }
    }

    const auto frame = [](const Run &run) { return run.stages.at(QStringLiteral("first-frame")); };
    const auto rss = [](const Run &run) { return run.rssMb; };
    const auto peak = [](const Run &run) { return run.peakMb; };
    std::printf("%d interleaved pairs, medians       nosolexd     bare   ratio\n", pairs);
    const auto line = [&](const char *what, const std::function<double(const Run &)> &figure,
                          const char *unit) {
        const double ours = median(program, figure);
        const double floor = median(bare, figure);
        std::printf("%-32s %8.1f %8.1f   %5.2f  %s\n", what, ours, floor, floor > 0 ? ours / floor : 0, unit);
    };
    line("start to first frame", frame, "ms");
    line("resident memory at first frame", rss, "MB");
    line("peak resident memory", peak, "MB");

    if (args.contains(QStringLiteral("--timeline"))) {
        const auto stageOf = [](const QString &stage) {
            return [stage](const Run &run) { return run.stages.count(stage) ? run.stages.at(stage) : 0; };
        };
        std::map<double, QString> order;
        for (const auto &[stage, when] : program.front().stages)
            order.emplace(median(program, stageOf(stage)), stage);
        std::printf("\nstages, median ms from the process's start   nosolexd     bare\n");
        for (const auto &[when, stage] : order) {
            const bool shared = bare.front().stages.count(stage) > 0;
            std::printf("  %-40s %8.1f %s\n", qPrintable(stage), when,
                        shared ? qPrintable(QString::asprintf("%8.1f", median(bare, stageOf(stage)))) : "");
        }
    }
    if (args.contains(QStringLiteral("--libraries"))) {
        const QSet<QString> ours = program.back().libraries;
        const QSet<QString> floor = bare.back().libraries;
        std::printf("\nmapped by nosolexd alone (%lld):", qlonglong((ours - floor).size()));
        for (const QString &library : ours - floor)
            std::printf(" %s", qPrintable(library));
        std::printf("\nmapped by the bare program alone (%lld):", qlonglong((floor - ours).size()));
        for (const QString &library : floor - ours)
            std::printf(" %s", qPrintable(library));
        std::printf("\n");
    }
    return 0;
}
