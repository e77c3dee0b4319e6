// The data module and the worker against fresh in-process databases, with the
// shipped demo definition libraries as the definitions.
#include "DbTestUtil.h"

#include "database/TdmMain.h"
#include "definitions/TEvtRegistry.h"
#include "etd/demo/DemoCatalog.h"

#include <QMessageBox>

namespace {

// Lower-case hex of the GUID's bytes in the order GuidToTextOrderBytes gives, so it can go into an
// x'...' literal or be compared with the hex of a read GUID.
QString HexOf(const GUID& g) { return QString::fromLatin1(GuidToTextOrderBytes(g).toHex()); }

// Boxes the module shows, answered by Answer.
struct TBoxes {
  // Each box the module raised, as "kind: text", in the order shown.
  QStringList Shown;
  // Returned for "question" boxes only; every other kind is answered with Ok.
  int Answer = QMessageBox::No;
  TBoxes() {
    // The hook is global and captures this, so a TBoxes must outlive every box the code under test
    // may raise; the destructor clears it so later tests do not call into a destroyed object.
    MessageBoxHook = [this](const QString& kind, const QString& text) {
      Shown << kind + ": " + text;
      return kind == "question" ? Answer : int(QMessageBox::Ok);
    };
  }
  ~TBoxes() { MessageBoxHook = nullptr; }
};

} // namespace

// Tests that read definitions reload m_reg through loadRegistry, because LoadDictionaries writes
// database ids and sources into the registry it is given and those would otherwise carry over from
// an earlier test.
class tst_dmMain : public QObject {
  Q_OBJECT
  TEvtRegistry* m_reg = nullptr;

  // A fresh registry has every DbId at -1 and no sources, which the dictionary tests rely on; the
  // libraries come from the ETD folder under EVT_BIN_DIR.
  void loadRegistry() {
    delete m_reg;
    m_reg = new TEvtRegistry;
    m_reg->LoadLibraries(QString::fromLocal8Bit(qgetenv("EVT_BIN_DIR")) + "/ETD/");
  }
  // The module is pointed at the temporary file and connected with SYSDBA and the password "any",
  // which these tests expect the in-process databases to accept.
  static void connectTo(TdmMain& dm, const TTempDb& t) {
    dm.dbMain.DatabaseName = t.Name();
    dm.dbMain.UserName = "SYSDBA";
    dm.dbMain.PassWord = "any";
    QVERIFY(dm.Connect());
  }

private slots:
  // FbUseClassicRoot is called before any database is made or opened. The check stops the run
  // early when the demo libraries gave no source classes, since the dictionary tests look them up.
  void initTestCase() {
    FbUseClassicRoot();
    loadRegistry();
    QVERIFY2(m_reg->SrcClassCount() > 0, "the demo libraries are not built");
  }
  void cleanupTestCase() { delete m_reg; }

  void readGuidField();
  void connectStoresThreadParams();
  void dictionaries();
  void secondLoadAddsOnlyNewSources();
  void loadWhileDisconnectedDoesNothing();
  void saveBlobToFile_data();
  void saveBlobToFile();
  void workerFailures_data();
  void workerFailures();
  void workerWithoutOnData();
  void reconnectFailureMessage();
  void connectionLostAnswers_data();
  void connectionLostAnswers();
  void databaseEvents();
};

// ReadGuidField yields the null GUID for a NULL column, after the last row and for a null query
// pointer. For a value, the literal's bytes appear in GuidToString in the same order.
void tst_dmMain::readGuidField() {
  TTempDb t;
  TFbTransaction tra(t.Db);
  TFbQuery q(t.Db, tra);
  q.SetSQL("SELECT x'00112233445566778899AABBCCDDEEFF' AS G, CAST(NULL AS CHAR(16) CHARACTER SET OCTETS) AS N "
           "FROM RDB$DATABASE");
  q.Open();
  GUID g;
  ReadGuidField(&q, "G", g);
  QCOMPARE(GuidToString(g), QStringLiteral("{00112233-4455-6677-8899-AABBCCDDEEFF}"));
  ReadGuidField(&q, "N", g);
  QVERIFY(IsNullGuid(g));
  // The query has one row, so one Next leaves it past the end.
  q.Next(); // past the last row
  ReadGuidField(&q, "G", g);
  QVERIFY(IsNullGuid(g));
  ReadGuidField(nullptr, "G", g);
  QVERIFY(IsNullGuid(g));
}

// ThreadParams is reset first so that every value checked comes from this Connect. The library
// name and character set are filled in by the module, not by the test.
void tst_dmMain::connectStoresThreadParams() {
  TTempDb t;
  ThreadParams = TDBThreadParams();
  TdmMain dm;
  QVERIFY(!dm.dbMain.Connected());
  connectTo(dm, t);
  QCOMPARE(ThreadParams.DatabaseName, t.Name());
  QCOMPARE(ThreadParams.UserName, QByteArray("SYSDBA"));
  QCOMPARE(ThreadParams.PassWord, QByteArray("any"));
  QCOMPARE(ThreadParams.LibraryName, QByteArray("libfbclient.so.2"));
  QCOMPARE(ThreadParams.CharacterSet, QByteArray("UNICODE_FSS"));
  QVERIFY(dm.Disconnect());
  QVERIFY(!dm.dbMain.Connected());
  // A missing file: the access layer's error reaches the caller.
  dm.dbMain.DatabaseName = QFile::encodeName(t.Dir.path() + "/none.fdb");
  // Here Connect raises the EFbError instead of returning false.
  QVERIFY_THROWS_EXCEPTION(EFbError, dm.Connect());
}

// Rows of every dictionary, with duplicate and NULL GUIDs and GUIDs no
// library defines. Natural order of a fresh table is the order of insertion.
static void FillDictionaries(TTempDb& t) {
  using namespace demo;
  // %1 fills SRC_CLASSES rows 1 and 2 and %4 fills categories 20 and 21, giving duplicate GUIDs.
  // %6 fills sources 100 and 101, sources 102 and 103 have NULL GUIDs, and source 104 has a NULL
  // class.
  const QString sql = QStringLiteral(
      "EXECUTE BLOCK AS BEGIN "
      "INSERT INTO SRC_CLASSES VALUES (1, x'%1', 'a'); INSERT INTO SRC_CLASSES VALUES (2, x'%1', 'b'); "
      "INSERT INTO SRC_CLASSES VALUES (3, NULL, 'c'); INSERT INTO SRC_CLASSES VALUES (4, x'%2', 'd'); "
      "INSERT INTO EVT_CLASSES VALUES (10, x'%3', 'a'); INSERT INTO EVT_CLASSES VALUES (11, NULL, 'b'); "
      "INSERT INTO EVT_CATEGORIES VALUES (20, 'a', x'%4'); INSERT INTO EVT_CATEGORIES VALUES (21, 'b', x'%4'); "
      "INSERT INTO EVT_CATEGORIES VALUES (22, 'c', NULL); "
      "INSERT INTO EVTS VALUES (30, 10, 20, x'%5', 'a'); INSERT INTO EVTS VALUES (31, 10, 20, NULL, 'b'); "
      "INSERT INTO SRCES VALUES (100, 1, x'%6', 'Б-объект'); INSERT INTO SRCES VALUES (101, 2, x'%6', 'А-объект'); "
      "INSERT INTO SRCES VALUES (102, 1, NULL, 'В-объект'); INSERT INTO SRCES VALUES (103, 1, NULL, 'Г-объект'); "
      "INSERT INTO SRCES VALUES (104, NULL, x'%7', 'Д-объект'); "
      "END")
                          .arg(HexOf(SC_SWITCH), HexOf(DB_SC_OLD), HexOf(EC_SWITCH), HexOf(CAT_INFO),
                               HexOf(EV_SW_PLUS), "0102030405060708090A0B0C0D0E0F10", "1112131415161718191A1B1C1D1E1F20");
  // UTF-8 carries the Cyrillic descriptions intact.
  t.Db.ExecuteImmediate(sql.toUtf8());
}

// SC_SWITCH sits in rows 1 then 2 and CAT_INFO in rows 20 then 21, so the expected ids are 2 and
// 21. Sorted by DESCRIPTION, А-объект (101) comes before Б-объект (100), which shares its GUID, so
// only 101 and Д-объект (104) become sources.
void tst_dmMain::dictionaries() {
  using namespace demo;
  TTempDb t;
  FillDictionaries(t);
  loadRegistry();
  TdmMain dm;
  connectTo(dm, t);
  dm.LoadDictionaries(*m_reg);
  // The row read last wins.
  QCOMPARE(m_reg->FindSrcClass(SC_SWITCH)->DbId, 2);
  QCOMPARE(m_reg->FindCategory(CAT_INFO)->DbId, 21);
  QCOMPARE(m_reg->FindEvtClass(EC_SWITCH)->DbId, 10);
  QCOMPARE(m_reg->FindClassEvt(EV_SW_PLUS)->DbId, 30);
  // Definitions without a row keep their id.
  QCOMPARE(m_reg->FindSrcClass(SC_SIGNAL)->DbId, -1);
  QCOMPARE(m_reg->FindClassEvt(EV_SW_MINUS)->DbId, -1);
  // Sources in DESCRIPTION order; a repeated GUID gives one source, from the
  // first row in that order; rows without a GUID give none.
  QCOMPARE(m_reg->SourceCount(), 2);
  const TEvtSrc* a = m_reg->SourceAt(0);
  QCOMPARE(a->Name, QStringLiteral("А-объект"));
  QCOMPARE(a->Id, 101);
  QCOMPARE(a->ClassId, 2);
  QCOMPARE(HexOf(a->GUID), QStringLiteral("0102030405060708090a0b0c0d0e0f10"));
  QCOMPARE(a->ImageIndex, -1);
  QCOMPARE(m_reg->SourceAt(1)->Name, QStringLiteral("Д-объект"));
  QCOMPARE(m_reg->SourceAt(1)->ClassId, 0); // NULL CLASS
  // Rows with NULL GUIDs do not register a source under the null GUID.
  QVERIFY(!m_reg->FindSource(NullGuid));
}

// A second load keeps every source it already has, as the same object with its old name and class
// even though its row changed, and appends only the new GUID. Source class ids, by contrast, are
// refreshed: SC_SWITCH moves from 2 to 9.
void tst_dmMain::secondLoadAddsOnlyNewSources() {
  TTempDb t;
  FillDictionaries(t);
  loadRegistry();
  TdmMain dm;
  connectTo(dm, t);
  dm.LoadDictionaries(*m_reg);
  TEvtSrc* first = m_reg->SourceAt(0);
  t.Exec("UPDATE SRCES SET DESCRIPTION = 'Переименован', CLASS = 7 WHERE ID = 101");
  t.Exec("INSERT INTO SRCES VALUES (200, 1, x'AA000000000000000000000000000001', 'Новый')");
  t.Exec("UPDATE SRC_CLASSES SET ID = 9 WHERE ID = 2");
  dm.LoadDictionaries(*m_reg);
  QCOMPARE(m_reg->SourceCount(), 3);
  QCOMPARE(m_reg->SourceAt(0), first);
  QCOMPARE(first->Name, QStringLiteral("А-объект"));
  QCOMPARE(first->ClassId, 2);
  QCOMPARE(m_reg->SourceAt(2)->Name, QStringLiteral("Новый"));
  QCOMPARE(m_reg->FindSrcClass(demo::SC_SWITCH)->DbId, 9);
}

// ThreadParams point at a valid, filled file, so the empty result shows that the load checks the
// module's own connection and does not merely fail to reach the file.
void tst_dmMain::loadWhileDisconnectedDoesNothing() {
  TTempDb t;
  FillDictionaries(t);
  loadRegistry();
  ThreadParams.DatabaseName = t.Name(); // a worker could run, but none may
  TdmMain dm;
  dm.LoadDictionaries(*m_reg);
  QCOMPARE(m_reg->SourceCount(), 0);
  QCOMPARE(m_reg->FindSrcClass(demo::SC_SWITCH)->DbId, -1);
}

// An empty blob (id 2) and a NULL one (id 3) save nothing, just like a missing row (99); only
// non-empty data produces a file.
void tst_dmMain::saveBlobToFile_data() {
  QTest::addColumn<int>("id");
  QTest::addColumn<bool>("saved");
  QTest::addColumn<QByteArray>("content");
  QTest::newRow("data") << 1 << true << QByteArray::fromHex("01AB00");
  QTest::newRow("empty") << 2 << false << QByteArray();
  QTest::newRow("null") << 3 << false << QByteArray();
  QTest::newRow("no row") << 99 << false << QByteArray();
}

void tst_dmMain::saveBlobToFile() {
  QFETCH(int, id);
  QFETCH(bool, saved);
  QFETCH(QByteArray, content);
  TTempDb t;
  // The rows are written before the module connects, so its connection sees them.
  t.Exec("INSERT INTO EVT_LOG VALUES (1, CURRENT_TIMESTAMP, 1, 1, x'01AB00')");
  t.Exec("INSERT INTO EVT_LOG VALUES (2, CURRENT_TIMESTAMP, 1, 1, '')");
  t.Exec("INSERT INTO EVT_LOG VALUES (3, CURRENT_TIMESTAMP, 1, 1, NULL)");
  TdmMain dm;
  connectTo(dm, t);
  const QString file = t.Dir.path() + "/event.bin";
  QCOMPARE(dm.SaveBlobToFile(id, file), saved);
  QCOMPARE(QFile::exists(file), saved);
  if (saved) {
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), content);
  }
  // Whatever the outcome, SaveBlobToFile leaves no dataset attached to dsTree.
  QVERIFY(dm.dsTree.DataSet == nullptr);
}

// The rows fail at different stages: attaching to a missing file, preparing a missing table or bad
// syntax, and converting 'a' while SPLITIDS is fetched.
void tst_dmMain::workerFailures_data() {
  QTest::addColumn<bool>("missingFile");
  QTest::addColumn<QString>("sql");
  QTest::newRow("missing database") << true << "SELECT 1 FROM RDB$DATABASE";
  QTest::newRow("missing table") << false << "SELECT ID, CLSID, DESCRIPTION FROM NO_SUCH_TABLE";
  QTest::newRow("syntax") << false << "SELEC 1";
  QTest::newRow("bad id list") << false << "SELECT ID FROM SPLITIDS('a,1')";
}

// Status is 2 before a run, 1 after a failure and 0 after a success, as workerWithoutOnData shows;
// Finished goes from 0 to 1. Every failure reaches the caller as an EAppError with one fixed
// message, while the details go to LastError, which must not contain the password.
void tst_dmMain::workerFailures() {
  QFETCH(bool, missingFile);
  QFETCH(QString, sql);
  TTempDb t;
  TDBThreadParams p;
  p.DatabaseName = missingFile ? QFile::encodeName(t.Dir.path() + "/gone.fdb") : t.Name();
  p.UserName = "SYSDBA";
  p.PassWord = "secret-password";
  p.CharacterSet = "UNICODE_FSS";
  TDBThread w(p);
  bool called = false;
  w.OnData = [&](TDataSet*) { called = true; };
  // A freshly made worker has not run yet.
  QCOMPARE(w.Status, quint8(2));
  QCOMPARE(w.Finished, quint8(0));
  w.SetSQL(sql);
  try {
    w.RunAndWait();
    QFAIL("the query succeeded");
  } catch (const EAppError& e) {
    QCOMPARE(e.message(), QStringLiteral("Ошибка получения данных"));
  }
  QCOMPARE(w.Status, quint8(1));
  QCOMPARE(w.Finished, quint8(1));
  QVERIFY(!called);
  QVERIFY(!w.LastError().isEmpty());
  QVERIFY(!w.LastError().contains("secret-password"));
}

// Without OnData a query still succeeds and ends with Status 0.
void tst_dmMain::workerWithoutOnData() {
  TTempDb t;
  TDBThreadParams p;
  p.DatabaseName = t.Name();
  p.UserName = "SYSDBA";
  {
    TDBThread w(p);
    w.SetSQL("SELECT 1 FROM RDB$DATABASE");
    QVERIFY(w.RunAndWait());
    QCOMPARE(w.Status, quint8(0));
    QCOMPARE(w.Finished, quint8(1));
  }
  // The dataset handed over is read after RunAndWait, also from another thread.
  TDBThread w(p);
  TDataSet* got = nullptr;
  std::thread::id onDataThread;
  // OnData is called on the thread that calls RunAndWait, as the check after the run shows.
  w.OnData = [&](TDataSet* ds) {
    got = ds;
    onDataThread = std::this_thread::get_id();
  };
  w.SetSQL("SELECT ID FROM SPLITIDS(:IDS)");
  w.SetParamString("IDS", "4,5,6");
  QVERIFY(w.RunAndWait());
  QCOMPARE(onDataThread, std::this_thread::get_id());
  QVERIFY(got);
  int sum = 0;
  // The dataset stays readable after RunAndWait has returned, and from a different thread: 4 + 5 +
  // 6 = 15.
  std::thread reader([&] {
    for (; !got->Eof(); got->Next()) sum += got->AsInt(0);
  });
  reader.join();
  QCOMPARE(sum, 15);
  // An OnData that raises fails the query.
  TDBThread w2(p);
  // An exception thrown inside OnData leaves RunAndWait as an EAppError and sets Status to 1.
  w2.OnData = [](TDataSet*) { throw EAppError("boom"); };
  w2.SetSQL("SELECT 1 FROM RDB$DATABASE");
  QVERIFY_THROWS_EXCEPTION(EAppError, w2.RunAndWait());
  QCOMPARE(w2.Status, quint8(1));
}

// A reconnect that succeeds shows no box. One that fails shows exactly one error box, with the
// path in quotes and a \r\n before the second line.
void tst_dmMain::reconnectFailureMessage() {
  TTempDb t;
  TBoxes boxes;
  TdmMain dm;
  connectTo(dm, t);
  QVERIFY(dm.Reconnect());
  QVERIFY(boxes.Shown.isEmpty());
  dm.dbMain.DatabaseName = QFile::encodeName(t.Dir.path() + "/gone.fdb");
  QVERIFY(!dm.Reconnect());
  QCOMPARE(boxes.Shown, QStringList{"error: Невозможно подключиться к базе данных: \"" + t.Dir.path() +
                                    "/gone.fdb\"\r\nПроверьте настройки подключения"});
}

// "no" leaves the module disconnected. "yes" reconnects. "yes, unreachable" fails to reconnect,
// shows an error box and calls OnTerminate.
void tst_dmMain::connectionLostAnswers_data() {
  QTest::addColumn<int>("answer");
  QTest::addColumn<bool>("reachable");
  QTest::addColumn<bool>("connected");
  QTest::addColumn<bool>("terminated");
  QTest::newRow("no") << int(QMessageBox::No) << true << false << false;
  QTest::newRow("yes") << int(QMessageBox::Yes) << true << true << false;
  QTest::newRow("yes, unreachable") << int(QMessageBox::Yes) << false << false << true;
}

void tst_dmMain::connectionLostAnswers() {
  QFETCH(int, answer);
  QFETCH(bool, reachable);
  QFETCH(bool, connected);
  QFETCH(bool, terminated);
  TTempDb t;
  TBoxes boxes;
  boxes.Answer = answer;
  TdmMain dm;
  bool ended = false;
  dm.OnTerminate = [&] { ended = true; };
  connectTo(dm, t);
  dm.dbMain.Database().Abandon(); // as after a failed ping
  // The name is read after it may have been switched to gone.fdb, so the expected texts carry the
  // path the handler actually uses.
  if (!reachable) dm.dbMain.DatabaseName = QFile::encodeName(t.Dir.path() + "/gone.fdb");
  const QString name = QString::fromLocal8Bit(dm.dbMain.DatabaseName);
  // The handler always asks the question first; the answer and whether the file can be reached
  // decide what follows.
  dm.dbMainConnectionLost(&dm.dbMain);
  QStringList expected{"question: Потеряно соединение с базой данных: \"" + name +
                       "\"!\r\nВыполнить передподключение?"};
  if (terminated)
    expected << "error: Невозможно подключиться к базе данных: \"" + name + "\"\r\nПриложение будет закрыто!";
  QCOMPARE(boxes.Shown, expected);
  QCOMPARE(dm.dbMain.Connected(), connected);
  QCOMPARE(ended, terminated);
}

// dbEventsEvent reacts only to the exact name SOURCES. It reloads the dictionaries into
// dm.Registry and then calls OnDictionariesChanged.
void tst_dmMain::databaseEvents() {
  TTempDb t;
  loadRegistry();
  TdmMain dm;
  dm.Registry = m_reg;
  int rebuilt = 0;
  dm.OnDictionariesChanged = [&] { ++rebuilt; };
  connectTo(dm, t);
  // Names compare whole and case-sensitively.
  bool cancel = false;
  // Lower case, other names and the empty name all leave the counter at 0.
  for (const char* other : {"category", "EVENTS", "SOURCE", ""}) dm.dbEventsEvent(&dm.dbEvents, other, 1, cancel);
  QCOMPARE(rebuilt, 0);
  t.Exec("INSERT INTO SRCES VALUES (1, 1, x'AA000000000000000000000000000001', 'Первый')");
  dm.dbEventsEvent(&dm.dbEvents, "SOURCES", 1, cancel);
  QCOMPARE(rebuilt, 1);
  QCOMPARE(m_reg->SourceCount(), 1);
  // Registered on request only; then a change in the database arrives by itself.
  QVERIFY(!dm.dbEvents.Registered());
  // Until this call no events are registered, even while connected.
  dm.dbEvents.SetRegistered(true);
  QVERIFY(dm.dbEvents.Registered());
  // The wait lets the priming report from registration arrive before the insert.
  QTest::qWait(200); // the priming report
  t.Exec("INSERT INTO SRCES VALUES (2, 1, x'AA000000000000000000000000000002', 'Второй')");
  QTRY_COMPARE(rebuilt, 2);
  QCOMPARE(m_reg->SourceCount(), 2);
  QVERIFY(dm.Disconnect());
  // Disconnect also ends the event registration.
  QVERIFY(!dm.dbEvents.Registered());
}

QTEST_MAIN(tst_dmMain)
#include "tst_dmmain.moc"
