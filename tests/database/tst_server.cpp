// The server form (host/port:path) through the local test server that
// .ci/firebird.sh starts; skipped when its settings are absent.
#include "DbTestUtil.h"

#include "database/TdmMain.h"
#include "definitions/TEvtRegistry.h"
#include "etd/demo/DemoCatalog.h"

#include <QMessageBox>
#include <QProcess>
#include <QUuid>

namespace {

// The settings come from the environment each time a TServer is built. Present checks host, port,
// user and directory but not the password, so an empty password still counts as a configured
// server.
struct TServer {
  QByteArray Host = qgetenv("EVT_TEST_FB_HOST");
  QByteArray Port = qgetenv("EVT_TEST_FB_PORT");
  QByteArray User = qgetenv("EVT_TEST_FB_USER");
  QByteArray Password = qgetenv("EVT_TEST_FB_PASSWORD");
  QByteArray Dir = qgetenv("EVT_TEST_FB_DIR");
  bool Present() const { return !Host.isEmpty() && !Port.isEmpty() && !User.isEmpty() && !Dir.isEmpty(); }
  // Joins the parts into the server form. For example, host "h", port "3050", dir "/d" and file
  // "a.fdb" give "h/3050:/d/a.fdb".
  QByteArray NameOf(const QByteArray& file) const { return Host + "/" + Port + ":" + Dir + "/" + file; }
};

// A database made through the server; its file is removed at the end.
struct TServerDb {
  TServer S;
  // A random 128-bit id in the file name keeps repeated or parallel runs from reusing one
  // another's database on the shared server directory.
  QByteArray File = "t" + QUuid::createUuid().toByteArray(QUuid::Id128) + ".fdb";
  // Members are initialised in declaration order, so S and File are already set when Name is built
  // from them.
  QByteArray Name = S.NameOf(File);
  TFbDatabase Db;
  // Creation goes through the server with the configured user and password. A failure throws out
  // of the constructor and fails the calling test before any check runs.
  TServerDb() { FbCreateFromSchema(Db, QString::fromLocal8Bit(Name), FbSchemaFile(), S.User, S.Password); }
  // The destructor must not throw, so errors from Detach are swallowed. The file is then removed
  // through the local path Dir/File, which only works when this process can reach the server's
  // data directory.
  ~TServerDb() {
    try {
      Db.Detach();
    } catch (...) {
    }
    QFile::remove(QString::fromLocal8Bit(S.Dir + "/" + File));
  }
};

} // namespace

class tst_Server : public QObject {
  Q_OBJECT
private slots:
  void init() {
    // init runs before every test function, so one missing setting skips all three tests at once.
    if (!TServer().Present()) QSKIP("no test server (EVT_TEST_FB_HOST and the rest are not set)");
  }
  void serverForm();
  void wrongCredentials();
  void serverGoesAway();
};

void tst_Server::serverForm() {
  TServerDb t;
  // Seeds one source class with database id 5, one source 7 that refers to class 5, and event 1
  // for source 7 with a two-byte blob. The class GUID is written in the byte order
  // GuidToTextOrderBytes yields, so the lookup by demo::SC_SWITCH below finds it.
  t.Db.ExecuteImmediate(QStringLiteral("EXECUTE BLOCK AS BEGIN "
                                       "INSERT INTO SRC_CLASSES VALUES (5, x'%1', 'a'); "
                                       "INSERT INTO SRCES VALUES (7, 5, x'AA000000000000000000000000000001', 'Стрелка 1'); "
                                       "INSERT INTO EVT_LOG VALUES (1, '2020-01-01 10:00:00', 7, 1, x'0102'); END")
                            .arg(QString::fromLatin1(GuidToTextOrderBytes(demo::SC_SWITCH).toHex()))
                            .toUtf8());
  TEvtRegistry reg;
  // The ETD libraries are loaded from the ETD folder under EVT_BIN_DIR before LoadDictionaries can
  // match database classes to them.
  reg.LoadLibraries(QString::fromLocal8Bit(qgetenv("EVT_BIN_DIR")) + "/ETD/");
  TdmMain dm;
  dm.dbMain.DatabaseName = t.Name;
  dm.dbMain.UserName = t.S.User;
  dm.dbMain.PassWord = t.S.Password;
  QVERIFY(dm.Connect());
  // A successful Connect also publishes the connection name to ThreadParams, which worker threads
  // later copy.
  QCOMPARE(ThreadParams.DatabaseName, t.Name);
  dm.LoadDictionaries(reg);
  // After loading, the registry maps class id 5 from SRC_CLASSES onto the demo class and holds
  // exactly the one seeded source.
  QCOMPARE(reg.FindSrcClass(demo::SC_SWITCH)->DbId, 5);
  QCOMPARE(reg.SourceCount(), 1);
  QCOMPARE(reg.SourceAt(0)->Name, QStringLiteral("Стрелка 1"));
  QTemporaryDir dir;
  // The 1 is the id of the seeded EVT_LOG row, and its blob is written byte for byte to the file.
  QVERIFY(dm.SaveBlobToFile(1, dir.path() + "/e.bin"));
  QFile f(dir.path() + "/e.bin");
  QVERIFY(f.open(QIODevice::ReadOnly));
  QCOMPARE(f.readAll(), QByteArray::fromHex("0102"));
  QVERIFY(dm.dbMain.CheckConnection());
  QVERIFY(dm.Disconnect());
}

void tst_Server::wrongCredentials() {
  TServerDb t;
  TdmMain dm;
  dm.dbMain.DatabaseName = t.Name;
  dm.dbMain.UserName = t.S.User;
  dm.dbMain.PassWord = t.S.Password + "-wrong";
  try {
    dm.Connect();
    QFAIL("connected with a wrong password");
  } catch (const EFbError& e) {
    // A rejected login must not be classed as a lost connection, and the error text must not echo
    // the password.
    QVERIFY(!e.ConnectionLost());
    QVERIFY(!e.message().contains(QString::fromLocal8Bit(t.S.Password)));
  }
  QVERIFY(!dm.dbMain.Connected());
  // A worker with the wrong password gives the one message.
  TDBThreadParams p{t.Name, "libfbclient.so.2", t.S.User, t.S.Password + "-wrong", "UNICODE_FSS"};
  TDBThread w(p);
  w.SetSQL("SELECT 1 FROM RDB$DATABASE");
  try {
    w.RunAndWait();
    QFAIL("the worker connected with a wrong password");
  } catch (const EAppError& e) {
    // The worker hides the server's error and gives only its fixed message.
    QCOMPARE(e.message(), QStringLiteral("Ошибка получения данных"));
  }
  // An unknown host port: nothing listens there.
  TFbDatabase db;
  // Port 1 on the test host stands for a port where no server listens, so attaching must throw
  // EFbError.
  QVERIFY_THROWS_EXCEPTION(EFbError, db.Attach(t.S.Host + "/1:" + t.S.Dir + "/x.fdb", t.S.User, t.S.Password));
}

// A server of its own on another port, stopped while the viewer is connected.
void tst_Server::serverGoesAway() {
  const QString script = QString::fromLocal8Bit(qgetenv("EVT_SOURCE_DIR")) + "/.ci/firebird.sh";
  // The test runs the start script with the given environment, which needs both the script and
  // root.
  if (!QFile::exists(script) || geteuid() != 0) QSKIP("needs the start script and root");
  QTemporaryDir root;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // The second server gets its own root folder, port 3099 and SYSDBA password through the
  // environment passed to the script, so the shared test server is left alone.
  env.insert("EVT_FB_ROOT", root.path() + "/fb");
  env.insert("EVT_TEST_FB_PORT", "3099");
  env.insert("EVT_TEST_FB_PASSWORD", "gone-away-test");
  // Each call waits up to 60 s for the script and counts only exit code 0 as success.
  auto run = [&](const char* what) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start("bash", {script, what});
    p.waitForFinished(60000);
    return p.exitCode() == 0;
  };
  if (!run("start")) QSKIP("could not start a second server on port 3099");
  // Stop runs the script's "stop" on scope exit, including early returns from QSKIP, QFAIL or a
  // failed check, so the second server does not outlive the test.
  struct Stop {
    std::function<bool(const char*)> f;
    ~Stop() { f("stop"); }
  } stop{run};
  const QByteArray name = "127.0.0.1/3099:" + QFile::encodeName(root.path()) + "/fb/data/gone.fdb";
  {
    // The connection that creates the database lives only in this block. The viewer's connection
    // below is therefore the only one left when the server stops.
    TFbDatabase maker;
    FbCreateFromSchema(maker, QString::fromLocal8Bit(name), FbSchemaFile(), "SYSDBA", "gone-away-test");
  }
  TdmMain dm;
  int lost = 0;
  // Counts loss notifications and checks that the connection passed in is dbMain itself.
  dm.dbMain.OnConnectionLost = [&](TFbConnection* s) {
    ++lost;
    QCOMPARE(s, &dm.dbMain);
  };
  dm.dbMain.DatabaseName = name;
  dm.dbMain.UserName = "SYSDBA";
  dm.dbMain.PassWord = "gone-away-test";
  QVERIFY(dm.Connect());
  QVERIFY(dm.dbMain.CheckConnection());
  QVERIFY(run("stop"));
  try {
    // After the stop, a direct ping must throw an EFbError flagged as a lost connection. Its
    // message is shown if the flag is missing.
    dm.dbMain.Database().Ping();
    QFAIL("ping after the server stopped");
  } catch (const EFbError& e) {
    QVERIFY2(e.ConnectionLost(), qPrintable(e.message()));
  }
  // The first failed check reports the loss through OnConnectionLost. Afterwards the connection
  // counts as disconnected, so the second check does not report it again and the count stays 1.
  QVERIFY(!dm.dbMain.CheckConnection());
  QCOMPARE(lost, 1);
  QVERIFY(!dm.dbMain.Connected());
  QVERIFY(!dm.dbMain.CheckConnection()); // reported once per loss
  QCOMPARE(lost, 1);
  // Workers fail with the one message; the dictionaries are not loaded while down.
  TDBThread w(ThreadParams);
  w.SetSQL("SELECT 1 FROM RDB$DATABASE");
  QVERIFY_THROWS_EXCEPTION(EAppError, w.RunAndWait());
  TEvtRegistry reg;
  // Loading dictionaries with the server down leaves the registry empty rather than throwing.
  dm.LoadDictionaries(reg);
  QCOMPARE(reg.SourceCount(), 0);
  QVERIFY(dm.Disconnect());
}

QTEST_MAIN(tst_Server)
#include "tst_server.moc"
