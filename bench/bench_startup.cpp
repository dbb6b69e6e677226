// The database stage of start-up on the full classification (attach, open the list and the tree,
// fetch every row, check them against the builder's digest and the tree's stored code) beside the
// same stage on a database without the tree's stored answers, as an earlier builder made it, the
// bare client API running only the list statement, and the digest check and the record of the checks
// alone (their shares of the stage). A tree node's answer is checked when it is clicked: the click with and
// without that check, and what checking every node at start would cost instead.

#include "DatabaseFixtures.h"
#include "TestPaths.h"
#include "TestSupport.h"
#include "data/DatabaseChecks.h"
#include "data/MainDataModuleUnit.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <ibase.h>

#include <cstdlib>
#include <vector>

namespace {

QString databaseCopy()
{
    static QTemporaryDir dir;
    static const QString path = TestSupport::copyDatabase(QStringLiteral(FULL_DB), dir.path());
    return path;
}

// The same database without the tree's stored answers and code checksums, and without the record of
// the checks.
QString earlierCopy()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        QString copy = TestSupport::copyDatabase(QStringLiteral(FULL_DB), dir.path());
        DatabaseFixtures::rewriteRows(copy,
                                      DatabaseFixtures::withoutCheckRecord() +
                                          QStringList{QStringLiteral("drop table nosolex_node_answers"),
                                                      QStringLiteral("drop table nosolex_code_digest")});
        return copy;
    }();
    return path;
}

void check(const ISC_STATUS *status, benchmark::State &state)
{
    if (status[0] == 1 && status[1])
        state.SkipWithError("Firebird call failed");
}

void BM_DatabaseStage(benchmark::State &state)
{
    const QString path = state.range(0) ? databaseCopy() : earlierCopy();
    for (auto _ : state) {
        TMainDataModule module;
        module.Database.setDBName(path);
        module.Database.setConnected(true);
        benchmark::DoNotOptimize(module.Query.recordCount() + module.BlocksTree.recordCount());
        module.Database.setConnected(false);
    }
}

void BM_EveryNodeAtStart(benchmark::State &state)
{
    TMainDataModule module;
    module.Database.setDBName(databaseCopy());
    module.Database.setConnected(true);
    for (auto _ : state)
        module.verifyEveryNode();
}

// Chapter I, the node with the longest answer.
void BM_NodeClick(benchmark::State &state)
{
    TMainDataModule module;
    module.Database.setDBName(state.range(0) ? databaseCopy() : earlierCopy());
    module.Database.setConnected(true);
    module.BlocksTree.setCurrentIndex(0);
    for (auto _ : state) {
        module.SetBlockRestriction();
        benchmark::DoNotOptimize(module.FilterBlockIds.size());
    }
}

void BM_DigestCheck(benchmark::State &state)
{
    TMainDataModule module;
    module.Database.setDBName(databaseCopy());
    module.Database.setConnected(true);
    DatabaseChecks::Verifier checks;
    for (auto _ : state)
        benchmark::DoNotOptimize(checks.rowsMatch(module.ReadTransaction, module.Query, module.BlocksTree));
}

// The record of the checks, read first at every start: its three places and a count of every table
// it names.
void BM_CheckRecord(benchmark::State &state)
{
    TMainDataModule module;
    module.Database.setDBName(databaseCopy());
    module.Database.setConnected(true);
    DatabaseChecks::Verifier checks;
    for (auto _ : state)
        benchmark::DoNotOptimize(checks.readRecord(module.ReadTransaction));
}

void BM_BareListStatement(benchmark::State &state)
{
    const QByteArray path = databaseCopy().toUtf8();
    const QByteArray sql = TMainDataModule::ListStatement.toUtf8();
    const char dpb[] = {isc_dpb_version1,
                        isc_dpb_user_name,
                        6,
                        'S',
                        'Y',
                        'S',
                        'D',
                        'B',
                        'A',
                        isc_dpb_lc_ctype,
                        4,
                        'U',
                        'T',
                        'F',
                        '8',
                        isc_dpb_sql_dialect,
                        1,
                        1};
    const char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_concurrency, isc_tpb_nowait};
    for (auto _ : state) {
        ISC_STATUS_ARRAY status;
        isc_db_handle db = 0;
        isc_tr_handle tr = 0;
        isc_stmt_handle stmt = 0;
        isc_attach_database(status, 0, path.constData(), &db, sizeof dpb, dpb);
        check(status, state);
        isc_start_transaction(status, &tr, 1, &db, sizeof tpb, tpb);
        isc_dsql_allocate_statement(status, &db, &stmt);
        auto *out = static_cast<XSQLDA *>(std::calloc(1, XSQLDA_LENGTH(4)));
        out->version = SQLDA_VERSION1;
        out->sqln = 4;
        isc_dsql_prepare(status, &tr, &stmt, 0, sql.constData(), 1, out);
        check(status, state);
        std::vector<std::vector<char>> buffers(out->sqld);
        std::vector<short> nulls(out->sqld);
        for (int i = 0; i < out->sqld; ++i) {
            buffers[i].resize(out->sqlvar[i].sqllen + 2);
            out->sqlvar[i].sqldata = buffers[i].data();
            out->sqlvar[i].sqlind = &nulls[i];
        }
        isc_dsql_execute(status, &tr, &stmt, 1, nullptr);
        long rows = 0;
        while (isc_dsql_fetch(status, &stmt, 1, out) == 0)
            ++rows;
        benchmark::DoNotOptimize(rows);
        isc_dsql_free_statement(status, &stmt, DSQL_drop);
        isc_commit_transaction(status, &tr);
        isc_detach_database(status, &db);
        std::free(out);
    }
}

} // namespace

// Argument 1: the database holds the tree's stored answers; 0: as an earlier builder made it.
BENCHMARK(BM_DatabaseStage)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EveryNodeAtStart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NodeClick)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DigestCheck)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckRecord)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareListStatement)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!TestSupport::haveFullDatabase()) {
        std::fprintf(stderr, "Build the full database first (ctest -R build_full_db).\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
