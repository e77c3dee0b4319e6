// Faults of the database server, on a private server this test starts (and
// kills) itself, so the shared test server of the run stays untouched:
//  - killed while the event query runs: "Ошибка получения данных", the rows of
//    the groups fetched before stay;
//  - killed while idle: the lost-connection question; "Нет" keeps the program
//    going, "Да" with the server still down shows the closing message and ends
//    the program through its terminate hook;
//  - back again: the next connection and query work without a restart.
#include "app/core/UFunc.h"
#include "database/FbAccess.h"
#include "database/TDBThread.h"
#include "database/TdmMain.h"
#include "database/query/TEventQueryRunner.h"
#include "database/query/TimeConv.h"
#include "definitions/TEvtRegistry.h"
#include "tools/FbScript.h"

#include <QDateTime>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <unistd.h>

namespace {

constexpr int Sources = 120; // four groups of the include mode
const QByteArray Password = "private-fault-test";

double Dt(int y, int mo, int d, int h = 0) {
  return UnixMsToDateTime(QDateTime(QDate(y, mo, d), QTime(h, 0), Qt::UTC).toMSecsSinceEpoch());
}

// A server of the test's own: .ci/firebird.sh with a private root and port.
class TPrivateServer {
public:
  TPrivateServer() {
    m_env = QProcessEnvironment::systemEnvironment();
    m_env.insert("EVT_FB_ROOT", m_dir.path() + "/fb");
    m_env.insert("EVT_TEST_FB_PORT", QString::number(Port));
    m_env.insert("EVT_TEST_FB_PASSWORD", QString::fromLatin1(Password));
  }
  ~TPrivateServer() { Run("stop"); }
  const int Port = 3100 + int(getpid() % 400);
  bool Start() { return Run("start"); }
  // The process dies at once, as in a crash or a power cut: no goodbye to clients.
  void Kill() {
    QFile f(m_dir.path() + "/fb/server.pid");
    if (!f.open(QIODevice::ReadOnly)) return;
    const pid_t pid = pid_t(f.readAll().trimmed().toInt());
    if (pid > 0) ::kill(pid, SIGKILL);
    for (int i = 0; i < 100 && ::kill(pid, 0) == 0; ++i) QThread::msleep(50);
  }
  QByteArray Name(const char* file) const {
    return "127.0.0.1/" + QByteArray::number(Port) + ":" + QFile::encodeName(m_dir.path()) + "/fb/data/" + file;
  }

private:
  bool Run(const char* what) {
    QProcess p;
    p.setProcessEnvironment(m_env);
    p.start("bash", {QString::fromLocal8Bit(qgetenv("EVT_SOURCE_DIR")) + "/.ci/firebird.sh", what});
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
  }
  QTemporaryDir m_dir;
  QProcessEnvironment m_env;
};

// Kills the server when the run reaches the given source (ids are reported one
// by one, in groups of 30 before each group's query).
class TKillingProgress : public TEventQueryProgress {
public:
  TPrivateServer* Server = nullptr;
  int KillAt = 60; // the first id of the third group
  int Steps = 0;
  void Start(int) override {}
  void Step(int position, const QString&) override {
    ++Steps;
    if (position == KillAt && Server) {
      Server->Kill();
      Server = nullptr;
    }
  }
  void Flush() override {}
  bool Cancelled() const override { return false; }
  void Close() override {}
};

} // namespace

class tst_RelServer : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void init();
  void cleanup() { MessageBoxHook = nullptr; }
  void killedDuringQuery();
  void killedWhileFetching();
  void killedWhileIdleThenBack();

private:
  TEventQuerySelection Selection() const;
  void MakeDatabase(const QByteArray& name);
  std::unique_ptr<TPrivateServer> m_server;
  TEvtRegistry m_registry;
  QStringList m_boxes;
  int m_answer = QMessageBox::No;
};

void tst_RelServer::initTestCase() {
  if (qEnvironmentVariableIsEmpty("EVT_TEST_FB_HOST"))
    QSKIP("no test server (EVT_TEST_FB_HOST and the rest are not set)");
  if (geteuid() != 0) QSKIP("starting a private server needs root");
  qputenv("TZ", "UTC");
  ResetTimeZoneCache();
}

void tst_RelServer::init() {
  m_server = std::make_unique<TPrivateServer>();
  if (!m_server->Start()) QSKIP("could not start a private server");
  m_boxes.clear();
  MessageBoxHook = [this](const QString& kind, const QString& text) {
    m_boxes << kind + ": " + text;
    return kind == u"question" ? m_answer : int(QMessageBox::Ok);
  };
}

void tst_RelServer::MakeDatabase(const QByteArray& name) {
  TFbDatabase db;
  FbCreateFromSchema(db, QString::fromLocal8Bit(name), FbSchemaFile(), "SYSDBA", Password);
  // The dictionaries the query joins, one event a source at noon, and the sources.
  db.ExecuteImmediate("INSERT INTO SRC_CLASSES VALUES (1, NULL, 'Класс')");
  db.ExecuteImmediate("INSERT INTO EVT_CATEGORIES VALUES (1, 'Категория', NULL)");
  db.ExecuteImmediate("INSERT INTO EVT_CLASSES VALUES (1, NULL, 'Класс событий')");
  db.ExecuteImmediate("INSERT INTO EVTS VALUES (1, 1, 1, NULL, 'Событие')");
  db.ExecuteImmediate(
      "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
      "WHILE (I <= " + QByteArray::number(Sources) + ") DO BEGIN "
      "INSERT INTO SRCES VALUES (:I, 1, NULL, 'Источник ' || :I); "
      "INSERT INTO EVT_LOG VALUES (:I, '2020-01-01 12:00:00', :I, 1, x'0102'); "
      "I = I + 1; END END");
  db.Detach();
}

TEventQuerySelection tst_RelServer::Selection() const {
  TEventQuerySelection s;
  for (int id = 1; id <= Sources; ++id) s.CheckedSources << QString::number(id);
  for (int id = 0; id < Sources + 10; ++id) s.UncheckedSources << QString::number(9000 + id);
  return s;
}

void tst_RelServer::killedDuringQuery() {
  const QByteArray name = m_server->Name("query.fdb");
  MakeDatabase(name);
  TDBThreadParams params;
  params.DatabaseName = name;
  params.UserName = "SYSDBA";
  params.PassWord = Password;
  params.CharacterSet = "UNICODE_FSS";

  TKillingProgress progress;
  progress.Server = m_server.get();
  TEventQueryRunner runner(m_registry, params);
  runner.Progress = &progress;
  try {
    runner.Run(Selection(), Dt(2020, 1, 1), Dt(2020, 1, 2), true);
    QFAIL("the run went on after the server died");
  } catch (const EAppError& e) {
    QCOMPARE(e.message(), QStringLiteral("Ошибка получения данных"));
  }
  QVERIFY(progress.Server == nullptr); // the kill happened
  // The two groups fetched before the kill keep their rows.
  QCOMPARE(runner.Rows.size(), size_t(60));

  // The server comes back: a new run of the same kind gets every row.
  QVERIFY(m_server->Start());
  TEventQueryRunner again(m_registry, params);
  QVERIFY(again.Run(Selection(), Dt(2020, 1, 1), Dt(2020, 1, 2), false));
  QCOMPARE(again.Rows.size(), size_t(Sources));
}

// One big result: the server dies while the rows stream in.
void tst_RelServer::killedWhileFetching() {
  constexpr int Rows = 100000;
  const QByteArray name = m_server->Name("fetch.fdb");
  MakeDatabase(name);
  {
    TFbDatabase db;
    db.Attach(name, "SYSDBA", Password, "UNICODE_FSS");
    db.ExecuteImmediate("EXECUTE BLOCK AS DECLARE I INTEGER = 1000; BEGIN "
                        "WHILE (I < 1000 + " + QByteArray::number(Rows) + ") DO BEGIN "
                        "INSERT INTO EVT_LOG VALUES (:I, '2020-01-01 13:00:00', 1, 1, NULL); "
                        "I = I + 1; END END");
    db.Detach();
  }
  TDBThreadParams params;
  params.DatabaseName = name;
  params.UserName = "SYSDBA";
  params.PassWord = Password;
  params.CharacterSet = "UNICODE_FSS";
  TEventQueryRunner runner(m_registry, params);
  runner.RowsPerChunk = 50;
  size_t delivered = 0;
  bool killed = false;
  runner.OnRows = [&](std::vector<TNodeEvtData>& batch) {
    delivered += batch.size();
    batch.clear();
    if (!killed) {
      killed = true;
      m_server->Kill();
    }
  };
  TEventQuerySelection sel;
  sel.CheckedSources << "1";
  for (int id = 0; id < 10; ++id) sel.UncheckedSources << QString::number(9000 + id);
  try {
    runner.Run(sel, Dt(2020, 1, 1), Dt(2020, 1, 2), false);
    QFAIL(qPrintable(QStringLiteral("the fetch ended normally after %1 rows").arg(delivered)));
  } catch (const EAppError& e) {
    QCOMPARE(e.message(), QStringLiteral("Ошибка получения данных"));
  }
  // The chunks that arrived before the loss stay delivered.
  QVERIFY(killed);
  QVERIFY2(delivered > 0 && delivered < size_t(Rows) + 1, qPrintable(QString::number(delivered)));
}

void tst_RelServer::killedWhileIdleThenBack() {
  const QByteArray name = m_server->Name("idle.fdb");
  MakeDatabase(name);
  TdmMain dm;
  int terminated = 0;
  dm.OnTerminate = [&] { ++terminated; };
  dm.dbMain.DatabaseName = name;
  dm.dbMain.UserName = "SYSDBA";
  dm.dbMain.PassWord = Password;
  QVERIFY(dm.Connect());
  const QString question = QStringLiteral("question: Потеряно соединение с базой данных: \"%1\"!\r\nВыполнить передподключение?")
                               .arg(QString::fromLocal8Bit(name));

  // "Нет": asked once, nothing ends, the program stays without a connection.
  m_answer = QMessageBox::No;
  m_server->Kill();
  QVERIFY(!dm.dbMain.CheckConnection());
  QCOMPARE(m_boxes, QStringList{question});
  QCOMPARE(terminated, 0);
  QVERIFY(!dm.dbMain.Connected());

  // Back again: connecting and querying work in the same process.
  QVERIFY(m_server->Start());
  QVERIFY(dm.Connect());
  {
    TEventQueryRunner runner(m_registry, ThreadParams);
    QVERIFY(runner.Run(Selection(), Dt(2020, 1, 1), Dt(2020, 1, 2), false));
    QCOMPARE(runner.Rows.size(), size_t(Sources));
  }

  // "Да" while the server stays down: the closing message, then the end.
  m_boxes.clear();
  m_answer = QMessageBox::Yes;
  m_server->Kill();
  QVERIFY(!dm.dbMain.CheckConnection());
  QCOMPARE(m_boxes.size(), 2);
  QCOMPARE(m_boxes[0], question);
  QCOMPARE(m_boxes[1], QStringLiteral("error: Невозможно подключиться к базе данных: \"%1\"\r\nПриложение будет закрыто!")
                           .arg(QString::fromLocal8Bit(name)));
  QCOMPARE(terminated, 1);
}

QTEST_MAIN(tst_RelServer)
#include "tst_rel_server.moc"
