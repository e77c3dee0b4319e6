#include "browser/GridOutput.h"
#include "app/core/UFunc.h"
#include "browser/TEventGrid.h"
#include "browser/TEventGridModel.h"

#include <QByteArray>
#include <QSaveFile>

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
  for (int r : gridRows) {
    const TNodeEvtData* row = model.RowPtr(r);
    if (!row) continue;
    for (size_t c = 0; c < columns.size(); ++c) {
      if (c) buf.Put(u'\t');
      const size_t start = buf.Size();
      AppendCellText(*row, columns[c], buf);
      const char16_t* p = buf.Data();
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

namespace {

// Appends one quoted CSV field whose text starts at `start` in buf.
inline void QuoteField(TTextBuf& buf, size_t start) {
  size_t end = buf.Size();
  if (end == start) {
    buf.Put(u' ');
  } else {
    size_t quotes = 0;
    const char16_t* p = buf.Data();
    for (size_t i = start; i < end; ++i) quotes += p[i] == u'"';
    if (quotes) {
      // Double every quote, working from the end so each unit moves once.
      buf.Resize(end + quotes);
      char16_t* d = buf.Data();
      size_t w = end + quotes;
      for (size_t i = end; i-- > start;) {
        d[--w] = d[i];
        if (d[i] == u'"') d[--w] = u'"';
      }
    }
  }
  buf.Put(u'"');
}

class TCsvSink {
public:
  explicit TCsvSink(QIODevice& dev) : m_dev(dev) { m_bytes.reserve(ChunkUnits + 4096); }
  // Converts the buffered text to the code page and writes it; called at line
  // ends only, so a surrogate pair is never split between two chunks.
  void Flush(TTextBuf& text) {
    if (!text.Size()) return;
    m_bytes.resize(0);
    AppendAnsi(m_bytes, reinterpret_cast<const QChar*>(text.Data()), qsizetype(text.Size()));
    text.Clear();
    if (m_dev.write(m_bytes.constData(), m_bytes.size()) != m_bytes.size())
      throw EAppError(m_dev.errorString());
  }
  static constexpr size_t ChunkUnits = 256 * 1024;

private:
  QIODevice& m_dev;
  QByteArray m_bytes;
};

} // namespace

void WriteCsv(const TEventGridModel& model, const std::vector<int>& columns, QIODevice& out) {
  TCsvSink sink(out);
  TTextBuf buf;
  buf.Reserve(TCsvSink::ChunkUnits + 8192);
  for (size_t c = 0; c < columns.size(); ++c) {
    if (c) buf.Put(u';');
    buf.Put(u'"');
    const size_t start = buf.Size();
    buf.Put(ColumnCaption(columns[c]));
    QuoteField(buf, start);
  }
  buf.Put(u"\r\n", 2);
  const int n = model.RowCount();
  for (int r = 0; r < n; ++r) {
    const TNodeEvtData& row = model.Row(r);
    for (size_t c = 0; c < columns.size(); ++c) {
      if (c) buf.Put(u';');
      buf.Put(u'"');
      const size_t start = buf.Size();
      AppendCellText(row, columns[c], buf);
      QuoteField(buf, start);
    }
    buf.Put(u"\r\n", 2);
    if (buf.Size() >= TCsvSink::ChunkUnits) sink.Flush(buf);
  }
  sink.Flush(buf);
}

void ExportCsv(const TEventGridModel& model, const std::vector<int>& columns, const QString& fileName) {
  QSaveFile f(fileName);
  if (!f.open(QIODevice::WriteOnly)) throw EAppError(f.errorString());
  try {
    WriteCsv(model, columns, f);
  } catch (...) {
    f.cancelWriting();
    throw;
  }
  if (!f.commit()) throw EAppError(f.errorString());
}

void ExportCsv(const TEventGrid& grid, const QString& fileName) {
  ExportCsv(*grid.Model(), grid.VisibleColumnsByIndex(), fileName);
}
