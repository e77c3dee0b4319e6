#pragma once
// The query worker: a thread that opens a connection of its own, opens one
// query on it and hands the opened dataset to the waiting GUI thread.
#include "database/FbAccess.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>

// The dataset a worker opens: a forward-only cursor positioned on its first
// row. It belongs to the worker's connection and dies with the worker.
using TDataSet = TFbQuery;

// Connection parameters every worker copies at creation (8-bit texts).
struct TDBThreadParams {
  QByteArray DatabaseName; // server/port:path, or a bare path for in-process access
  QByteArray LibraryName;  // client library file name (informational: the client is linked in)
  QByteArray UserName;
  QByteArray PassWord;
  QByteArray CharacterSet; // character set of the connection (UNICODE_FSS)
};

// Written by the data module after every successful connect; GUI thread only.
extern TDBThreadParams ThreadParams;

// The one message every failed query gives the user.
extern const QString SDataError; // "Ошибка получения данных"

// Raises EAppError(SDataError); the detail (the server's text) goes to the
// debug log only.
[[noreturn]] void RaiseDataError(const QString& detail);

class TDBThread {
public:
  explicit TDBThread(const TDBThreadParams& params);
  // Closes the dataset, ends the transaction and the connection.
  ~TDBThread();
  TDBThread(const TDBThread&) = delete;
  TDBThread& operator=(const TDBThread&) = delete;

  void SetSQL(const QString& sql);
  void SetParamInt(const QByteArray& name, qint32 value) { m_query.SetParamInt(name, value); }
  void SetParamDateTime(const QByteArray& name, double utcDays) { m_query.SetParamDateTime(name, utcDays); }
  void SetParamString(const QByteArray& name, const QString& value) { m_query.SetParamString(name, value); }
  TDataSet& Params() { return m_query; }

  // Runs on the GUI thread (the thread inside RunAndWait) with the opened
  // dataset; may be unset. An exception it raises fails the query.
  std::function<void(TDataSet*)> OnData;

  // Runs the worker once and blocks until it has ended. While waiting, runs
  // only what the worker hands over (OnData), never the event loop. True on
  // success; raises EAppError(SDataError) on any failure.
  bool RunAndWait();

  // Cancels a fetch running on the worker's connection; any thread.
  void Cancel() { m_db.Cancel(); }

  // The server's text of the last failure (for the debug log; never shown).
  const QString& LastError() const { return m_lastError; }

  TFbDatabase& Connection() { return m_db; }
  TFbTransaction& Transaction() { return m_tra; }
  TDataSet& DataSet() { return m_query; }
  const TDBThreadParams& ConnectionParams() const { return m_params; }

  quint8 Status = 2;   // 2 not yet run, 0 query opened, 1 failed
  quint8 Finished = 0; // 1 once the worker's run has ended

private:
  void Execute(); // the worker thread's body
  bool HandOver(); // worker side of the OnData hand-over

  TDBThreadParams m_params;
  TFbDatabase m_db;
  TFbTransaction m_tra;
  TFbQuery m_query;
  QString m_lastError;

  std::mutex m_mx;
  std::condition_variable m_cv;
  bool m_handOffAsked = false, m_handOffDone = false, m_handOffFailed = false, m_done = false;
  bool m_ran = false;
};
