#include "browser/EventText.h"
#include "database/TNodeEvtData.h"

#include <QChar>
#include <algorithm>
#include <cmath>

namespace EvtGrid {

QString ColumnCaption(int column) {
  switch (column) {
  case colCat: return QStringLiteral("*");
  case colDate: return QStringLiteral("Дата");
  case colObj: return QStringLiteral("Объект");
  case colEvt: return QStringLiteral("Событие");
  case colData: return QStringLiteral("Данные");
  default: return QString();
  }
}

namespace {

// Day 0 of the row dates is 1899-12-30, which is day -25569 of the Unix calendar.
constexpr qint64 UnixDayOfDateZero = -25569;
constexpr qint64 MSecsPerDayInt = 86400000;

// Proleptic Gregorian civil date of a day counted from 1970-01-01.
void CivilFromDays(qint64 z, int& y, int& m, int& d) {
  z += 719468;
  const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const qint64 yy = qint64(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = int(doy - (153 * mp + 2) / 5 + 1);
  m = int(mp < 10 ? mp + 3 : mp - 9);
  y = int(yy + (m <= 2 ? 1 : 0));
}

inline void Put2(char16_t* p, int v) {
  p[0] = char16_t(u'0' + v / 10);
  p[1] = char16_t(u'0' + v % 10);
}

struct TUpperTable {
  char16_t t[65536];
  TUpperTable() {
    for (int c = 0; c < 65536; ++c) {
      const char16_t u = char16_t(c);
      t[c] = QChar::isSurrogate(u) ? u : char16_t(QChar::toUpper(char32_t(u)));
      // A code unit whose upper case lies outside the BMP keeps itself.
      if (QChar::toUpper(char32_t(u)) > 0xFFFF) t[c] = u;
    }
  }
};
const TUpperTable& UpperTable() {
  static const TUpperTable table;
  return table;
}
// Built before main so the comparison never pays for a thread-safe static check.
const TUpperTable* const g_upper = &UpperTable();

} // namespace

int FormatEvtDate(double date, char16_t* out) {
  if (!(date >= MinDate && date < MaxDate)) return 0; // NaN fails both tests
  // Rounded to the millisecond; the day counts toward zero and the time of day
  // is the absolute fraction, the usual reading of negative day counts.
  const qint64 ms = qint64(std::rint(date * MSecsPerDay)); // rint: no floating-point environment saved and restored
  qint64 days = ms / MSecsPerDayInt;
  qint64 t = (ms < 0 ? -ms : ms) % MSecsPerDayInt;
  int y, m, d;
  CivilFromDays(days + UnixDayOfDateZero, y, m, d);
  if (y < 1 || y > 9999) return 0;
  t /= 1000;
  const int ss = int(t % 60), mi = int(t / 60 % 60), hh = int(t / 3600);
  Put2(out, d);
  out[2] = u'.';
  Put2(out + 3, m);
  out[5] = u'.';
  Put2(out + 6, y / 100);
  Put2(out + 8, y % 100);
  out[10] = u' ';
  Put2(out + 11, hh);
  out[13] = u':';
  Put2(out + 14, mi);
  out[16] = u':';
  Put2(out + 17, ss);
  return DateTextLen;
}

QString FormatEvtDate(double date) {
  char16_t buf[DateTextLen];
  const int n = FormatEvtDate(date, buf);
  return QString(reinterpret_cast<const QChar*>(buf), n);
}

char16_t UpperUnit(char16_t c) { return g_upper->t[c]; }

int CompareUpper(const char16_t* a, qsizetype na, const char16_t* b, qsizetype nb) {
  const qsizetype n = std::min(na, nb);
  const char16_t* up = g_upper->t;
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t ca = a[i], cb = b[i];
    // Equal code units have equal upper cases, so the table is consulted only
    // where the texts differ.
    if (ca != cb) {
      const char16_t ua = up[ca], ub = up[cb];
      if (ua != ub) return ua < ub ? -1 : 1;
    }
  }
  return na == nb ? 0 : (na < nb ? -1 : 1);
}

int CompareUpper(const QString& a, const QString& b) {
  return CompareUpper(reinterpret_cast<const char16_t*>(a.constData()), a.size(),
                      reinterpret_cast<const char16_t*>(b.constData()), b.size());
}

int CompareDates(double a, double b) {
  if (std::fabs(a - b) < OneMSec) return 0;
  if (a < b) return -1;
  if (b < a) return 1;
  return 0; // a NaN is equal to everything, as no order can place it
}

int CompareRows(const TNodeEvtData& a, const TNodeEvtData& b, int column) {
  switch (column) {
  case colCat:
    return a.CatImageIndex < b.CatImageIndex ? -1 : (a.CatImageIndex > b.CatImageIndex ? 1 : 0);
  case colDate: return CompareDates(a.EvtDate, b.EvtDate);
  case colObj: return CompareUpper(a.ObjName, b.ObjName);
  case colEvt: return CompareUpper(a.EvtType, b.EvtType);
  case colData: return CompareUpper(a.DataText, b.DataText);
  default: return 0;
  }
}

bool IsBlankText(const QString& s) {
  for (QChar c : s)
    if (c.unicode() > 32) return false;
  return true;
}

void TTextBuf::Grow(size_t need) {
  size_t cap = std::max<size_t>(need, m_cap ? m_cap * 2 : 256);
  char16_t* p = new char16_t[cap];
  if (m_len) std::memcpy(p, m_p, m_len * sizeof(char16_t));
  delete[] m_p;
  m_p = p;
  m_cap = cap;
}

void TTextBuf::Insert(size_t pos, char16_t c) {
  Put(c);
  std::memmove(m_p + pos + 1, m_p + pos, (m_len - 1 - pos) * sizeof(char16_t));
  m_p[pos] = c;
}

void AppendCleanDataText(const QString& s, TTextBuf& out) {
  const char16_t* p = reinterpret_cast<const char16_t*>(s.constData());
  const qsizetype n = s.size();
  // Leading characters up to 32 go, except a CR LF pair, which becomes ". ".
  qsizetype i = 0;
  while (i < n && p[i] <= 32 && !(p[i] == u'\r' && i + 1 < n && p[i + 1] == u'\n')) ++i;
  const size_t start = out.Size();
  out.Reserve(start + size_t(n - i) + 1);
  for (; i < n; ++i) {
    const char16_t c = p[i];
    if (c == u'\r' && i + 1 < n && p[i + 1] == u'\n') {
      out.Put(u'.');
      out.Put(u' ');
      ++i;
    } else if (c == u'\t') {
      out.Put(u' ');
    } else {
      out.Put(c);
    }
  }
  size_t end = out.Size();
  while (end > start && out.Data()[end - 1] <= 32) --end;
  out.Resize(end);
}

QString CleanDataText(const QString& s) {
  const qsizetype n = s.size();
  if (n == 0) return s;
  const char16_t* p = reinterpret_cast<const char16_t*>(s.constData());
  // Most texts need no change: hand back the shared string itself.
  if (p[0] > 32 && p[n - 1] > 32) {
    bool clean = true;
    for (qsizetype i = 0; i < n; ++i)
      if (p[i] == u'\t' || (p[i] == u'\r' && i + 1 < n && p[i + 1] == u'\n')) {
        clean = false;
        break;
      }
    if (clean) return s;
  }
  TTextBuf buf;
  AppendCleanDataText(s, buf);
  return buf.ToString();
}

void AppendCellText(const TNodeEvtData& row, int column, TTextBuf& out) {
  switch (column) {
  case colDate: {
    out.Reserve(out.Size() + DateTextLen);
    const size_t at = out.Size();
    out.Resize(at + DateTextLen);
    out.Resize(at + size_t(FormatEvtDate(row.EvtDate, out.Data() + at)));
    break;
  }
  case colObj: out.Put(row.ObjName); break;
  case colEvt: out.Put(row.EvtType); break;
  case colData: AppendCleanDataText(row.DataText, out); break;
  default: break;
  }
}

} // namespace EvtGrid
