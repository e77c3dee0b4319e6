/*
 * Row builders for grid tests: RowDate adds the time of day as a fraction of 86,400,000 ms (noon
 * adds 0.5) to the day count, and MakeRow fills one TNodeEvtData with log id and image indexes
 * defaulting to 0.
 */
#pragma once
#include "database/TNodeEvtData.h"

#include <QDate>
#include <QTime>
#include <vector>

// A row date from civil date and time (days since 1899-12-30).
inline double RowDate(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return double(QDate(y, mo, d).toJulianDay() - QDate(1899, 12, 30).toJulianDay()) +
         QTime(h, mi, s, ms).msecsSinceStartOfDay() / 86400000.0;
}

inline TNodeEvtData MakeRow(int cat, double date, const QString& obj, const QString& evt, const QString& data,
                            int logId = 0, int src = 0, int evtImg = 0) {
  TNodeEvtData r;
  r.CatImageIndex = cat;
  r.EvtDate = date;
  r.ObjName = obj;
  r.EvtType = evt;
  r.DataText = data;
  r.LogID = logId;
  r.SrcImageIndex = src;
  r.EvtImageIndex = evtImg;
  return r;
}
