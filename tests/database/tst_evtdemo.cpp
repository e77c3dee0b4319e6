// The demo database generator: content keyed to the shipped libraries, data
// their decoders understand, events up to now, and the live mode appending
// while another process reads the same file.
#include "DbTestUtil.h"

#include "database/TdmMain.h"
#include "definitions/TEvtRegistry.h"

#include <QDateTime>
#include <QProcess>

// Both tests share one database made in initTestCase. Qt runs the slots in declaration order, so
// the check for exactly 3000 rows comes before the live mode appends more.
class tst_EvtDemo : public QObject {
  Q_OBJECT
  QTemporaryDir m_dir;
  QString m_db;
  QString exe() const { return QString::fromLocal8Bit(qgetenv("EVT_BIN_DIR")) + "/evtdemo"; }
  // Milliseconds divided by 86,400,000 give days; the offset puts them on the same day scale as
  // the AsDateTime values they are compared with.
  static double nowUtc() { return QDateTime::currentMSecsSinceEpoch() / 86400000.0 + 25569.0; }

private slots:
  void initTestCase() {
    FbUseClassicRoot(); // the generator uses the same private root
    m_db = m_dir.path() + "/demo.fdb";
    QProcess p;
    p.start(exe(), {"-n", "3000", "--days", "7", m_db});
    QVERIFY(p.waitForFinished(120000));
    QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
    // An existing file is not replaced without --force.
    QProcess again;
    again.start(exe(), {"-n", "10", m_db});
    QVERIFY(again.waitForFinished(60000));
    QVERIFY(again.exitCode() != 0);
  }
  void contentMatchesTheLibraries();
  void liveModeAppendsWhileReading();
};

void tst_EvtDemo::contentMatchesTheLibraries() {
  TEvtRegistry reg;
  reg.LoadLibraries(QString::fromLocal8Bit(qgetenv("EVT_BIN_DIR")) + "/ETD/");
  TdmMain dm;
  dm.dbMain.DatabaseName = QFile::encodeName(m_db);
  dm.dbMain.UserName = "SYSDBA";
  QVERIFY(dm.Connect());
  dm.LoadDictionaries(reg);
  for (int i = 0; i < reg.SrcClassCount(); ++i) QVERIFY(reg.SrcClassAt(i)->DbId > 0);
  for (int i = 0; i < reg.CategoryCount(); ++i) QVERIFY(reg.CategoryAt(i)->DbId > 0);
  for (int i = 0; i < reg.ClassEvtCount(); ++i) QVERIFY(reg.ClassEvtAt(i)->DbId > 0);
  QVERIFY(reg.SourceCount() > 100);

  TFbDatabase db;
  db.Attach(QFile::encodeName(m_db), "SYSDBA", "");
  TFbTransaction tra(db);
  TFbQuery q(db, tra);
  q.SetSQL("SELECT EL.EVT_DATE, EL.DATA, EV.GUID FROM EVT_LOG EL JOIN EVTS EV ON EV.ID = EL.EVT "
           "JOIN SRCES SC ON SC.ID = EL.SRC JOIN SRC_CLASSES SCL ON SCL.ID = SC.CLASS");
  int rows = 0, decoded = 0, unknown = 0, lastHour = 0;
  double minDate = 1e9, maxDate = 0;
  QByteArray data;
  QString text;
  const double now = nowUtc();
  for (q.Open(); !q.Eof(); q.Next()) {
    ++rows;
    const double d = q.AsDateTime(0);
    minDate = qMin(minDate, d);
    maxDate = qMax(maxDate, d);
    // 1.0 / 24 is one hour in days.
    if (d > now - 1.0 / 24) ++lastHour;
    GUID g;
    ReadGuidField(&q, 2, g);
    const TEvtClassEvt* evt = reg.FindClassEvt(g);
    if (!evt) {
      ++unknown;
      continue;
    }
    q.ReadBlob(1, data);
    IUnknown* intf = evt->GetIntf();
    IUnknown* decoder = nullptr;
    // A QueryInterface result of zero or more means success. Both references are released at once;
    // only events whose interface offers a decoder have their data decoded.
    const bool hasDecoder = intf && intf->QueryInterface(IID_IEvtDataDecoderIntf, (void**)&decoder) >= 0;
    if (decoder) decoder->Release();
    if (intf) intf->Release();
    if (!hasDecoder) continue;
    QVERIFY2(evt->DecodeData(data, text), qPrintable(evt->GetName() + ": " + data.toHex()));
    ++decoded;
  }
  QCOMPARE(rows, 3000); // every event joins a source, a class and an event
  QVERIFY(decoded > 1000);
  QVERIFY(unknown > 0);  // events only the database knows
  QVERIFY(lastHour > 0);
  // Allows one second (1 / 86400 of a day) past now. Together with the next checks, the oldest
  // event must fall between 6 and 7.01 days back, spreading over the --days 7 window.
  QVERIFY(maxDate <= now + 1.0 / 86400);
  QVERIFY(minDate >= now - 7.01);
  QVERIFY(minDate < now - 6);
}

void tst_EvtDemo::liveModeAppendsWhileReading() {
  TFbDatabase db;
  // The attachment stays open for the whole test, so the generator has to write while another
  // process is attached.
  db.Attach(QFile::encodeName(m_db), "SYSDBA", ""); // held open by this process
  auto count = [&] {
    TFbTransaction tra(db);
    TFbQuery q(db, tra);
    q.SetSQL("SELECT COUNT(*), MAX(EVT_DATE) FROM EVT_LOG");
    q.Open();
    return std::make_pair(q.AsInt(0), q.AsDateTime(1));
  };
  const int before = count().first;
  QProcess live;
  live.start(exe(), {"--live", "--interval", "100", m_db});
  QVERIFY(live.waitForStarted());
  // With --interval 100, waits up to 30 s for at least three new rows.
  QTRY_VERIFY_WITH_TIMEOUT(count().first >= before + 3, 30000);
  const double newest = count().second;
  // The newest row must be within 30 seconds (30 / 86400 of a day) of now.
  QVERIFY(qAbs(newest - nowUtc()) < 30.0 / 86400);
  live.kill();
  live.waitForFinished();
}

QTEST_MAIN(tst_EvtDemo)
#include "tst_evtdemo.moc"
