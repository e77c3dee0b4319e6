#include "database/query/TimeConv.h"

#include <atomic>
#include <cmath>
#include <ctime>

namespace {

constexpr qint64 MsPerDay = 86400000;
constexpr double UnixEpochDays = 25569.0;       // 1970-01-01
constexpr double FirstDay = -109205.0;          // 1601-01-01, start of the system file-time range
constexpr double EndDay = 2958466.0;            // 10000-01-01, first day past the date-time range

std::atomic<unsigned> tzGeneration{1};

// Offset from UTC (seconds) in force at the UTC instant t.
long OffsetAt(qint64 t)
{
  time_t tt = time_t(t);
  struct tm tmv;
  if (!localtime_r(&tt, &tmv))
    return 0;
  return tmv.tm_gmtoff;
}

// Direct-mapped cache of whole hours with one offset; an hour holding a
// transition is never cached and is asked of the system each time.
struct THourCache {
  static constexpr int Size = 256;
  unsigned generation = 0;
  qint64 hour[Size];
  long offset[Size];
  bool valid[Size];
};

long CachedOffsetAt(qint64 t)
{
  thread_local THourCache cache;
  const unsigned gen = tzGeneration.load(std::memory_order_relaxed);
  if (cache.generation != gen) {
    for (bool& v : cache.valid) v = false;
    cache.generation = gen;
  }
  qint64 h = t >= 0 ? t / 3600 : -((-t + 3599) / 3600);
  int slot = int(quint64(h) % THourCache::Size);
  if (cache.valid[slot] && cache.hour[slot] == h)
    return cache.offset[slot];
  const long first = OffsetAt(h * 3600);
  const long last = OffsetAt(h * 3600 + 3599);
  if (first != last)
    return OffsetAt(t);
  cache.hour[slot] = h;
  cache.offset[slot] = first;
  cache.valid[slot] = true;
  return first;
}

bool InRange(double dt)
{
  return std::isfinite(dt) && dt >= FirstDay && dt < EndDay;
}

} // namespace

qint64 DateTimeToUnixMs(double dt)
{
  return qint64(std::llround((dt - UnixEpochDays) * double(MsPerDay)));
}

double UnixMsToDateTime(qint64 ms)
{
  // Whole days and the time of day apart, so the day part stays exact.
  qint64 days = ms >= 0 ? ms / MsPerDay : -((-ms + MsPerDay - 1) / MsPerDay);
  qint64 rest = ms - days * MsPerDay;
  return double(days) + UnixEpochDays + double(rest) / double(MsPerDay);
}

double UtcToLocal(double utc)
{
  if (!InRange(utc))
    return UnconvertibleDateTime;
  qint64 ms = DateTimeToUnixMs(utc);
  qint64 sec = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
  double local = UnixMsToDateTime(ms + qint64(CachedOffsetAt(sec)) * 1000);
  return InRange(local) ? local : UnconvertibleDateTime;
}

double LocalToUtc(double local)
{
  if (!InRange(local))
    return UnconvertibleDateTime;
  qint64 ms = DateTimeToUnixMs(local);
  auto secOf = [](qint64 m) { return m >= 0 ? m / 1000 : -((-m + 999) / 1000); };
  // The offset at the wall-clock value read as UTC is a first guess; the offset at the
  // instant it gives settles it (a time in a spring-forward gap moves forward).
  long o1 = CachedOffsetAt(secOf(ms));
  qint64 u = ms - qint64(o1) * 1000;
  long o2 = CachedOffsetAt(secOf(u));
  if (o2 != o1)
    u = ms - qint64(o2) * 1000;
  double utc = UnixMsToDateTime(u);
  return InRange(utc) ? utc : UnconvertibleDateTime;
}

void ResetTimeZoneCache()
{
  tzset();
  tzGeneration.fetch_add(1, std::memory_order_relaxed);
}
