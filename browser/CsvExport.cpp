// The CSV export: rows converted into code page bytes in batches by every
// processor at once, the batches written in grid order by a thread of its own.
#include "app/core/ReplacingFile.h"
#include "app/core/UFunc.h"
#include "browser/GridOutput.h"
#include "browser/TEventGrid.h"
#include "browser/TEventGridModel.h"

#include <QIODevice>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using namespace EvtGrid;

namespace {

// Where the code page keeps ASCII as it is and the 64 basic Cyrillic letters in
// one run (as Windows-1251 does), eight characters at a time need no table.
struct TAnsiMap {
  const uint8_t* t;
  bool asciiSame = true; // U+0020..U+007F -> the same byte
  bool cyrRun = true;    // U+0410..U+044F -> 0xC0..0xFF
  TAnsiMap() : t(reinterpret_cast<const uint8_t*>(AnsiTable())) {
    for (int c = 0x20; c < 0x80; ++c) asciiSame = asciiSame && t[c] == c;
    for (int c = 0; c < 0x40; ++c) cyrRun = cyrRun && t[0x410 + c] == 0xC0 + c;
  }
  static const TAnsiMap& Get() {
    static const TAnsiMap m;
    return m;
  }
};

// A growing byte buffer written through a raw pointer (no zero filling).
class TBytes {
public:
  TBytes() = default;
  TBytes(const TBytes&) = delete;
  TBytes& operator=(const TBytes&) = delete;
  ~TBytes() { std::free(m_p); }
  char* Need(size_t n) {
    if (m_len + n > m_cap) Grow(m_len + n);
    return m_p + m_len;
  }
  void SetEnd(char* end) { m_len = size_t(end - m_p); }
  void Append(const char* s, size_t n) {
    std::memcpy(Need(n), s, n);
    m_len += n;
  }
  const char* Data() const { return m_p; }
  size_t Size() const { return m_len; }
  void Clear() { m_len = 0; }

private:
  void Grow(size_t need) {
    const size_t cap = std::max(need, m_cap * 2 + 4096);
    char* p = static_cast<char*>(std::realloc(m_p, cap));
    if (!p) throw std::bad_alloc();
    m_p = p;
    m_cap = cap;
  }
  char* m_p = nullptr;
  size_t m_len = 0, m_cap = 0;
};

// Turns rows into CSV lines. One per converting thread: its caches are its own.
// Each line is written through a plain cursor into room made for its longest
// possible form (two bytes per character, quotes and separators).
class TCsvLines {
public:
  explicit TCsvLines(const std::vector<int>& columns) : m_columns(columns), m_map(TAnsiMap::Get()) {}

  void Heading(TBytes& out) {
    for (size_t c = 0; c < m_columns.size(); ++c) {
      const QString caption = ColumnCaption(m_columns[c]);
      char* d = out.Need(2 * size_t(caption.size()) + 5);
      if (c) *d++ = ';';
      out.SetEnd(Quoted(d, reinterpret_cast<const char16_t*>(caption.constData()), 0, size_t(caption.size()), false,
                        false));
    }
    out.Append("\r\n", 2);
  }

  void Rows(const TEventGridModel& model, int from, int to, TBytes& out) {
    for (int r = from; r < to; ++r) {
      // Rows are visited in grid order, not in memory order: fetch the records
      // and their data texts a few rows ahead.
      if (r + 16 < to) {
        const char* rec = reinterpret_cast<const char*>(&model.Row(r + 16));
        Prefetch(rec);
        Prefetch(rec + 64); // a record spans two cache lines
      }
      if (r + 8 < to) {
        // Both ends of the data text: it is trimmed from the end too.
        const QString& text = model.Row(r + 8).DataText;
        Prefetch(text.constData());
        Prefetch(text.constData() + text.size());
      }
      const TNodeEvtData& row = model.Row(r);
      size_t room = m_columns.size() + 2;
      for (const int column : m_columns) {
        switch (column) {
        case colDate: room += DateTextLen + 2; break;
        case colObj: room += 2 * size_t(row.ObjName.size()) + 4; break;
        case colEvt: room += 2 * size_t(row.EvtType.size()) + 4; break;
        case colData: room += 2 * size_t(row.DataText.size()) + 4; break;
        default: room += 3; break;
        }
      }
      char* d = out.Need(room);
      for (size_t c = 0; c < m_columns.size(); ++c) {
        if (c) *d++ = ';';
        switch (m_columns[c]) {
        case colDate: d = Date(d, row.EvtDate); break;
        case colObj: d = SharedText(d, row.ObjName); break;
        case colEvt: d = SharedText(d, row.EvtType); break;
        case colData: d = Data(d, row.DataText); break;
        default:
          std::memcpy(d, "\" \"", 3);
          d += 3;
          break;
        }
      }
      *d++ = '\r';
      *d++ = '\n';
      out.SetEnd(d);
    }
  }

private:
  // Neighbouring rows mostly fall in the same second: its text is kept and
  // only made again when the second changes.
  char* Date(char* d, double date) {
    *d++ = '"';
    if (!(date >= MinDate && date < MaxDate)) {
      // No date of the years 1..9999: the cell is empty.
      *d++ = ' ';
    } else {
      const qint64 ms = qint64(std::rint(date * MSecsPerDay));
      const qint64 sec = ms >= 0 ? ms / 1000 : -1;
      if (sec < 0 || sec != m_lastSec) {
        char16_t t[DateTextLen];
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
    return d;
  }

  // Object and event names are mostly shared buffers, one per distinct name:
  // each is converted once and its bytes copied afterwards.
  char* SharedText(char* d, const QString& s) {
    const char16_t* p = reinterpret_cast<const char16_t*>(s.constData());
    const size_t n = size_t(s.size());
    if (s.isDetached()) return Quoted(d, p, 0, n, false, false); // a text of its own
    TCached& c = m_cache[(reinterpret_cast<uintptr_t>(p) >> 4) % CacheSize];
    if (c.s != p || c.n != n) {
      char* end = Quoted(d, p, 0, n, false, false);
      const size_t bytes = size_t(end - d);
      if (m_arena.size() + bytes > ArenaMax) {
        m_arena.clear();
        for (TCached& e : m_cache) e = TCached();
      }
      c = {p, n, m_arena.size(), bytes};
      m_arena.append(d, bytes);
      return end;
    }
    std::memcpy(d, m_arena.data() + c.off, c.bytes);
    return d + c.bytes;
  }

  // The data text cleaned as the cell shows it (CR LF -> ". ", tab -> space,
  // codes up to 32 trimmed at both ends), without building the cleaned text.
  char* Data(char* d, const QString& s) {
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
    return Quoted(d, p, i, n, true, tailDot);
  }

#if defined(__SSE2__)
  // Eight characters converted at once when all are plain: ASCII from the
  // space up but the quote, or (where the code page has them in one run) the
  // basic Cyrillic letters. False, and nothing written, otherwise.
  bool Plain8(const char16_t* p, char* d) const {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i ascii = _mm_andnot_si128(
        _mm_cmpeq_epi16(v, _mm_set1_epi16('"')),
        _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(v, _mm_set1_epi16(0x20)), _mm_set1_epi16(0x5F)),
                        _mm_setzero_si128()));
    const __m128i cyr =
        m_map.cyrRun
            ? _mm_cmpeq_epi16(_mm_subs_epu16(_mm_sub_epi16(v, _mm_set1_epi16(0x410)), _mm_set1_epi16(0x3F)),
                              _mm_setzero_si128())
            : _mm_setzero_si128();
    if (_mm_movemask_epi8(_mm_or_si128(ascii, cyr)) != 0xFFFF) return false;
    const __m128i bytes = _mm_sub_epi16(v, _mm_and_si128(cyr, _mm_set1_epi16(0x350)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(bytes, bytes));
    return true;
  }
#endif

  // p[i..n) in quotes at d: inner quotes doubled, an empty text as one space;
  // with `clean`, CR LF -> ". " and tab -> space. Writes at most 2 (n - i) + 4
  // bytes; returns the end.
  char* Quoted(char* d, const char16_t* p, size_t i, size_t n, bool clean, bool tailDot) const {
    *d++ = '"';
    if (i == n && !tailDot) *d++ = ' ';
    const uint8_t* t = m_map.t;
#if defined(__SSE2__)
    const size_t first = i;
#endif
    while (i < n) {
#if defined(__SSE2__)
      if (m_map.asciiSame) {
        if (n - i >= 8) {
          if (Plain8(p + i, d)) {
            d += 8;
            i += 8;
            continue;
          }
        } else if (n - first >= 8 && Plain8(p + n - 8, d - (i - (n - 8)))) {
          // The last few characters: the final eight again, overlapping ones
          // already written (plain characters are one byte each, so those
          // bytes come out the same).
          d += n - i;
          break;
        }
      }
#endif
      // One character the slow way (and on to the next block of eight).
      const char16_t c = p[i];
      if (c == u'"') {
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
        *d++ = char(t[c]);
      }
      ++i;
    }
    if (tailDot) *d++ = '.';
    *d++ = '"';
    return d;
  }

  struct TCached {
    const char16_t* s = nullptr;
    size_t n = 0, off = 0, bytes = 0;
  };
  static constexpr size_t CacheSize = 4096;
  static constexpr size_t ArenaMax = 8 << 20;

  const std::vector<int>& m_columns;
  const TAnsiMap& m_map;
  std::vector<TCached> m_cache = std::vector<TCached>(CacheSize);
  std::string m_arena;
  qint64 m_lastSec = -1;
  int m_lastLen = 0;
  char m_lastDate[DateTextLen];
};

bool WriteWhole(QIODevice& dev, const TBytes& b) {
  return dev.write(b.Data(), qint64(b.Size())) == qint64(b.Size());
}

// Batches of rows converted by several threads and written in their order by
// one more. Each batch goes into a slot of a small ring; a converter waits
// while its slot still holds the batch written `Slots` places before.
class TCsvPipeline {
public:
  TCsvPipeline(const TEventGridModel& model, const std::vector<int>& columns, QIODevice& dev, int batches,
               int batchRows)
      : m_model(model), m_columns(columns), m_dev(dev), m_batches(batches), m_batchRows(batchRows),
        m_slots(size_t(Slots)) {
    for (int b = 0; b < Slots; ++b) m_slots[size_t(b)].batch = b;
  }

  void Run(const TBytes& heading, int converters) {
    std::vector<std::thread> helpers;
    helpers.reserve(size_t(converters));
    std::thread writer([&] { Write(heading); }); // without it nothing is written: its failure travels on
    try {
      for (int i = 1; i < converters; ++i) helpers.emplace_back([this] { Convert(); });
    } catch (const std::system_error&) {
      // No more threads to be had: the ones started and this one do the work.
    }
    Convert();
    for (std::thread& h : helpers) h.join();
    writer.join();
    if (m_exception) std::rethrow_exception(m_exception);
    if (!m_writeError.isNull()) throw EAppError(m_writeError);
  }

private:
  static constexpr int Slots = 8;
  struct TSlot {
    TBytes bytes;
    int batch = -1; // the batch it holds (or may take, once written)
    bool ready = false;
  };

  void Convert() {
    try {
      TCsvLines lines(m_columns);
      std::unique_lock<std::mutex> lock(m_mx);
      for (;;) {
        if (m_failed || m_next >= m_batches) return;
        const int b = m_next++;
        TSlot& slot = m_slots[size_t(b % Slots)];
        m_cv.wait(lock, [&] { return m_failed || slot.batch == b; });
        if (m_failed) return;
        lock.unlock();
        slot.bytes.Clear();
        const int from = b * m_batchRows;
        lines.Rows(m_model, from, std::min(from + m_batchRows, m_model.RowCount()), slot.bytes);
        lock.lock();
        slot.ready = true;
        m_cv.notify_all();
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(m_mx);
      if (!m_exception) m_exception = std::current_exception();
      m_failed = true;
      m_cv.notify_all();
    }
  }

  void Write(const TBytes& heading) {
    bool ok = WriteWhole(m_dev, heading);
    std::unique_lock<std::mutex> lock(m_mx);
    for (int b = 0; ok && b < m_batches; ++b) {
      TSlot& slot = m_slots[size_t(b % Slots)];
      m_cv.wait(lock, [&] { return m_failed || slot.ready; });
      if (m_failed) return;
      lock.unlock();
      ok = WriteWhole(m_dev, slot.bytes);
      lock.lock();
      slot.ready = false;
      slot.batch = b + Slots;
      m_cv.notify_all();
    }
    if (!ok) {
      m_writeError = m_dev.errorString();
      if (m_writeError.isNull()) m_writeError = QStringLiteral("");
      m_failed = true;
      m_cv.notify_all();
    }
  }

  const TEventGridModel& m_model;
  const std::vector<int>& m_columns;
  QIODevice& m_dev;
  const int m_batches, m_batchRows;
  std::vector<TSlot> m_slots;
  std::mutex m_mx;
  std::condition_variable m_cv;
  int m_next = 0;
  bool m_failed = false;
  std::exception_ptr m_exception;
  QString m_writeError; // null while writing goes well
};

} // namespace

void WriteCsv(const TEventGridModel& model, const std::vector<int>& columns, QIODevice& out) {
  constexpr int BatchRows = 8192; // about a megabyte of lines
  TCsvLines lines(columns);
  TBytes heading;
  lines.Heading(heading);
  const int rows = model.RowCount();
  if (rows <= BatchRows) {
    // A small grid: one buffer, written here.
    lines.Rows(model, 0, rows, heading);
    if (!WriteWhole(out, heading)) throw EAppError(out.errorString());
    return;
  }
  const int batches = (rows + BatchRows - 1) / BatchRows;
  const int converters = int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
  TCsvPipeline(model, columns, out, batches, BatchRows).Run(heading, converters);
}

void ExportCsv(const TEventGridModel& model, const std::vector<int>& columns, const QString& fileName) {
  TReplacingFile f(fileName);
  if (!f.Open()) throw EAppError(f.ErrorString());
  WriteCsv(model, columns, f.Device()); // an exception drops the temporary file
  if (!f.Commit()) throw EAppError(f.ErrorString());
}

void ExportCsv(const TEventGrid& grid, const QString& fileName) {
  ExportCsv(*grid.Model(), grid.VisibleColumnsByIndex(), fileName);
}
