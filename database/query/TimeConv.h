#pragma once
#include <QtGlobal>

// Conversion of date-times (days since 1899-12-30, fraction = time of day) between
// UTC, as the event log stores them, and the workstation's local time.
//
// Each instant is converted with the offset in force at that instant under the
// system's time-zone rules, so events of the other daylight-saving season show their
// own wall-clock time. Offsets are cached per hour, which keeps a million rows cheap.

// The result of a time that cannot be converted (outside 1601-01-01 .. 9999-12-31,
// or not a number): 2003-01-01 00:00:00.
constexpr double UnconvertibleDateTime = 37622.0;

double UtcToLocal(double utc);
double LocalToUtc(double local);

// Re-reads the time-zone setting (TZ) and drops the cached offsets.
void ResetTimeZoneCache();

// Date-time <-> milliseconds since 1970-01-01 (same clock, no zone).
qint64 DateTimeToUnixMs(double dt);
double UnixMsToDateTime(qint64 ms);
