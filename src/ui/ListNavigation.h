#pragma once

// Scrolling arithmetic of the disease list, kept apart from the view so that it can be checked
// row by row. Rows are numbered from 0; "visible" is the number of rows the view shows.
namespace ListNavigation {

// The lowest top row: the one that puts the last row at the bottom of the view.
int maxTopRow(int rowCount, int visibleRows);

// PageDown: the row shown last becomes the top row (at least one row down), within the limits.
int pageDownTopRow(int rowCount, int visibleRows, int topRow);

// PageUp: the former top row becomes the row shown last (at least one row up), within the limits.
int pageUpTopRow(int rowCount, int visibleRows, int topRow);

// One wheel notch over the list: lines rows towards the start when towardsStart, else towards the
// end, within the limits; lines <= 0 scrolls nothing.
int wheelTopRow(int rowCount, int visibleRows, int topRow, int lines, bool towardsStart);

} // namespace ListNavigation
