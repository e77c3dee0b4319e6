// The start-up gate as a process: which window comes up and the exit code.
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "app/core/TSettings.h"

// Each case starts the host in a fresh temporary home and reads the lines its watcher prints:
// "dialog <name>", "main <title>" or "box <kind>: <text>", with any CRLF in a box text shown as "
// | ".
class TstGate : public QObject {
  Q_OBJECT
  struct Run {
    int code = -1;
    QString out;
  };
  // Runs the host named by EVT_GATEHOST with both app-data folders under home and the offscreen
  // platform. A host still running after 60 s is killed, and a kill or crash gives code -1, so it
  // can never pass as a real exit code.
  Run Start(const QString& home) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("EVT_APPDATA_DIR", home + "/appdata");
    env.insert("EVT_COMMON_APPDATA_DIR", home + "/common");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("EVT_GATEHOST"), {});
    if (!p.waitForFinished(60000)) p.kill();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput())};
  }
  // The file the host reads its settings from; cases that need settings create its folder and
  // write it before calling Start.
  static QString SettingsFile(const QString& home) {
    return home + "/appdata/Vestrol Ltd/gatehost/gatehost.xml";
  }

private slots:
  // No database is registered, so the base dialog opens, no main window does, and the exit code is
  // 0.
  void emptyListShowsDialogAndEndsWithZero() {
    QTemporaryDir home;
    const Run r = Start(home.path());
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains("dialog fmBase"), qPrintable(r.out));
    QVERIFY2(!r.out.contains("main "), qPrintable(r.out));
    // Closing the dialog wrote the settings file.
    QVERIFY(QFileInfo::exists(SettingsFile(home.path())));
  }

  // ShowDBDialog off cannot skip the dialog when the list has nothing to choose.
  void hiddenDialogWithEmptyListIsShownAnyway() {
    QTemporaryDir home;
    QDir().mkpath(QFileInfo(SettingsFile(home.path())).path());
    {
      TSettings s(SettingsFile(home.path()), false);
      s.setProperty("ShowDBDialog", false);
      s.Save();
    }
    const Run r = Start(home.path());
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains("dialog fmBase"), qPrintable(r.out));
  }

  // ShowDBDialog off and a stored entry: chosen unseen. When it connects the
  // main window opens; when it does not, the message and then the dialog.
  void unseenChoice_data() {
    QTest::addColumn<bool>("reachable");
    QTest::newRow("connects") << true;
    QTest::newRow("refused") << false;
  }
  void unseenChoice() {
    QFETCH(bool, reachable);
    QTemporaryDir home;
    const QString bin = qEnvironmentVariable("EVT_BIN_DIR");
    const QString db = home.path() + "/demo.fdb";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("EVT_APPDATA_DIR", home.path() + "/appdata");
    env.insert("EVT_COMMON_APPDATA_DIR", home.path() + "/common");
    // Only the reachable case builds the demo file; otherwise the registered path never exists, so
    // connecting fails.
    if (reachable) {
      QProcess demo;
      demo.setProcessEnvironment(env);
      demo.start(bin + "/evtdemo", {"-n", "100", db});
      QVERIFY(demo.waitForFinished(60000));
      QCOMPARE(demo.exitCode(), 0);
    }
    QProcess reg;
    reg.setProcessEnvironment(env);
    // Registers the path for the program gatehost, so the host finds it as entry 0, which DBIndex
    // picks below.
    reg.start(bin + "/evtregister", {"--program", "gatehost", "--alias", "Demo", db});
    QVERIFY(reg.waitForFinished(30000));
    QCOMPARE(reg.exitCode(), 0);
    {
      TSettings s(SettingsFile(home.path()), false);
      s.setProperty("ShowDBDialog", false);
      s.setProperty("DBIndex", 0);
      s.Save();
    }
    const Run r = Start(home.path());
    QCOMPARE(r.code, 0);
    if (reachable) {
      QVERIFY2(r.out.contains("main Генератор отчетов"), qPrintable(r.out));
      QVERIFY2(!r.out.contains("dialog fmBase"), qPrintable(r.out));
    } else {
      // The message box hook answers No, and the run goes on to the dialog instead of ending.
      QVERIFY2(r.out.contains("box error: Невозможно подключиться к базе данных: \"" + db + "\" | Проверьте настройки подключения"),
               qPrintable(r.out));
      QVERIFY2(r.out.contains("dialog fmBase"), qPrintable(r.out));
      QVERIFY2(!r.out.contains("main "), qPrintable(r.out));
    }
  }

  // A non-numeric UpdatePeriod cannot be read, so the host shows an error box and exits with 1.
  void brokenSettingsEndWithOne() {
    QTemporaryDir home;
    QDir().mkpath(QFileInfo(SettingsFile(home.path())).path());
    QFile f(SettingsFile(home.path()));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("<?xml version=\"1.0\"?><Root UpdatePeriod=\"abc\"/>");
    f.close();
    const Run r = Start(home.path());
    QCOMPARE(r.code, 1);
    QVERIFY2(r.out.contains("box error: "), qPrintable(r.out));
  }
};

QTEST_MAIN(TstGate)
#include "tst_gate.moc"
