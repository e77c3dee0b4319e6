#pragma once
#include <QString>
#include <QtGlobal>

// One event row of the grid, built by the event query.
struct TNodeEvtData {
  qint32 SrcImageIndex = 0;
  qint32 CatImageIndex = 0;
  qint32 EvtImageIndex = 0;
  qint32 LogID = 0;
  double EvtDate = 0;   // local time, days since 1899-12-30
  QString ObjName;
  QString DataText;
  QString EvtType;
};
