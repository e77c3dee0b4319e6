#pragma once
// Timings of the grid's own work on a filled model, next to the plain standard
// operation on the same data, for the benchmark program to print.
#include <QString>
#include <vector>

class TEventGridModel;

struct TSortBench {
  int Column = 0;
  double GridMs = 0;  // the model's sort of its rows by the column, ascending
  double PlainMs = 0; // std::stable_sort of the same keys (ints, doubles, strings compared ordinally)
};
// Sorts by each of the five columns in turn (each starting from the order the
// previous one left); afterwards the model is sorted by date, descending again.
std::vector<TSortBench> BenchColumnSorts(TEventGridModel& model);

struct TCopyBench {
  int Rows = 0;
  double Ms = 0;
  qsizetype Chars = 0;
};
// The clipboard text of the first `rows` grid rows with all columns.
TCopyBench BenchCopyText(const TEventGridModel& model, int rows = 100000);

struct TExportBench {
  // Medians over the rounds.
  double CsvMs = 0;   // ExportCsv of every row with all columns
  double PlainMs = 0; // the same bytes, line by line through a buffered QFile
  double BlockMs = 0; // the same bytes in one write (the floor of any export)
  qint64 Bytes = 0;
  int Rounds = 0;
  bool Ok = false;
  QString Error;
};
// Writes into `folder` (which must exist) and removes its files afterwards.
// Each round times the three writes in turn, each into a new file.
TExportBench BenchExportCsv(const TEventGridModel& model, const QString& folder, int rounds = 5);

struct TMemoryBench {
  qint64 Rows = 0;
  qint64 RecordBytes = 0; // the record vector (its capacity)
  qint64 OrderBytes = 0;  // the sort permutation
  qint64 TextBytes = 0;   // the texts' heap blocks, a shared text counted once
  qint64 TotalBytes = 0;
  double BytesPerRow = 0;
};
TMemoryBench MeasureRowMemory(const TEventGridModel& model);
