/*
 * Page and wheel moves add a signed step to the top row in long long, so that no int sum can
 * overflow, then clamp the result into 0..maxTopRow.
 */
#include "ui/ListNavigation.h"

#include <algorithm>

namespace ListNavigation {

namespace {

int pageStep(int visibleRows)
{
    return std::max(1, visibleRows - 1);
}

int clampTop(int rowCount, int visibleRows, long long top)
{
    return int(std::clamp<long long>(top, 0, maxTopRow(rowCount, visibleRows)));
}

} // namespace

int maxTopRow(int rowCount, int visibleRows)
{
    // With 25 rows and 10 visible the top row runs 0..15; a view of zero rows counts as one, and
    // fewer rows than the view give 0.
    return std::max(0, rowCount - std::max(1, visibleRows));
}

int pageDownTopRow(int rowCount, int visibleRows, int topRow)
{
    return clampTop(rowCount, visibleRows, (long long)topRow + pageStep(visibleRows));
}

int pageUpTopRow(int rowCount, int visibleRows, int topRow)
{
    return clampTop(rowCount, visibleRows, (long long)topRow - pageStep(visibleRows));
}

int wheelTopRow(int rowCount, int visibleRows, int topRow, int lines, bool towardsStart)
{
    if (lines <= 0)
        return topRow;
    return clampTop(rowCount, visibleRows,
                    towardsStart ? (long long)topRow - lines : (long long)topRow + lines);
}

} // namespace ListNavigation
