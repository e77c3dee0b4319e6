// The main window on a real (in-process) demo database: reload, a query that
// fills the grid, and a timer query that fails with the worker's message while
// the window stays usable and the timer goes on.
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "app/core/TSettings.h"
#include "app/core/UFunc.h"
#include "app/ui/TfmMain.h"
#include "browser/TEventGridModel.h"
#include "database/FbRoot.h"
#include "database/TDBThread.h"
#include "database/TdmMain.h"
#include "definitions/TEvtRegistry.h"

class TstMainQuery : public QObject {
  Q_OBJECT
  QTemporaryDir m_tmp;
  QString m_db;

private slots:
  void initTestCase() {
    FbUseClassicRoot();
    m_db = m_tmp.path() + "/demo.fdb";
    QProcess demo;
    demo.start(qEnvironmentVariable("EVT_BIN_DIR") + "/evtdemo", {"-n", "3000", "--days", "3", m_db});
    QVERIFY(demo.waitForFinished(120000));
    QCOMPARE(demo.exitCode(), 0);
  }

  void queryThenFailingTimerQuery() {
    Settings = new TSettings(m_tmp.path() + "/s.xml", false);
    dmMain = new TdmMain;
    dmMain->dbMain.DatabaseName = m_db.toUtf8();
    dmMain->dbMain.UserName = "SYSDBA";
    QVERIFY(dmMain->Connect());
    TfmMain w(nullptr, qEnvironmentVariable("EVT_BIN_DIR") + "/ETD/");
    w.ReloadDatabase();
    QVERIFY(w.Registry().SourceCount() > 0);
    QVERIFY(w.StatusPanelText(0).startsWith("База Данных: "));

    w.miLastWeek->trigger();
    w.QueryEvents(false);
    const int rows = w.GridModel()->RowCount();
    QVERIFY(rows > 1000);  // every event of the last three days
    QVERIFY(!w.Loading);
    // Newest first.
    QVERIFY(w.GridModel()->Row(0).EvtDate >= w.GridModel()->Row(rows - 1).EvtDate);

    w.miLastRec->trigger();
    w.sbtnAutoUpdate->click();
    QVERIFY(w.trUpdate->isActive());
    const QByteArray good = ThreadParams.DatabaseName;
    ThreadParams.DatabaseName = QByteArray(m_tmp.path().toUtf8() + "/missing.fdb");
    try {
      w.trUpdateTimer();
      QFAIL("the query did not fail");
    } catch (const EAppError& e) {
      QCOMPARE(e.message(), QString("Ошибка получения данных"));
    }
    QVERIFY(!w.Loading);
    QVERIFY(w.trUpdate->isActive());
    QVERIFY(w.sbtnAutoUpdate->isChecked());
    ThreadParams.DatabaseName = good;
    w.miLastWeek->trigger();  // the next query works again
    w.QueryEvents(false);
    QCOMPARE(w.GridModel()->RowCount(), rows);
  }
};

QTEST_MAIN(TstMainQuery)
#include "tst_mainquery.moc"
