#include "browser/GridOutput.h"
#include "app/core/UFunc.h"
#include "browser/TEventGrid.h"
#include "browser/TEventGridModel.h"

#include <QByteArray>
#include <QSaveFile>
#include <cstring>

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

// Code page bytes of every UTF-16 code unit, taken from ToAnsi once so the
// export writes exactly what ToAnsi would.
struct TAnsiTable {
  uint8_t t[65536];
  TAnsiTable() {
    for (int c = 0; c < 65536; ++c) {
      const QByteArray b = ToAnsi(QString(QChar(char16_t(c))));
      t[c] = b.size() == 1 ? uint8_t(b[0]) : uint8_t('?');
    }
  }
  static const TAnsiTable& Get() {
    static const TAnsiTable table;
    return table;
  }
};

// Writes CSV bytes straight from the records: clean-up, quoting and the code
// page conversion in one pass per field, output in large chunks.
class TCsvWriter {
public:
  explicit TCsvWriter(QIODevice& dev) : m_dev(dev), m_t(TAnsiTable::Get().t), m_buf(new char[Chunk]), m_cap(Chunk) {}
  ~TCsvWriter() { delete[] m_buf; }

  void Field(const TNodeEvtData& row, int column) {
    switch (column) {
    case colDate: {
      Need(DateTextLen + 2);
      char16_t d[DateTextLen];
      const int n = FormatEvtDate(row.EvtDate, d);
      m_buf[m_len++] = '"';
      if (n == 0) m_buf[m_len++] = ' ';
      for (int i = 0; i < n; ++i) m_buf[m_len++] = char(d[i]);
      m_buf[m_len++] = '"';
      break;
    }
    case colObj: Text(row.ObjName); break;
    case colEvt: Text(row.EvtType); break;
    case colData: Data(row.DataText); break;
    default: Need(3); Put("\" \"", 3); break;
    }
  }
  void Text(const QString& s) {
    const char16_t* p = reinterpret_cast<const char16_t*>(s.constData());
    Quoted(p, 0, size_t(s.size()), false, false);
  }
  void Separator() { Need(1); m_buf[m_len++] = ';'; }
  void LineEnd() {
    Need(2);
    m_buf[m_len++] = '\r';
    m_buf[m_len++] = '\n';
    if (m_len >= Chunk - 4096) Flush();
  }
  void Flush() {
    if (m_len && m_dev.write(m_buf, qint64(m_len)) != qint64(m_len)) throw EAppError(m_dev.errorString());
    m_len = 0;
  }

private:
  static constexpr size_t Chunk = 1 << 20;

  // The data text cleaned as the cell shows it (CR LF -> ". ", tab -> space,
  // codes up to 32 trimmed at both ends), without building the cleaned text.
  void Data(const QString& s) {
    const char16_t* p = reinterpret_cast<const char16_t*>(s.constData());
    size_t n = size_t(s.size()), i = 0;
    while (i < n && p[i] <= 32 && !(p[i] == u'\r' && i + 1 < n && p[i + 1] == u'\n')) ++i;
    // From the end: blanks go; a CR LF there leaves its full stop only.
    bool tailDot = false;
    while (n > i) {
      const char16_t c = p[n - 1];
      if (c == u'\n' && n - 1 > i && p[n - 2] == u'\r') {
        n -= 2;
        tailDot = true;
        break;
      }
      if (c > 32) break;
      --n;
    }
    Quoted(p, i, n, true, tailDot);
  }

  void Quoted(const char16_t* p, size_t i, size_t n, bool clean, bool tailDot) {
    Need(2 * (n - i) + 4);
    char* d = m_buf + m_len;
    *d++ = '"';
    if (i == n && !tailDot) *d++ = ' ';
    for (; i < n; ++i) {
      const char16_t c = p[i];
      if (c > u'"' && (c < 0xD800 || c > 0xDBFF)) {
        *d++ = char(m_t[c]);
      } else if (c == u'"') {
        *d++ = '"';
        *d++ = '"';
      } else if (clean && c == u'\r' && i + 1 < n && p[i + 1] == u'\n') {
        *d++ = '.';
        *d++ = ' ';
        ++i;
      } else if (clean && c == u'\t') {
        *d++ = ' ';
      } else {
        // A surrogate pair is one character the code page lacks.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) ++i;
        *d++ = char(m_t[c]);
      }
    }
    if (tailDot) *d++ = '.';
    *d++ = '"';
    m_len = size_t(d - m_buf);
  }

  void Need(size_t bytes) {
    if (m_len + bytes <= m_cap) return;
    Flush();
    if (bytes > m_cap) {
      delete[] m_buf;
      m_cap = bytes;
      m_buf = new char[m_cap];
    }
  }
  void Put(const char* s, size_t n) {
    std::memcpy(m_buf + m_len, s, n);
    m_len += n;
  }

  QIODevice& m_dev;
  const uint8_t* m_t;
  char* m_buf;
  size_t m_cap;
  size_t m_len = 0;
};

} // namespace

void WriteCsv(const TEventGridModel& model, const std::vector<int>& columns, QIODevice& out) {
  TCsvWriter w(out);
  for (size_t c = 0; c < columns.size(); ++c) {
    if (c) w.Separator();
    w.Text(ColumnCaption(columns[c]));
  }
  w.LineEnd();
  const int n = model.RowCount();
  for (int r = 0; r < n; ++r) {
    // Rows are visited in grid order, not in memory order: fetch the records
    // and their data texts a few rows ahead.
    if (r + 16 < n) Prefetch(&model.Row(r + 16));
    if (r + 8 < n) Prefetch(model.Row(r + 8).DataText.constData());
    const TNodeEvtData& row = model.Row(r);
    for (size_t c = 0; c < columns.size(); ++c) {
      if (c) w.Separator();
      w.Field(row, columns[c]);
    }
    w.LineEnd();
  }
  w.Flush();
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
