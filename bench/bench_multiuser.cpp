// Many programs at once on the full classification: 1, 10 and 50 client processes started together,
// each attaching and fetching the list and the tree as the program's start does, until all of them
// have their rows. Side by side in one run:
//   server   - a private Firebird server on a loopback port, through the reading role
//   copy     - the embedded engine on one installed file, each process through its private copy
//   classic  - the embedded engine in Classic mode (a private root with ServerMode = Classic) on
//              the installed file itself, lock files private to each process: the other way of
//              sharing that was weighed
//   in place - the embedded engine on the installed file itself, as before: one process only
// A timed tool, not a Google Benchmark: bench_multiuser [counts...], default 1 10 50.

#include "FirebirdServer.h"
#include "TestPaths.h"
#include "data/MainDataModuleUnit.h"
#include "data/PrivateDatabaseCopy.h"
#include "shell/AppError.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

const QString ReaderPassword = QStringLiteral("bench-reader");

int runClient(const QStringList &args)
{
    TMainDataModule module;
    module.Database.setDBName(args.value(0));
    if (!args.value(1).isEmpty())
        module.Database.setConnectParams(args.value(1), args.value(2), 1);
    module.Database.setRole(args.value(3));
    try {
        module.Database.setConnected(true);
    } catch (const AppError &error) {
        std::printf("error %s\n", error.what());
        return 1;
    }
    std::printf("rows %d %d\n", module.Query.recordCount(), module.BlocksTree.recordCount());
    return 0;
}

struct Mode
{
    QString name;
    QStringList clientArgs;
    std::function<QProcessEnvironment(int client)> environment;
};

struct Outcome
{
    qint64 ms = 0;
    int ok = 0;
    QString firstError;
};

Outcome runAtOnce(const Mode &mode, int count)
{
    std::vector<std::unique_ptr<QProcess>> clients;
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i) {
        auto client = std::make_unique<QProcess>();
        client->setProcessEnvironment(mode.environment(i));
        client->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client->start(QCoreApplication::applicationFilePath(),
                      QStringList{QStringLiteral("--client")} + mode.clientArgs);
        clients.push_back(std::move(client));
    }
    Outcome outcome;
    for (auto &client : clients) {
        client->waitForFinished(-1);
        const QString output = QString::fromUtf8(client->readAllStandardOutput()).trimmed();
        if (output.startsWith(QStringLiteral("rows 10660 ")))
            ++outcome.ok;
        else if (outcome.firstError.isEmpty())
            outcome.firstError = output.left(100).replace(u'\n', u' ');
    }
    outcome.ms = timer.elapsed();
    return outcome;
}

// A root for the embedded engine that differs from the machine's only in its server mode.
QString classicRoot(const QString &directory)
{
    return TestSupport::FirebirdInstallation::machine().makeRoot(directory, "ServerMode = Classic\n")
               ? directory
               : QString();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.value(0) == u"--client")
        return runClient(args.mid(1));

    std::vector<int> counts;
    for (const QString &arg : args)
        counts.push_back(arg.toInt());
    if (counts.empty())
        counts = {1, 10, 50};
    if (!QFile::exists(QStringLiteral(FULL_DB))) {
        std::fprintf(stderr, "the full classification database %s has not been built\n", FULL_DB);
        return 1;
    }

    QTemporaryDir scratch;
    const QString installed = scratch.filePath(QStringLiteral("nosolex.gdb"));
    QFile::copy(QStringLiteral(FULL_DB), installed);
    QFile::setPermissions(installed,
                          QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    QDir().mkpath(scratch.filePath(QStringLiteral("tmp")));
    QDir().mkpath(scratch.filePath(QStringLiteral("locks")));
    QDir().mkpath(scratch.filePath(QStringLiteral("none")));

    auto base = [&] {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        environment.remove(QStringLiteral("FIREBIRD"));
        environment.insert(QStringLiteral("TMPDIR"), scratch.filePath(QStringLiteral("tmp")));
        environment.insert(QStringLiteral("FIREBIRD_LOCK"), scratch.filePath(QStringLiteral("locks")));
        return environment;
    };
    // No private directory can be made under a file: the program opens the file in place.
    auto inPlace = [&](int) {
        QProcessEnvironment environment = base();
        environment.insert(QStringLiteral("TMPDIR"), installed);
        return environment;
    };
    const QString classic = classicRoot(scratch.filePath(QStringLiteral("classic")));
    auto classicShared = [&](int client) {
        QProcessEnvironment environment = inPlace(client);
        environment.insert(QStringLiteral("FIREBIRD"), classic);
        const QString locks = scratch.filePath(QStringLiteral("classic-locks/%1").arg(client));
        QDir().mkpath(locks);
        environment.insert(QStringLiteral("FIREBIRD_LOCK"), locks);
        return environment;
    };

    std::vector<Mode> modes;
    TestSupport::FirebirdServer server;
    if (server.isReady()) {
        const QString prepared = TestSupport::FirebirdServer::run(
            QStringLiteral("sh"), {QStringLiteral(PREPARE_SERVER_PATH), installed, server.aliasPath()},
            QString(), server.clientEnvironment());
        if (!prepared.startsWith(QStringLiteral("failed")) && server.start() &&
            !server.addUser(QStringLiteral("NOSOLEX_READER"), ReaderPassword)
                 .startsWith(QStringLiteral("failed"))) {
            const QProcessEnvironment client = server.clientEnvironment();
            modes.push_back(
                {QStringLiteral("server"),
                 {server.databaseName(QStringLiteral("nosolex")), QStringLiteral("NOSOLEX_READER"),
                  ReaderPassword, QStringLiteral("NOSOLEX_READ")},
                 [client](int) { return client; }});
        } else {
            std::fprintf(stderr, "no server: %s %s\n", qPrintable(prepared), qPrintable(server.error()));
        }
    } else {
        std::fprintf(stderr, "no server: %s\n", qPrintable(server.error()));
    }
    modes.push_back({QStringLiteral("copy"), {installed}, [&](int) { return base(); }});
    if (!classic.isEmpty())
        modes.push_back({QStringLiteral("classic"), {installed}, classicShared});
    modes.push_back({QStringLiteral("in place"), {installed}, inPlace});

    // One client alone, a few times each, for the start of a single user.
    std::printf("One client alone (median of 5 starts, ms):\n");
    for (const Mode &mode : modes) {
        std::vector<qint64> times;
        times.reserve(5);
        for (int i = 0; i < 5; ++i)
            times.push_back(runAtOnce(mode, 1).ms);
        std::sort(times.begin(), times.end());
        std::printf("  %-9s %6lld\n", qPrintable(mode.name), times[2]);
    }

    // What the copy adds to a start: making and checking it, in this process.
    {
        const QString directory = scratch.filePath(QStringLiteral("copies"));
        QDir().mkpath(directory);
        std::vector<qint64> times;
        times.reserve(21);
        for (int i = 0; i < 21; ++i) {
            QElapsedTimer timer;
            timer.start();
            const QString copy = makeVerifiedCopy(installed, directory);
            times.push_back(timer.nsecsElapsed() / 1000);
            QFile::remove(copy);
        }
        std::sort(times.begin(), times.end());
        std::printf("  making and checking the private copy alone: %lld us (median of 21, %lld bytes)\n",
                    times[10], QFileInfo(installed).size());
    }

    std::printf("\nClients started together, until all have the list and the tree:\n");
    std::printf("  %-9s %7s %9s %9s %s\n", "mode", "clients", "ms", "ratio", "with rows");
    for (const Mode &mode : modes) {
        qint64 single = 0;
        for (int count : counts) {
            const Outcome outcome = runAtOnce(mode, count);
            if (count == counts.front())
                single = std::max<qint64>(outcome.ms, 1);
            std::printf("  %-9s %7d %9lld %9.2f %d/%d %s\n", qPrintable(mode.name), count, outcome.ms,
                        double(outcome.ms) / double(single), outcome.ok, count,
                        outcome.ok == count ? "" : qPrintable(outcome.firstError));
            std::fflush(stdout);
        }
    }
    server.stop();
    return 0;
}
