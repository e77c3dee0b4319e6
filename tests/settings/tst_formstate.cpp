/*
 * Checks that TFormStorage saves a widget's geometry and bound properties into a Configuration XML
 * file, and restores them, under an element named after the widget's objectName. Each test names a
 * QWidget fmMain and, where needed, binds a TValues through getter and setter lambdas. It then
 * calls Save or Restore on a file in m_dir. Saving and restoring use separate storage objects, so
 * only what reached the disk is compared. The tests cover the exact output, merging with other
 * forms' sections, maximized windows, boolean words, broken or missing files that must change
 * nothing, and a failed write.
 */
#include "app/core/FormState.h"
#include "app/core/UFunc.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

class TFormStateTest : public QObject {
  Q_OBJECT
  QTemporaryDir m_dir;

  // These defaults are what a Restore that finds nothing usable must leave alone;
  // hostileFilesChangeNothing compares against false, 220 and 52.
  struct TValues {
    bool Down = false;
    int TreeWidth = 220;
    int LogHeight = 52;
  };
  // The lambdas hold v by reference, so the storage must not be used after v is gone; every test
  // keeps both in one scope. Properties are saved in the order they are added here.
  static void bind(TFormStorage& st, TValues& v)
  {
    st.AddBoolProperty(QStringLiteral("sbtnDate.Down"), [&v] { return v.Down; }, [&v](bool b) { v.Down = b; });
    st.AddIntProperty(QStringLiteral("vtMain.Width"), [&v] { return v.TreeWidth; }, [&v](int x) { v.TreeWidth = x; });
    st.AddIntProperty(QStringLiteral("mLog.Height"), [&v] { return v.LogHeight; }, [&v](int x) { v.LogHeight = x; });
  }
  // Writes raw bytes, so a test can give the storage files it never wrote itself.
  void write(const QString& fn, const QByteArray& data)
  {
    QFile f(fn);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
  }

private slots:
  void roundTrip()
  {
    const QString fn = m_dir.filePath("state.xml");
    // Seeds a section for another form, so the later check proves Save merges into the file
    // instead of replacing it.
    write(fn, "<Configuration><fmOther><Width>5</Width></fmOther></Configuration>");
    {
      // Everything in this block is destroyed before the file is read, so the restore below sees
      // only saved data.
      QWidget form;
      form.setObjectName("fmMain");
      form.setGeometry(40, 50, 700, 400);
      // Every value differs from the TValues defaults, so a restore that kept the defaults would
      // fail the compares below.
      TValues v{true, 300, 80};
      TFormStorage st;
      st.SetFileName(fn);
      bind(st, v);
      st.Save(&form);
    }
    QFile f(fn);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    QVERIFY(text.contains("<fmOther><Width>5</Width></fmOther>")); // other sections kept
    // WindowState comes first, then Left, Top, Width and Height, then the bound properties in the
    // order bind added them; true is written as TRUE.
    QVERIFY(text.contains("<fmMain><WindowState>Normal</WindowState><Left>40</Left><Top>50</Top>"
                          "<Width>700</Width><Height>400</Height><sbtnDate.Down>TRUE</sbtnDate.Down>"
                          "<vtMain.Width>300</vtMain.Width><mLog.Height>80</mLog.Height></fmMain>"));

    QWidget form;
    form.setObjectName("fmMain");
    // The start rectangle differs from the saved one, so the compare proves that Restore moved the
    // widget.
    form.setGeometry(0, 0, 927, 543);
    TValues v;
    TFormStorage st;
    st.SetFileName(fn);
    bind(st, v);
    st.Restore(&form);
    QCOMPARE(form.geometry(), QRect(40, 50, 700, 400));
    QCOMPARE(v.Down, true);
    QCOMPARE(v.TreeWidth, 300);
    QCOMPARE(v.LogHeight, 80);
  }

  void maximizedKeepsNormalGeometry()
  {
    const QString fn = m_dir.filePath("max.xml");
    {
      QWidget form;
      form.setObjectName("fmMain");
      form.setGeometry(10, 20, 600, 300);
      // The test waits for exposure so the maximized state is in effect before Save reads it.
      form.showMaximized();
      QVERIFY(QTest::qWaitForWindowExposed(&form));
      TFormStorage st;
      st.SetFileName(fn);
      st.Save(&form);
    }
    QWidget form;
    form.setObjectName("fmMain");
    TFormStorage st;
    st.SetFileName(fn);
    // The widget starts with no geometry of its own; Restore must set both the maximized state and
    // the normal rectangle saved beside it.
    st.Restore(&form);
    QVERIFY(form.windowState() & Qt::WindowMaximized);
    QCOMPARE(form.geometry(), QRect(10, 20, 600, 300)); // the size to come back to from maximized
  }

  void booleanWords_data()
  {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected"); // -1: ignored
    // Case does not matter, and the single letters Y and N count. "1", the empty string and
    // unknown words make ParseBool return false. For example, "No" gives ok true and b false, so
    // the row expects 0.
    const std::pair<const char*, int> rows[] = {{"TRUE", 1}, {"yes", 1}, {"Y", 1}, {"FALSE", 0}, {"No", 0},
                                                {"n", 0},    {"1", -1},  {"", -1}, {"maybe", -1}};
    // A data row cannot have an empty name, so the empty text gets the name "empty".
    for (const auto& [t, e] : rows) QTest::newRow(*t ? t : "empty") << QString::fromLatin1(t) << e;
  }
  void booleanWords()
  {
    QFETCH(QString, text);
    QFETCH(int, expected);
    bool b = false;
    const bool ok = TFormStorage::ParseBool(text, b);
    // Folding ok and b into one int lets a single compare check both the success flag and the
    // parsed value.
    QCOMPARE(ok ? int(b) : -1, expected);
  }

  void hostileFilesChangeNothing_data()
  {
    QTest::addColumn<QByteArray>("content");
    // The length is given so that all ten bytes are taken as written.
    QTest::newRow("garbage") << QByteArray("\xff\xfe<<<>>>&&", 10);
    QTest::newRow("unclosed") << QByteArray("<Configuration><fmMain><Width>800</Width>");
    QTest::newRow("other root") << QByteArray("<Other><fmMain><Width>800</Width></fmMain></Other>");
    // Each value is unusable for its target: a non-numeric Left, a negative Width, a Height beyond
    // int range, a word where a number or boolean belongs, and a child element where text belongs.
    QTest::newRow("bad values")
        << QByteArray("<Configuration><fmMain><Left>x</Left><Width>-5</Width><Height>99999999999</Height>"
                      "<vtMain.Width>wide</vtMain.Width><sbtnDate.Down>perhaps</sbtnDate.Down>"
                      "<mLog.Height><b>1</b></mLog.Height></fmMain></Configuration>");
    // 50000 unclosed fmMain elements nested under Configuration.
    QByteArray deep;
    for (int i = 0; i < 50000; ++i) deep += "<fmMain>";
    QTest::newRow("deep") << QByteArray("<Configuration>" + deep);
  }
  void hostileFilesChangeNothing()
  {
    QFETCH(QByteArray, content);
    const QString fn = m_dir.filePath("hostile.xml");
    write(fn, content);
    QWidget form;
    form.setObjectName("fmMain");
    form.setGeometry(1, 2, 927, 543);
    TValues v;
    TFormStorage st;
    st.SetFileName(fn);
    bind(st, v);
    st.Restore(&form);
    // Whatever the content, the start geometry and every TValues default must stay as they were.
    QCOMPARE(form.geometry(), QRect(1, 2, 927, 543));
    QCOMPARE(v.Down, false);
    QCOMPARE(v.TreeWidth, 220);
    QCOMPARE(v.LogHeight, 52);
    st.Save(&form); // a broken old file is replaced by a good one
    // w starts away from the defaults, so reading back 220 proves that the replacement file holds
    // the values v kept.
    TValues w{true, 1, 1};
    TFormStorage st2;
    st2.SetFileName(fn);
    bind(st2, w);
    st2.Restore(&form);
    QCOMPARE(w.TreeWidth, 220);
  }

  void missingFileAndWriteFailure()
  {
    QWidget form;
    form.setObjectName("fmMain");
    form.setGeometry(1, 2, 300, 200);
    TFormStorage st;
    // This file does not exist: Restore must throw nothing and change nothing.
    st.SetFileName(m_dir.filePath("none.xml"));
    st.Restore(&form);
    QCOMPARE(form.geometry(), QRect(1, 2, 300, 200));
    // The folder does not exist, so the write fails, and Save must report it as EAppError instead
    // of failing quietly.
    st.SetFileName(m_dir.filePath("no-folder/state.xml"));
    QVERIFY_THROWS_EXCEPTION(EAppError, st.Save(&form));
  }

  void elementNames()
  {
    QCOMPARE(TFormStorage::ElementName("sbtnDate.Down"), QString("sbtnDate.Down"));
    // The leading digit, the space and the angle bracket each become an underscore, which gives
    // _a_b_c; the dots in the first case are kept.
    QCOMPARE(TFormStorage::ElementName("1a b<c"), QString("_a_b_c"));
  }
};

// QTEST_MAIN creates a QApplication, which these tests need because they create QWidgets.
QTEST_MAIN(TFormStateTest)
#include "tst_formstate.moc"
