// The event query end to end on an in-process database made from the schema
// script, with the shipped demo definition libraries: rows, names, pictures,
// decoded and hexadecimal data, the time window and failures midway.
#include <QtTest>
#include <QApplication>
#include <QDateTime>
#include <QProgressDialog>
#include <QTemporaryDir>

#include "app/core/ImageList.h"
#include "database/FbAccess.h"
#include "database/TDBThread.h"
#include "database/query/TEventQueryRunner.h"
#include "database/query/TQueryProgressDialog.h"
#include "database/query/TEventRowFetcher.h"
#include "database/query/TimeConv.h"
#include "definitions/TDataStream.h"
#include "definitions/TEvtRegistry.h"
#include "etd/demo/DemoCatalog.h"
#include "tools/FbScript.h"

namespace {

double Dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
  return UnixMsToDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC).toMSecsSinceEpoch());
}

QByteArray GuidHex(const GUID& g)
{
  return GuidToTextOrderBytes(g).toHex().toUpper();
}

// A progress window that records what the run shows and cancels on request.
class TRecordingProgress : public TEventQueryProgress {
public:
  int CancelAtStep = -1; // position at which the user presses Cancel
  int Max = -2;
  QStringList Texts;
  int Flushes = 0, Starts = 0, Closes = 0;
  bool cancelled = false;
  void Start(int maximum) override { Max = maximum; ++Starts; cancelled = false; }
  void Step(int position, const QString& text) override
  {
    Texts << text;
    if (position == CancelAtStep)
      cancelled = true;
  }
  void Flush() override { ++Flushes; }
  bool Cancelled() const override { return cancelled; }
  void Close() override { ++Closes; }
};

} // namespace

class TstEventQueryRun : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void cleanupTestCase();
  void rowsOfOneQuery();
  void timeWindowIsLocal();
  void groupsProgressAndCancel();
  void excludeCancelledFetchesNothing();
  void failingGroupKeepsEarlierRows();
  void failingFetchKeepsEarlierRows();
  void progressWindow();
  void keptStreamOwnsItsBytes();
  void bigDataBlobs();
  void longIdLists();

private:
  void Exec(const QByteArray& sql) { m_db.ExecuteImmediate(sql); }
  void AddSources(int firstId, int count);
  TEventQuerySelection AllSources() const;

  QTemporaryDir m_dir;
  TFbDatabase m_db;
  TDBThreadParams m_params;
  TImageList m_images;
  TEvtRegistry m_registry;
  std::vector<QByteArray> m_srcIds;
};

void TstEventQueryRun::initTestCase()
{
  // The expected local times below are those of a zone at UTC+3 without daylight saving.
  qputenv("TZ", "Europe/Moscow");
  ResetTimeZoneCache();

  const QString etd = qEnvironmentVariable("EVT_BIN_DIR") + "/ETD/";
  m_registry.EvtImages = &m_images;
  m_registry.LoadLibraries(etd);
  QVERIFY2(m_registry.ClassEvtCount() > 0, qPrintable("no demo libraries in " + etd));

  QVERIFY(m_dir.isValid());
  const QString path = m_dir.path() + "/events.fdb";
  FbCreateFromSchema(m_db, path, FbSchemaFile());
  m_params.DatabaseName = QFile::encodeName(path);
  m_params.UserName = "SYSDBA";
  m_params.PassWord = "masterkey";
  m_params.CharacterSet = "UNICODE_FSS";

  using namespace demo;
  Exec("INSERT INTO SRC_CLASSES VALUES (1, x'" + GuidHex(SC_SWITCH) + "', 'Стрелки')");
  Exec("INSERT INTO SRC_CLASSES VALUES (2, x'" + GuidHex(DB_SC_OLD) + "', 'Старые')");
  Exec("INSERT INTO EVT_CATEGORIES VALUES (1, 'Инфо', x'" + GuidHex(CAT_INFO) + "')");
  Exec("INSERT INTO EVT_CATEGORIES VALUES (2, 'Архив', x'" + GuidHex(DB_CAT_ARCHIVE) + "')");
  Exec("INSERT INTO EVT_CLASSES VALUES (1, x'" + GuidHex(EC_SWITCH) + "', 'Стрелки')");
  Exec("INSERT INTO EVT_CLASSES VALUES (2, x'" + GuidHex(DB_EC_OLD) + "', 'Старые')");
  Exec("INSERT INTO EVT_CLASSES VALUES (3, x'" + GuidHex(EC_CONTROLLER) + "', 'Контроллеры')");
  Exec("INSERT INTO EVTS VALUES (1, 1, 1, x'" + GuidHex(EV_SW_PLUS) + "', 'Плюс в базе')");
  Exec("INSERT INTO EVTS VALUES (2, 3, 1, x'" + GuidHex(EV_CT_DUMP) + "', 'Дамп в базе')");
  Exec("INSERT INTO EVTS VALUES (3, 2, 2, x'" + GuidHex(DB_EV_OLD1) + "', 'Снятое событие')");
  Exec("INSERT INTO EVTS VALUES (4, 3, 1, x'" + GuidHex(EV_CT_START) + "', 'Старт в базе')");
  // Source 1 is known to the registry (its name there differs from the database's);
  // source 2 is not.
  const QByteArray g1 = "00112233445566778899AABBCCDDEE01";
  const QByteArray g2 = "00112233445566778899AABBCCDDEE02";
  Exec("INSERT INTO SRCES VALUES (1, 1, x'" + g1 + "', 'Стрелка 1 в базе')");
  Exec("INSERT INTO SRCES VALUES (2, 2, x'" + g2 + "', 'Старое устройство 1')");
  auto* src = new TEvtSrc;
  src->Id = 1;
  src->ClassId = 1;
  src->Name = QStringLiteral("Стрелка 1");
  QVERIFY(GuidFromTextOrderBytes(QByteArray::fromHex(g1).constData(), 16, src->GUID));
  m_registry.AddSource(src);

  // One row of each kind on 2020-01-01, UTC.
  Exec("INSERT INTO EVT_LOG VALUES (1, '2020-01-01 10:00:00', 1, 1, x'0102')");        // decoded
  Exec("INSERT INTO EVT_LOG VALUES (2, '2020-01-01 10:00:01', 1, 2, x'01AB00')");      // no decoder: hex
  Exec("INSERT INTO EVT_LOG VALUES (3, '2020-01-01 10:00:02', 2, 3, x'FFFF')");        // unknown event
  Exec("INSERT INTO EVT_LOG VALUES (4, '2020-01-01 10:00:03', 1, 1, x'010203')");      // decoder refuses: hex
  Exec("INSERT INTO EVT_LOG VALUES (5, '2020-01-01 10:00:04', 1, 4, NULL)");           // decoded empty
  Exec("INSERT INTO EVT_LOG VALUES (6, '2020-01-01 08:59:59', 1, 1, x'0102')");        // before the window
  Exec("INSERT INTO EVT_LOG VALUES (7, '2020-01-01 09:00:00', 1, 2, x'')");            // first second of it
  m_srcIds = {"1", "2"};
}

void TstEventQueryRun::cleanupTestCase()
{
  m_registry.Clear();
  try { m_db.Detach(); } catch (...) {}
}

TEventQuerySelection TstEventQueryRun::AllSources() const
{
  TEventQuerySelection s;
  for (const QByteArray& id : m_srcIds)
    s.CheckedSources << QString::fromLatin1(id);
  return s;
}

void TstEventQueryRun::rowsOfOneQuery()
{
  TEventQueryRunner runner(m_registry, m_params);
  // Start 12:00 local = 09:00 UTC: row 6 lies before the window, row 7 on its edge.
  QVERIFY(runner.Run(AllSources(), Dt(2020, 1, 1, 12), Dt(2020, 1, 2), true));
  QCOMPARE(runner.QueryCount(), 1);
  std::map<int, TNodeEvtData> rows;
  for (const TNodeEvtData& r : runner.Rows)
    rows[r.LogID] = r;
  QCOMPARE(rows.size(), size_t(6));
  QVERIFY(!rows.count(6));

  using namespace demo;
  const TEvtClassEvt* plus = m_registry.FindClassEvt(EV_SW_PLUS);
  const TEvtClassEvt* start = m_registry.FindClassEvt(EV_CT_START);
  QVERIFY(plus && start);

  // Decoded by the library; names and pictures from the definitions.
  const TNodeEvtData& r1 = rows[1];
  QCOMPARE(r1.DataText, QStringLiteral("Положение: плюс (было: минус)"));
  QCOMPARE(r1.EvtType, plus->GetName());
  QCOMPARE(r1.ObjName, QStringLiteral("Стрелка 1"));
  QCOMPARE(r1.SrcImageIndex, m_registry.FindSrcClass(SC_SWITCH)->ImageIndex);
  QCOMPARE(r1.CatImageIndex, m_registry.FindCategory(CAT_INFO)->ImageIndex);
  QCOMPARE(r1.EvtImageIndex, m_registry.FindEvtClass(EC_SWITCH)->ImageIndex);
  QVERIFY(r1.SrcImageIndex >= 0 && r1.CatImageIndex >= 0 && r1.EvtImageIndex >= 0);
  QCOMPARE(r1.EvtDate, Dt(2020, 1, 1, 13));

  // No decoder: upper-case hexadecimal.
  QCOMPARE(rows[2].DataText, QStringLiteral("01AB00"));
  QCOMPARE(rows[2].EvtType, m_registry.FindClassEvt(EV_CT_DUMP)->GetName());
  QCOMPARE(rows[2].EvtImageIndex, m_registry.FindEvtClass(EC_CONTROLLER)->ImageIndex);

  // Unknown source, category, event class and event: the database's names, no data, picture 0.
  const TNodeEvtData& r3 = rows[3];
  QCOMPARE(r3.ObjName, QStringLiteral("Старое устройство 1"));
  QCOMPARE(r3.EvtType, QStringLiteral("Снятое событие"));
  QVERIFY(r3.DataText.isEmpty());
  QCOMPARE(r3.SrcImageIndex, 0);
  QCOMPARE(r3.CatImageIndex, 0);
  QCOMPARE(r3.EvtImageIndex, 0);
  QCOMPARE(r3.EvtDate, Dt(2020, 1, 1, 13, 0, 2));

  // A decoder that refuses data of the wrong size: hexadecimal instead.
  QCOMPARE(rows[4].DataText, QStringLiteral("010203"));
  // A decoder that succeeds with an empty text: empty, not hexadecimal.
  QVERIFY(rows[5].DataText.isEmpty());
  QCOMPARE(rows[5].EvtType, start->GetName());
  // An empty blob without a decoder: empty text.
  QVERIFY(rows[7].DataText.isEmpty());
  QCOMPARE(rows[7].EvtDate, Dt(2020, 1, 1, 12));

  // Rows of one event share the name's buffer.
  QVERIFY(rows[1].EvtType.constData() == rows[4].EvtType.constData());
}

void TstEventQueryRun::timeWindowIsLocal()
{
  // 13:00:00 .. 13:00:01 local = 10:00:00 .. 10:00:01 UTC: rows 1 and 2, both ends inclusive.
  TEventQueryRunner runner(m_registry, m_params);
  QVERIFY(runner.Run(AllSources(), Dt(2020, 1, 1, 13), Dt(2020, 1, 1, 13, 0, 1), false));
  QList<int> ids;
  for (const TNodeEvtData& r : runner.Rows)
    ids << r.LogID;
  std::sort(ids.begin(), ids.end());
  QCOMPARE(ids, (QList<int>{1, 2}));
}

void TstEventQueryRun::AddSources(int firstId, int count)
{
  for (int i = 0; i < count; ++i) {
    const int id = firstId + i;
    Exec("INSERT INTO SRCES VALUES (" + QByteArray::number(id) + ", 1, x'"
         + QByteArray::number(0xA0000000u + unsigned(id), 16).rightJustified(32, '0') + "', 'Источник "
         + QByteArray::number(id) + "')");
    Exec("INSERT INTO EVT_LOG VALUES (" + QByteArray::number(1000 + id) + ", '2021-06-01 00:00:00', "
         + QByteArray::number(id) + ", 1, x'0201')");
  }
}

void TstEventQueryRun::groupsProgressAndCancel()
{
  AddSources(100, 150); // sources 100..249, one event each on 2021-06-01
  QStringList checked, unchecked;
  for (int id = 100; id < 250; ++id)
    (id < 230 ? checked : unchecked) << QString::number(id);
  for (int id = 250; id < 400; ++id)
    unchecked << QString::number(id); // 130 checked, 170 unchecked: include, 5 groups
  const TEventQuerySelection sel{checked, unchecked, {}, {}};
  const double from = Dt(2021, 6, 1), to = Dt(2021, 6, 2);

  // Without progress (the timer's run): five queries, every row.
  {
    TEventQueryRunner runner(m_registry, m_params);
    TRecordingProgress progress;
    runner.Progress = &progress;
    QVERIFY(runner.Run(sel, from, to, false));
    QCOMPARE(runner.QueryCount(), 5);
    QCOMPARE(runner.RowCount(), qint64(130));
    QCOMPARE(progress.Starts, 0);
  }
  // Cancel while the ids of the third group are built: that group is still fetched.
  {
    TEventQueryRunner runner(m_registry, m_params);
    TRecordingProgress progress;
    progress.CancelAtStep = 70;
    runner.Progress = &progress;
    QVERIFY(!runner.Run(sel, from, to, true));
    QCOMPARE(runner.QueryCount(), 3);
    QCOMPARE(runner.RowCount(), qint64(90));
    QCOMPARE(progress.Max, 129);
    QCOMPARE(progress.Texts.size(), 90);
    QCOMPARE(progress.Texts.first(), QStringLiteral("Загрузка данных источника  1/130 ..."));
    QCOMPARE(progress.Texts.last(), QStringLiteral("Загрузка данных источника  90/130 ..."));
    QCOMPARE(progress.Closes, 1);
    // Each row comes from its group's own sources.
    for (const TNodeEvtData& r : runner.Rows)
      QVERIFY(r.LogID >= 1100 && r.LogID < 1190);
  }
  // The next run starts afresh; the whole list is walked and flushed once at the end.
  {
    TEventQueryRunner runner(m_registry, m_params);
    TRecordingProgress progress;
    runner.Progress = &progress;
    QVERIFY(runner.Run(sel, from, to, true));
    QCOMPARE(runner.QueryCount(), 5);
    QCOMPARE(progress.Texts.size(), 130);
    QCOMPARE(progress.Texts.last(), QStringLiteral("Загрузка данных источника  130/130 ..."));
    QCOMPARE(progress.Flushes, 1);
    QCOMPARE(progress.Closes, 1);
  }
  // Three groups: no progress window even when asked for.
  {
    TEventQueryRunner runner(m_registry, m_params);
    TRecordingProgress progress;
    runner.Progress = &progress;
    QVERIFY(runner.Run({checked.mid(0, 90), unchecked, {}, {}}, from, to, true));
    QCOMPARE(runner.QueryCount(), 3);
    QCOMPARE(progress.Starts, 0);
  }
}

void TstEventQueryRun::excludeCancelledFetchesNothing()
{
  QStringList checked, unchecked;
  for (int id = 0; id < 200; ++id)
    checked << QString::number(1000 + id);
  for (int id = 0; id < 130; ++id)
    unchecked << QString::number(5000 + id); // exclude, 5 groups, one query
  TEventQueryRunner runner(m_registry, m_params);
  TRecordingProgress progress;
  progress.CancelAtStep = 10;
  runner.Progress = &progress;
  QVERIFY(!runner.Run({checked, unchecked, {}, {}}, Dt(2020, 1, 1), Dt(2022, 1, 1), true));
  QCOMPARE(runner.QueryCount(), 0);
  QCOMPARE(runner.RowCount(), qint64(0));
}

void TstEventQueryRun::failingGroupKeepsEarlierRows()
{
  // The second group's id text makes the procedure fail: the first group's rows stay.
  QStringList checked;
  for (int id = 100; id < 130; ++id)
    checked << QString::number(id);
  checked << QStringLiteral("x");
  QStringList unchecked;
  for (int id = 0; id < 40; ++id)
    unchecked << QString::number(9000 + id);
  TEventQueryRunner runner(m_registry, m_params);
  try {
    runner.Run({checked, unchecked, {}, {}}, Dt(2021, 6, 1), Dt(2021, 6, 2), false);
    QFAIL("the failing group raised nothing");
  } catch (const EAppError& e) {
    QCOMPARE(e.message(), QStringLiteral("Ошибка получения данных"));
  }
  QCOMPARE(runner.RowCount(), qint64(30));
  QCOMPARE(runner.Rows.size(), size_t(30));
}

void TstEventQueryRun::failingFetchKeepsEarlierRows()
{
  // Rows are handed over in chunks of two; the fourth row of the result (by date)
  // breaks the fetch. The chunks before it are delivered, then the error follows.
  QString text = BuildEventQueryText(QString(), {}, {}, {});
  text.replace("WHERE EL.EVT_DATE BETWEEN :START_DATE AND :END_DATE",
               "WHERE EL.EVT_DATE BETWEEN :START_DATE AND :END_DATE AND EL.ID / (EL.ID - 4) <> 999");
  TEventQueryRunner runner(m_registry, m_params);
  runner.RowsPerChunk = 2;
  try {
    runner.FetchEventRows(text, {}, Dt(2020, 1, 1, 13), Dt(2020, 1, 1, 14));
    QFAIL("the failing fetch raised nothing");
  } catch (const EAppError& e) {
    QCOMPARE(e.message(), QStringLiteral("Ошибка получения данных"));
  }
  QList<int> ids;
  for (const TNodeEvtData& r : runner.Rows)
    ids << r.LogID;
  std::sort(ids.begin(), ids.end());
  QCOMPARE(ids, (QList<int>{1, 2, 3}));
}

void TstEventQueryRun::progressWindow()
{
  QWidget main;
  main.resize(800, 600);
  main.show();
  TQueryProgressDialog progress(&main);
  progress.Start(94);
  QProgressDialog* d = progress.Dialog();
  QVERIFY(d && d->isVisible());
  QVERIFY(!d->isModal());
  QCOMPARE(d->windowTitle(), QStringLiteral("Загрузка данных"));
  QCOMPARE(d->labelText(), QStringLiteral("Выбираю данные..."));
  QCOMPARE(d->maximum(), 94);
  progress.Step(94, SourceProgressText(94, 95));
  QCOMPARE(d->value(), 94);
  QCOMPARE(d->labelText(), QStringLiteral("Загрузка данных источника  95/95 ..."));
  QVERIFY(d->isVisible()); // reaching the maximum neither resets nor closes it
  d->cancel();
  QVERIFY(progress.Cancelled());
  progress.Start(10); // the next run is not cancelled
  QVERIFY(!progress.Cancelled());
  QVERIFY(d->isVisible());
  progress.Close();
  QVERIFY(!d->isVisible());
}

void TstEventQueryRun::keptStreamOwnsItsBytes()
{
  // Rows lend their chunk's bytes to the stream; a holder that keeps the stream
  // past the call must still read the row's data after the chunk is reused.
  char chunk[4] = {1, 2, 3, 4};
  auto* stream = new TDataStream(QByteArray::fromRawData(chunk, 4));
  stream->AddRef(); // a decoder keeps it
  stream->OwnData();
  stream->Release();
  std::memset(chunk, 0xEE, sizeof chunk);
  QVERIFY(SUCCEEDED(stream->Seek(0, STREAM_SEEK_SET, nullptr)));
  char back[4] = {};
  uint32_t n = 0;
  QVERIFY(SUCCEEDED(stream->Read(back, 4, &n)));
  QCOMPARE(n, 4u);
  QCOMPARE(QByteArray(back, 4), QByteArray("\x01\x02\x03\x04", 4));
  stream->Release();
}

void TstEventQueryRun::bigDataBlobs()
{
  // Blobs of several megabytes between small ones: every row arrives whole.
  // The big blobs are grown on the server: 200 pieces of 8000 bytes each.
  QByteArray piece(8000, '\0');
  for (int i = 0; i < piece.size(); ++i)
    piece[i] = char(i * 7);
  QByteArray big;
  for (int i = 0; i < 200; ++i)
    big += piece;
  for (int i = 0; i < 6; ++i) {
    const QByteArray id = QByteArray::number(3000 + i);
    const QByteArray when = "'2022-03-01 00:00:0" + QByteArray::number(i) + "'";
    if (i % 2) {
      Exec("INSERT INTO EVT_LOG VALUES (" + id + ", " + when + ", 1, 2, x'AB')");
    } else {
      Exec("EXECUTE BLOCK AS DECLARE B BLOB SUB_TYPE 0 = x''; DECLARE I INTEGER = 0; BEGIN "
           "WHILE (I < 200) DO BEGIN B = B || x'" + piece.toHex() + "'; I = I + 1; END "
           "INSERT INTO EVT_LOG VALUES (" + id + ", " + when + ", 1, 2, :B); END");
    }
  }

  TEventQueryRunner runner(m_registry, m_params);
  QVERIFY(runner.Run(AllSources(), Dt(2022, 3, 1), Dt(2022, 3, 2), false));
  QCOMPARE(runner.Rows.size(), size_t(6));
  const QString bigHex = QString::fromLatin1(big.toHex().toUpper());
  for (const TNodeEvtData& r : runner.Rows) {
    if ((r.LogID - 3000) % 2)
      QCOMPARE(r.DataText, QStringLiteral("AB"));
    else
      QVERIFY(r.DataText == bigHex);
  }
}

// Thousands of checked events and categories (too many for the query text)
// select what the same short lists select.
void TstEventQueryRun::longIdLists()
{
  TEventQuerySelection shortSel = AllSources();
  shortSel.Categories = {"1"};
  shortSel.Events = {"1", "4"};
  TEventQuerySelection longSel = shortSel;
  for (int i = 0; i < 4000; ++i) { // 28,000 characters each: more than a literal holds
    longSel.Categories << QString::number(100000 + i);
    longSel.Events << QString::number(200000 + i);
  }
  QCOMPARE(PlanEventQueries(longSel.CheckedSources, {}, longSel.Categories, longSel.Events).Params.size(), 2);
  auto logIds = [this](const TEventQuerySelection& sel) {
    TEventQueryRunner runner(m_registry, m_params);
    runner.Run(sel, Dt(2020, 1, 1, 12), Dt(2020, 1, 2), false);
    QList<int> ids;
    for (const TNodeEvtData& r : runner.Rows)
      ids << r.LogID;
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  QCOMPARE(logIds(shortSel), (QList<int>{1, 4, 5}));
  QCOMPARE(logIds(longSel), (QList<int>{1, 4, 5}));
}

int main(int argc, char** argv)
{
  QApplication app(argc, argv);
  TstEventQueryRun t;
  return QTest::qExec(&t, argc, argv);
}
#include "tst_EventQueryRun.moc"
