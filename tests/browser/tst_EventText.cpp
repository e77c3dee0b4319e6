// Cell texts and comparisons of the event grid.
#include "browser/EventText.h"
#include "RowFixture.h"

#include <QtTest>
#include <cmath>
#include <limits>

using namespace EvtGrid;

class tst_EventText : public QObject {
  Q_OBJECT
private slots:
  // From these cases: each CR LF pair becomes ". " and each tab becomes a space, then characters
  // at or below space are trimmed from both ends. For example, "  \t x \r\n" becomes "   x . " and
  // is trimmed to "x .".
  void cleanData_data() {
    QTest::addColumn<QString>("raw");
    QTest::addColumn<QString>("shown");
    QTest::newRow("trailing CR LF") << "A\r\nB\r\n" << "A. B.";
    QTest::newRow("tab") << "A\tB" << "A B";
    QTest::newRow("lone LF stays") << "A\nB" << "A\nB";
    QTest::newRow("lone CR stays") << "A\rB" << "A\rB";
    QTest::newRow("leading CR LF") << "\r\nA" << ". A";
    QTest::newRow("CR before pair") << "\r\r\nA" << ". A";
    QTest::newRow("mixed ends") << "  \t x \r\n" << "x .";
    QTest::newRow("controls only") << QString::fromUtf16(u"\x01\x1f \t\n") << "";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("inner blanks kept") << "a  \x01 b" << "a  \x01 b";
    QTest::newRow("cyrillic") << "\tСтрелка 12\r\nплюс" << "Стрелка 12. плюс";
  }
  // The buffer already holds '>', so the appending form is checked to add after existing content
  // rather than replace it.
  void cleanData() {
    QFETCH(QString, raw);
    QFETCH(QString, shown);
    QCOMPARE(CleanDataText(raw), shown);
    TTextBuf buf;
    buf.Put(u'>');
    AppendCleanDataText(raw, buf);
    QCOMPARE(buf.ToString(), ">" + shown);
  }

  // Dates count days from day zero, and the fraction is the time of day. The time is rounded to
  // the millisecond and shown without milliseconds, so 999 ms is cut while 0.4 ms before midnight
  // rolls to the next day. For -1.25, the day goes toward zero (-1) and the time uses 0.25, i.e.
  // 06:00. Values outside years 1..9999, NaN and infinity give an empty text.
  void dateText_data() {
    QTest::addColumn<double>("date");
    QTest::addColumn<QString>("text");
    QTest::newRow("example") << RowDate(2018, 3, 5, 7, 4, 9) << "05.03.2018 07:04:09";
    QTest::newRow("day zero") << 0.0 << "30.12.1899 00:00:00";
    QTest::newRow("leap day") << RowDate(2020, 2, 29, 23, 59, 59) << "29.02.2020 23:59:59";
    QTest::newRow("ms cut") << RowDate(2021, 6, 1, 12, 0, 0, 999) << "01.06.2021 12:00:00";
    QTest::newRow("rounds to next day") << RowDate(2021, 6, 1) + 1.0 - 0.0004 / 86400.0 << "02.06.2021 00:00:00";
    QTest::newRow("negative: day toward zero, time absolute") << -1.25 << "29.12.1899 06:00:00";
    QTest::newRow("first year") << RowDate(1, 1, 1) << "01.01.0001 00:00:00";
    QTest::newRow("last year") << RowDate(9999, 12, 31, 23, 59, 59) << "31.12.9999 23:59:59";
    QTest::newRow("too big") << 3e6 << "";
    QTest::newRow("too small") << -7e5 << "";
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "";
    QTest::newRow("inf") << std::numeric_limits<double>::infinity() << "";
  }
  void dateText() {
    QFETCH(double, date);
    QFETCH(QString, text);
    QCOMPARE(FormatEvtDate(date), text);
  }

  // Upper-case forms decide: '_' (95) sorts above 'A' (65) even though it is below 'a'. Latin
  // upper case also precedes Cyrillic, and the checked results are -1, 0 and 1.
  void compareTexts_data() {
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("result");
    QTest::newRow("latin case") << "Abc" << "aBC" << 0;
    QTest::newRow("cyrillic case") << "Стрелка" << "СТРЕЛКА" << 0;
    QTest::newRow("yo") << "ёж" << "Ёж" << 0;
    QTest::newRow("less") << "a" << "b" << -1;
    QTest::newRow("greater across case") << "B" << "a" << 1;
    QTest::newRow("prefix first") << "ab" << "ABC" << -1;
    QTest::newRow("upper case decides, not lower") << "_" << "a" << 1; // '_' > 'A' though '_' < 'a'
    QTest::newRow("latin before cyrillic") << "z" << "а" << -1;
    QTest::newRow("both empty") << "" << "" << 0;
    QTest::newRow("empty first") << "" << "x" << -1;
  }
  void compareTexts() {
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, result);
    QCOMPARE(CompareUpper(a, b), result);
    // Swapping the arguments must negate the result.
    QCOMPARE(CompareUpper(b, a), -result);
    // Columns 2..4 all use the rule, column 4 on the raw text.
    const TNodeEvtData ra = MakeRow(0, 0, a, a, a + "\r\n"), rb = MakeRow(0, 0, b, b, b + "\r\n");
    for (int col : {colObj, colEvt, colData}) QCOMPARE(CompareRows(ra, rb, col), result);
  }

  // `msApart` is b's time minus a's in milliseconds. Under 1 ms counts as equal (0.99 gives 0),
  // larger gaps order the rows, and a column outside the grid gives 0.
  void compareRows_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("catA");
    QTest::addColumn<int>("catB");
    QTest::addColumn<double>("msApart"); // b's time minus a's, in ms
    QTest::addColumn<int>("result");
    QTest::newRow("cat by index, signed") << int(colCat) << 3 << -1 << 0.0 << 1;
    QTest::newRow("cat equal") << int(colCat) << 5 << 5 << 0.0 << 0;
    QTest::newRow("half ms equal") << int(colDate) << 0 << 0 << 0.5 << 0;
    QTest::newRow("0.99 ms equal") << int(colDate) << 0 << 0 << 0.99 << 0;
    QTest::newRow("1.5 ms ordered") << int(colDate) << 0 << 0 << 1.5 << -1;
    QTest::newRow("1.5 ms back") << int(colDate) << 0 << 0 << -1.5 << 1;
    QTest::newRow("unknown column") << 7 << 1 << 2 << 5.0 << 0;
  }
  void compareRows() {
    QFETCH(int, column);
    QFETCH(int, catA);
    QFETCH(int, catB);
    QFETCH(double, msApart);
    QFETCH(int, result);
    const double t = RowDate(2024, 5, 1, 10, 0, 0);
    const TNodeEvtData a = MakeRow(catA, t, "x", "x", "x");
    // Dividing by 86,400,000 converts milliseconds to days.
    const TNodeEvtData b = MakeRow(catB, t + msApart / 86400000.0, "x", "x", "x");
    QCOMPARE(CompareRows(a, b, column), result);
  }

  // A text is blank when every character's code is at most 32, so '.' or a no-break space (0xA0)
  // makes it not blank.
  void blank() {
    QVERIFY(IsBlankText(""));
    QVERIFY(IsBlankText(" \t\r\n\x01"));
    QVERIFY(!IsBlankText(" .\r\n"));
    QVERIFY(!IsBlankText(QString(QChar(0xA0)))); // a no-break space is above 32
  }
};

QTEST_APPLESS_MAIN(tst_EventText)
#include "tst_EventText.moc"
