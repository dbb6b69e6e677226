/*
 * Table tests for ListNavigation's pure functions, which compute the new top row for PageDown,
 * PageUp and wheel moves from the row count, the visible rows and the current top row. The test
 * functions only fetch each row and compare.
 */
#include "ui/ListNavigation.h"

#include <QTest>

// The page and wheel moves of the disease list: top rows for a list of rowCount rows of which the
// view shows visibleRows.
class TestListNavigation : public QObject
{
    Q_OBJECT
private slots:
    void pageMoves_data();
    void pageMoves();
    void wheelMoves_data();
    void wheelMoves();
};

void TestListNavigation::pageMoves_data()
{
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<int>("visibleRows");
    QTest::addColumn<int>("topRow");
    QTest::addColumn<int>("pageDownTop");
    QTest::addColumn<int>("pageUpTop");

    // The last row shown becomes the top row; PageUp brings the former top row to the bottom.
    QTest::newRow("middle of a long list") << 100 << 10 << 40 << 49 << 31;
    QTest::newRow("first page") << 100 << 10 << 0 << 9 << 0;
    QTest::newRow("near the start") << 100 << 10 << 5 << 14 << 0;
    // Never so far down that empty space shows below the last row.
    QTest::newRow("near the end") << 100 << 10 << 85 << 90 << 76;
    QTest::newRow("last page") << 100 << 10 << 90 << 90 << 81;
    // A step of visibleRows − 1 would be 0 here, yet the view still moves one row each way.
    QTest::newRow("one row fits") << 100 << 1 << 40 << 41 << 39;
    QTest::newRow("two rows fit") << 100 << 2 << 40 << 41 << 39;
    QTest::newRow("one row fits at the end") << 100 << 1 << 99 << 99 << 98;
    QTest::newRow("list shorter than the view") << 5 << 10 << 0 << 0 << 0;
    QTest::newRow("list as long as the view") << 10 << 10 << 0 << 0 << 0;
    // Eleven rows in a ten-row view allow a top row of at most 1.
    QTest::newRow("one row more than the view") << 11 << 10 << 0 << 1 << 0;
    QTest::newRow("single row") << 1 << 10 << 0 << 0 << 0;
    QTest::newRow("empty list") << 0 << 10 << 0 << 0 << 0;
    // A view reporting no rows moves like one that fits a single row.
    QTest::newRow("view reports no rows") << 100 << 0 << 40 << 41 << 39;
    // The top row can be at most 10660 − 18 = 10642, so 10640 + 17 is held there. PageUp gives
    // 10640 − 17 = 10623.
    QTest::newRow("full classification") << 10660 << 18 << 10640 << 10642 << 10623;
}

void TestListNavigation::pageMoves()
{
    QFETCH(int, rowCount);
    QFETCH(int, visibleRows);
    QFETCH(int, topRow);
    QFETCH(int, pageDownTop);
    QFETCH(int, pageUpTop);
    QCOMPARE(ListNavigation::pageDownTopRow(rowCount, visibleRows, topRow), pageDownTop);
    QCOMPARE(ListNavigation::pageUpTopRow(rowCount, visibleRows, topRow), pageUpTop);
}

void TestListNavigation::wheelMoves_data()
{
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<int>("visibleRows");
    QTest::addColumn<int>("topRow");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("towardsStart");
    QTest::addColumn<int>("newTop");

    QTest::newRow("three rows down") << 100 << 10 << 40 << 3 << false << 43;
    QTest::newRow("three rows up") << 100 << 10 << 40 << 3 << true << 37;
    QTest::newRow("stops at the first row") << 100 << 10 << 2 << 3 << true << 0;
    // 89 + 3 = 92 is held at 100 − 10 = 90.
    QTest::newRow("stops with the last row at the bottom") << 100 << 10 << 89 << 3 << false << 90;
    QTest::newRow("more lines than rows") << 100 << 10 << 50 << 1000 << false << 90;
    QTest::newRow("zero lines scroll nothing") << 100 << 10 << 40 << 0 << false << 40;
    // Negative lines do not turn the move around; the top row stays at 40.
    QTest::newRow("negative lines scroll nothing") << 100 << 10 << 40 << -3 << true << 40;
    // Five rows in a ten-row view leave 0 as the only top row.
    QTest::newRow("short list does not scroll") << 5 << 10 << 0 << 3 << false << 0;
}

void TestListNavigation::wheelMoves()
{
    QFETCH(int, rowCount);
    QFETCH(int, visibleRows);
    QFETCH(int, topRow);
    QFETCH(int, lines);
    QFETCH(bool, towardsStart);
    QFETCH(int, newTop);
    QCOMPARE(ListNavigation::wheelTopRow(rowCount, visibleRows, topRow, lines, towardsStart), newTop);
}

QTEST_APPLESS_MAIN(TestListNavigation)
#include "tst_listnavigation.moc"
