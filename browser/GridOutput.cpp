#include "browser/GridOutput.h"
#include "app/core/UFunc.h"
#include "browser/TEventGrid.h"
#include "browser/TEventGridModel.h"

#include <QByteArray>
#include <QSaveFile>
#include <cmath>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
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
  // Full chunks are written by a thread of its own while the next ones are
  // converted; the device is used by that thread only.
  explicit TCsvWriter(QIODevice& dev) : m_dev(dev), m_t(TAnsiTable::Get().t) {
    m_cur.resize(Chunk);
    m_buf = m_cur.data();
    m_cap = m_cur.size();
    for (int i = 0; i < 2; ++i) m_free.emplace_back(Chunk);
    m_thread = std::thread([this] { WriteChunks(); });
  }
  ~TCsvWriter() { Stop(); }

  void Field(const TNodeEvtData& row, int column) {
    switch (column) {
    case colDate: Date(row.EvtDate); break;
    case colObj: SharedText(row.ObjName); break;
    case colEvt: SharedText(row.EvtType); break;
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
    if (!m_len) return;
    std::unique_lock<std::mutex> lock(m_mx);
    if (m_failed) throw EAppError(m_error);
    m_full.emplace_back(std::move(m_cur), m_len);
    m_cv.notify_all();
    m_cv.wait(lock, [this] { return !m_free.empty() || m_failed; });
    if (m_failed) throw EAppError(m_error);
    m_cur = std::move(m_free.back());
    m_free.pop_back();
    m_buf = m_cur.data();
    m_cap = m_cur.size();
    m_len = 0;
  }
  // Everything written: the last chunk flushed and the writing thread done.
  void Finish() {
    Flush();
    Stop();
    if (m_failed) throw EAppError(m_error);
  }

private:
  static constexpr size_t Chunk = 1 << 20;

  // Neighbouring rows mostly fall in the same second: its text is kept and
  // only looked up again when the second changes.
  void Date(double date) {
    Need(DateTextLen + 2);
    char* d = m_buf + m_len;
    *d++ = '"';
    char16_t t[DateTextLen];
    if (!(date >= -693593.0 && date < 2958466.0)) {
      // No date of the years 1..9999: FormatEvtDate writes nothing.
      *d++ = ' ';
    } else {
      const qint64 ms = qint64(std::nearbyint(date * MSecsPerDay));
      const qint64 sec = ms >= 0 ? ms / 1000 : -1;
      if (sec < 0 || sec != m_lastSec) {
        const int n = FormatEvtDate(date, t);
        m_lastLen = n;
        for (int i = 0; i < n; ++i) m_lastDate[i] = char(t[i]);
        m_lastSec = n ? sec : -1;
      }
      if (m_lastLen == 0) *d++ = ' ';
      std::memcpy(d, m_lastDate, size_t(m_lastLen));
      d += m_lastLen;
    }
    *d++ = '"';
    m_len = size_t(d - m_buf);
  }

  // Object and event names are mostly shared buffers, one per distinct name:
  // each is converted once and its bytes copied afterwards.
  void SharedText(const QString& s) {
    if (s.isDetached()) { // a text of its own
      Text(s);
      return;
    }
    const char16_t* p = reinterpret_cast<const char16_t*>(s.constData());
    const uint32_t n = uint32_t(s.size());
    TCached& c = m_cache[(reinterpret_cast<uintptr_t>(p) >> 4) % CacheSize];
    if (c.s != p || c.n != n) {
      // Converted into the output buffer, then remembered from there (room is
      // made first, so the conversion does not flush under it).
      Need(2 * size_t(n) + 4);
      const size_t at = m_len;
      Text(s);
      const size_t bytes = m_len - at;
      if (m_arena.size() + bytes > ArenaMax) {
        m_arena.clear();
        for (TCached& e : m_cache) e = TCached();
      }
      c = {p, n, uint32_t(m_arena.size()), uint32_t(bytes)};
      m_arena.append(m_buf + at, bytes);
      return;
    }
    Need(c.bytes);
    std::memcpy(m_buf + m_len, m_arena.data() + c.off, c.bytes);
    m_len += c.bytes;
  }
  struct TCached {
    const char16_t* s = nullptr;
    uint32_t n = 0, off = 0, bytes = 0;
  };
  static constexpr size_t CacheSize = 4096;
  static constexpr size_t ArenaMax = 8 << 20;
  std::vector<TCached> m_cache = std::vector<TCached>(CacheSize);
  std::string m_arena;
  qint64 m_lastSec = -1;
  int m_lastLen = 0;
  char m_lastDate[DateTextLen];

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
      m_cur.resize(bytes);
      m_buf = m_cur.data();
      m_cap = m_cur.size();
    }
  }
  void Stop() {
    if (!m_thread.joinable()) return;
    {
      std::lock_guard<std::mutex> lock(m_mx);
      m_stop = true;
    }
    m_cv.notify_all();
    m_thread.join();
  }
  // The writing thread: chunks in the order they were filled; after a failure
  // the rest is dropped and the filling side raises the error.
  void WriteChunks() {
    std::unique_lock<std::mutex> lock(m_mx);
    for (;;) {
      m_cv.wait(lock, [this] { return !m_full.empty() || m_stop; });
      if (m_full.empty()) return;
      auto [chunk, len] = std::move(m_full.front());
      m_full.pop_front();
      const bool skip = m_failed;
      lock.unlock();
      const bool ok = skip || m_dev.write(chunk.data(), qint64(len)) == qint64(len);
      lock.lock();
      if (!ok && !m_failed) {
        m_failed = true;
        m_error = m_dev.errorString();
      }
      m_free.push_back(std::move(chunk));
      m_cv.notify_all();
    }
  }
  void Put(const char* s, size_t n) {
    std::memcpy(m_buf + m_len, s, n);
    m_len += n;
  }

  QIODevice& m_dev;
  const uint8_t* m_t;
  std::vector<char> m_cur; // the chunk being filled
  char* m_buf;
  size_t m_cap;
  std::thread m_thread;
  std::mutex m_mx;
  std::condition_variable m_cv;
  std::deque<std::pair<std::vector<char>, size_t>> m_full; // filled (bytes, length), waiting for the device
  std::vector<std::vector<char>> m_free;
  bool m_stop = false;
  bool m_failed = false;
  QString m_error;
  size_t m_len = 0;
};

} // namespace

void WriteCsv(const TEventGridModel& model, const std::vector<int>& columns, QIODevice& out) {
  // The device is written by a second thread while the rows are converted.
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
  w.Finish();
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
