/*
 * Turns fetched event rows into grid records. Build takes time, id and pictures from the raw row's
 * looked-up definitions. Where a source or event definition is missing, it decodes the database
 * name through a per-builder cache. The data blob is decoded by the event definition, or written
 * with HexText when that fails. Repeated names reuse one string buffer, held in those caches or in
 * m_names.
 */
#include "database/query/TEventRowBuilder.h"
#include "database/query/TimeConv.h"
#include "definitions/TEvtRegistry.h"

namespace {
// Decoded database names kept per run; a run with more distinct names than this
// starts over rather than growing without bound.
constexpr qsizetype MaxCachedTexts = 100000;
} // namespace

QString HexText(const char* data, qsizetype size)
{
  // Bytes 0x1F and 0xA0 give "1FA0"; a size of 0 gives an empty string.
  static const char16_t digits[] = u"0123456789ABCDEF";
  QString s(size * 2, Qt::Uninitialized);
  char16_t* p = reinterpret_cast<char16_t*>(s.data());
  for (qsizetype i = 0; i < size; ++i) {
    const unsigned char b = static_cast<unsigned char>(data[i]);
    *p++ = digits[b >> 4];
    *p++ = digits[b & 15];
  }
  return s;
}

void LookUpDefinitions(const TEvtRegistry& registry, const GUID& srcClass, const GUID& source,
                       const GUID& category, const GUID& event, const GUID& evtClass, TRawEventRow& row)
{
  row.SrcClass = registry.FindSrcClass(srcClass);
  row.Category = registry.FindCategory(category);
  row.EvtClass = registry.FindEvtClass(evtClass);
  row.Source = registry.FindSource(source);
  row.Event = registry.FindClassEvt(event);
}

const QString& TEventRowBuilder::Utf8Text(const char* s, quint32 n, QHash<QByteArray, QString>& cache)
{
  // The lookup key points into the chunk without copying; the key stored on insertion is a deep
  // copy, so the cache never refers to the chunk's bytes.
  const QByteArray key = QByteArray::fromRawData(s, n);
  auto it = cache.constFind(key);
  if (it != cache.constEnd())
    return it.value();
  // The returned reference lasts only until the next call with the same cache; Build copies it at
  // once.
  if (cache.size() >= MaxCachedTexts)
    cache.clear();
  return cache.insert(QByteArray(s, n), QString::fromUtf8(s, n)).value();
}

const QString& TEventRowBuilder::EventName(const TEvtClassEvt* evt)
{
  // The library is asked every time (its names may change); only the buffer is shared.
  QString name = evt->GetName();
  QString& last = m_names[evt];
  // The map entry starts null, so the first call always stores the name; an unchanged name keeps
  // the old buffer, which the record then shares.
  if (last.isNull() || last != name)
    last = std::move(name);
  return last;
}

void TEventRowBuilder::Build(const TRawEventRow& raw, const char* bytes, TNodeEvtData& out)
{
  out.EvtDate = UtcToLocal(raw.EvtDateUtc);
  out.LogID = raw.LogId;
  // A missing definition gives picture index 0.
  out.SrcImageIndex = raw.SrcClass ? raw.SrcClass->ImageIndex : 0;
  out.CatImageIndex = raw.Category ? raw.Category->ImageIndex : 0;
  out.EvtImageIndex = raw.EvtClass ? raw.EvtClass->ImageIndex : 0;
  out.ObjName = raw.Source ? raw.Source->Name
                           : Utf8Text(bytes + raw.SrcNameOffset, raw.SrcNameLength, m_srcTexts);
  if (!raw.Event) {
    out.EvtType = Utf8Text(bytes + raw.EvtNameOffset, raw.EvtNameLength, m_evtTexts);
    // Clears any earlier data text; an unknown event's blob is never read.
    out.DataText = QString();
    return;
  }
  const QByteArray data = QByteArray::fromRawData(bytes + raw.DataOffset, raw.DataLength);
  QString text;
  if (raw.Event->DecodeData(data, text))
    out.DataText = std::move(text);
  else
    out.DataText = HexText(data.constData(), data.size());
  out.EvtType = EventName(raw.Event);
}
