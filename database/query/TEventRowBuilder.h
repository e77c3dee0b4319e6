#pragma once
// Turns the columns of one fetched event row into the grid's row record: local
// time, names and pictures from the definitions, and the data decoded by the
// event's library or written as hexadecimal.
//
// Runs on the GUI thread (it calls into the definition libraries). Texts that
// repeat from row to row (names of sources and events) share one buffer.
#include "database/TNodeEvtData.h"
#include "definitions/Guid.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <unordered_map>

class TEvtRegistry;
class TEvtSrcClass;
class TEvtCat;
class TEvtClass;
class TEvtSrc;
class TEvtClassEvt;

// What a row needs from the database, with its definitions already looked up
// (the lookups are plain hash reads and may run on the fetching thread).
struct TRawEventRow {
  qint32 LogId = 0;
  double EvtDateUtc = 0;
  TEvtSrcClass* SrcClass = nullptr;
  TEvtCat* Category = nullptr;
  TEvtClass* EvtClass = nullptr;
  TEvtSrc* Source = nullptr;
  TEvtClassEvt* Event = nullptr;
  // Byte ranges in the chunk's bytes: DESCRIPTION when Source is null, EV_TYPE
  // when Event is null, the DATA blob when Event is set (never read otherwise).
  quint32 SrcNameOffset = 0, SrcNameLength = 0;
  quint32 EvtNameOffset = 0, EvtNameLength = 0;
  quint32 DataOffset = 0, DataLength = 0;
};

// Upper-case hexadecimal, two digits per byte, no separator.
QString HexText(const char* data, qsizetype size);

// Looks up the five GUIDs of a row. The registry is only read.
void LookUpDefinitions(const TEvtRegistry& registry, const GUID& srcClass, const GUID& source,
                       const GUID& category, const GUID& event, const GUID& evtClass, TRawEventRow& row);

class TEventRowBuilder {
public:
  TEventRowBuilder() = default;

  // bytes: the buffer the row's ranges point into.
  void Build(const TRawEventRow& raw, const char* bytes, TNodeEvtData& out);

private:
  const QString& Utf8Text(const char* s, quint32 n, QHash<QByteArray, QString>& cache);
  const QString& EventName(const TEvtClassEvt* evt);

  // Last name each definition gave: an equal new name reuses its buffer.
  std::unordered_map<const TEvtClassEvt*, QString> m_names;
  // Database names decoded so far (unknown sources / events).
  QHash<QByteArray, QString> m_srcTexts, m_evtTexts;
};
