#include "browser/GridBench.h"
#include "browser/GridOutput.h"
#include "browser/TEventGridModel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <numeric>
#include <unordered_set>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace EvtGrid;

namespace {

double MsOf(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

template <class T>
double TimePlainSort(std::vector<T>& keys) {
  QElapsedTimer t;
  t.start();
  std::stable_sort(keys.begin(), keys.end());
  return MsOf(t);
}

} // namespace

std::vector<TSortBench> BenchColumnSorts(TEventGridModel& model) {
  std::vector<TSortBench> out;
  const bool autoSort = model.AutoSort();
  model.SetAutoSort(false);
  const int n = model.RowCount();
  for (int col = 0; col < ColumnCount; ++col) {
    TSortBench b;
    b.Column = col;
    // The plain keys, taken in the grid order the model's sort starts from.
    if (col == colCat) {
      std::vector<qint32> k(static_cast<size_t>(n));
      for (int r = 0; r < n; ++r) k[size_t(r)] = model.Row(r).CatImageIndex;
      b.PlainMs = TimePlainSort(k);
    } else if (col == colDate) {
      std::vector<double> k(static_cast<size_t>(n));
      for (int r = 0; r < n; ++r) k[size_t(r)] = model.Row(r).EvtDate;
      b.PlainMs = TimePlainSort(k);
    } else {
      std::vector<QString> k(static_cast<size_t>(n));
      for (int r = 0; r < n; ++r) {
        const TNodeEvtData& d = model.Row(r);
        k[size_t(r)] = col == colObj ? d.ObjName : (col == colEvt ? d.EvtType : d.DataText);
      }
      b.PlainMs = TimePlainSort(k);
    }
    model.SetSort(col, Qt::AscendingOrder);
    QElapsedTimer t;
    t.start();
    model.SortNow();
    b.GridMs = MsOf(t);
    out.push_back(b);
  }
  model.SetSort(colDate, Qt::DescendingOrder);
  model.SortNow();
  model.SetAutoSort(autoSort);
  return out;
}

TCopyBench BenchCopyText(const TEventGridModel& model, int rows) {
  TCopyBench b;
  b.Rows = std::min(rows, model.RowCount());
  std::vector<int> sel(size_t(b.Rows));
  std::iota(sel.begin(), sel.end(), 0);
  const std::vector<int> cols = {0, 1, 2, 3, 4};
  QElapsedTimer t;
  t.start();
  const QString text = BuildCopyText(model, sel, cols);
  b.Ms = MsOf(t);
  b.Chars = text.size();
  return b;
}

TExportBench BenchExportCsv(const TEventGridModel& model, const QString& folder) {
  TExportBench b;
  const QString csv = QDir(folder).filePath(QStringLiteral("grid-bench.csv"));
  const QString plain = QDir(folder).filePath(QStringLiteral("grid-bench-plain.csv"));
  try {
    QElapsedTimer t;
    t.start();
    ExportCsv(model, {0, 1, 2, 3, 4}, csv);
    b.CsvMs = MsOf(t);

    QFile in(csv);
    if (!in.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read back the export");
    const QByteArray bytes = in.readAll();
    in.close();
    b.Bytes = bytes.size();

    // Plain: the same bytes, written in the export's chunk size through a buffered file.
    t.restart();
    QFile f(plain);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot write the plain file");
    constexpr qint64 Chunk = 256 * 1024;
    for (qint64 at = 0; at < bytes.size(); at += Chunk)
      if (f.write(bytes.constData() + at, std::min(Chunk, bytes.size() - at)) < 0)
        throw std::runtime_error("plain write failed");
    f.close();
    b.PlainMs = MsOf(t);

    // The same bytes through the atomic replace the export uses (temporary file, sync, rename).
    t.restart();
    QSaveFile sf(plain);
    if (!sf.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the plain file");
    for (qint64 at = 0; at < bytes.size(); at += Chunk)
      if (sf.write(bytes.constData() + at, std::min(Chunk, bytes.size() - at)) < 0)
        throw std::runtime_error("plain write failed");
    if (!sf.commit()) throw std::runtime_error("plain commit failed");
    b.PlainSavedMs = MsOf(t);
    b.Ok = true;
  } catch (const std::exception& e) {
    b.Error = QString::fromLocal8Bit(e.what());
  }
  QFile::remove(csv);
  QFile::remove(plain);
  return b;
}

namespace {

qint64 HeapBlockBytes(const QString& s, std::unordered_set<const void*>& shared) {
  const auto* d = const_cast<QString&>(s).data_ptr().d_ptr();
  if (!d) return 0; // empty or static text
  if (!s.isDetached() && !shared.insert(d).second) return 0;
#if defined(__GLIBC__)
  return qint64(malloc_usable_size(const_cast<void*>(static_cast<const void*>(d)))) + qint64(sizeof(size_t));
#else
  const qint64 raw = qint64(sizeof(QArrayData)) + (s.capacity() + 1) * 2;
  return (raw + 8 + 15) / 16 * 16;
#endif
}

} // namespace

TMemoryBench MeasureRowMemory(const TEventGridModel& model) {
  TMemoryBench m;
  const auto& rows = model.Rows();
  m.Rows = qint64(rows.size());
  m.RecordBytes = qint64(rows.capacity() * sizeof(TNodeEvtData));
  m.OrderBytes = qint64(model.Order().capacity() * sizeof(uint32_t));
  std::unordered_set<const void*> shared;
  for (const TNodeEvtData& r : rows)
    m.TextBytes += HeapBlockBytes(r.ObjName, shared) + HeapBlockBytes(r.EvtType, shared) +
                   HeapBlockBytes(r.DataText, shared);
  m.TotalBytes = m.RecordBytes + m.OrderBytes + m.TextBytes;
  m.BytesPerRow = m.Rows ? double(m.TotalBytes) / double(m.Rows) : 0;
  return m;
}
