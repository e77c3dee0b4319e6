#pragma once
// The data module: the main connection (which proves that the chosen database
// opens, supplies the workers' parameters and reports a lost connection), the
// dictionaries binding database ids to the definitions, the sources, and the
// raw data of one event. Everything here runs on the GUI thread.
#include "database/FbAccess.h"
#include "database/TDBThread.h"
#include "definitions/Guid.h"

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

class TEvtRegistry;

// The main connection component.
class TFbConnection : public QObject {
  Q_OBJECT
public:
  explicit TFbConnection(QObject* parent = nullptr);

  QByteArray DatabaseName;                      // server/port:path or a bare path (8-bit)
  QByteArray UserName;
  QByteArray PassWord;
  QByteArray LibraryName = "libfbclient.so.2";  // the platform's client library
  QByteArray CharacterSet = "UNICODE_FSS";
  QStringList Params = {QStringLiteral("sql_dialect=3"), QStringLiteral("lc_ctype=UNICODE_FSS")};

  bool Connected() const { return m_db.Attached(); }
  // Attaches or detaches; errors of the access layer propagate.
  void SetConnected(bool value);
  TFbDatabase& Database() { return m_db; }

  // A lost connection is noticed by a ping every PingInterval ms while
  // connected and idle; the handler runs once per loss, on the GUI thread.
  std::function<void(TFbConnection* sender)> OnConnectionLost;
  int PingInterval = 5000;
  // One check now (what the timer does); true while the connection is up.
  bool CheckConnection();

private:
  TFbDatabase m_db;
  QTimer m_ping;
};

// The database-event listener.
class TFbEventListener : public QObject {
  Q_OBJECT
public:
  explicit TFbEventListener(QObject* parent = nullptr) : QObject(parent) {}
  TFbConnection* Database = nullptr;
  QList<QByteArray> Events;
  bool AutoRegister = false;
  bool Registered() const { return m_events.Registered(); }
  // Registers for Events on Database's connection, or unregisters.
  void SetRegistered(bool value);
  // Runs on the GUI thread for every arrival.
  std::function<void(TFbEventListener* sender, const QByteArray& eventName, int count, bool& cancel)> OnEvent;

private:
  void Arrived();
  TFbEvents m_events;
};

// The hand-over slot of the workers' datasets.
struct TDataSource {
  TDataSet* DataSet = nullptr;
};

class TdmMain : public QObject {
  Q_OBJECT
public:
  explicit TdmMain(QObject* parent = nullptr);
  ~TdmMain() override; // DataModuleDestroy

  TFbConnection dbMain;
  TFbEventListener dbEvents;
  TDataSource dsTree;

  // Set by the main window: rebuild the filter tree after a dictionary
  // reload that a database event started; end the program.
  std::function<void()> OnDictionariesChanged;
  std::function<void()> OnTerminate;
  // The registry a database event reloads (set by the main window; none: no reload).
  TEvtRegistry* Registry = nullptr;

  bool Connect();
  bool Disconnect();
  bool Reconnect();
  void StoreThreadParams();
  void LoadDictionaries(TEvtRegistry& registry);
  bool SaveBlobToFile(qint32 ID, const QString& FileName);
  void SetResultDataSet(TDataSet* DataSet) { dsTree.DataSet = DataSet; }

  void dbMainConnectionLost(TFbConnection* Sender);
  void dbEventsEvent(TFbEventListener* Sender, const QByteArray& EventName, int Count, bool& Cancel);
  void DataModuleDestroy();

private:
  // Runs one query through a worker and calls row for every row of the
  // result (reading errors become the worker's message).
  void RunQuery(const QString& sql, const std::function<void(TDataSet&)>& prepare,
                const std::function<void(TDataSet&)>& row);
  void BindSrcClasses(TEvtRegistry& registry);
  void BindEvtClasses(TEvtRegistry& registry);
  void BindCategories(TEvtRegistry& registry);
  void BindClassEvts(TEvtRegistry& registry);
  void LoadSources(TEvtRegistry& registry);
  bool m_askingLost = false;
};

extern TdmMain* dmMain;

// Reads a GUID column of the current row: the 16 bytes hold the GUID in the
// byte order of its text form. NULL (or no row) gives the null GUID.
void ReadGuidField(TDataSet* DataSet, const char* FieldName, GUID& out);
void ReadGuidField(TDataSet* DataSet, int FieldIndex, GUID& out);
