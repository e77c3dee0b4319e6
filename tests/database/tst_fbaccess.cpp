// The access layer against fresh in-process databases.
#include "DbTestUtil.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <random>
#include <thread>

// Builds from..from+count-1 joined by commas and adds each id to sum, which accumulates across
// calls; from 1 with count 3 gives "1,2,3" and adds 6.
static QByteArray IdList(int from, int count, qint64& sum) {
  QByteArray list;
  for (int i = 0; i < count; ++i) {
    if (i) list += ',';
    list += QByteArray::number(from + i);
    sum += from + i;
  }
  return list;
}

class tst_FbAccess : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() { FbUseClassicRoot(); }
  void translator_data();
  void translator();
  void translatorRandomInput();
  void timestamps_data();
  void timestamps();
  void typedColumns();
  void parametersAndReuse();
  void blobs();
  void splitIds_data();
  void splitIds();
  void errors();
  void cancelFromAnotherThread();
  void events();
};

// Each :NAME becomes ?, and the names are listed upper-cased in order of appearance, repeats
// included. Colons inside literals, quoted identifiers, comments and q'{...}' literals are left as
// they are, and an unterminated literal runs to the end of the text.
void tst_FbAccess::translator_data() {
  QTest::addColumn<QString>("sql");
  QTest::addColumn<QString>("expected");
  QTest::addColumn<QStringList>("names");
  QTest::newRow("plain") << "SELECT DATA FROM EVT_LOG WHERE ID = :ID" << "SELECT DATA FROM EVT_LOG WHERE ID = ?"
                         << QStringList{"ID"};
  QTest::newRow("two, case") << "WHERE D BETWEEN :Start_Date AND :END_DATE" << "WHERE D BETWEEN ? AND ?"
                             << QStringList{"START_DATE", "END_DATE"};
  QTest::newRow("repeated") << ":a+:A" << "?+?" << QStringList{"A", "A"};
  QTest::newRow("in literal") << "'x :NO '' :NO' || :YES" << "'x :NO '' :NO' || ?" << QStringList{"YES"};
  QTest::newRow("quoted ident") << "\"a:NO\"\"b\" = :YES" << "\"a:NO\"\"b\" = ?" << QStringList{"YES"};
  QTest::newRow("line comment") << "-- :NO\n:YES" << "-- :NO\n?" << QStringList{"YES"};
  QTest::newRow("block comment") << "/* :NO */:YES/*:NO" << "/* :NO */?/*:NO" << QStringList{"YES"};
  QTest::newRow("q literal") << "q'{ :NO '}' :YES" << "q'{ :NO '}' ?" << QStringList{"YES"};
  // A q directly after a word character does not open a q-literal; what follows is an ordinary
  // quoted literal.
  QTest::newRow("q inside word") << "xq':A'" << "xq':A'" << QStringList{};
  QTest::newRow("unterminated literal") << ":A 'abc :B" << "? 'abc :B" << QStringList{"A"};
  // A colon followed by a space or a digit, or one that directly follows a letter as in x:Y, is
  // not a parameter.
  QTest::newRow("colon alone") << "a : b :1 x:Y" << "a : b :1 x:Y" << QStringList{};
  // After the first character, digits, _ and $ continue a name; the comma ends it.
  QTest::newRow("name chars") << ":A_1$b," << "?," << QStringList{"A_1$B"};
  QTest::newRow("cyrillic text") << "'Объект :X' = :Y" << "'Объект :X' = ?" << QStringList{"Y"};
  QTest::newRow("empty") << "" << "" << QStringList{};
}

void tst_FbAccess::translator() {
  QFETCH(QString, sql);
  QFETCH(QString, expected);
  QFETCH(QStringList, names);
  const TFbNamedSql r = FbTranslateNamedParams(sql);
  QCOMPARE(QString::fromUtf8(r.Sql), expected);
  QStringList got;
  for (const QByteArray& n : r.Names) got << QString::fromUtf8(n);
  QCOMPARE(got, names);
}

// Random texts of the characters that matter: nothing is lost or invented,
// and every name found is a well-formed upper-case name.
void tst_FbAccess::translatorRandomInput() {
  // Only these characters are used because they are the ones that can start or end a literal,
  // comment, quoted identifier or name.
  const char alphabet[] = ":'\"-/*qQ\n aZ_1$,?(){}<>";
  // A fixed seed makes every run check the same 20000 texts.
  std::mt19937 rnd(20261215);
  static const QRegularExpression nameRe(QStringLiteral("^[A-Z_][A-Z0-9_$]*$"));
  for (int round = 0; round < 20000; ++round) {
    QByteArray in;
    const int len = int(rnd() % 40);
    for (int k = 0; k < len; ++k) in += alphabet[rnd() % (sizeof alphabet - 1)];
    const TFbNamedSql r = FbTranslateNamedParams(in);
    qsizetype removed = 0;
    for (const QByteArray& n : r.Names) {
      QVERIFY2(nameRe.match(QString::fromLatin1(n)).hasMatch(), in.constData());
      // Each parameter replaces ':' plus its name (n.size() + 1 characters) with one '?'; for
      // ":ab" that is 3 - 3 + 1 = 1 character. Upper-casing keeps the length because every
      // character is ASCII.
      removed += n.size() + 1;
    }
    QCOMPARE(r.Sql.size(), in.size() - removed + qsizetype(r.Names.size()));
    // Every '?' already in the input survives, so the count grows by exactly one per parameter.
    QCOMPARE(r.Sql.count('?'), in.count('?') + qsizetype(r.Names.size()));
  }
}

// fbTime counts units of 1/10000 s, so 6 hours is 216,000,000. 58849 - 15018 = 43831 days plus
// 0.25 for 06:00. Before day 15018 both the day and the time fraction are negative: 15017 at 06:00
// is -1.25, not -0.75.
void tst_FbAccess::timestamps_data() {
  QTest::addColumn<int>("fbDate");
  QTest::addColumn<uint>("fbTime");
  QTest::addColumn<double>("days");
  QTest::newRow("epoch") << 15018 << 0u << 0.0;
  QTest::newRow("2020-01-01 06:00") << 58849 << 6u * 3600 * 10000 << 43831.25;
  QTest::newRow("1899-12-29 06:00") << 15017 << 6u * 3600 * 10000 << -1.25;
}

void tst_FbAccess::timestamps() {
  QFETCH(int, fbDate);
  QFETCH(uint, fbTime);
  QFETCH(double, days);
  QCOMPARE(FbTimestampToDays(fbDate, fbTime), days);
  int d;
  unsigned t;
  FbDaysToTimestamp(days, d, t);
  QCOMPARE(d, fbDate);
  QCOMPARE(t, fbTime);
  // A value a hair before midnight rounds to the next day, not to 24:00.
  FbDaysToTimestamp(43831.9999999999999, d, t);
  QCOMPARE(d, 58850);
  QCOMPARE(t, 0u);
}

// A NULL integer reads as 0 while IsNull is true. CHAR padding is trimmed, field lookup ignores
// case, and the 0.1234 s of the timestamp survives to within 1e-9 of a day.
void tst_FbAccess::typedColumns() {
  TTempDb t;
  t.Exec("INSERT INTO SRCES (ID, CLASS, GUID, DESCRIPTION) VALUES (7, NULL, "
         "x'00112233445566778899AABBCCDDEEFF', 'Стрелка 1')");
  t.Exec("INSERT INTO EVT_LOG (ID, EVT_DATE, SRC, EVT, DATA) VALUES (1, '2020-01-01 10:00:00.1234', 7, 3, NULL)");
  TFbDatabase db;
  db.Attach(t.Name(), "SYSDBA", "x");
  TFbTransaction tra(db);
  TFbQuery q(db, tra);
  q.SetSQL("SELECT S.ID, S.CLASS, S.GUID, S.DESCRIPTION, L.EVT_DATE, CAST('ab ' AS CHAR(5)) AS PADDED, "
           "CAST(x'41FF42' AS VARCHAR(5) CHARACTER SET OCTETS) AS NOT_UTF8 "
           "FROM SRCES S JOIN EVT_LOG L ON L.SRC = S.ID");
  q.Open();
  QVERIFY(!q.Eof());
  QCOMPARE(q.FieldCount(), 7);
  // Bytes that are not UTF-8 decode with replacement characters.
  QCOMPARE(q.AsString("NOT_UTF8"), QString("A") + QChar(QChar::ReplacementCharacter) + "B");
  QCOMPARE(q.FieldIndex("description"), 3);
  QCOMPARE(q.FieldIndex("NOPE"), -1);
  QCOMPARE(q.AsInt("ID"), 7);
  QVERIFY(q.IsNull("CLASS"));
  QCOMPARE(q.AsInt("CLASS"), 0);
  QCOMPARE(q.AsBytes("GUID"), Hex16("00112233445566778899AABBCCDDEEFF"));
  QCOMPARE(q.AsString("DESCRIPTION"), QStringLiteral("Стрелка 1"));
  QCOMPARE(q.AsString("PADDED"), QStringLiteral("ab"));
  const double expected = 43831.0 + (10 * 3600 + 0.1234) / 86400.0;
  QVERIFY(qAbs(q.AsDateTime("EVT_DATE") - expected) < 1e-9);
  QVERIFY_THROWS_EXCEPTION(EFbError, q.AsDateTime("DESCRIPTION"));
  QVERIFY_THROWS_EXCEPTION(EFbError, q.FieldByName("NOPE"));
  q.Next();
  QVERIFY(q.Eof());
  // RecNo stays at 1 after moving past the only row.
  QCOMPARE(q.RecNo(), 1);
}

void tst_FbAccess::parametersAndReuse() {
  TTempDb t;
  {
    // The inserts are committed before the second attachment below reads them, so they are visible
    // to it.
    TFbTransaction w(t.Db);
    w.Start(false);
    TFbQuery ins(t.Db, w);
    ins.SetSQL("INSERT INTO EVT_LOG (ID, EVT_DATE, SRC, EVT, DATA) VALUES (:ID, :D, :SRC, :EVT, :DATA)");
    for (int i = 1; i <= 50; ++i) {
      ins.SetParamInt("ID", i);
      ins.SetParamDateTime("D", 43831.0 + i / 24.0);
      ins.SetParamInt("SRC", i % 5);
      // Parameter names match regardless of case.
      ins.SetParamInt("evt", 1);
      // Every tenth row gets a NULL DATA; the others get i bytes each of value i.
      if (i % 10 == 0) ins.SetParamNull("DATA");
      else ins.SetParamBytes("DATA", QByteArray(i, char(i)));
      ins.Execute();
    }
    w.Commit();
  }
  TFbDatabase db;
  db.Attach(t.Name(), "SYSDBA", "x");
  TFbTransaction tra(db);
  TFbQuery q(db, tra);
  q.SetSQL("SELECT COUNT(*), MIN(ID) FROM EVT_LOG WHERE EVT_DATE BETWEEN :START_DATE AND :END_DATE AND SRC = :S");
  QVERIFY_THROWS_EXCEPTION(EFbError, q.SetParamInt("NOT_THERE", 1));
  // Both ends are inclusive: hours 10..20 of 2020-01-01, source 0 -> ids 10, 15, 20.
  q.SetParamDateTime("START_DATE", 43831.0 + 10 / 24.0);
  q.SetParamDateTime("END_DATE", 43831.0 + 20 / 24.0);
  q.SetParamInt("S", 0);
  q.Open();
  QCOMPARE(q.AsInt(0), 3);
  QCOMPARE(q.AsInt(1), 10);
  // Reopening with other values reuses the prepared statement.
  q.SetParamInt("S", 1);
  q.Open();
  QCOMPARE(q.AsInt(0), 2);
  QCOMPARE(q.AsInt(1), 11);
  // A text parameter; past the longest VARCHAR it goes as a blob, and back.
  q.SetSQL("SELECT COUNT(*), SUM(ID) FROM SPLITIDS(:IDS)");
  q.SetParamString("IDS", "1,2,3");
  q.Open();
  QCOMPARE(q.AsInt(0), 3);
  qint64 sum = 0;
  // 20000 ids of 7 digits with commas between them make 159,999 characters, past the VARCHAR
  // limit, so the parameter is sent as a blob. The later "4,5" goes back to a plain text parameter
  // and gives 9.
  const QByteArray ids = IdList(1000000, 20000, sum); // 160,000 characters
  q.SetParamString("IDS", QString::fromLatin1(ids));
  q.Open();
  QCOMPARE(q.AsInt(0), 20000);
  QCOMPARE(q.AsInt64(1), sum);
  q.SetParamString("IDS", "4,5");
  q.Open();
  QCOMPARE(q.AsInt(0), 2);
  QCOMPARE(q.AsInt64(1), 9);
}

void tst_FbAccess::blobs() {
  TTempDb t;
  QByteArray big(200000, Qt::Uninitialized);
  for (int i = 0; i < big.size(); ++i) big[i] = char(i * 7 + (i >> 8));
  {
    TFbTransaction w(t.Db);
    w.Start(false);
    TFbQuery ins(t.Db, w);
    ins.SetSQL("INSERT INTO EVT_LOG (ID, EVT_DATE, SRC, EVT, DATA) VALUES (:ID, CURRENT_TIMESTAMP, 1, 1, :DATA)");
    ins.SetParamInt("ID", 1);
    ins.SetParamBytes("DATA", QByteArray::fromHex("01AB00"));
    ins.Execute();
    ins.SetParamInt("ID", 2);
    ins.SetParamBytes("DATA", QByteArray());
    ins.Execute();
    ins.SetParamInt("ID", 3);
    ins.SetParamNull("DATA");
    ins.Execute();
    w.Commit();
  }
  // A blob larger than one parameter can carry goes through a blob of its own.
  t.Exec("EXECUTE BLOCK AS DECLARE B BLOB SUB_TYPE 0; DECLARE V VARCHAR(20000) CHARACTER SET OCTETS; "
         "DECLARE I INT = 0; BEGIN B = ''; V = ''; "
         "WHILE (I < 10000) DO BEGIN V = V || LPAD(I, 20, '-'); I = I + 1; "
         "IF (MOD(I, 1000) = 0) THEN BEGIN B = B || V; V = ''; END END "
         "INSERT INTO EVT_LOG (ID, EVT_DATE, SRC, EVT, DATA) VALUES (4, CURRENT_TIMESTAMP, 1, 1, :B); END");
  TFbDatabase db;
  db.Attach(t.Name(), "SYSDBA", "x");
  TFbTransaction tra(db);
  TFbQuery q(db, tra);
  q.SetSQL("SELECT ID, DATA FROM EVT_LOG ORDER BY ID");
  q.Open();
  QByteArray buf;
  QVERIFY(q.ReadBlob("DATA", buf));
  QCOMPARE(buf, QByteArray::fromHex("01AB00"));
  q.Next();
  // An empty blob reads as true with size 0. A NULL one reads as false and clears the buffer.
  QVERIFY(q.ReadBlob("DATA", buf));
  QCOMPARE(buf.size(), 0);
  q.Next();
  QVERIFY(!q.ReadBlob("DATA", buf));
  QVERIFY(buf.isEmpty());
  q.Next();
  QVERIFY(q.ReadBlob(1, buf));
  // The block appended 10000 values padded to 20 characters each, 20000 at a time, giving 200000
  // bytes; value 0 is 19 dashes followed by "0".
  QCOMPARE(buf.size(), 200000);
  QVERIFY(buf.startsWith("-------------------0-------------------1"));
  QVERIFY(buf.endsWith("----------------9999"));
}

// The argument is SQL text pasted into the call. For the negative row, -3 + 2147483647 =
// 2147483644.
void tst_FbAccess::splitIds_data() {
  QTest::addColumn<QByteArray>("argument");
  QTest::addColumn<int>("count");
  QTest::addColumn<qint64>("sum");
  QTest::newRow("one") << QByteArray("'5'") << 1 << qint64(5);
  QTest::newRow("two") << QByteArray("'5,7'") << 2 << qint64(12);
  QTest::newRow("empty") << QByteArray("''") << 0 << qint64(0);
  QTest::newRow("negative and big") << QByteArray("'-3,2147483647'") << 2 << qint64(2147483644);
  // 2500 ids of 7 digits (close to the longest literal a UNICODE_FSS
  // connection accepts) cross chunk boundaries with ids cut in the middle.
  qint64 s = 0;
  // 2500 ids of 7 digits with commas between them make 19,999 characters.
  QTest::newRow("2500 ids") << "'" + IdList(1000000, 2500, s) + "'" << 2500 << s;
  // Longer lists reach the procedure as a blob.
  qint64 s2 = 0;
  const QByteArray a = IdList(1000000, 2500, s2), b = IdList(2000000, 2500, s2);
  // s2 accumulates the sums of both lists. The text is list a with a trailing comma, cast to a
  // blob, concatenated with list b.
  QTest::newRow("5000 ids as blob") << "CAST('" + a + ",' AS BLOB SUB_TYPE TEXT) || '" + b + "'" << 5000 << s2;
}

void tst_FbAccess::splitIds() {
  QFETCH(QByteArray, argument);
  QFETCH(int, count);
  QFETCH(qint64, sum);
  // The static database is made once and shared by every data row of this test.
  static TTempDb t;
  TFbDatabase db;
  db.Attach(t.Name(), "SYSDBA", "x");
  TFbTransaction tra(db);
  TFbQuery q(db, tra);
  // As the event query sends it: the list written into the text.
  q.SetSQL("SELECT COUNT(*), SUM(ID), COUNT(DISTINCT ID) FROM SPLITIDS(" + QString::fromLatin1(argument) + ")");
  q.Open();
  QCOMPARE(q.AsInt(0), count);
  QCOMPARE(q.AsInt64(1), sum);
  // COUNT(DISTINCT ID) equal to COUNT(*) shows that no id was read twice or read as two pieces at
  // a chunk boundary.
  QCOMPARE(q.AsInt(2), count);
}

// A failed Attach raises an EFbError that is not a lost connection and carries a code and a
// message; the database stays detached, so it can be attached again right away.
void tst_FbAccess::errors() {
  TTempDb t;
  TFbDatabase db;
  try {
    db.Attach(QFile::encodeName(t.Dir.path() + "/missing.fdb"), "SYSDBA", "x");
    QFAIL("attach to a missing file succeeded");
  } catch (const EFbError& e) {
    QVERIFY(!e.ConnectionLost());
    QVERIFY(e.Code() != 0);
    QVERIFY(!e.message().isEmpty());
  }
  QVERIFY(!db.Attached());
  db.Attach(t.Name(), "SYSDBA", "x");
  TFbTransaction tra(db);
  TFbQuery q(db, tra);
  q.SetSQL("SELECT * FROM NO_SUCH_TABLE");
  try {
    q.Open();
    QFAIL("open of a missing table succeeded");
  } catch (const EFbError& e) {
    QVERIFY2(e.message().contains("NO_SUCH_TABLE"), qPrintable(e.message()));
  }
  // A conversion error while fetching comes out of Next/Open, not as a crash.
  q.SetSQL("SELECT ID FROM SPLITIDS('1,x')");
  // The conversion error may come from either Open or Next, so both are inside the checked block.
  QVERIFY_THROWS_EXCEPTION(EFbError, { q.Open(); q.Next(); });
  // The attachment stays usable.
  q.SetSQL("SELECT 1 FROM RDB$DATABASE");
  q.Open();
  QCOMPARE(q.AsInt(0), 1);
  QVERIFY(FbIsConnectionLostCode(335544726L)); // isc_net_read_err
  QVERIFY(!FbIsConnectionLostCode(335544794L)); // isc_cancelled
}

// Cancel is called on the attachment from a second thread after 300 ms. The pending Open then
// fails with the cancel code, not as a lost connection, well within 10 s, and the same attachment
// and query work again afterwards.
void tst_FbAccess::cancelFromAnotherThread() {
  TTempDb t;
  TFbDatabase db;
  db.Attach(t.Name(), "SYSDBA", "x");
  TFbTransaction tra(db);
  TFbQuery q(db, tra);
  // Endless server-side work.
  q.SetSQL("EXECUTE BLOCK RETURNS (N INT) AS BEGIN N = 0; WHILE (1 = 1) DO N = N + 1; SUSPEND; END");
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    db.Cancel();
  });
  QElapsedTimer timer;
  timer.start();
  try {
    q.Open();
    QFAIL("the endless statement ended");
  } catch (const EFbError& e) {
    QCOMPARE(e.Code(), 335544794L); // isc_cancelled
    QVERIFY(!e.ConnectionLost());
  }
  canceller.join();
  QVERIFY(timer.elapsed() < 10000);
  q.SetSQL("SELECT 2 FROM RDB$DATABASE");
  q.Open();
  QCOMPARE(q.AsInt(0), 2);
}

// The wake callback only counts reports; the event names and their counts come from Dispatch. The
// first wake is the priming report, which carries nothing to dispatch.
void tst_FbAccess::events() {
  TTempDb t;
  TFbDatabase db;
  db.Attach(t.Name(), "SYSDBA", "x");
  TFbEvents ev;
  // The counter is atomic because it is changed in the wake callback and read by the waiting loop.
  std::atomic<int> wakes{0};
  ev.Register(db, {"SOURCES", "EVENT", "CATEGORY"}, [&] { ++wakes; });
  QVERIFY(ev.Registered());
  QList<QPair<QByteArray, unsigned>> got;
  auto dispatch = [&] { ev.Dispatch([&](const QByteArray& n, unsigned c) { got.append({n, c}); }); };
  QTRY_VERIFY(wakes >= 1); // the priming report
  dispatch();
  QVERIFY(got.isEmpty());
  t.Exec("INSERT INTO SRCES (ID, DESCRIPTION) VALUES (1, 'a')");
  QTRY_VERIFY(wakes >= 2);
  dispatch();
  QCOMPARE(got.size(), 1);
  QCOMPARE(got[0].first, QByteArray("SOURCES"));
  // Events not registered for (SRC_CLASSES) are not reported.
  got.clear();
  t.Exec("INSERT INTO SRC_CLASSES (ID) VALUES (1)");
  // Only this insert is reported, as EVENT; the SRC_CLASSES insert above produces no report.
  t.Exec("INSERT INTO EVTS (ID) VALUES (1)");
  QTRY_VERIFY(wakes >= 3);
  dispatch();
  QCOMPARE(got.size(), 1);
  QCOMPARE(got[0].first, QByteArray("EVENT"));
  ev.Unregister();
  QVERIFY(!ev.Registered());
}

QTEST_GUILESS_MAIN(tst_FbAccess)
#include "tst_fbaccess.moc"
