/*
 * Times the grid model's own work next to plain standard-library baselines on the same data:
 * column sorts against std::stable_sort of extracted keys, the clipboard text of leading rows, the
 * CSV export against buffered and single-block writes of its own bytes, and the rows' heap
 * footprint. Only BenchColumnSorts changes the model, leaving it sorted by date descending with
 * its auto-sort setting restored.
 */
#include "browser/GridBench.h"
#include "browser/GridOutput.h"
#include "browser/TEventGridModel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <unordered_set>
#include <unistd.h>
#include <utility>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

using namespace EvtGrid;

namespace {

double MsOf(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  // With an even count the two middle values are averaged: {1, 2, 4, 9} gives (2 + 4) / 2 = 3.
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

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
  // Auto-sorting is held off for the run and the caller's setting put back at the end; the grid
  // time covers SortNow alone.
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
  // At most the model's row count; sel then lists grid rows 0..Rows-1 in order.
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

TExportBench BenchExportCsv(const TEventGridModel& model, const QString& folder, int rounds) {
  TExportBench b;
  const QDir dir(folder);
  int seq = 0;
  // Every write goes to a new file, with the earlier ones removed and the
  // disk caught up beforehand, so no step pays for another's write-back.
  auto freshFile = [&] {
    // Each call wipes every file matching *grid-bench*, hidden ones included, syncs the disk and
    // returns the next numbered name.
    for (const QString& f : dir.entryList({QStringLiteral("*grid-bench*")}, QDir::Files | QDir::Hidden))
      QFile::remove(dir.filePath(f));
    ::sync();
    return dir.filePath(QStringLiteral("grid-bench-%1.csv").arg(++seq));
  };
  std::vector<double> csvMs, linesMs, blockMs;
  try {
    QByteArray bytes;
    std::vector<std::pair<qsizetype, qsizetype>> lines; // (start, length) of each line
    // At least one round runs even when rounds is zero or negative.
    for (int round = 0; round < std::max(1, rounds); ++round) {
      QString file = freshFile();
      QElapsedTimer t;
      t.start();
      ExportCsv(model, {0, 1, 2, 3, 4}, file);
      csvMs.push_back(MsOf(t));
      // Only the first export is read back; its bytes and line table feed the other two writes in
      // every round.
      if (bytes.isEmpty()) {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read back the export");
        bytes = in.readAll();
        // Each (start, length) piece ends with and keeps its CR LF, so the pieces written one by
        // one repeat the export's lines.
        for (qsizetype at = 0, i = 0; i + 1 < bytes.size(); ++i)
          if (bytes[i] == '\r' && bytes[i + 1] == '\n') {
            lines.emplace_back(at, i + 2 - at);
            at = i + 2;
          }
        b.Bytes = bytes.size();
      }

      // Plain buffered write: the same lines handed one by one to a buffered file.
      file = freshFile();
      t.restart();
      QFile f(file);
      if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the plain file");
      for (const auto& [at, len] : lines)
        if (f.write(bytes.constData() + at, len) != len) throw std::runtime_error("plain write failed");
      f.close();
      // The buffered QFile writes its remainder on close, so the error is checked after closing.
      if (f.error() != QFileDevice::NoError) throw std::runtime_error("plain write failed");
      linesMs.push_back(MsOf(t));

      // The floor: all the bytes in one write.
      file = freshFile();
      t.restart();
      QFile whole(file);
      if (!whole.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || whole.write(bytes) != bytes.size())
        throw std::runtime_error("block write failed");
      whole.close();
      blockMs.push_back(MsOf(t));
    }
    b.CsvMs = Median(csvMs);
    b.PlainMs = Median(linesMs);
    b.BlockMs = Median(blockMs);
    b.Rounds = int(csvMs.size());
    b.Ok = true;
  } catch (const std::exception& e) {
    // On any failure Ok stays false, the medians stay zero and the message lands in Error.
    b.Error = QString::fromLocal8Bit(e.what());
  }
  freshFile();
  return b;
}

namespace {

// Bytes one string's heap block takes: 0 without a data block or for a shared block already seen.
// On glibc the allocator's usable size plus one size_t of chunk header; elsewhere header plus
// capacity and terminator in UTF-16 units, plus 8, rounded up to 16, so a raw 50 bytes gives (50 +
// 23) / 16 * 16 = 64.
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
