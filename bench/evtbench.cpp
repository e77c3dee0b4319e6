// Measures the viewer's event path on a demo database against a minimal program
// that only fetches the same rows, and the grid's work on the loaded rows.
//
//   evtbench DATABASE [--etd DIR] [--copy-rows N] [--no-warmup] [--tmp DIR]
//
// DATABASE is a path (in-process access) or server/port:path. The time window is
// the last week of the data: the seven days up to its newest event.
#include "app/core/ImageList.h"
#include "browser/GridBench.h"
#include "browser/TEventGridModel.h"
#include "database/FbAccess.h"
#include "database/FbRoot.h"
#include "database/TDBThread.h"
#include "database/TdmMain.h"
#include "database/query/TEventQueryRunner.h"
#include "database/query/TimeConv.h"
#include "definitions/FilterTree.h"
#include "definitions/TEvtRegistry.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Defaults: 100000 rows for the copy measurement and a warm-up pass; Database must be given on the
// command line.
struct TOptions {
  QString Database;
  QString EtdDir;
  QString TmpDir;
  int CopyRows = 100000;
  bool Warmup = true;
};

double Sec(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; }

// Counts only the calling thread's processor time, so work done by other threads is left out of
// the baseline's processor figure.
double ThreadCpu()
{
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// On glibc this is the sum of the bytes held in allocated small blocks and in mapped large blocks.
// On other platforms it returns 0, so the heap-growth line is never printed.
qint64 HeapInUse()
{
#if defined(__GLIBC__)
  malloc_trim(0);
  const struct mallinfo2 mi = mallinfo2();
  return qint64(mi.uordblks + mi.hblkhd); // small blocks and mapped large ones
#else
  return 0;
#endif
}

// What the minimal program keeps of a row: every column, the blob's bytes.
struct TBaseRow {
  // Each GUID column is copied as raw 16-byte values. The text and blob columns are kept as offset
  // and length pairs into the shared bytes vector.
  qint32 LogId;
  double EvtDate;
  unsigned char Guids[5][16];
  quint32 Desc, DescLen, EvType, EvTypeLen, Data, DataLen;
};

struct TBaseline {
  qint64 Rows = 0;
  qint64 BlobBytes = 0;
  double Seconds = 0;
  double CpuSeconds = 0;
};

// The floor: the same query text through the same client library, every column
// and every blob read into memory, nothing else.
TBaseline RunBaseline(const TDBThreadParams& p, const QString& text, double startUtc, double endUtc)
{
  TBaseline b;
  QElapsedTimer t;
  t.start();
  // Taken after the wall clock starts, so both figures cover the attach, the fetch and the detach.
  const double cpu0 = ThreadCpu();
  std::vector<TBaseRow> rows;
  std::vector<char> bytes;
  {
    TFbDatabase db;
    db.Attach(p.DatabaseName, p.UserName, p.PassWord, p.CharacterSet);
    TFbTransaction tr(db);
    TFbQuery q(db, tr);
    q.SetSQL(text);
    q.SetParamDateTime("START_DATE", startUtc);
    q.SetParamDateTime("END_DATE", endUtc);
    q.Open();
    const int cLog = q.FieldByName("LOG_ID"), cDate = q.FieldByName("EVT_DATE"), cData = q.FieldByName("DATA"),
              cDesc = q.FieldByName("DESCRIPTION"), cType = q.FieldByName("EV_TYPE");
    // The five GUID columns, in the order of the Guids rows of TBaseRow.
    const int cGuid[5] = {q.FieldByName("CLSID"), q.FieldByName("SRC_GUID"), q.FieldByName("CAT_GUID"),
                          q.FieldByName("EV_GUID"), q.FieldByName("EVCLASS_GUID")};
    QByteArray blob;
    // off is the size of bytes before the append, so it locates the string. A zero length stores
    // the offset and inserts nothing.
    auto keep = [&bytes](const char* s, unsigned n, quint32& off, quint32& len) {
      off = quint32(bytes.size());
      len = n;
      if (n)
        bytes.insert(bytes.end(), s, s + n);
    };
    while (!q.Eof()) {
      TBaseRow r{};
      r.LogId = q.AsInt(cLog);
      r.EvtDate = q.AsDateTime(cDate);
      for (int i = 0; i < 5; ++i) {
        unsigned n = 0;
        // A null value or any length other than 16 leaves the GUID at the zeros from
        // value-initialisation.
        const char* g = q.RawData(cGuid[i], n);
        if (g && n == 16)
          memcpy(r.Guids[i], g, 16);
      }
      unsigned n = 0;
      const char* s = q.RawData(cDesc, n);
      // A null column is kept as an empty string.
      keep(s, s ? n : 0, r.Desc, r.DescLen);
      s = q.RawData(cType, n);
      keep(s, s ? n : 0, r.EvType, r.EvTypeLen);
      // The same QByteArray is reused for each row's blob.
      q.ReadBlob(cData, blob);
      keep(blob.constData(), unsigned(blob.size()), r.Data, r.DataLen);
      b.BlobBytes += blob.size();
      rows.push_back(r);
      q.Next();
    }
    q.Close();
    tr.Commit();
    db.Detach();
  }
  // Measured after the block closes, so the destructors of the query, transaction and database are
  // included in the time.
  b.Seconds = Sec(t);
  b.CpuSeconds = ThreadCpu() - cpu0;
  b.Rows = qint64(rows.size());
  return b;
}

// Newest event of the log (UTC), or 0 when the log is empty.
double NewestEvent(const TDBThreadParams& p)
{
  TDBThread w(p);
  double newest = 0;
  // MAX over an empty table returns one NULL row, so newest stays 0.
  w.OnData = [&newest](TDataSet* ds) {
    if (!ds->Eof() && !ds->IsNull(0))
      newest = ds->AsDateTime(0);
  };
  w.SetSQL(QStringLiteral("SELECT MAX(EVT_DATE) FROM EVT_LOG"));
  w.RunAndWait();
  return newest;
}

void Line(const char* what, const QString& value)
{
  // The label is left-aligned and padded to 44 columns so that the values line up.
  std::printf("%-44s %s\n", what, value.toUtf8().constData());
}

QString Ratio(double a, double b, double target)
{
  if (b <= 0)
    return QStringLiteral("-");
  const double r = a / b;
  return QStringLiteral("%1 (target <= %2)%3")
      .arg(r, 0, 'f', 2).arg(target, 0, 'f', 2).arg(r <= target ? "" : "  OVER");
}

int Usage()
{
  std::fprintf(stderr, "usage: evtbench DATABASE [--etd DIR] [--copy-rows N] [--no-warmup] [--tmp DIR]\n");
  return 2;
}

} // namespace

int main(int argc, char** argv)
{
  // Runs without a display unless a platform is already set.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  TOptions o;
  const QStringList args = app.arguments();
  // The last non-option argument becomes the database. An option that needs a value but comes last
  // falls through to Usage, and a non-numeric row count parses as 0.
  for (int i = 1; i < args.size(); ++i) {
    const QString& a = args[i];
    if (a == "--etd" && i + 1 < args.size()) o.EtdDir = args[++i];
    else if (a == "--tmp" && i + 1 < args.size()) o.TmpDir = args[++i];
    else if (a == "--copy-rows" && i + 1 < args.size()) o.CopyRows = args[++i].toInt();
    else if (a == "--no-warmup") o.Warmup = false;
    else if (a.startsWith("--")) return Usage();
    else o.Database = a;
  }
  if (o.Database.isEmpty())
    return Usage();
  // The default definitions directory is the ETD directory beside the executable; a trailing slash
  // is added for LoadLibraries.
  if (o.EtdDir.isEmpty())
    o.EtdDir = QCoreApplication::applicationDirPath() + "/ETD/";
  if (!o.EtdDir.endsWith('/'))
    o.EtdDir += '/';

  try {
    // Classic mode lets the generator write the same file while we read it.
    FbUseClassicRoot();

    TImageList images;
    TEvtRegistry registry;
    registry.EvtImages = &images;
    registry.LoadLibraries(o.EtdDir);
    if (registry.LibCount() == 0)
      throw EAppError("no definition library in " + o.EtdDir);

    TdmMain dm;
    dm.dbMain.DatabaseName = QFile::encodeName(o.Database);
    // ISC_USER and ISC_PASSWORD override the built-in defaults when they are set and not empty.
    dm.dbMain.UserName = qgetenv("ISC_USER").isEmpty() ? QByteArray("SYSDBA") : qgetenv("ISC_USER");
    dm.dbMain.PassWord = qgetenv("ISC_PASSWORD").isEmpty() ? QByteArray("masterkey") : qgetenv("ISC_PASSWORD");
    if (!dm.Connect())
      throw EAppError("cannot connect to " + o.Database);
    dm.LoadDictionaries(registry);
    const TDBThreadParams params = ThreadParams;

    // The selection right after a rebuild of the filter tree: everything checked.
    TFilterTreeModel tree;
    tree.BuildTree(registry, false);
    TEventQuerySelection sel;
    tree.CollectSelection(sel.CheckedSources, sel.UncheckedSources, sel.Categories, sel.Events);
    const TEventQueryPlan plan = PlanEventQueries(sel.CheckedSources, sel.UncheckedSources, sel.Categories, sel.Events);
    // The baseline runs plan.Texts.first(), so a plan with more than one text would not match the
    // event path.
    if (plan.Texts.size() != 1)
      throw EAppError(QStringLiteral("expected one query for all sources, got %1").arg(plan.Texts.size()));

    const double newestUtc = NewestEvent(params);
    // The window is built in local time: the newest event in local time is the end, and seven days
    // earlier is the start. Both ends go back to UTC for the baseline query, while the runner
    // takes the local values.
    const double endLocal = UtcToLocal(newestUtc);
    const double startLocal = endLocal - 7.0;
    const double startUtc = LocalToUtc(startLocal), endUtc = LocalToUtc(endLocal);

    std::printf("Database: %s\nSources %lld, categories %lld, events %lld in the selection\n\n",
                qPrintable(o.Database), (long long)sel.CheckedSources.size(), (long long)sel.Categories.size(),
                (long long)sel.Events.size());

    // The result is discarded; this pass only warms the caches before the measured run.
    if (o.Warmup)
      RunBaseline(params, plan.Texts.first(), startUtc, endUtc); // file cache and server warm for both
    const TBaseline base = RunBaseline(params, plan.Texts.first(), startUtc, endUtc);

    // The viewer's event path: QueryEvents' run into the grid model, sorted once at the end.
    TEventGridModel model;
    model.SetImages(&images);
    // Taken before the load, so the heap growth covers the fetched rows and the model.
    const qint64 heapBefore = HeapInUse();
    QElapsedTimer t;
    t.start();
    model.BeginUpdate();
    model.Clear();
    // Auto-sort stays off while rows are appended. Turning it back on after fetchSec sorts once,
    // so pathSec minus fetchSec is the final sort.
    model.SetAutoSort(false);
    TEventQueryRunner runner(registry, params);
    try {
      runner.Run(sel, startLocal, endLocal, false);
    } catch (...) {
      model.AppendRows(std::move(runner.Rows)); // rows fetched before an error stay
      throw;
    }
    // The records move into the model whole: no copy of a million rows.
    model.AppendRows(std::move(runner.Rows));
    const double fetchSec = Sec(t);
    model.SetAutoSort(true);
    model.EndUpdate();
    const double pathSec = Sec(t);
    const qint64 heapAfter = HeapInUse();

    Line("Rows (baseline / event path)", QStringLiteral("%1 / %2").arg(base.Rows).arg(model.RowCount()));
    Line("Baseline: fetch rows and blobs", QStringLiteral("%1 s (processor %2 s)")
                                               .arg(base.Seconds, 0, 'f', 3).arg(base.CpuSeconds, 0, 'f', 3));
    Line("Event path: query, rows, model, sort", QStringLiteral("%1 s").arg(pathSec, 0, 'f', 3));
    Line("  of which the final sort by date", QStringLiteral("%1 s").arg(pathSec - fetchSec, 0, 'f', 3));
    Line("  GUI thread waiting for rows / building",
         QStringLiteral("%1 s / %2 s").arg(runner.FetchStats().WaitSeconds, 0, 'f', 3)
             .arg(runner.FetchStats().ConsumeSeconds, 0, 'f', 3));
    Line("  processor time: fetching / building thread",
         QStringLiteral("%1 s / %2 s").arg(runner.FetchStats().FetchCpuSeconds, 0, 'f', 3)
             .arg(runner.FetchStats().ConsumeCpuSeconds, 0, 'f', 3));
    // The event path may take at most 1.25 times the baseline's wall-clock time.
    Line("Event path / baseline", Ratio(pathSec, base.Seconds, 1.25));
    if (base.Rows != model.RowCount())
      Line("WARNING", QStringLiteral("row counts differ"));

    std::printf("\n");
    // Each column's grid sort is measured against a plain std::stable_sort, with a ratio target of
    // 4.
    for (const TSortBench& s : BenchColumnSorts(model)) {
      const QString what = QStringLiteral("Sort column %1: grid / std::stable_sort").arg(s.Column);
      Line(what.toUtf8().constData(),
           QStringLiteral("%1 ms / %2 ms = %3").arg(s.GridMs, 0, 'f', 1).arg(s.PlainMs, 0, 'f', 1)
               .arg(Ratio(s.GridMs, s.PlainMs, 4.0)));
    }

    std::printf("\n");
    const TCopyBench copy = BenchCopyText(model, o.CopyRows);
    Line("Ctrl+C text of rows", QStringLiteral("%1 rows, %2 chars: %3 ms")
                                      .arg(copy.Rows).arg(copy.Chars).arg(copy.Ms, 0, 'f', 1));

    // QTemporaryDir replaces the XXXXXX in the template and removes the directory when it goes out
    // of scope.
    QTemporaryDir tmp(o.TmpDir.isEmpty() ? QDir::tempPath() + "/evtbench-XXXXXX" : o.TmpDir + "/evtbench-XXXXXX");
    const TExportBench csv = BenchExportCsv(model, tmp.path());
    if (csv.Ok) {
      Line("CSV export / plain buffered write",
           QStringLiteral("%1 ms / %2 ms (%3 bytes, median of %4), ratio %5 (target <= 1.50)")
               .arg(csv.CsvMs, 0, 'f', 1).arg(csv.PlainMs, 0, 'f', 1).arg(csv.Bytes).arg(csv.Rounds)
               .arg(csv.PlainMs > 0 ? csv.CsvMs / csv.PlainMs : 0, 0, 'f', 2));
      // The bytes in one write: what is left once no line is formatted.
      Line("  the same bytes in one write",
           QStringLiteral("%1 ms, export / one write %2")
               .arg(csv.BlockMs, 0, 'f', 1).arg(csv.BlockMs > 0 ? csv.CsvMs / csv.BlockMs : 0, 0, 'f', 2));
    } else {
      Line("CSV export", "failed: " + csv.Error);
    }

    std::printf("\n");
    const TMemoryBench mem = MeasureRowMemory(model);
    Line("Memory of the loaded rows", QStringLiteral("%1 bytes (records %2, order %3, texts %4)")
                                          .arg(mem.TotalBytes).arg(mem.RecordBytes).arg(mem.OrderBytes)
                                          .arg(mem.TextBytes));
    Line("Bytes per row (counted)", QStringLiteral("%1 (target <= 300)%2")
                                        .arg(mem.BytesPerRow, 0, 'f', 1).arg(mem.BytesPerRow <= 300 ? "" : "  OVER"));
    // Printed only when the heap grew and rows exist, which also avoids dividing by zero.
    if (heapAfter > heapBefore && model.RowCount() > 0)
      Line("Bytes per row (heap growth during the load)",
           QString::number(double(heapAfter - heapBefore) / model.RowCount(), 'f', 1));
    // Reached only on success; any exception skips it, is reported on stderr, and the program
    // exits with 1.
    dm.Disconnect();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "evtbench: %s\n", ExceptionText(e).toUtf8().constData());
    return 1;
  }
  return 0;
}
