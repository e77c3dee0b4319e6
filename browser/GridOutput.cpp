/*
 * Builds the clipboard text in one growing UTF-16 buffer, appending captions and then each cell
 * through AppendCellText, so no per-cell strings are made.
 */
#include "browser/GridOutput.h"
#include "browser/TEventGridModel.h"

#include <QByteArray>
#include <vector>

using namespace EvtGrid;

QString BuildCopyText(const TEventGridModel& model, const std::vector<int>& gridRows,
                      const std::vector<int>& columns) {
  if (gridRows.empty()) return QString();
  TTextBuf buf;
  buf.Reserve(gridRows.size() * 96 + 64);
  for (size_t c = 0; c < columns.size(); ++c) {
    if (c) buf.Put(u'\t');
    buf.Put(ColumnCaption(columns[c]));
  }
  buf.Put(u"\r\n", 2);
  for (size_t i = 0; i < gridRows.size(); ++i) {
    // Records are fetched 16 rows ahead and their data texts 8 ahead, as grid rows may lie
    // anywhere in memory.
    if (i + 16 < gridRows.size()) Prefetch(model.RowPtr(gridRows[i + 16]));
    if (i + 8 < gridRows.size())
      if (const TNodeEvtData* ahead = model.RowPtr(gridRows[i + 8])) Prefetch(ahead->DataText.constData());
    const TNodeEvtData* row = model.RowPtr(gridRows[i]);
    if (!row) continue;
    for (size_t c = 0; c < columns.size(); ++c) {
      if (c) buf.Put(u'\t');
      const size_t start = buf.Size();
      AppendCellText(*row, columns[c], buf);
      const char16_t* p = buf.Data();
      // A tab in the new cell puts quotes around it, a TAB b becoming "a TAB b"; data cells never
      // hold one, since their tabs became spaces.
      for (size_t i = start; i < buf.Size(); ++i)
        if (p[i] == u'\t') {
          buf.Insert(start, u'"');
          buf.Put(u'"');
          break;
        }
    }
    buf.Put(u"\r\n", 2);
  }
  return buf.ToString();
}
