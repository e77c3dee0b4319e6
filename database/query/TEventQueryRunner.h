#pragma once
// One run of the event query without any window: the selection of the filter
// tree and the time window in, row records out. The main window's QueryEvents
// wraps it with the grid's update bracket, the cursor and the progress window.
#include "database/TNodeEvtData.h"
#include "database/query/EventQueryText.h"
#include "database/query/TEventRowBuilder.h"
#include "database/query/TEventRowFetcher.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TEvtRegistry;
struct TDBThreadParams;

// The progress window as the run drives it. The main window maps it to its
// QProgressDialog ("Загрузка данных", "Выбираю данные...").
class TEventQueryProgress {
public:
  virtual ~TEventQueryProgress() = default;
  // Position 0, the given maximum, shown without blocking; clears an earlier Cancel.
  virtual void Start(int maximum) = 0;
  // New position and text; then lets pending window messages run.
  virtual void Step(int position, const QString& text) = 0;
  // Repaints and lets pending window messages run (after the last id).
  virtual void Flush() = 0;
  virtual bool Cancelled() const = 0;
  // Closes the window if it is open.
  virtual void Close() = 0;
};

// The four working lists of one run, decimal id texts in tree order.
struct TEventQuerySelection {
  QStringList CheckedSources;
  QStringList UncheckedSources;
  QStringList Categories;
  QStringList Events;
};

// "Загрузка данных источника  %d/%d ..." for the id at zero-based position p.
QString SourceProgressText(int p, int count);

class TEventQueryRunner {
public:
  TEventQueryRunner(const TEvtRegistry& registry, const TDBThreadParams& params);

  // Used when a run shows progress and has more than three groups. Not owned.
  TEventQueryProgress* Progress = nullptr;
  // Receives the rows in batches, in the order the server sends them; it takes
  // them by moving (the batch may be left empty). Unset: rows go to Rows.
  std::function<void(std::vector<TNodeEvtData>& batch)> OnRows;
  std::vector<TNodeEvtData> Rows;
  // Rows per fetched chunk (0: the default); small values exercise the hand-over.
  int RowsPerChunk = 0;

  // The whole query of one selection and time window (local date-times). Returns
  // false when the user cancelled. Raises EAppError("Ошибка получения данных")
  // when a query fails; the rows delivered before stay delivered.
  bool Run(const TEventQuerySelection& selection, double startLocal, double endLocal, bool showProgress);

  // Runs one query text for the window [startLocal, endLocal] and delivers its rows.
  void FetchEventRows(const QString& queryText, const QList<QPair<QByteArray, QString>>& params, double startLocal,
                      double endLocal);

  // Queries run and rows delivered since the runner was made.
  int QueryCount() const { return m_queries; }
  qint64 RowCount() const { return m_rows; }
  // How the calling thread spent the fetches (waiting for rows vs building records).
  const TFetchStats& FetchStats() const { return m_stats; }

private:
  void Deliver(std::vector<TNodeEvtData>& batch);

  const TEvtRegistry& m_registry;
  const TDBThreadParams& m_params;
  TEventRowBuilder m_builder;
  int m_queries = 0;
  qint64 m_rows = 0;
  TFetchStats m_stats;
};
