// The main window without a database: layout, log pane, the time-window modes,
// auto-update and the Enter key.
#include <QAction>
#include <QDateEdit>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include "app/core/DelphiTime.h"
#include "app/core/TSettings.h"
#include "app/core/UFunc.h"
#include "app/ui/TfmMain.h"

class TstMainWindow : public QObject {
  Q_OBJECT
  QTemporaryDir m_tmp;
  // Rebuilt in init and deleted in cleanup, so every case starts from a new window.
  TfmMain* w = nullptr;
  // Each message box as "kind: text"; the hook answers Ok, so no box waits for a user.
  QStringList m_boxes;

  // The current time as a day count with a fractional time of day, the same unit StartDateTime and
  // EndDateTime return.
  static double Now() { return DateTimeToDouble(QDateTime::currentDateTime()); }
  // Allows for the clock moving on between the window filling its pickers and the check.
  static bool Near(double a, double b) { return qAbs(a - b) < 5.0 / 86400; }  // within 5 s

private slots:
  void init() {
    m_boxes.clear();
    MessageBoxHook = [this](const QString& kind, const QString& text) {
      m_boxes << kind + ": " + text;
      return int(QMessageBox::Ok);
    };
    Settings = new TSettings(m_tmp.path() + "/s.xml", false);
    w = new TfmMain(nullptr, qEnvironmentVariable("EVT_BIN_DIR") + "/ETD/");
  }
  void cleanup() {
    delete w;  // frees the settings object with it
    w = nullptr;
    MessageBoxHook = nullptr;
  }

  // The defaults: last-hour mode with a span of 1/24 of a day ending now, auto-update off and
  // disabled, and a 30000 ms timer that is not running.
  void startsInLastHour() {
    QCOMPARE(w->windowTitle(), QString("Генератор отчетов"));
    QCOMPARE(w->FilterMode, int(TfmMain::fmLastHour));
    QVERIFY(w->miLastHour->isChecked());
    QCOMPARE(w->StatusPanelText(1), QString("Режим: Последний час"));
    QVERIFY(!w->sbtnAutoUpdate->isEnabled());
    QVERIFY(!w->trUpdate->isActive());
    QCOMPARE(w->trUpdate->interval(), 30000);
    QVERIFY(Near(w->EndDateTime(), Now()));
    QVERIFY(Near(w->EndDateTime() - w->StartDateTime(), 1.0 / 24));
    QVERIFY(!w->actPrint->isVisible());
    QVERIFY(m_boxes.isEmpty());
  }

  void logPaneListsShippedLibraries() {
    const QString log = w->mLog->toPlainText();
    QVERIFY2(log.contains("Загрузка "), qPrintable(log));
    QVERIFY(log.contains("Найдено классов источников событий: "));
    // At least two libraries must load from the ETD folder under EVT_BIN_DIR.
    QVERIFY(w->LibCount() >= 2);
  }

  // Any change to a picker counts as a user edit: every preset is unchecked and auto-update is
  // disabled.
  void userEditEntersCustomMode() {
    w->dtStartTime->setTime(QTime(1, 2, 3));
    QCOMPARE(w->FilterMode, int(TfmMain::fmCustom));
    QCOMPARE(w->StatusPanelText(1), QString("Режим: Пользовательский"));
    for (QAction* a : {w->miLastWeek, w->miLastDay, w->miLastHour, w->miLastRec}) QVERIFY(!a->isChecked());
    QVERIFY(!w->sbtnAutoUpdate->isEnabled());
  }

  // item indexes the four preset actions in the order listed below; span is in days: 7, 1, 1/24
  // (an hour) and 5/1440 (five minutes).
  void presetModesSpanTheirWindow_data() {
    QTest::addColumn<int>("item");
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("span");
    QTest::addColumn<QString>("status");
    QTest::newRow("week") << 0 << 1 << 7.0 << "Режим: Последняя неделя";
    QTest::newRow("day") << 1 << 2 << 1.0 << "Режим: Последние сутки";
    QTest::newRow("hour") << 2 << 3 << 1.0 / 24 << "Режим: Последний час";
    QTest::newRow("records") << 3 << 4 << 5.0 / 1440 << "Режим: Последние записи";
  }
  void presetModesSpanTheirWindow() {
    QFETCH(int, item);
    QFETCH(int, mode);
    QFETCH(double, span);
    QFETCH(QString, status);
    w->dtEndDate->setDate(QDate(2001, 1, 1));  // leave any preset first
    QAction* a = QList<QAction*>{w->miLastWeek, w->miLastDay, w->miLastHour, w->miLastRec}.at(item);
    a->trigger();
    QCOMPARE(w->FilterMode, mode);
    QVERIFY(a->isChecked());
    QCOMPARE(w->StatusPanelText(1), status);
    QVERIFY(Near(w->EndDateTime(), Now()));
    QVERIFY(Near(w->EndDateTime() - w->StartDateTime(), span));
    // Auto-update is enabled only in mode 4, last records.
    QCOMPARE(w->sbtnAutoUpdate->isEnabled(), mode == 4);
  }

  // Checking auto-update starts the timer; leaving the mode unchecks it, disables it and stops the
  // timer.
  void autoUpdateRunsOnlyInLastRecords() {
    w->miLastRec->trigger();
    QVERIFY(w->sbtnAutoUpdate->isEnabled());
    w->sbtnAutoUpdate->click();  // no source in the tree: no query, the grid stays empty
    QVERIFY(w->sbtnAutoUpdate->isChecked());
    QVERIFY(w->trUpdate->isActive());
    // The first window covers the last UpdatePeriod seconds.
    QVERIFY(Near(w->EndDateTime() - w->StartDateTime(), 30.0 / 86400));
    QCOMPARE(w->FilterMode, int(TfmMain::fmLastRec));  // filling the pickers is no user edit
    w->miLastWeek->trigger();
    QVERIFY(!w->sbtnAutoUpdate->isChecked());
    QVERIFY(!w->sbtnAutoUpdate->isEnabled());
    QVERIFY(!w->trUpdate->isActive());
  }

  // A user edit while auto-update runs drops to custom mode, and that also unchecks auto-update
  // and stops the timer.
  void editingStopsAutoUpdate() {
    w->miLastRec->trigger();
    w->sbtnAutoUpdate->click();
    QVERIFY(w->trUpdate->isActive());
    w->dtEndTime->setTime(QTime(0, 0, 1));
    QCOMPARE(w->FilterMode, int(TfmMain::fmCustom));
    QVERIFY(!w->sbtnAutoUpdate->isChecked());
    QVERIFY(!w->trUpdate->isActive());
  }

  // Signals are blocked while the start date is set, so it is no user edit and the mode stays last
  // records. With Loading set, a tick leaves the pickers alone, which the 2001 date surviving
  // shows.
  void timerTickIsSkippedWhileLoading() {
    w->miLastRec->trigger();
    w->dtStartDate->blockSignals(true);
    w->dtStartDate->setDate(QDate(2001, 1, 1));
    w->dtStartDate->blockSignals(false);
    w->Loading = true;
    w->trUpdateTimer();
    QCOMPARE(w->dtStartDate->date(), QDate(2001, 1, 1));
    w->Loading = false;
    w->trUpdateTimer();  // the window becomes the last TimeInterval minutes
    QVERIFY(Near(w->EndDateTime() - w->StartDateTime(), 5.0 / 1440));
  }

  // Return in a time picker and Ctrl+Enter in the log pane each fire actApplyFilter once, two in
  // total.
  void enterAnywhereApplies() {
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QSignalSpy spy(w->actApplyFilter, &QAction::triggered);
    QTest::keyClick(w->dtStartTime, Qt::Key_Return);
    QTest::keyClick(w->mLog, Qt::Key_Enter, Qt::ControlModifier);
    QCOMPARE(spy.count(), 2);
  }

  // A right click on the mode button must not pop up its menu.
  void rightClickOnModesOpensNothing() {
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QTest::mouseClick(w->btnFilterMode, Qt::RightButton);
    QVERIFY(!w->pmFilterMode->isVisible());
  }

  // Panel 0 takes the frame width less 200 px; the short wait lets pending resize events run
  // first.
  void statusPanelFollowsWidth() {
    w->show();
    w->resize(800, 400);
    QTest::qWait(10);
    QCOMPARE(w->sbPanel0->width(), w->frameGeometry().width() - 200);
  }
};

QTEST_MAIN(TstMainWindow)
#include "tst_mainwindow.moc"
