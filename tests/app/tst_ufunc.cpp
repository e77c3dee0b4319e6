/*
 * Checks the helpers one by one with fixed inputs: the debug switch on the command line, base
 * names of program paths, creating and naming per-program data folders, the grey formula for
 * disabled glyphs, ANSI code page conversion, full stops in error boxes and the day-count time
 * format. foldersFollowEnvironment needs the runner to set the EVT_* folder variables.
 */
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include "app/core/DelphiTime.h"
#include "app/core/UFunc.h"

class TstUFunc : public QObject {
  Q_OBJECT
private slots:
  // True only for an argument after the program name that is exactly debug after one / or -, in
  // any case; a bare word, a double dash, a longer word or a lone slash gives false.
  void debugSwitch_data() {
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("expected");
    QTest::newRow("/debug") << QStringList{"prog", "/debug"} << true;
    QTest::newRow("-DEBUG") << QStringList{"prog", "-DEBUG"} << true;
    QTest::newRow("/Debug after other") << QStringList{"prog", "x", "/Debug"} << true;
    QTest::newRow("bare debug") << QStringList{"prog", "debug"} << false;
    QTest::newRow("--debug") << QStringList{"prog", "--debug"} << false;
    QTest::newRow("/debugx") << QStringList{"prog", "/debugx"} << false;
    QTest::newRow("program name itself") << QStringList{"/debug"} << false;
    QTest::newRow("lone slash") << QStringList{"prog", "/"} << false;
  }
  void debugSwitch() {
    QFETCH(QStringList, args);
    QFETCH(bool, expected);
    QCOMPARE(IsDebugSwitch(args), expected);
  }

  // Only the last extension is cut and dots in folder names are ignored, so my.logtool.exe gives
  // my.logtool.
  void baseName_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("two dots") << "/opt/tools/my.logtool.exe" << "my.logtool";
    QTest::newRow("no extension") << "/usr/bin/evtview" << "evtview";
    QTest::newRow("dot in folder only") << "/opt/v1.2/evtview" << "evtview";
    QTest::newRow("plain") << "logtool.exe" << "logtool";
  }
  void baseName() {
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(BaseNameOf(path), expected);
    QCOMPARE(BaseNameOf(path) + ".xml", expected + ".xml");
  }

  // Missing parents are created in one call, the result ends with a slash, and a base with a
  // trailing slash yields the same folder.
  void dataFolderIsCreatedInOneCall() {
    QTemporaryDir tmp;
    const QString base = tmp.path() + "/a/b";  // missing chain
    const QString f = MakeDataFolder(base, "logtool");
    QCOMPARE(f, base + "/Vestrol Ltd/logtool/");
    QVERIFY(QFileInfo(f).isDir());
    QCOMPARE(MakeDataFolder(base + "/", "logtool"), f);  // existing folder used unchanged
  }

  // A plain file stands where a folder is needed, so creation fails; the message names the full
  // intended path without its trailing slash.
  void dataFolderFailureMessage() {
    QTemporaryDir tmp;
    QFile blocker(tmp.path() + "/file");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    try {
      MakeDataFolder(tmp.path() + "/file", "logtool");
      QFAIL("no error");
    } catch (const EAppError& e) {
      QCOMPARE(e.message(), "Can not get app data path: " + tmp.path() + "/file/Vestrol Ltd/logtool");
    }
  }

  void foldersFollowEnvironment() {
    // The test runner redirects every folder; nothing reaches the real profile.
    const QString appdata = qEnvironmentVariable("EVT_APPDATA_DIR");
    QVERIFY(!appdata.isEmpty());
    QVERIFY(GetAppDataPath().startsWith(appdata + "/Vestrol Ltd/"));
    QVERIFY(GetAppDataPath().endsWith("/"));
    QVERIFY(QString::fromLocal8Bit(GetCommonAppDataPathA()).startsWith(qEnvironmentVariable("EVT_COMMON_APPDATA_DIR")));
    QCOMPARE(GetDocumentsPath(), qEnvironmentVariable("EVT_DOCUMENTS_DIR") + "/");
  }

  // GreyOf is (r+g+b)/3, halved, plus 96, in integer steps: white gives 255/2 + 96 = 223. The
  // glyph doubles in width, with the left half as given and the right half grey; a non-square
  // image comes back unchanged.
  void greyFormula() {
    QCOMPARE(GreyOf(255, 255, 255), 223);
    QCOMPARE(GreyOf(0, 0, 0), 96);
    QCOMPARE(GreyOf(255, 0, 0), 138);  // (255/3)/2 + 96 = 85/2 + 96
    QImage sq(16, 16, QImage::Format_ARGB32);
    sq.fill(qRgb(255, 255, 255));
    sq.setPixel(3, 4, qRgb(10, 20, 30));
    const QImage two = MakeDisabledGlyph(sq);
    QCOMPARE(two.size(), QSize(32, 16));
    QCOMPARE(QColor(two.pixel(0, 0)), QColor(255, 255, 255));
    QCOMPARE(QColor(two.pixel(16, 0)), QColor(223, 223, 223));
    QCOMPARE(QColor(two.pixel(16 + 3, 4)), QColor(106, 106, 106));  // (60/3)/2+96
    QImage wide(32, 16, QImage::Format_ARGB32);
    wide.fill(Qt::red);
    QCOMPARE(MakeDisabledGlyph(wide), wide);  // not square: unchanged
  }

  // The first 11 characters (7 letters, space, number sign, digit, space) take one byte each, so
  // the first 11 bytes read back to exactly them.
  void ansiCodePage() {
    const QString s = QString::fromUtf8("Стрелка №5 €") + QChar(0x4E2D) + QString::fromUcs4(U"\U0001F600", 1);
    const QByteArray a = ToAnsi(s);
    QCOMPARE(a, QByteArray("\xD1\xF2\xF0\xE5\xEB\xEA\xE0 \xB9" "5 \x88??"));
    QCOMPARE(FromAnsi(a.left(11)), QString::fromUtf8("Стрелка №5 "));
  }

  // A full stop is added only when the text does not already end with one.
  void errorBoxText() {
    QCOMPARE(ErrorBoxText("Ошибка получения данных"), QString("Ошибка получения данных."));
    QCOMPARE(ErrorBoxText("Done."), QString("Done."));
  }

  // Day 0 is 1899-12-30, so 2020-01-01 is day 43831, and the round trip keeps the 250 ms.
  void delphiTime() {
    QCOMPARE(DateToDouble(QDate(1899, 12, 30)), 0.0);
    QCOMPARE(DateToDouble(QDate(2020, 1, 1)), 43831.0);
    const QDateTime dt(QDate(2018, 3, 5), QTime(7, 4, 9, 250));
    QCOMPARE(DoubleToDateTime(DateTimeToDouble(dt)), dt);
  }
};

QTEST_MAIN(TstUFunc)
#include "tst_ufunc.moc"
