// UTC <-> local time with the system's rules for the instant converted.
#include <QtTest>
#include <QDateTime>
#include "database/query/TimeConv.h"

namespace {

double Dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
  const QDateTime t(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
  // Expected values go through the same UnixMsToDateTime as the code under test, so both sides
  // share one representation.
  return UnixMsToDateTime(t.toMSecsSinceEpoch());
}

QString Show(double dt)
{
  // Compares at millisecond precision and prints readable times on failure, instead of raw
  // doubles.
  return QDateTime::fromMSecsSinceEpoch(DateTimeToUnixMs(dt), Qt::UTC).toString("yyyy-MM-dd HH:mm:ss.zzz");
}

void SetZone(const char* tz)
{
  qputenv("TZ", tz);
  // Setting TZ alone is not enough, because the converter caches zone data. Without the reset, the
  // previous zone would stay in effect.
  ResetTimeZoneCache();
}

} // namespace

class TstTimeConv : public QObject {
  Q_OBJECT
private slots:
  // Restores the process zone for whatever runs next.
  void cleanupTestCase() { qunsetenv("TZ"); ResetTimeZoneCache(); }
  void convert_data();
  void convert();
  void unconvertible_data();
  void unconvertible();
  void zoneChangeDropsCache();
  void manyRowsAcrossTransition();
};

void TstTimeConv::convert_data()
{
  QTest::addColumn<QByteArray>("zone");
  QTest::addColumn<double>("utc");
  QTest::addColumn<double>("local");
  QTest::newRow("Moscow, event at 10:00 UTC shows 13:00")
    << QByteArray("Europe/Moscow") << Dt(2020, 1, 1, 10) << Dt(2020, 1, 1, 13);
  QTest::newRow("Moscow, start 12:00 local is 09:00 UTC")
    << QByteArray("Europe/Moscow") << Dt(2020, 1, 1, 9) << Dt(2020, 1, 1, 12);
  QTest::newRow("Moscow 2012 was UTC+4")
    << QByteArray("Europe/Moscow") << Dt(2012, 6, 1, 10) << Dt(2012, 6, 1, 14);
  QTest::newRow("Berlin winter")
    << QByteArray("Europe/Berlin") << Dt(2020, 1, 15, 10, 30) << Dt(2020, 1, 15, 11, 30);
  QTest::newRow("Berlin summer")
    << QByteArray("Europe/Berlin") << Dt(2020, 7, 15, 10, 30) << Dt(2020, 7, 15, 12, 30);
  QTest::newRow("Berlin, last second before spring forward")
    << QByteArray("Europe/Berlin") << Dt(2020, 3, 29, 0, 59, 59) << Dt(2020, 3, 29, 1, 59, 59);
  // At 01:00 UTC Berlin skips from 02:00 to 03:00, so local time jumps to 03:00.
  QTest::newRow("Berlin, spring forward")
    << QByteArray("Europe/Berlin") << Dt(2020, 3, 29, 1) << Dt(2020, 3, 29, 3);
  QTest::newRow("Berlin, milliseconds kept")
    << QByteArray("Europe/Berlin") << Dt(2020, 10, 24, 23, 59, 59, 999) << Dt(2020, 10, 25, 1, 59, 59, 999);
  // 01:30 UTC falls after the 01:00 UTC change, so the offset is +1 and local time is 02:30.
  // LocalToUtc must pick the second, standard-time 02:30.
  QTest::newRow("Berlin, fall back, second 02:00 is standard time")
    << QByteArray("Europe/Berlin") << Dt(2020, 10, 25, 1, 30) << Dt(2020, 10, 25, 2, 30);
  QTest::newRow("UTC")
    << QByteArray("UTC") << Dt(2021, 5, 5, 5, 5, 5) << Dt(2021, 5, 5, 5, 5, 5);
  QTest::newRow("Kolkata, half-hour offset")
    << QByteArray("Asia/Kolkata") << Dt(2020, 1, 1, 23, 45) << Dt(2020, 1, 2, 5, 15);
  QTest::newRow("New York, before 1970")
    << QByteArray("America/New_York") << Dt(1965, 7, 1, 12) << Dt(1965, 7, 1, 8);
}

void TstTimeConv::convert()
{
  QFETCH(QByteArray, zone);
  QFETCH(double, utc);
  QFETCH(double, local);
  SetZone(zone.constData());
  QCOMPARE(Show(UtcToLocal(utc)), Show(local));
  QCOMPARE(Show(LocalToUtc(local)), Show(utc));
}

void TstTimeConv::unconvertible_data()
{
  QTest::addColumn<double>("value");
  QTest::newRow("before 1601") << Dt(1600, 12, 31, 23, 59, 59);
  QTest::newRow("day 0 of the year 1") << -693593.0;
  QTest::newRow("past 9999") << 2958466.5;
  QTest::newRow("not a number") << std::nan("");
  QTest::newRow("infinite") << std::numeric_limits<double>::infinity();
}

void TstTimeConv::unconvertible()
{
  QFETCH(double, value);
  SetZone("Europe/Moscow");
  // Every value the converter cannot handle maps to this single sentinel, which shows as
  // 2003-01-01.
  QCOMPARE(Show(UnconvertibleDateTime), QString("2003-01-01 00:00:00.000"));
  QCOMPARE(UtcToLocal(value), UnconvertibleDateTime);
  QCOMPARE(LocalToUtc(value), UnconvertibleDateTime);
}

void TstTimeConv::zoneChangeDropsCache()
{
  const double utc = Dt(2020, 2, 1, 0);
  SetZone("Europe/Moscow");
  QCOMPARE(Show(UtcToLocal(utc)), Show(Dt(2020, 2, 1, 3)));
  SetZone("Asia/Tokyo");
  QCOMPARE(Show(UtcToLocal(utc)), Show(Dt(2020, 2, 1, 9)));
}

void TstTimeConv::manyRowsAcrossTransition()
{
  // Every second across the autumn change, in a shuffled order, as rows may arrive.
  SetZone("Europe/Berlin");
  const double from = Dt(2020, 10, 24, 23);
  std::vector<qint64> secs;
  // Takes every 7th second over four hours from 23:00 UTC, spanning the 01:00 UTC change. The list
  // is shuffled with the fixed seed 1, so results must not depend on the order of calls.
  for (qint64 s = 0; s < 4 * 3600; s += 7)
    secs.push_back(s);
  std::mt19937 rnd(1);
  std::shuffle(secs.begin(), secs.end(), rnd);
  const qint64 change = DateTimeToUnixMs(Dt(2020, 10, 25, 1)) / 1000;
  for (qint64 s : secs) {
    const double utc = UnixMsToDateTime(DateTimeToUnixMs(from) + s * 1000);
    const qint64 t = DateTimeToUnixMs(utc) / 1000;
    // The offset is +2 h (7200 s) before the change and +1 h after it. For example, 00:59:59 UTC
    // gives 02:59:59 local, and 01:00:00 UTC gives 02:00:00 local.
    const qint64 expected = t + (t < change ? 7200 : 3600);
    QCOMPARE(DateTimeToUnixMs(UtcToLocal(utc)) / 1000, expected);
  }
}

QTEST_GUILESS_MAIN(TstTimeConv)
#include "tst_TimeConv.moc"
