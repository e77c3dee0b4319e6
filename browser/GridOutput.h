#pragma once
// The grid's text outputs: the clipboard text of selected rows and the CSV export.
#include <QString>
#include <vector>

class QIODevice;
class TEventGridModel;
class TEventGrid;

// Clipboard text: the captions of `columns` joined by tabs, then one line per
// grid row of `gridRows` (in the given order) with the cell texts joined by
// tabs, a cell holding a tab enclosed in double quotes; CR LF after every line.
// Empty when gridRows is empty.
QString BuildCopyText(const TEventGridModel& model, const std::vector<int>& gridRows,
                      const std::vector<int>& columns);

// CSV in the 8-bit code page: heading line and every row in grid order, fields
// of `columns` separated by ";", each in double quotes (inner quotes doubled, an
// empty text as one space), CR LF after every line. Raises EAppError when the
// device refuses the data. Large grids are converted on every processor while
// a thread of its own writes the device; nothing else may use the device or
// change the model until the call returns.
void WriteCsv(const TEventGridModel& model, const std::vector<int>& columns, QIODevice& out);
// Writes the CSV file whole: an older file is replaced only by a complete new one
// (and keeps its permissions); a failed export leaves nothing behind.
// Raises EAppError on failure.
void ExportCsv(const TEventGridModel& model, const std::vector<int>& columns, const QString& fileName);
// The grid's rows and visible columns (in column index order).
void ExportCsv(const TEventGrid& grid, const QString& fileName);
