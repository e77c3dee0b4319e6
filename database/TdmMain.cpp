/*
 * Holds the main database module. TFbConnection wraps the main attachment, and its ping timer
 * detects a lost connection and reports it through OnConnectionLost. TFbEventListener registers
 * database events and moves each arrival from the client library's thread onto its own thread
 * before dispatching. TdmMain connects these pieces: it stores the connection parameters for
 * workers after each successful connect, asks about reconnecting when the connection is lost, and
 * reloads the dictionaries when a dictionary table posts an event. Every query goes through
 * RunQuery on a separate TDBThread, and its rows are read while that worker is still alive.
 */
#include "database/TdmMain.h"

#include "definitions/TEvtRegistry.h"

#include <QCoreApplication>

#include <cstring>
#include <memory>

TdmMain* dmMain = nullptr;

// ------------------------------------------------------------- TFbConnection

TFbConnection::TFbConnection(QObject* parent) : QObject(parent) {
  connect(&m_ping, &QTimer::timeout, this, [this] { CheckConnection(); });
}

void TFbConnection::SetConnected(bool value) {
  if (value) {
    if (Connected()) return;
    // Returns early when already attached. The ping timer starts only for a positive PingInterval.
    m_db.Attach(DatabaseName, UserName, PassWord, CharacterSet.isEmpty() ? QByteArray("UNICODE_FSS") : CharacterSet,
                3);
    if (PingInterval > 0) m_ping.start(PingInterval);
  } else {
    m_ping.stop();
    m_db.Detach();
  }
}

bool TFbConnection::CheckConnection() {
  if (!Connected()) {
    m_ping.stop();
    return false;
  }
  try {
    m_db.Ping();
  } catch (const EFbError& e) {
    // Errors other than a lost connection count as still connected, and the timer keeps running.
    if (!e.ConnectionLost()) return true;
    m_ping.stop();
    m_db.Abandon(); // the attachment is dead; nothing to say to the server
    if (OnConnectionLost) OnConnectionLost(this);
    return false;
  }
  return true;
}

// ---------------------------------------------------------- TFbEventListener

void TFbEventListener::SetRegistered(bool value) {
  if (!value) {
    m_events.Unregister();
    return;
  }
  // The registration needs a live attachment, hence the check below.
  if (Registered()) return;
  if (!Database || !Database->Connected()) throw EAppError(QStringLiteral("Нет соединения с базой данных"));
  // Arrivals come on a thread of the client library; handle them here.
  m_events.Register(Database->Database(), Events,
                    [this] { QMetaObject::invokeMethod(this, [this] { Arrived(); }, Qt::QueuedConnection); });
}

void TFbEventListener::Arrived() {
  QList<QPair<QByteArray, unsigned>> got;
  try {
    m_events.Dispatch([&](const QByteArray& name, unsigned count) { got.append({name, count}); });
  } catch (const EFbError&) {
    // The connection went away; its loss is reported by the connection itself.
    m_events.Unregister();
  }
  // Names are collected before any handler runs, so anything gathered before a Dispatch failure is
  // still delivered. Setting cancel skips the remaining names.
  for (const auto& g : got) {
    bool cancel = false;
    if (OnEvent) OnEvent(this, g.first, int(g.second), cancel);
    if (cancel) break;
  }
}

// ------------------------------------------------------------------- TdmMain

TdmMain::TdmMain(QObject* parent) : QObject(parent) {
  dbMain.OnConnectionLost = [this](TFbConnection* s) { dbMainConnectionLost(s); };
  dbEvents.Database = &dbMain;
  dbEvents.Events = {"CATEGORY", "SOURCES", "CLASSES", "SRC_CLASSES", "EVENT"};
  dbEvents.AutoRegister = false;
  dbEvents.OnEvent = [this](TFbEventListener* s, const QByteArray& n, int c, bool& cancel) {
    dbEventsEvent(s, n, c, cancel);
  };
}

TdmMain::~TdmMain() { DataModuleDestroy(); }

void TdmMain::DataModuleDestroy() {
  try {
    Disconnect();
  } catch (...) {
  }
}

bool TdmMain::Connect() {
  dbMain.SetConnected(true);
  // Worker parameters are stored only after an attach succeeds, so workers copy settings that are
  // known to work.
  if (dbMain.Connected()) StoreThreadParams();
  return dbMain.Connected();
}

bool TdmMain::Disconnect() {
  // Events are unregistered before detaching, because their registration uses the attachment.
  dbEvents.SetRegistered(false);
  dbMain.SetConnected(false);
  return !dbMain.Connected();
}

bool TdmMain::Reconnect() {
  try {
    Disconnect();
    return Connect();
  } catch (const std::exception&) {
    ShowErrorBox(QStringLiteral("Невозможно подключиться к базе данных: \"%1\"\r\nПроверьте настройки подключения")
                     .arg(QString::fromLocal8Bit(dbMain.DatabaseName)));
    return false;
  }
}

void TdmMain::StoreThreadParams() {
  ThreadParams.DatabaseName = dbMain.DatabaseName;
  ThreadParams.LibraryName = dbMain.LibraryName;
  ThreadParams.UserName = dbMain.UserName;
  ThreadParams.PassWord = dbMain.PassWord;
  ThreadParams.CharacterSet = dbMain.CharacterSet;
}

void TdmMain::dbMainConnectionLost(TFbConnection* Sender) {
  // The flag stops a second prompt while the first question is still pending. A missing sender is
  // ignored.
  if (m_askingLost || !Sender) return;
  m_askingLost = true;
  const QString name = QString::fromLocal8Bit(Sender->DatabaseName);
  const bool again = AskErrorYesNo(
      QStringLiteral("Потеряно соединение с базой данных: \"%1\"!\r\nВыполнить передподключение?").arg(name));
  // Declining leaves the connection abandoned. Only a failed reconnect ends the application.
  if (again) {
    try {
      Sender->SetConnected(true);
    } catch (const std::exception&) {
      ShowErrorBox(
          QStringLiteral("Невозможно подключиться к базе данных: \"%1\"\r\nПриложение будет закрыто!").arg(name));
      m_askingLost = false;
      if (OnTerminate) OnTerminate();
      else QCoreApplication::quit();
      return;
    }
  }
  m_askingLost = false;
}

void TdmMain::dbEventsEvent(TFbEventListener*, const QByteArray& EventName, int, bool&) {
  static const QList<QByteArray> names = {"CATEGORY", "SOURCES", "CLASSES", "SRC_CLASSES", "EVENT"};
  // Each listed event reloads every dictionary, and the count is ignored.
  if (!names.contains(EventName)) return;
  if (Registry) LoadDictionaries(*Registry);
  if (OnDictionariesChanged) OnDictionariesChanged();
}

void TdmMain::RunQuery(const QString& sql, const std::function<void(TDataSet&)>& prepare,
                       const std::function<void(TDataSet&)>& row) {
  TDBThread worker(ThreadParams);
  worker.OnData = [this](TDataSet* ds) { SetResultDataSet(ds); };
  // The slot is declared after the worker, so it is destroyed first. This clears the result
  // dataset on every exit path before the worker and its dataset go away.
  struct EmptySlot {
    TdmMain* m;
    ~EmptySlot() { m->SetResultDataSet(nullptr); }
  } emptySlot{this};
  try {
    worker.SetSQL(sql);
    if (prepare) prepare(worker.Params());
  } catch (const EFbError& e) {
    // Errors while setting the text or the parameters are reported with the single user message,
    // and the server's text goes only to the debug log.
    RaiseDataError(e.message());
  }
  worker.RunAndWait();
  // OnData passed the opened dataset to SetResultDataSet. Rows are read here on this thread after
  // the worker thread has ended, while the worker object still owns the connection.
  TDataSet* ds = dsTree.DataSet;
  if (!ds) return;
  try {
    for (; !ds->Eof(); ds->Next()) row(*ds);
  } catch (const EFbError& e) {
    RaiseDataError(e.message());
  }
}

// Binds the DbId of one kind: every row overwrites, so the row read last wins.
template <class Find>
static std::function<void(TDataSet&)> BindRow(const char* guidColumn, Find find) {
  // Shared so that every copy of the returned function sees the column indices found on the first
  // row. The lookup then happens once per query.
  auto idx = std::make_shared<std::pair<int, int>>(-1, -1);
  return [=](TDataSet& ds) {
    if (idx->first < 0) *idx = {ds.FieldByName("ID"), ds.FieldByName(guidColumn)};
    GUID g;
    ReadGuidField(&ds, idx->second, g);
    // Rows whose GUID the registry does not know are skipped.
    if (auto* obj = find(g)) obj->DbId = ds.AsInt(idx->first);
  };
}

void TdmMain::BindSrcClasses(TEvtRegistry& r) {
  RunQuery(QStringLiteral("SELECT ID, CLSID, DESCRIPTION FROM SRC_CLASSES"), {},
           BindRow("CLSID", [&](const GUID& g) { return r.FindSrcClass(g); }));
}

void TdmMain::BindEvtClasses(TEvtRegistry& r) {
  RunQuery(QStringLiteral("SELECT ID, CLSID, DESCRIPTION FROM EVT_CLASSES"), {},
           BindRow("CLSID", [&](const GUID& g) { return r.FindEvtClass(g); }));
}

void TdmMain::BindCategories(TEvtRegistry& r) {
  RunQuery(QStringLiteral("SELECT ID, DESCRIPTION, GUID FROM EVT_CATEGORIES"), {},
           BindRow("GUID", [&](const GUID& g) { return r.FindCategory(g); }));
}

void TdmMain::BindClassEvts(TEvtRegistry& r) {
  RunQuery(QStringLiteral("SELECT ID, CLASS, CATEGORY, GUID, DESCRIPTION FROM EVTS"), {},
           BindRow("GUID", [&](const GUID& g) { return r.FindClassEvt(g); }));
}

void TdmMain::LoadSources(TEvtRegistry& r) {
  // Column indices are looked up on the first row and kept in these captured locals.
  int id = -1, cls = -1, guid = -1, descr = -1;
  RunQuery(QStringLiteral("SELECT ID, CLASS, GUID, DESCRIPTION FROM SRCES ORDER BY DESCRIPTION ASC"), {},
           [&](TDataSet& ds) {
             if (id < 0) {
               id = ds.FieldByName("ID");
               cls = ds.FieldByName("CLASS");
               guid = ds.FieldByName("GUID");
               descr = ds.FieldByName("DESCRIPTION");
             }
             GUID g;
             ReadGuidField(&ds, guid, g);
             // A source without a GUID has no identity to look its events up by:
             // binding it would lend its name to the events of every other
             // source without one. Their events show the database's names.
             if (IsNullGuid(g)) return;
             if (r.FindSource(g)) return; // known sources stay as they are
             auto src = std::make_unique<TEvtSrc>();
             src->GUID = g;
             src->Id = ds.AsInt(id);
             src->ClassId = ds.AsInt(cls);
             src->Name = ds.AsString(descr);
             r.AddSource(src.release());
           });
}

void TdmMain::LoadDictionaries(TEvtRegistry& registry) {
  if (!dbMain.Connected()) return;
  BindSrcClasses(registry);
  BindEvtClasses(registry);
  BindCategories(registry);
  BindClassEvts(registry);
  LoadSources(registry);
}

bool TdmMain::SaveBlobToFile(qint32 ID, const QString& FileName) {
  QByteArray buf;
  bool first = true;
  RunQuery(QStringLiteral("SELECT DATA FROM EVT_LOG WHERE ID = :ID"), [&](TDataSet& p) { p.SetParamInt("ID", ID); },
           [&](TDataSet& ds) {
             // Only the first row's blob is read. A NULL blob, an empty blob or no row at all
             // leaves buf empty, so the method returns false without writing a file.
             if (first) ds.ReadBlob(0, buf);
             first = false;
           });
  if (buf.isEmpty()) return false;
  WriteFileAtomic(FileName, buf);
  return true;
}

void ReadGuidField(TDataSet* DataSet, int FieldIndex, GUID& out) {
  // A NULL value or a missing dataset yields NullGuid.
  out = NullGuid;
  if (!DataSet) return;
  unsigned len = 0;
  const char* p = DataSet->RawData(FieldIndex, len);
  if (!p) return;
  unsigned char b[16] = {};
  // At most 16 bytes are copied, and a shorter value is zero-padded. For example, bytes 00 11 22
  // 33 44 55 66 77 give Data1 0x00112233, Data2 0x4455 and Data3 0x6677. Bytes 8 to 15 go into
  // Data4 as stored.
  std::memcpy(b, p, std::min(len, 16u));
  // Each of the first three fields is stored most significant byte first.
  out.Data1 = quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | b[3];
  out.Data2 = quint16(b[4] << 8 | b[5]);
  out.Data3 = quint16(b[6] << 8 | b[7]);
  std::memcpy(out.Data4, b + 8, 8);
}

void ReadGuidField(TDataSet* DataSet, const char* FieldName, GUID& out) {
  out = NullGuid;
  if (!DataSet) return;
  // FieldByName raises when the column is missing, unlike the index overload, which is handed an
  // index directly.
  ReadGuidField(DataSet, DataSet->FieldByName(FieldName), out);
}
