/*
 * Checks TSettings: six values read from the attributes of an XML root element and written back by
 * Save. The tests construct it with true to read an existing file, and with false where only Save
 * matters. They cover the exact first-run bytes, a round trip, a root with another name, the
 * Modified and DBChanged marks, the boolean rule, a non-numeric value as an error, broken files
 * that fall back to defaults, and a failed save.
 */
#include "app/core/TSettings.h"
#include "app/core/UFunc.h"

#include <QTemporaryDir>
#include <QtTest>

class TSettingsTest : public QObject {
  Q_OBJECT
  QTemporaryDir m_dir;
  // Paths lie inside the temporary folder, which is removed together with the test object.
  QString file(const char* n) { return m_dir.filePath(QString::fromLatin1(n)); }
  void write(const QString& fn, const QByteArray& data)
  {
    QFile f(fn);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
  }

private slots:
  void firstRunFileBytes()
  {
    const QString fn = file("first.xml");
    // No file exists yet, so loading gives the defaults and must not create the file.
    TSettings s(fn, true);
    QCOMPARE(s.UpdatePeriod(), 30);
    QCOMPARE(s.TimeInterval(), 5);
    QCOMPARE(s.ShowDBDialog(), true);
    QCOMPARE(s.DBIndex(), -1);
    QCOMPARE(s.SortColumn(), 0);
    QCOMPARE(s.SortDirection(), 0);
    QVERIFY(!QFile::exists(fn)); // the file comes with the first Save
    s.Save();
    QFile f(fn);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The bytes must match exactly: CRLF line ends, the warning comment, a fixed attribute order,
    // and the boolean written as True.
    QCOMPARE(f.readAll(),
             QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
                        "<!--\r\n***********************************\r\n*\r\n*  DON'T MODIFY THIS FILE\r\n*\r\n"
                        "***********************************\r\n-->\r\n"
                        "<Root UpdatePeriod=\"30\" TimeInterval=\"5\" ShowDBDialog=\"True\" DBIndex=\"-1\" "
                        "SortColumn=\"0\" SortDirection=\"0\"/>\r\n"));
  }

  void roundTripAndOtherRootName()
  {
    const QString fn = file("rt.xml");
    {
      TSettings s(fn, false);
      s.SetUpdatePeriod(5); // out of the dialog's range: taken as it is
      s.SetTimeInterval(60);
      s.SetShowDBDialog(false);
      s.SetDBIndex(3);
      // A negative column and a direction of 1 check that signed values survive the round trip.
      s.SetSortColumn(-1);
      s.SetSortDirection(1);
      s.Save();
    }
    TSettings r(fn, true);
    QCOMPARE(r.UpdatePeriod(), 5);
    QCOMPARE(r.TimeInterval(), 60);
    QCOMPARE(r.ShowDBDialog(), false);
    QCOMPARE(r.DBIndex(), 3);
    QCOMPARE(r.SortColumn(), -1);
    QCOMPARE(r.SortDirection(), 1);

    // The root's name is ignored, and so are unknown attributes and child elements. UpdatePeriod
    // is missing here, so the fresh object keeps its default of 30.
    write(fn, "<Settings DBIndex=\"7\" Unknown=\"x\"><Child/></Settings>");
    TSettings o(fn, true);
    QCOMPARE(o.DBIndex(), 7);
    QCOMPARE(o.UpdatePeriod(), 30);
  }

  void partialFileAndMarks()
  {
    const QString fn = file("partial.xml");
    write(fn, "<Root UpdatePeriod=\"60\"/>");
    TSettings s(fn, true);
    QCOMPARE(s.UpdatePeriod(), 60);
    QCOMPARE(s.TimeInterval(), 5);
    QCOMPARE(s.DBIndex(), -1);
    QVERIFY(!s.Modified()); // the setter ran during Load, Load clears the mark
    s.SetUpdatePeriod(60);
    // Setting a value equal to the current one does not mark the settings as modified.
    QVERIFY(!s.Modified());
    s.SetTimeInterval(6);
    QVERIFY(s.Modified());
    s.SetDBChanged(true);
    // Save clears both Modified and the DBChanged flag.
    s.Save();
    QVERIFY(!s.Modified());
    QVERIFY(!s.DBChanged());
    s.SetUpdatePeriod(61);
    s.SetDBChanged(true);
    // Load clears both marks as well, even while changed values are pending.
    s.Load();
    QVERIFY(!s.Modified());
    QVERIFY(!s.DBChanged());
  }

  void booleanRule_data()
  {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("expected");
    // Only the word false, in any case, reads as false; "0" and "no" read as true.
    QTest::newRow("false") << QByteArray("false") << false;
    QTest::newRow("FaLsE") << QByteArray("FaLsE") << false;
    QTest::newRow("0") << QByteArray("0") << true;
    QTest::newRow("no") << QByteArray("no") << true;
    QTest::newRow("TRUE") << QByteArray("TRUE") << true;
  }
  void booleanRule()
  {
    QFETCH(QByteArray, text);
    QFETCH(bool, expected);
    const QString fn = file("bool.xml");
    write(fn, "<Root ShowDBDialog=\"" + text + "\"/>");
    QCOMPARE(TSettings(fn, true).ShowDBDialog(), expected);
  }

  void nonNumericIsAnError()
  {
    const QString fn = file("bad.xml");
    write(fn, "<Root UpdatePeriod=\"thirty\"/>");
    // A non-numeric number throws from the constructor, while a file that is not well-formed only
    // gives the defaults.
    QVERIFY_THROWS_EXCEPTION(EAppError, TSettings(fn, true));
  }

  void brokenFilesGiveDefaults_data()
  {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not well-formed") << QByteArray("<Root UpdatePeriod=\"60\"");
    QTest::newRow("no root") << QByteArray("<?xml version=\"1.0\"?>");
    // The length is given so that the leading zero byte stays in the data.
    QTest::newRow("binary") << QByteArray("\x00\x01\xff\xfe garbage", 12);
  }
  void brokenFilesGiveDefaults()
  {
    QFETCH(QByteArray, content);
    const QString fn = file("broken.xml");
    write(fn, content);
    // Broken content throws nothing; every value keeps its default.
    TSettings s(fn, true);
    QCOMPARE(s.UpdatePeriod(), 30);
    QCOMPARE(s.ShowDBDialog(), true);
  }

  void saveFailureRaises()
  {
    // The folder does not exist, so Save must throw EAppError.
    TSettings s(file("missing-folder/s.xml"), false);
    QVERIFY_THROWS_EXCEPTION(EAppError, s.Save());
  }
};

// No widgets are used, so no GUI application is needed.
QTEST_GUILESS_MAIN(TSettingsTest)
#include "tst_settings.moc"
