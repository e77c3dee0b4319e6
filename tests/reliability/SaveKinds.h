/*
 * Helpers for the interrupted-save tests that write each kind of saved file as version 1 or 2 and
 * later tell which version a file holds. SaveKind picks a writer from the kind text ("raw", "csv",
 * "settings", "state", with any other text meaning the database list). WhichKind picks the
 * matching reader, which returns 1 or 2 only when the file equals that version in full, and 0
 * otherwise. Both the saver child and the test process call the same builders, so both sides
 * derive identical expected data from the version number alone.
 */
#pragma once
// The files the program rewrites, each in two versions ("A" and "B")
// that differ in content and size, for the interrupted-save tests: the saver
// child writes them in turn, the test reads whatever is left.
#include "app/core/FormState.h"
#include "app/core/TSettings.h"
#include "app/core/UFunc.h"
#include "browser/GridActions.h"
#include "browser/GridOutput.h"
#include "browser/TEventGrid.h"
#include "browser/TEventGridModel.h"
#include "databases/BaseList.h"

#include <QBuffer>
#include <QFile>

#include <QString>
#include <QWidget>

namespace rel {

// Large enough that a write takes a while and a kill lands inside it.
constexpr int BigText = 256 * 1024;
// The two list versions hold 1 and 60 records. WhichList first uses the record count to choose
// which version to compare against.
constexpr int ListA = 1, ListB = 60;

inline void SetSettings(TSettings& s, int v) {
  // v == 1 gives the A values, and any other v gives the B values.
  s.SetUpdatePeriod(v == 1 ? 11 : 2222);
  s.SetTimeInterval(v == 1 ? 1 : 22);
  s.SetDBIndex(v == 1 ? 1 : 22);
  s.SetSortColumn(v == 1 ? 1 : 2);
}
// 1 or 2 for a file holding A or B; 0 for anything else.
inline int WhichSettings(const QString& file) {
  TSettings s(file, true);
  // All four fields must match, so a file mixing A and B values gives 0.
  if (s.UpdatePeriod() == 11 && s.TimeInterval() == 1 && s.DBIndex() == 1 && s.SortColumn() == 1) return 1;
  if (s.UpdatePeriod() == 2222 && s.TimeInterval() == 22 && s.DBIndex() == 22 && s.SortColumn() == 2) return 2;
  return 0;
}

// Bind registers lambdas that capture this, so the object must outlive every Save or Restore on
// that storage.
struct TStateProps {
  int Seq = 0;
  QString Text;
  void Bind(TFormStorage& st) {
    st.AddIntProperty(QStringLiteral("Seq"), [this] { return Seq; }, [this](int v) { Seq = v; });
    st.AddProperty(QStringLiteral("pnl.Text"), [this] { return Text; }, [this](const QString& v) { Text = v; });
  }
};
inline void SaveState(const QString& file, int v) {
  QWidget form;
  form.setObjectName(QStringLiteral("fmMain"));
  form.setGeometry(10, 10, v == 1 ? 300 : 600, 200);
  TStateProps p;
  p.Seq = v;
  // Version A is a quarter of BigText in 'A'; version B is the full BigText in a non-ASCII letter.
  p.Text = QString(v == 1 ? BigText / 4 : BigText, v == 1 ? u'A' : u'Б');
  TFormStorage st;
  st.SetFileName(file);
  p.Bind(st);
  st.Save(&form);
}
inline int WhichState(const QString& file) {
  QWidget form;
  form.setObjectName(QStringLiteral("fmMain"));
  TStateProps p;
  TFormStorage st;
  st.SetFileName(file);
  p.Bind(st);
  st.Restore(&form);
  // The width checks that the form geometry was restored along with the properties.
  if (p.Seq == 1 && p.Text == QString(BigText / 4, u'A') && form.width() == 300) return 1;
  if (p.Seq == 2 && p.Text == QString(BigText, u'Б') && form.width() == 600) return 2;
  return 0;
}

inline std::vector<TBaseRec> MakeList(int v) {
  std::vector<TBaseRec> list;
  const int n = v == 1 ? ListA : ListB;
  for (int i = 0; i < n; ++i) {
    TBaseRec r = NewBaseRec();
    // The alias carries both v and i, so records from A and B never match each other.
    PutFieldText(r.Alias, QStringLiteral("База %1-%2").arg(v).arg(i));
    PutFieldText(r.Path, QStringLiteral("/data/db%1.fdb").arg(i));
    PutFieldText(r.User, QStringLiteral("SYSDBA"));
    PutFieldText(r.Password, QStringLiteral("pw%1").arg(i));
    r.Port = quint16(3050 + i);
    list.push_back(r);
  }
  return list;
}
inline int WhichList(const QString& file) {
  std::vector<TBaseRec> out;
  if (LoadBaseFile(file, nullptr, out) != TBaseLoad::Ok) return 0;
  // After the count picks a version, each record's alias, password and port must equal the
  // regenerated list. Path and user are not checked.
  const int v = int(out.size()) == ListA ? 1 : int(out.size()) == ListB ? 2 : 0;
  if (!v) return 0;
  const std::vector<TBaseRec> want = MakeList(v);
  for (size_t i = 0; i < out.size(); ++i)
    if (GetFieldText(out[i].Alias) != GetFieldText(want[i].Alias) ||
        GetFieldText(out[i].Password) != GetFieldText(want[i].Password) || out[i].Port != want[i].Port)
      return 0;
  return v;
}

// A small file through the shared atomic writer (small writes are buffered).
inline QByteArray RawBytes(int v) { return QByteArray(v == 1 ? 100 : 300, v == 1 ? 'a' : 'b'); }
inline int WhichRaw(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QByteArray b = f.readAll();
  // Exact byte comparison with either version.
  return b == RawBytes(1) ? 1 : b == RawBytes(2) ? 2 : 0;
}

// The CSV export through the export action: one row, or rows enough for many
// batches and several writes.
constexpr int CsvRowsA = 1, CsvRowsB = 120000;
inline void FillGrid(TEventGrid& g, int v) {
  std::vector<TNodeEvtData> rows;
  const int n = v == 1 ? CsvRowsA : CsvRowsB;
  for (int i = 0; i < n; ++i) {
    TNodeEvtData r;
    // Adds one second per row, written as a fraction of a day.
    r.EvtDate = 43000 + i / 86400.0;
    r.ObjName = QStringLiteral("Стрелка %1").arg(i % 50);
    r.EvtType = QStringLiteral("Перевод");
    r.DataText = QStringLiteral("Положение \"%1\" (%2)").arg(v).arg(i);
    rows.push_back(std::move(r));
  }
  // BeginUpdate and EndUpdate bracket the clear and the append.
  g.BeginUpdate();
  g.Model()->Clear();
  g.Model()->AppendRows(std::move(rows));
  g.EndUpdate();
}
inline void SaveCsv(const QString& file, int v) {
  TEventGrid g;
  FillGrid(g, v);
  TGridActionUi ui;
  ui.AskFileName = [&](QWidget*, const TSaveDialogParams&) { return file; };
  ui.Info = [](const QString&, QWidget*) {};
  // Error throws EAppError so that a failed export reaches the caller, as in the saver child's
  // limit mode.
  ui.Error = [](const QString& text, QWidget*) { throw EAppError(text); };
  actExportExecute(nullptr, g, ui);
}
inline int WhichCsv(const QString& file) {
  QFile f(file);
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QByteArray b = f.readAll();
  for (int v = 1; v <= 2; ++v) {
    TEventGrid g;
    FillGrid(g, v);
    QBuffer expected;
    expected.open(QIODevice::WriteOnly);
    // Renders each version's expected CSV into memory and compares the whole file against it. This
    // rebuilds up to 120000 rows per call.
    WriteCsv(*g.Model(), g.VisibleColumnsByIndex(), expected);
    if (b == expected.data()) return v;
  }
  return 0;
}

inline void SaveKind(const QString& kind, const QString& file, int v) {
  if (kind == u"raw") {
    WriteFileAtomic(file, RawBytes(v));
  } else if (kind == u"csv") {
    SaveCsv(file, v);
  } else if (kind == u"settings") {
    TSettings s(file, false);
    SetSettings(s, v);
    s.Save();
  } else if (kind == u"state") {
    SaveState(file, v);
  } else {
    // Any kind other than the four named ones is treated as the database list.
    SaveBaseFile(file, MakeList(v), 0);
  }
}
inline int WhichKind(const QString& kind, const QString& file) {
  if (kind == u"raw") return WhichRaw(file);
  if (kind == u"csv") return WhichCsv(file);
  if (kind == u"settings") return WhichSettings(file);
  if (kind == u"state") return WhichState(file);
  return WhichList(file);
}

} // namespace rel
