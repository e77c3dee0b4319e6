/*
 * Runs one query on a thread with its own attachment. Execute attaches and opens the query. If
 * OnData is set, it hands the opened dataset to the thread blocked in RunAndWait, which runs
 * OnData and reports the result back. Both sides meet through m_mx and m_cv with the asked, done,
 * failed and finished flags.
 */
#include "database/TDBThread.h"

#include <QDebug>

#include <thread>

TDBThreadParams ThreadParams;

const QString SDataError = QStringLiteral("Ошибка получения данных");

void RaiseDataError(const QString& detail) {
  if (DebugMode && !detail.isEmpty()) qWarning().noquote() << "query failed:" << detail;
  throw EAppError(SDataError);
}

TDBThread::TDBThread(const TDBThreadParams& params) : m_params(params), m_tra(m_db), m_query(m_db, m_tra) {}

// Each step runs even when an earlier one raises. A Detach that fails falls back to Abandon so the
// handle is still dropped.
TDBThread::~TDBThread() {
  try {
    m_query.SetSQL(QString());
  } catch (...) {
  }
  m_tra.Abandon();
  try {
    m_db.Detach();
  } catch (...) {
    m_db.Abandon();
  }
}

void TDBThread::SetSQL(const QString& sql) { m_query.SetSQL(sql); }

bool TDBThread::HandOver() {
  std::unique_lock<std::mutex> lk(m_mx);
  m_handOffAsked = true;
  m_cv.notify_all();
  // The worker stays blocked until OnData has finished, so the dataset is never used by two
  // threads at once.
  m_cv.wait(lk, [this] { return m_handOffDone; });
  return !m_handOffFailed;
}

void TDBThread::Execute() {
  try {
    const QByteArray charSet = m_params.CharacterSet.isEmpty() ? QByteArray("UNICODE_FSS") : m_params.CharacterSet;
    m_db.Attach(m_params.DatabaseName, m_params.UserName, m_params.PassWord, charSet, 3);
    m_query.Open();
    Status = 0;
    // Status is already 0 here, and a failing OnData turns it back to 1.
    if (OnData && !HandOver()) Status = 1;
  } catch (const std::exception& e) {
    Status = 1;
    m_lastError = ExceptionText(e);
  } catch (...) {
    Status = 1;
  }
  Finished = 1;
  // m_done is set under the lock so the wait in RunAndWait cannot miss it.
  std::lock_guard<std::mutex> lk(m_mx);
  m_done = true;
  m_cv.notify_all();
}

bool TDBThread::RunAndWait() {
  if (m_ran) RaiseDataError(QStringLiteral("worker run twice"));
  m_ran = true;
  std::thread worker([this] { Execute(); });
  {
    std::unique_lock<std::mutex> lk(m_mx);
    for (;;) {
      m_cv.wait(lk, [this] { return m_handOffAsked || m_done; });
      if (m_handOffAsked) {
        m_handOffAsked = false;
        // The lock is released while OnData runs. The worker is parked in HandOver, so nothing
        // else touches the query.
        lk.unlock();
        bool failed = false;
        try {
          OnData(&m_query);
        } catch (const std::exception& e) {
          failed = true;
          m_lastError = ExceptionText(e);
        } catch (...) {
          failed = true;
        }
        lk.lock();
        m_handOffFailed = failed;
        m_handOffDone = true;
        m_cv.notify_all();
        continue;
      }
      if (m_done) break;
    }
  }
  // Joined before Status is read, so the worker's final writes are visible.
  worker.join();
  if (Status == 0 && Finished == 1) return true;
  // RaiseDataError never returns, so every failure leaves through an exception.
  RaiseDataError(m_lastError);
}
