#pragma once

class DataGrid;
class QAccessibleInterface;
class QObject;
class QString;

// What a screen reader sees of a DataGrid: the table of visible columns only (a hidden
// column stays hidden from the ear too), its column headers and cells with the text
// drawn, the footer as one text per summary named after its column, and the pop-up
// menu while it is open. Installed once, by the first grid made.
namespace GridAccessible {
void install();
// The accessible-tree child index of a view cell (view row, model column), -1 when the
// column is hidden: what focus and selection events carry.
int cellIndex(const DataGrid *grid, int viewRow, int column);
} // namespace GridAccessible
