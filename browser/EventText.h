#pragma once
// Texts and comparisons of event-grid cells, shared by the grid model, the
// clipboard copy and the CSV export. Everything works on raw UTF-16 code units
// so that building a million cell texts needs no temporary strings.
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstring>

struct TNodeEvtData;

namespace EvtGrid {

enum Column { colCat = 0, colDate = 1, colObj = 2, colEvt = 3, colData = 4, ColumnCount = 5 };

// Header caption of a column ("*", "Дата", "Объект", "Событие", "Данные").
QString ColumnCaption(int column);

// One day in the date representation used by the rows (days since 1899-12-30).
constexpr double MSecsPerDay = 86400000.0;
constexpr double OneMSec = 1.0 / MSecsPerDay;

// 0001-01-01 and the day after 9999-12-31 as row dates: the range of dates shown.
constexpr double MinDate = -693593.0;
constexpr double MaxDate = 2958466.0; // exclusive

// Length of a formatted event time, "dd.MM.yyyy hh:mm:ss".
constexpr int DateTextLen = 19;
// Writes the event time into out[0..18]; returns 19, or 0 when the value is no
// date of the years 1..9999 (NaN, infinite, out of range).
int FormatEvtDate(double date, char16_t* out);
QString FormatEvtDate(double date);

// Upper case of one UTF-16 code unit (surrogates stay as they are).
char16_t UpperUnit(char16_t c);
// Both texts upper-cased, compared code unit by code unit: -1, 0 or 1.
int CompareUpper(const char16_t* a, qsizetype na, const char16_t* b, qsizetype nb);
int CompareUpper(const QString& a, const QString& b);
// Two event times: equal when less than a millisecond apart.
int CompareDates(double a, double b);
// Order of two rows by a column, ascending: -1, 0 or 1 (0 for unknown columns).
int CompareRows(const TNodeEvtData& a, const TNodeEvtData& b, int column);

// True when the text holds no character with a code above 32.
bool IsBlankText(const QString& s);
// The data text as a cell shows it: CR LF -> ". ", tab -> space, then the
// characters with codes up to 32 trimmed from both ends.
QString CleanDataText(const QString& s);

// A growable UTF-16 buffer that texts are appended to without per-piece allocation.
class TTextBuf {
public:
  TTextBuf() = default;
  ~TTextBuf() { delete[] m_p; }
  TTextBuf(const TTextBuf&) = delete;
  TTextBuf& operator=(const TTextBuf&) = delete;

  char16_t* Data() { return m_p; }
  const char16_t* Data() const { return m_p; }
  size_t Size() const { return m_len; }
  void Clear() { m_len = 0; }
  void Resize(size_t n) { Reserve(n); m_len = n; }
  void Reserve(size_t n) {
    if (n > m_cap) Grow(n);
  }
  void Put(char16_t c) {
    if (m_len == m_cap) Grow(m_len + 1);
    m_p[m_len++] = c;
  }
  void Put(const char16_t* s, size_t n) {
    if (m_len + n > m_cap) Grow(m_len + n);
    if (n) std::memcpy(m_p + m_len, s, n * sizeof(char16_t));
    m_len += n;
  }
  void Put(const QString& s) { Put(reinterpret_cast<const char16_t*>(s.utf16()), size_t(s.size())); }
  // Inserts one code unit at position pos (a rare path: quoting).
  void Insert(size_t pos, char16_t c);
  QString ToString(size_t from = 0) const {
    return QString(reinterpret_cast<const QChar*>(m_p + from), qsizetype(m_len - from));
  }

private:
  void Grow(size_t need);
  char16_t* m_p = nullptr;
  size_t m_len = 0, m_cap = 0;
};

// A hint to fetch memory that will be read soon (rows visited out of memory order).
inline void Prefetch(const void* p) {
#if defined(__GNUC__)
  __builtin_prefetch(p);
#else
  (void)p;
#endif
}

// Appends the cleaned data text (see CleanDataText).
void AppendCleanDataText(const QString& s, TTextBuf& out);
// Appends the text of a cell (column 0 and unknown columns: nothing).
void AppendCellText(const TNodeEvtData& row, int column, TTextBuf& out);

} // namespace EvtGrid
