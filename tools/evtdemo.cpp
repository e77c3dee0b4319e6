// Demo event-log database generator.
//
//   evtdemo [options] DATABASE
//
// Creates DATABASE (a bare path: in-process, no server needed; or
// host/port:path through a server) from tools/schema.sql and fills it with the
// dictionaries of the demo definition libraries, some definitions only the
// database knows, and events spread over the last days up to now. With --live
// it then keeps appending events stamped with the current time.
//
// In-process use runs in Classic mode through a private Firebird root (see
// database/FbRoot.h) so that a viewer started with the same FIREBIRD setting
// can read the file while events are appended; the setting is printed.
#include "database/FbAccess.h"
#include "database/FbRoot.h"
#include "etd/demo/DemoCatalog.h"
#include "definitions/Guid.h"
#include "tools/FbScript.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QFileInfo>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using namespace demo;

// One event that can be generated: its EVTS row id, the shape of its data and its relative
// frequency.
struct TEventKind {
  qint32 Id;
  DataLayout Layout;
  int Weight;
  // Points into TModel::SourcesByClass or at a static empty vector, so it is valid only while the
  // model it came from lives.
  const std::vector<qint32>* Sources; // the sources that raise it
};

struct TModel {
  std::vector<TEventKind> Kinds;
  // Running sums of the Kinds weights in Kinds order: weights 3, 1, 2 give 3, 4, 6, and
  // TotalWeight ends at 6.
  std::vector<int> Pick;                             // cumulative weights
  std::vector<std::vector<qint32>> SourcesByClass;   // index = source class id
  // Entries for ids that have no row, including index 0, stay empty.
  std::vector<QByteArray> SourceNames;               // index = source id (UTF-8)
  int TotalWeight = 0;
};

// Milliseconds since the Unix epoch divided by 86400000 give days, shifted by the fixed offset
// added here; this is the day count that SetParamDateTime receives.
double NowUtcDays() { return QDateTime::currentMSecsSinceEpoch() / 86400000.0 + 25569.0; }

// host:path or host/port:path; a bare path has no host part.
bool IsServerName(const QString& name) {
  // Matches a leading host made of anything but slash, colon and backslash, then an optional
  // "/port", then a colon. So "srv/3050:/db/e.fdb" and "srv:e.fdb" are server names, and
  // "/db/e.fdb" is not.
  static const QRegularExpression re(QStringLiteral("^[^/:\\\\]+(/[^/:]*)?:"));
  return re.match(name).hasMatch();
}

// Gives the number-th source of a class a distinct, repeatable GUID: Data1 is XORed with a fixed
// mask, and the last two bytes take the number high byte first, so number 258 gives 0x01, 0x02.
GUID SourceGuid(const GUID& cls, int number) {
  GUID g = cls;
  g.Data1 ^= 0x5A5A0000u;
  g.Data4[6] = quint8(number >> 8);
  g.Data4[7] = quint8(number);
  return g;
}

QByteArray Bytes(const GUID& g) { return GuidToTextOrderBytes(g); }

// Little-endian: 5021 is written as 0x9D, 0x13.
void Put16(QByteArray& b, int v) {
  b.append(char(v & 0xFF));
  b.append(char((v >> 8) & 0xFF));
}
// Same little-endian order over four bytes; negative values go out as their two's complement
// bytes.
void Put32(QByteArray& b, qint32 v) {
  for (int k = 0; k < 4; ++k) b.append(char((quint32(v) >> (8 * k)) & 0xFF));
}

// Data of one event in the layout its definition documents.
void MakeData(DataLayout layout, std::mt19937_64& rnd, const TModel& m, QByteArray& out) {
  // Clears the buffer but keeps its capacity, since the caller reuses one buffer for every event.
  out.resize(0);
  // A value in 0..n-1, taken from the 64-bit generator by remainder.
  auto r = [&](int n) { return int(rnd() % quint64(n)); };
  static const char* texts[] = {"Перезапуск после обновления", "Оператор Иванов И. И.", "Оператор Петрова А. С.",
                                "Синхронизация времени с сервером", "Версия ПО 3.4.1", "Смена дежурного"};
  switch (layout) {
  case DataLayout::None:
    break;
  case DataLayout::Raw: {
    const int n = 1 + r(64);
    for (int k = 0; k < n; ++k) out.append(char(r(256)));
    break;
  }
  case DataLayout::SwitchPosition:
    out.append(char(1 + r(2)));
    out.append(char(r(4)));
    break;
  case DataLayout::SignalAspect:
    out.append(char(r(8)));
    // About one in three second bytes is 0; the others are 1..30.
    out.append(char(r(3) == 0 ? 0 : 1 + r(30)));
    break;
  case DataLayout::TrackState:
    out.append(char(r(4)));
    Put16(out, r(3) == 0 ? 0 : 1000 + r(9000));
    break;
  case DataLayout::CrossingState:
    out.append(char(r(4)));
    Put16(out, r(120));
    break;
  case DataLayout::Measurement:
    out.append(char(r(5)));
    Put32(out, r(300000));
    break;
  case DataLayout::Fault:
    Put16(out, 1 + r(9)); // code 9 has no name: shown by number
    out.append(char(1 + r(8)));
    break;
  case DataLayout::Command: {
    Put16(out, 1 + r(10));
    out.append(char(r(4)));
    // In three cases out of four, when names exist, the data ends with a source name chosen from
    // id 1 upwards; index 0 is skipped because InsertDictionaries starts source ids at 1.
    if (r(4) && m.SourceNames.size() > 1) {
      const QByteArray& name = m.SourceNames[1 + r(int(m.SourceNames.size()) - 1)];
      out.append(name);
    }
    break;
  }
  case DataLayout::Text:
    out.append(texts[r(int(std::size(texts)))]);
    break;
  case DataLayout::Link:
    out.append(char(1 + r(2)));
    out.append(char(10));
    out.append(char(0));
    out.append(char(1 + r(4)));
    out.append(char(1 + r(250)));
    Put16(out, 5020 + r(4));
    break;
  case DataLayout::Power:
    out.append(char(1 + r(2)));
    Put16(out, 200 + r(40));
    break;
  }
}

void InsertDictionaries(TFbDatabase& db) {
  // All dictionary rows go in one transaction, committed at the end.
  TFbTransaction tra(db);
  tra.Start(false);
  TFbQuery q(db, tra);
  auto row3 = [&](const char* sql, qint32 id, const GUID& g, const char* name) {
    q.SetSQL(QString::fromLatin1(sql));
    q.SetParamInt("ID", id);
    q.SetParamBytes("G", Bytes(g));
    q.SetParamString("D", QString::fromUtf8(name));
    q.Execute();
  };
  // Source classes, then the sources of each.
  qint32 classId = 0, sourceId = 0;
  // Source ids run on across classes: a first class with 3 sources gets ids 1..3, and the next
  // class's sources start at 4.
  auto addSources = [&](qint32 cls, const GUID& clsGuid, const char* prefix, int count) {
    TFbQuery s(db, tra);
    s.SetSQL("INSERT INTO SRCES (ID, CLASS, GUID, DESCRIPTION) VALUES (:ID, :CLS, :G, :D)");
    for (int n = 1; n <= count; ++n) {
      s.SetParamInt("ID", ++sourceId);
      s.SetParamInt("CLS", cls);
      s.SetParamBytes("G", Bytes(SourceGuid(clsGuid, n)));
      s.SetParamString("D", QString::fromUtf8(prefix) + QString::number(n));
      s.Execute();
    }
  };
  const char* insSrcClass = "INSERT INTO SRC_CLASSES (ID, CLSID, DESCRIPTION) VALUES (:ID, :G, :D)";
  // Library items come first and DbOnly items of the same kind follow; each table is numbered from
  // 1 in that order.
  for (const SrcClassDef& c : SrcClasses) {
    row3(insSrcClass, ++classId, c.Guid, c.Name);
    addSources(classId, c.Guid, c.SourcePrefix, c.SourceCount);
  }
  for (const DbOnlyDef& d : DbOnly)
    if (d.Kind == DefKind::SourceClass) {
      row3(insSrcClass, ++classId, d.Guid, d.Name);
      addSources(classId, d.Guid, d.SourcePrefix, d.SourceCount);
    }
  // A source whose GUID no library knows and whose class is unknown as well.
  {
    TFbQuery s(db, tra);
    s.SetSQL("INSERT INTO SRCES (ID, CLASS, GUID, DESCRIPTION) VALUES (:ID, NULL, :G, :D)");
    s.SetParamInt("ID", ++sourceId);
    s.SetParamBytes("G", QByteArray::fromHex("C0FFEE00000000000000000000000001"));
    s.SetParamString("D", QStringLiteral("Испытательный стенд"));
    s.Execute();
  }
  qint32 id = 0;
  const char* insCat = "INSERT INTO EVT_CATEGORIES (ID, GUID, DESCRIPTION) VALUES (:ID, :G, :D)";
  for (const CategoryDef& c : Categories) row3(insCat, ++id, c.Guid, c.Name);
  for (const DbOnlyDef& d : DbOnly)
    if (d.Kind == DefKind::Category) row3(insCat, ++id, d.Guid, d.Name);
  // Event classes are numbered from 1 again, apart from categories.
  id = 0;
  const char* insCls = "INSERT INTO EVT_CLASSES (ID, CLSID, DESCRIPTION) VALUES (:ID, :G, :D)";
  for (const EvtClassDef& c : EvtClasses) row3(insCls, ++id, c.Guid, c.Name);
  for (const DbOnlyDef& d : DbOnly)
    if (d.Kind == DefKind::EvtClass) row3(insCls, ++id, d.Guid, d.Name);
  // Events refer to their class and category by the ids just written.
  q.SetSQL("INSERT INTO EVTS (ID, CLASS, CATEGORY, GUID, DESCRIPTION) "
           "SELECT :ID, (SELECT ID FROM EVT_CLASSES WHERE CLSID = :C), "
           "(SELECT ID FROM EVT_CATEGORIES WHERE GUID = :K), :G, :D FROM RDB$DATABASE");
  id = 0;
  auto addEvent = [&](const GUID& g, const GUID& cls, const GUID& cat, const char* name) {
    q.SetParamInt("ID", ++id);
    q.SetParamBytes("C", Bytes(cls));
    q.SetParamBytes("K", Bytes(cat));
    q.SetParamBytes("G", Bytes(g));
    q.SetParamString("D", QString::fromUtf8(name));
    q.Execute();
  };
  for (const EventDef& e : Events) addEvent(e.Guid, e.EvtClass, e.Category, e.Name);
  // Events that only the database knows are numbered after all library events.
  for (const DbOnlyDef& d : DbOnly)
    if (d.Kind == DefKind::ClassEvt) addEvent(d.Guid, d.Class, d.Category, d.Name);
  tra.Commit();
}

// What the events need, read back from the database so that --live works on
// any database this tool made.
TModel LoadModel(TFbDatabase& db) {
  TModel m;
  TFbTransaction tra(db);
  TFbQuery q(db, tra);
  q.SetSQL("SELECT ID, CLASS, DESCRIPTION FROM SRCES ORDER BY ID");
  for (q.Open(); !q.Eof(); q.Next()) {
    const qint32 id = q.AsInt(0), cls = q.AsInt(1);
    // Rows outside these ranges are skipped, so the two resizes below stay bounded.
    if (id < 0 || id > 1000000 || cls < 0 || cls > 100000) continue;
    if (int(m.SourcesByClass.size()) <= cls) m.SourcesByClass.resize(cls + 1);
    // Class 0 is never listed, so SourcesByClass[0] stays empty.
    if (cls > 0) m.SourcesByClass[cls].push_back(id);
    if (int(m.SourceNames.size()) <= id) m.SourceNames.resize(id + 1);
    m.SourceNames[id] = q.AsString(2).toUtf8();
  }
  // Which source class raises each event class.
  auto classIdOf = [&](const GUID& g, const char* table, const char* col) -> qint32 {
    TFbQuery c(db, tra);
    c.SetSQL(QStringLiteral("SELECT ID FROM %1 WHERE %2 = :G").arg(table, col));
    c.SetParamBytes("G", Bytes(g));
    c.Open();
    return c.Eof() ? 0 : c.AsInt(0);
  };
  // Finds the source class that raises an event class from the library definitions, or NullGuid
  // when no definition names it.
  auto srcClassOfEvtClass = [&](const GUID& evtClass) -> GUID {
    for (const EvtClassDef& c : EvtClasses)
      if (c.Guid == evtClass) return c.SrcClass;
    for (const DbOnlyDef& d : DbOnly)
      if (d.Kind == DefKind::EvtClass && d.Guid == evtClass) return d.Class;
    return NullGuid;
  };
  // Lets Sources point somewhere even when a class has no sources; such kinds are then dropped
  // below.
  static const std::vector<qint32> none;
  auto addKind = [&](const GUID& ev, const GUID& evtClass, DataLayout layout, int weight) {
    const qint32 id = classIdOf(ev, "EVTS", "GUID");
    const qint32 sc = classIdOf(srcClassOfEvtClass(evtClass), "SRC_CLASSES", "CLSID");
    const std::vector<qint32>* srcs = sc > 0 && sc < int(m.SourcesByClass.size()) ? &m.SourcesByClass[sc] : &none;
    // Dropping kinds whose event row is missing or that have no source keeps PickSource from
    // taking a remainder by zero.
    if (id <= 0 || srcs->empty()) return;
    m.Kinds.push_back({id, layout, weight, srcs});
  };
  for (const EventDef& e : Events) addKind(e.Guid, e.EvtClass, e.Layout, e.Weight);
  for (const DbOnlyDef& d : DbOnly)
    if (d.Kind == DefKind::ClassEvt) addKind(d.Guid, d.Class, d.Layout, 1);
  // Each entry is the total so far, so Pick never decreases and its last entry equals TotalWeight.
  for (const TEventKind& k : m.Kinds) m.Pick.push_back(m.TotalWeight += k.Weight);
  tra.Commit();
  // An empty model leaves nothing to pick, so both the fresh path and the attach path stop here.
  if (m.Kinds.empty()) throw EAppError(QStringLiteral("В базе нет событий демонстрационных библиотек"));
  return m;
}

// Weighted pick: with Pick 3, 4, 6, a w of 0..2 chooses the first kind, 3 the second and 4..5 the
// third, so each kind wins in proportion to its weight.
const TEventKind& PickKind(const TModel& m, std::mt19937_64& rnd) {
  const int w = int(rnd() % quint64(m.TotalWeight));
  const auto it = std::upper_bound(m.Pick.begin(), m.Pick.end(), w);
  return m.Kinds[size_t(it - m.Pick.begin())];
}

qint32 PickSource(const TEventKind& k, std::mt19937_64& rnd) {
  return (*k.Sources)[size_t(rnd() % quint64(k.Sources->size()))];
}

// Appends count events between from and to (UTC days), in time order.
void InsertEvents(TFbDatabase& db, const TModel& m, std::mt19937_64& rnd, qint64 count, double from, double to,
                  qint32 firstId) {
  if (count <= 0) return;
  // The whole batch goes in one transaction, committed after the last row.
  TFbTransaction tra(db);
  tra.Start(false);
  TFbQuery q(db, tra);
  q.SetSQL("INSERT INTO EVT_LOG (ID, EVT_DATE, SRC, EVT, DATA) VALUES (:ID, :D, :SRC, :EVT, :DATA)");
  QByteArray data;
  QElapsedTimer shown;
  shown.start();
  // Most events spread evenly; the last 2% crowd into the final hour so that
  // the short windows always show something.
  const qint64 recent = std::max<qint64>(1, count / 50);
  // When the span is shorter than an hour, the recent part starts at from and covers all of it.
  const double hourStart = std::max(from, to - 1.0 / 24);
  std::uniform_real_distribution<double> jitter(0.0, 1.0);
  for (qint64 i = 0; i < count; ++i) {
    double t;
    // Event i gets its own slot, (hourStart - from)/(count - recent) wide, plus a jitter inside
    // it, so times rise with i. For example, 98000 events over 20.958 days make each slot about
    // 0.000214 days wide.
    if (i < count - recent) t = from + (hourStart - from) * (double(i) + jitter(rnd)) / double(count - recent);
    else t = hourStart + (to - hourStart) * (double(i - (count - recent)) + jitter(rnd)) / double(recent);
    const TEventKind& k = PickKind(m, rnd);
    q.SetParamInt("ID", firstId + qint32(i));
    q.SetParamDateTime("D", t);
    q.SetParamInt("SRC", PickSource(k, rnd));
    q.SetParamInt("EVT", k.Id);
    MakeData(k.Layout, rnd, m, data);
    // Events without data are stored alternately as NULL and as empty bytes.
    if (k.Layout == DataLayout::None && (i & 1)) q.SetParamNull("DATA");
    else q.SetParamBytes("DATA", data);
    q.Execute();
    // Progress goes to stderr at most once every two seconds.
    if (shown.elapsed() > 2000) {
      std::fprintf(stderr, "  %lld / %lld\n", (long long)i + 1, (long long)count);
      shown.restart();
    }
  }
  tra.Commit();
}

qint32 NextLogId(TFbDatabase& db) {
  TFbTransaction tra(db);
  TFbQuery q(db, tra);
  // Gives 1 for an empty log, and otherwise one above the highest id.
  q.SetSQL("SELECT COALESCE(MAX(ID), 0) + 1 FROM EVT_LOG");
  q.Open();
  const qint32 id = q.AsInt(0);
  tra.Commit();
  return id;
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser p;
  p.setApplicationDescription(QStringLiteral("Демонстрационная база журнала событий"));
  p.addHelpOption();
  p.addPositionalArgument("database", "path of the database file, or host/port:path");
  QCommandLineOption events({"n", "events"}, "number of events (default 100000)", "count", "100000");
  QCommandLineOption days("days", "the events span this many days up to now (default 21)", "days", "21");
  QCommandLineOption live("live", "then append events with the current time until stopped");
  QCommandLineOption append("append", "use an existing database made by this tool (no new events unless -n)");
  QCommandLineOption interval("interval", "live mode: milliseconds between appends (default 1000)", "ms", "1000");
  QCommandLineOption seed("seed", "random seed (default 1)", "seed", "1");
  QCommandLineOption user("user", "user name (server databases)", "name", "SYSDBA");
  QCommandLineOption password("password", "password (server databases; default: ISC_PASSWORD)", "password");
  QCommandLineOption force("force", "replace an existing database file");
  p.addOptions({events, days, live, append, interval, seed, user, password, force});
  p.process(app);
  // Exactly one database argument is required; otherwise help is printed and the exit code is 2.
  if (p.positionalArguments().size() != 1) p.showHelp(2);
  const QString name = p.positionalArguments().first();
  const bool server = IsServerName(name);
  try {
    if (!server) {
      // Only bare paths switch to the private Classic root; the printed FIREBIRD value is what a
      // viewer needs to open the same file.
      const QString root = FbUseClassicRoot();
      std::fprintf(stderr, "In-process access through FIREBIRD=%s (start the viewer with the same setting)\n",
                   qPrintable(root));
    }
    // An explicit --password wins over ISC_PASSWORD.
    const QByteArray pass = p.isSet(password) ? p.value(password).toUtf8() : qgetenv("ISC_PASSWORD");
    const QByteArray usr = p.value(user).toUtf8();
    TFbDatabase db;
    qint64 count = p.value(events).toLongLong();
    // Attaches instead of creating with --append, or with --live on an existing local file when -n
    // is not given; in all other cases a new database is built.
    if (p.isSet(append) || (p.isSet(live) && !p.isSet(events) && !server && QFileInfo::exists(name))) {
      db.Attach(server ? name.toUtf8() : QFile::encodeName(name), usr, pass);
      if (!p.isSet(events)) count = 0;
    } else {
      if (!server && QFileInfo::exists(name)) {
        // An existing file is replaced only when --force is given.
        if (!p.isSet(force)) throw EAppError(QStringLiteral("Файл %1 уже есть (--force заменит его)").arg(name));
        QFile::remove(name);
      }
      QElapsedTimer t;
      t.start();
      FbCreateFromSchema(db, name, FbSchemaFile(), usr, pass);
      InsertDictionaries(db);
      std::fprintf(stderr, "Schema and dictionaries: %.1f s\n", t.elapsed() / 1000.0);
    }
    // The same seed gives the same sequence of picks and data; timestamps still follow the clock.
    std::mt19937_64 rnd(p.value(seed).toULongLong());
    const TModel model = LoadModel(db);
    if (count > 0) {
      QElapsedTimer t;
      t.start();
      const double now = NowUtcDays();
      // Here fresh holds only for a database created in this run, because the --live attach path
      // sets count to 0 and never gets this far.
      const bool fresh = !p.isSet(append);
      // Time-window indexes are built once after a bulk load instead of per row.
      if (fresh) {
        // Index upkeep is skipped for each inserted row; reactivating the indexes below rebuilds
        // them.
        db.ExecuteImmediate("ALTER INDEX IX_EVT_LOG_DATE INACTIVE");
        db.ExecuteImmediate("ALTER INDEX IX_EVT_LOG_SRC_DATE INACTIVE");
      }
      // The window starts --days before now, so the default spans the 21 days up to now.
      InsertEvents(db, model, rnd, count, now - p.value(days).toDouble(), now, NextLogId(db));
      if (fresh) {
        db.ExecuteImmediate("ALTER INDEX IX_EVT_LOG_DATE ACTIVE");
        db.ExecuteImmediate("ALTER INDEX IX_EVT_LOG_SRC_DATE ACTIVE");
      }
      std::fprintf(stderr, "%lld events: %.1f s\n", (long long)count, t.elapsed() / 1000.0);
    }
    // Moves GEN_EVT_LOG_ID to the highest ID now in EVT_LOG (0 when empty), keeping it in step
    // with the ids written directly above.
    db.ExecuteImmediate("ALTER SEQUENCE GEN_EVT_LOG_ID RESTART WITH " + QByteArray::number(NextLogId(db) - 1));
    if (p.isSet(live)) {
      // Intervals under 50 ms are raised to 50.
      const int ms = std::max(50, p.value(interval).toInt());
      std::fprintf(stderr, "Appending events every %d ms; Ctrl+C stops.\n", ms);
      for (;;) {
        const qint64 n = 1 + qint64(rnd() % 3);
        const double now = NowUtcDays();
        // The window ends at now and starts 1e-9 days earlier, which is under a tenth of a
        // millisecond, so every event carries the current time; ids continue from the current
        // maximum.
        InsertEvents(db, model, rnd, n, now - 1e-9, now, NextLogId(db));
        std::fprintf(stderr, "+%lld\n", (long long)n);
        QThread::msleep(ulong(ms));
      }
    }
    // Reached only without --live, as the live loop never ends on its own.
    db.Detach();
  } catch (const std::exception& e) {
    // Any std::exception, from Firebird or from this tool, ends the run with exit code 1.
    std::fprintf(stderr, "evtdemo: %s\n", qPrintable(ExceptionText(e)));
    return 1;
  }
  return 0;
}
