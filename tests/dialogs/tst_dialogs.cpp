#include "app/core/TSettings.h"
#include "app/core/UFunc.h"
#include "app/ui/TfmAbout.h"
#include "app/ui/TfmSettings.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using TVisits = QList<std::pair<QByteArray, int>>;

// Stands in for the connection and "Выбор БД".
struct TFakeDb {
  // This is the name the dialog shows unless a visit changes it.
  QByteArray Name = "server/3050:/data/a.fdb";
  QList<bool> ReconnectResults; // consumed in order; true when empty
  int Reconnects = 0;
  // Each visit of "Выбор БД": the name it sets (empty: no choice) and its result.
  QList<std::pair<QByteArray, int>> Visits;
  // The value ChooseBase hands back through show.
  bool CheckBox = false;

  // The lambdas capture this, so the fake must outlive the dialog. init reassigns the same object
  // rather than replacing it, which keeps the captured pointer valid.
  TSettingsDialogHooks Hooks()
  {
    TSettingsDialogHooks h;
    h.DatabaseName = [this] { return Name; };
    h.Reconnect = [this] {
      ++Reconnects;
      // With {false, true}, the first reconnection fails and the second succeeds. When the list is
      // exhausted, every further reconnection succeeds.
      return ReconnectResults.isEmpty() ? true : ReconnectResults.takeFirst();
    };
    h.ChooseBase = [this](QWidget*, bool& show) {
      // Each click on the choose button consumes one visit, so a test must queue one visit per
      // click.
      const auto v = Visits.takeFirst();
      // A visit with an empty name leaves the current name unchanged.
      if (!v.first.isEmpty()) Name = v.first;
      show = CheckBox;
      Settings->Save(); // closing that dialog saves the settings, in any way
      return v.second;
    };
    return h;
  }
};

class TDialogsTest : public QObject {
  Q_OBJECT
  QTemporaryDir m_dir;
  TFakeDb m_db;
  // This stands in for the program's refresh timer, which ExecSettingsDialog restarts or
  // reconfigures.
  QTimer m_timer;
  // Counts calls of the reload callback passed to ExecSettingsDialog.
  int m_reloads = 0;

  // Runs the settings action while `script` plays the user inside the modal dialog.
  bool runSettings(std::function<void(TfmSettings*)> script)
  {
    // The zero-delay timer fires only after the dialog's modal loop has started. If no modal
    // settings dialog exists by then, the test aborts.
    QTimer::singleShot(0, this, [script] {
      auto* dlg = qobject_cast<TfmSettings*>(QApplication::activeModalWidget());
      if (!dlg) qFatal("settings dialog not shown");
      script(dlg);
    });
    return ExecSettingsDialog(nullptr, m_db.Hooks(), [this] { ++m_reloads; }, &m_timer);
  }
  QString settingsFile() const { return m_dir.filePath("settings.xml"); }

private slots:
  void init()
  {
    // Each test starts with no saved file, because several tests check whether one gets written.
    QFile::remove(settingsFile());
    delete Settings;
    Settings = new TSettings(settingsFile(), false);
    m_db = TFakeDb();
    m_reloads = 0;
    m_timer.stop();
    m_timer.setTimerType(Qt::PreciseTimer); // remainingTime() exact enough to tell a restart
    // 30000 ms corresponds to the lowest period of 30 s; for example, a period of 60 s gives 60000
    // ms in modifiedRearmsTimer.
    m_timer.setInterval(30000);
  }
  void cleanupTestCase()
  {
    delete Settings;
    Settings = nullptr;
  }

  void settingsControls()
  {
    TfmSettings dlg(nullptr, m_db.Hooks());
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Настройки"));
    QCOMPARE(dlg.size(), QSize(485, 169));
    const std::pair<const char*, QString> texts[] = {
        {"gbxDBOptions", " Настройки соединения "}, {"lblSourceData", "Исходная база данных :"},
        {"gbOther", "Разное"}, {"lblPeriod", "Период обновления (сек)"},
        {"lblTimeInterval", "Интервал выборки (мин) "}, {"btnOk", "ОК"}, {"btnCancel", "Отмена"}};
    // Each caption is looked up by object name and read as a group box title, label text or button
    // text, whichever applies.
    for (const auto& [name, text] : texts) {
      QObject* o = dlg.findChild<QObject*>(name);
      QVERIFY2(o, name);
      QString t;
      if (auto* g = qobject_cast<QGroupBox*>(o)) t = g->title();
      else if (auto* l = qobject_cast<QLabel*>(o)) t = l->text();
      else if (auto* b = qobject_cast<QPushButton*>(o)) t = b->text();
      QCOMPARE(t, text);
    }
    QVERIFY(dlg.edSource->isReadOnly());
    QCOMPARE(dlg.edSource->toolTip(), QStringLiteral("Исходная база данных"));
    QCOMPARE(dlg.btnSource->toolTip(), QStringLiteral("Выбрать исходную базу данных"));
    QVERIFY(dlg.btnOk->isDefault());
    QCOMPARE(dlg.edPeriod->minimum(), 30);
    QCOMPARE(dlg.edPeriod->maximum(), 300);
    QCOMPARE(dlg.edTimeInterval->minimum(), 1);
    QCOMPARE(dlg.edTimeInterval->maximum(), 60);
  }

  void spinBoxCutOnFocusLoss()
  {
    TfmSettings dlg(nullptr, m_db.Hooks());
    // Typing 5, which is below the minimum of 30, and then losing focus clamps both the value and
    // the shown text to 30.
    dlg.edPeriod->findChild<QLineEdit*>()->setText(QStringLiteral("5"));
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(dlg.edPeriod, &out);
    QCOMPARE(dlg.edPeriod->value(), 30);
    QCOMPARE(dlg.edPeriod->text(), QStringLiteral("30"));
  }

  void confirmWithoutChange()
  {
    m_timer.start();
    const int before = m_timer.remainingTime();
    // Confirming without any change still reconnects once. It writes the settings file, does not
    // reload, and keeps the timer running at its interval.
    QVERIFY(runSettings([](TfmSettings* d) { d->btnOk->click(); }));
    QCOMPARE(m_db.Reconnects, 1);
    QCOMPARE(m_reloads, 0);
    QVERIFY(m_timer.isActive());
    QCOMPARE(m_timer.interval(), 30000);
    QVERIFY(QFile::exists(settingsFile()));
    QVERIFY(before >= 0);
  }

  void outOfRangeValueShownCutAndStored()
  {
    Settings->SetUpdatePeriod(5);
    Settings->Save();
    QVERIFY(runSettings([](TfmSettings* d) {
      // A stored period of 5 is shown clamped to 30. Confirming stores 30 and saves it, so
      // Modified is false.
      QCOMPARE(d->edPeriod->value(), 30);
      QCOMPARE(d->edSource->text(), QStringLiteral("server/3050:/data/a.fdb"));
      d->btnOk->click();
    }));
    QCOMPARE(Settings->UpdatePeriod(), 30);
    QVERIFY(!Settings->Modified()); // saved
    TSettings onDisk(settingsFile(), true);
    QCOMPARE(onDisk.UpdatePeriod(), 30);
  }

  void modifiedRearmsTimer_data()
  {
    QTest::addColumn<bool>("running");
    QTest::addColumn<int>("period");
    QTest::addColumn<int>("interval");
    // A changed period of 60 s sets the interval to 60000 ms. A stopped timer stays stopped but
    // still gets the new interval. Changing only the time interval keeps 30000 ms.
    QTest::newRow("running, period changed") << true << 60 << 60000;
    QTest::newRow("stopped, period changed") << false << 60 << 60000;
    QTest::newRow("running, only interval changed") << true << 30 << 30000;
  }
  void modifiedRearmsTimer()
  {
    QFETCH(bool, running);
    QFETCH(int, period);
    QFETCH(int, interval);
    if (running) m_timer.start();
    QVERIFY(runSettings([period](TfmSettings* d) {
      d->edPeriod->setValue(period);
      d->edTimeInterval->setValue(10);
      if (d->isVisible()) QTest::qWait(500); // time passes while the dialog is open
      d->btnOk->click();
    }));
    QCOMPARE(m_timer.isActive(), running);
    QCOMPARE(m_timer.interval(), interval);
    // After the 500 ms wait, a timer that was not restarted would have at most 29500 ms left,
    // below 29750. So even the third row proves a restart.
    if (running) QVERIFY(m_timer.remainingTime() > interval - 250); // counts from now
    QCOMPARE(Settings->TimeInterval(), 10);
    QCOMPARE(TSettings(settingsFile(), true).TimeInterval(), 10);
  }

  void reconnectFailureKeepsDialogOpen()
  {
    m_db.ReconnectResults = {false};
    // A failed reconnection keeps the dialog open with result 0. Cancelling then makes runSettings
    // return false, writes no file and leaves the timer's interval unchanged.
    QVERIFY(!runSettings([](TfmSettings* d) {
      d->edPeriod->setValue(90);
      d->btnOk->click();
      QVERIFY(d->isVisible()); // still open after the failed reconnection
      QCOMPARE(d->result(), 0);
      d->btnCancel->click();
    }));
    QCOMPARE(m_db.Reconnects, 1);
    QCOMPARE(Settings->UpdatePeriod(), 90); // the values stay in the settings object
    QVERIFY(Settings->Modified());
    QVERIFY(!QFile::exists(settingsFile())); // cancelled: nothing written
    QCOMPARE(m_timer.interval(), 30000);
  }

  void reconnectFailureThenSuccess()
  {
    m_db.ReconnectResults = {false, true};
    QVERIFY(runSettings([](TfmSettings* d) {
      // The first click fails to reconnect and leaves the dialog open; the second succeeds and
      // closes it.
      d->btnOk->click();
      d->btnOk->click();
    }));
    QCOMPARE(m_db.Reconnects, 2);
  }

  void databaseChoice_data()
  {
    QTest::addColumn<TVisits>("visits");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("reloads");
    using V = TVisits;
    QTest::newRow("another database") << V{{"b.fdb", 1}} << "b.fdb" << 1;
    // A reload happens only when the final name differs from the one at the start. Going to
    // another database and back gives no reload, and the comparison is case-sensitive.
    QTest::newRow("same entry again") << V{{"server/3050:/data/a.fdb", 1}} << "server/3050:/data/a.fdb" << 0;
    QTest::newRow("other, then a visit without choice") << V{{"b.fdb", 1}, {"", 2}} << "b.fdb" << 1;
    QTest::newRow("other, then the same other again") << V{{"b.fdb", 1}, {"b.fdb", 1}} << "b.fdb" << 1;
    QTest::newRow("other, then back to the first")
        << V{{"b.fdb", 1}, {"server/3050:/data/a.fdb", 1}} << "server/3050:/data/a.fdb" << 0;
    QTest::newRow("cancelled") << V{{"", 2}} << "server/3050:/data/a.fdb" << 0;
    QTest::newRow("letter case counts") << V{{"SERVER/3050:/data/a.fdb", 1}} << "SERVER/3050:/data/a.fdb" << 1;
  }
  void databaseChoice()
  {
    QFETCH(TVisits, visits);
    QFETCH(QString, shown);
    QFETCH(int, reloads);
    m_db.Visits = visits;
    const int n = visits.size();
    QVERIFY(runSettings([n, shown](TfmSettings* d) {
      for (int i = 0; i < n; ++i) d->btnSource->click();
      QCOMPARE(d->edSource->text(), shown);
      d->btnOk->click();
    }));
    QCOMPARE(m_reloads, reloads);
    QCOMPARE(m_db.Reconnects, 1);
    QVERIFY(!Settings->DBChanged()); // cleared by the final save
  }

  void showDialogFromCheckBox()
  {
    m_db.Visits = {{"b.fdb", 1}};
    m_db.CheckBox = false;
    QVERIFY(runSettings([](TfmSettings* d) {
      // The checkbox state that ChooseBase reports is stored and saved.
      d->btnSource->click();
      d->btnOk->click();
    }));
    QCOMPARE(Settings->ShowDBDialog(), false);
    QCOMPARE(TSettings(settingsFile(), true).ShowDBDialog(), false);
  }

  void reloadErrorLeavesTheAction()
  {
    m_db.Visits = {{"b.fdb", 1}};
    QTimer::singleShot(0, this, [] {
      auto* d = qobject_cast<TfmSettings*>(QApplication::activeModalWidget());
      d->btnSource->click();
      d->btnOk->click();
    });
    // An exception from the reload callback escapes ExecSettingsDialog, and no modal dialog is
    // left behind.
    QVERIFY_THROWS_EXCEPTION(EAppError, ExecSettingsDialog(nullptr, m_db.Hooks(),
                                                           [] { throw EAppError("reload failed"); }, &m_timer));
    QVERIFY(!QApplication::activeModalWidget());
  }

  // ---- about ----

  void aboutWithReportModule()
  {
    QTemporaryDir bin;
    const QString dll = bin.filePath("FR4.dll");
    QVERIFY(QFile::copy(QStringLiteral(FR4_DIR "good/FR4.dll"), dll));
    {
      QFile f(dll);
      QVERIFY(f.open(QIODevice::ReadWrite));
      // The version label ends with the file's modification date in yyyyMMdd form, so it is pinned
      // here to make the label predictable.
      QVERIFY(f.setFileTime(QDateTime(QDate(2021, 3, 5), QTime(12, 0)), QFileDevice::FileModificationTime));
    }
    // With an empty path, the executable tab describes the test binary itself, as the expected
    // date taken from applicationFilePath shows.
    TfmAbout dlg(nullptr, QString(), bin.path() + "/");
    QCOMPARE(dlg.windowTitle(), QStringLiteral("О программе"));
    QVERIFY(!dlg.pcAbout->tabBar()->isHidden());
    QCOMPARE(dlg.pcAbout->tabText(0), QStringLiteral("Приложение"));
    QCOMPARE(dlg.pcAbout->tabText(1), QStringLiteral("Модуль"));
    QCOMPARE(dlg.lbldllProductNameValue->text(), QStringLiteral("FR4.dll"));
    QCOMPARE(dlg.lbldllVersionValue->text(), QStringLiteral("4.5.6.7 (20210305)"));
    QCOMPARE(dlg.lbldllFileDiscriptionValue->text(), QStringLiteral("Модуль отчетов"));
    QCOMPARE(dlg.lbldllCommentsValue->text(), QStringLiteral("Тестовый модуль"));
    const QString exeDate =
        QFileInfo(QCoreApplication::applicationFilePath()).lastModified().toString(QStringLiteral("yyyyMMdd"));
    QCOMPARE(dlg.lblexeVersionValue->text(), QStringLiteral("1.2.3.4 (") + exeDate + ")");
    QCOMPARE(dlg.lblexeFileDiscriptionValue->text(), QStringLiteral("Просмотр архива состояний объектов"));
    QCOMPARE(dlg.lblexeProductNameValue->text(), QStringLiteral("Архив событий"));
    QCOMPARE(dlg.lblexeCommentsValue->text(), QStringLiteral("Проверка окна"));
    QVERIFY(dlg.lblexeCopyrightValue->text().contains(QStringLiteral("Vestrol Ltd")));
  }

  void aboutWithoutReportModule()
  {
    QTemporaryDir bin;
    QDir(bin.path()).mkdir("FR4.dll"); // a folder of that name does not count
    TfmAbout dlg(nullptr, QString(), bin.path() + "/");
    // Without the module, the tab bar is hidden and the executable tab is current.
    QVERIFY(dlg.pcAbout->tabBar()->isHidden());
    QCOMPARE(dlg.pcAbout->currentWidget(), dlg.tsExe);
    QCOMPARE(dlg.lblexeProductNameValue->text(), QStringLiteral("Архив событий"));
    QCOMPARE(dlg.size(), QSize(424, 313));
    QCOMPARE(dlg.OKButton->text(), QStringLiteral("OK"));
    const char* const names[] = {"pLogo", "imLogo", "pcAbout", "tsExe", "tsDll", "pInfoExe", "pInfoDll", "pBottom",
                                 "lblexeFileDescription", "lbldllFileDiscriptionValue", "lblexeCopyright",
                                 "lbldllCommentsValue", "lbldllVersion"};
    // Each named widget must exist as a child of the dialog.
    for (const char* n : names) QVERIFY2(dlg.findChild<QWidget*>(n), n);
    QCOMPARE(dlg.lbldllVersion->text(), QStringLiteral("Версия :"));
    QCOMPARE(dlg.lblexeComments->text(), QStringLiteral("Комментарии :"));
    QVERIFY(!dlg.imLogo->pixmap().isNull());
  }

  void aboutForFileWithoutVersion()
  {
    QTemporaryDir bin;
    const QString exe = bin.filePath("tool");
    QFile f(exe);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n");
    f.close();
    // A script has no version resource: the description and product name are empty, and the
    // version label holds only the date in parentheses.
    TfmAbout dlg(nullptr, exe, bin.path() + "/");
    QCOMPARE(dlg.lblexeFileDiscriptionValue->text(), QString());
    QCOMPARE(dlg.lblexeProductNameValue->text(), QString());
    QVERIFY(dlg.lblexeVersionValue->text().startsWith(" ("));
  }
};

QTEST_MAIN(TDialogsTest)
#include "tst_dialogs.moc"
