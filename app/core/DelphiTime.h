#pragma once
#include <QDateTime>

// Date-times travel through the program as doubles: days since 1899-12-30,
// the fraction being the time of day (the form the database layer and the
// grid share). These helpers map them to and from Qt's types, in no zone.
constexpr qint64 kDelphiEpochJulian = 2415019; // QDate(1899, 12, 30).toJulianDay()

inline double DateToDouble(const QDate& d) { return double(d.toJulianDay() - kDelphiEpochJulian); }
inline double TimeToDouble(const QTime& t) { return t.msecsSinceStartOfDay() / 86400000.0; }
inline double DateTimeToDouble(const QDateTime& dt) { return DateToDouble(dt.date()) + TimeToDouble(dt.time()); }

// Whole days and milliseconds of the day, rounded to the nearest millisecond.
inline void SplitDouble(double v, qint64& days, int& msecs) {
  const qint64 total = qint64(v * 86400000.0 + (v >= 0 ? 0.5 : -0.5));
  days = total / 86400000;
  qint64 rest = total % 86400000;
  if (rest < 0) { rest += 86400000; --days; }
  msecs = int(rest);
}
inline QDate DoubleToDate(double v) { qint64 d; int ms; SplitDouble(v, d, ms); return QDate::fromJulianDay(d + kDelphiEpochJulian); }
inline QTime DoubleToTime(double v) { qint64 d; int ms; SplitDouble(v, d, ms); return QTime::fromMSecsSinceStartOfDay(ms); }
inline QDateTime DoubleToDateTime(double v) { return QDateTime(DoubleToDate(v), DoubleToTime(v)); }
