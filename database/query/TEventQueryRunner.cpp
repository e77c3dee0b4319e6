/*
 * Runs the event queries of one selection through database workers and hands on the built rows.
 * Run takes the plan from PlanEventQueries, drives a progress window when asked, and calls
 * FetchEventRows once per group, or once after all groups in mode Exclude. FetchEventRows runs a
 * worker to completion, then builds records chunk by chunk and passes them to Deliver, which feeds
 * OnRows or gathers them in Rows.
 */
#include "database/query/TEventQueryRunner.h"
#include "database/query/TEventRowFetcher.h"
#include "database/query/TimeConv.h"
#include "database/TDBThread.h"
#include "definitions/TEvtRegistry.h"

namespace {

// More groups than this show the progress window.
constexpr int ProgressGroupThreshold = 3;

// Closes the progress window however the run ends.
struct TProgressGuard {
  TEventQueryProgress* p = nullptr;
  // As a destructor, it also closes the window when a fetch throws or the run is cancelled.
  ~TProgressGuard() { if (p) p->Close(); }
};

} // namespace

QString SourceProgressText(int p, int count)
{
  return QStringLiteral("Загрузка данных источника  %1/%2 ...").arg(p + 1).arg(count);
}

TEventQueryRunner::TEventQueryRunner(const TEvtRegistry& registry, const TDBThreadParams& params)
  : m_registry(registry), m_params(params)
{
}

bool TEventQueryRunner::Run(const TEventQuerySelection& s, double startLocal, double endLocal, bool showProgress)
{
  const TEventQueryPlan plan = PlanEventQueries(s.CheckedSources, s.UncheckedSources, s.Categories, s.Events);
  if (plan.Texts.isEmpty())
    return true;

  // Mode All has a single group, so the window only appears in the other modes: 100 included ids
  // make 4 groups and show it, 90 make 3 and do not.
  TEventQueryProgress* progress =
      showProgress && Progress && plan.Groups.size() > ProgressGroupThreshold ? Progress : nullptr;
  TProgressGuard guard;
  const int count = int(plan.WorkingList.size());
  if (progress) {
    guard.p = progress;
    // The maximum is the last zero-based position, so the step for the last of 65 ids (position
    // 64) fills the bar.
    progress->Start(count - 1);
  }

  int p = 0; // position in the working list
  for (int g = 0; g < plan.Groups.size(); ++g) {
    if (progress && progress->Cancelled())
      return false;
    // The ids of the group are walked one by one: the only moment the user can cancel.
    for (qsizetype i = 0; i < plan.Groups[g].size(); ++i, ++p) {
      if (progress) {
        progress->Step(p, SourceProgressText(p, count));
        if (p == count - 1)
          progress->Flush();
      }
    }
    if (plan.Mode != TSourceMode::Exclude)
      FetchEventRows(plan.Texts[g], plan.Params, startLocal, endLocal);
  }
  // Mode Exclude has one text for all groups; this check catches a cancel made while its last ids
  // were stepped.
  if (plan.Mode == TSourceMode::Exclude) {
    if (progress && progress->Cancelled())
      return false;
    FetchEventRows(plan.Texts.first(), plan.Params, startLocal, endLocal);
  }
  return true;
}

void TEventQueryRunner::Deliver(std::vector<TNodeEvtData>& batch)
{
  // Counted before the hand-over, since OnRows may move the rows out.
  m_rows += qint64(batch.size());
  if (OnRows) {
    OnRows(batch);
  } else if (Rows.empty()) {
    Rows = std::move(batch);
  } else {
    Rows.insert(Rows.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
  }
  // Leaves the moved-from vector empty, so the next chunk can fill it again.
  batch.clear();
}

void TEventQueryRunner::FetchEventRows(const QString& queryText, const QList<QPair<QByteArray, QString>>& params,
                                       double startLocal, double endLocal)
{
  TDataSet* dataSet = nullptr;
  TDBThread worker(m_params);
  worker.OnData = [&dataSet](TDataSet* ds) { dataSet = ds; };
  worker.SetSQL(queryText);
  // The window arrives in local time and is sent as UTC, the reverse of what Build applies to each
  // row.
  worker.SetParamDateTime("START_DATE", LocalToUtc(startLocal));
  worker.SetParamDateTime("END_DATE", LocalToUtc(endLocal));
  for (const auto& [name, ids] : params)
    worker.SetParamString(name, ids);
  worker.RunAndWait();
  ++m_queries;
  // A query that produced no dataset delivers nothing, though it is still counted.
  if (!dataSet)
    return;

  std::vector<TNodeEvtData> batch;
  try {
    FetchEventChunks(*dataSet, m_registry, [&](const TRawEventChunk& chunk) {
      batch.reserve(chunk.Rows.size());
      const char* bytes = chunk.Bytes.data();
      for (const TRawEventRow& raw : chunk.Rows) {
        batch.emplace_back();
        try {
          m_builder.Build(raw, bytes, batch.back());
        } catch (...) {
          batch.pop_back(); // a half-built row is not shown
          throw;
        }
      }
      Deliver(batch);
    }, RowsPerChunk, &m_stats);
  } catch (const EFbError& e) {
    // A fetch that breaks off keeps the rows so far and fails like the query itself.
    Deliver(batch);
    RaiseDataError(e.message());
  } catch (...) {
    // Any other exception also delivers the finished rows, then passes on unchanged.
    Deliver(batch);
    throw;
  }
}
