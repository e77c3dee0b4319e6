/*
 * Checks the reflection-based XML serializer. SaveToXmlFile writes an object's properties as root
 * attributes, with nested objects, lists and TStrings as child elements or _COUNT_ and _ELEMENT_n
 * attributes. LoadFromXmlFile reads a file back onto an existing object, and class handlers can
 * add their own read and write steps. The tests cover a full round trip of TAll, the file header,
 * how arrays are read with and without a count, boolean and enum rules, conversion errors,
 * unreadable files that leave values unchanged, string lists, handler order, and a failed save.
 */
#include "xml/XmlRtti.h"

#include <QTemporaryDir>
#include <QtTest>

#include "tests/xml/XmlAllKinds.h"

// Only these get the handlers the registry test adds.
class THandledBase : public QObject {
  Q_OBJECT
  Q_PROPERTY(int P MEMBER P)
public:
  // The value 1 appears in the handler test's expected output as P="1".
  int P = 1;
};
// THandled has no members of its own; handlers registered for its base must still reach it.
class THandled : public THandledBase {
  Q_OBJECT
};

class TXmlRttiTest : public QObject {
  Q_OBJECT
  QTemporaryDir m_dir;
  QString path(const char* n) { return m_dir.filePath(QString::fromLatin1(n)); }
  void writeFile(const QString& fn, const QByteArray& data)
  {
    QFile f(fn);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
  }
  // Returns an empty array when the file cannot be opened, so a failed save shows up as failed
  // contains checks.
  QByteArray readFile(const QString& fn)
  {
    QFile f(fn);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // Every call overwrites the same in.xml, so each load sees only the text it was given.
  void loadText(QObject* o, const QByteArray& xml)
  {
    const QString fn = path("in.xml");
    writeFile(fn, xml);
    LoadFromXmlFile(o, fn);
  }

private slots:
  void roundTripEveryKind()
  {
    TAll a;
    // The values sit at type edges: the maximum uint, 64-bit values beyond 32 bits, and Cyrillic
    // QChar and char16_t, so each conversion path is exercised.
    a.BaseInt = 11; a.I = -5; a.U = 4294967295u; a.S = -300; a.Ch = 'z'; a.QC = QChar(0x0416);
    a.C16 = u'Ё'; a.I64 = -9000000000LL; a.U64 = 18000000000000000000ULL; a.Bo = true; a.Col = TAll::Blue;
    // Quotes, angle brackets, an ampersand, CRLF and a tab must survive escaping in both
    // directions.
    a.D = 1.0 / 3; a.F = 2.5f; a.Ansi = "plain"; a.Wide = QStringLiteral("Строка \"<&>\"\r\n\tконец");
    a.Var = QStringLiteral("вариант"); a.Members = TAll::A | TAll::C;
    a.Inner = new TInner(&a); a.Inner->Value = 42;
    a.Strings = new TStrings(&a); a.Strings->Lines = {QStringLiteral("первая"), QStringLiteral("вторая")};
    a.Ints = {7, 8, 9}; a.UInts = {4294967295u}; a.Nested = {{1, 2}, {}, {3}};
    // The null in the middle checks that null entries are skipped on write and come back as null
    // on read.
    a.Objs = {new TInner(&a), nullptr, new TInner(&a)}; a.Objs[0]->Value = 1; a.Objs[2]->Value = 3;
    a.Sets = {TAll::B, TAll::A | TAll::C}; a.Colors = {TAll::Green, TAll::Red};
    const QString fn = path("all.xml");
    SaveToXmlFile(&a, fn);
    const QByteArray text = readFile(fn);

    // Inherited property first, QObject's objectName not written, 32-bit values signed.
    QVERIFY(text.contains("<Root BaseInt=\"11\" I=\"-5\" U=\"-1\" S=\"-300\" Ch=\"122\" QC=\"1046\" C16=\"1025\" "
                          "I64=\"-9000000000\" U64=\"18000000000000000000\" Bo=\"True\" Col=\"Blue\""));
    QVERIFY(!text.contains("objectName"));
    // A list of n values becomes _COUNT_ plus one _ELEMENT_i attribute per index.
    QVERIFY(text.contains("<Ints _COUNT_=\"3\" _ELEMENT_0=\"7\" _ELEMENT_1=\"8\" _ELEMENT_2=\"9\"/>"));
    // In a list, 4294967295 keeps its unsigned text, while the scalar U above was written as -1;
    // both read back to the same uint.
    QVERIFY(text.contains("<UInts _COUNT_=\"1\" _ELEMENT_0=\"4294967295\"/>"));
    // A flag set writes every flag, including the clear one B.
    QVERIFY(text.contains("<Members A=\"True\" B=\"False\" C=\"True\"/>"));
    QVERIFY(text.contains("<Inner Value=\"42\"/>"));
    QVERIFY(text.contains("<Strings><_LINES_><_LINE_ _INDEX_=\"0\" _TEXT_=\"первая\"/>"
                          "<_LINE_ _INDEX_=\"1\" _TEXT_=\"вторая\"/></_LINES_></Strings>"));
    // Inner lists become _ELEMENT_i children. The empty list at index 1 gets no element, yet it
    // reads back as empty, which the Nested compare below confirms.
    QVERIFY(text.contains("<Nested _COUNT_=\"3\"><_ELEMENT_0 _COUNT_=\"2\" _ELEMENT_0=\"1\" _ELEMENT_1=\"2\"/>"
                          "<_ELEMENT_2 _COUNT_=\"1\" _ELEMENT_0=\"3\"/></Nested>"));
    // The null object at index 1 is not written, and _COUNT_ of 3 lets reading restore all three
    // slots.
    QVERIFY(text.contains("<Objs _COUNT_=\"3\"><_ELEMENT_0 Value=\"1\"/><_ELEMENT_2 Value=\"3\"/></Objs>"));

    TAll b; // holds no inner objects: reading makes them
    LoadFromXmlFile(&b, fn);
    QCOMPARE(b.BaseInt, 11); QCOMPARE(b.I, -5); QCOMPARE(b.U, 4294967295u); QCOMPARE(b.S, short(-300));
    QCOMPARE(b.Ch, 'z'); QCOMPARE(b.QC, QChar(0x0416)); QCOMPARE(int(b.C16), int(u'Ё'));
    QCOMPARE(b.I64, -9000000000LL); QCOMPARE(b.U64, 18000000000000000000ULL); QCOMPARE(b.Bo, true);
    QCOMPARE(b.Col, TAll::Blue); QCOMPARE(b.D, 1.0 / 3); QCOMPARE(b.F, 2.5f); QCOMPARE(b.Ansi, QByteArray("plain"));
    QCOMPARE(b.Wide, a.Wide); QCOMPARE(b.Var, QVariant(QStringLiteral("вариант")));
    QCOMPARE(b.Members, TAll::Opts(TAll::A | TAll::C));
    // Objects created while reading are parented to the object being read into.
    QVERIFY(b.Inner); QCOMPARE(b.Inner->parent(), &b); QCOMPARE(b.Inner->Value, 42);
    QVERIFY(b.Strings); QCOMPARE(b.Strings->Lines, a.Strings->Lines);
    QCOMPARE(b.Ints, a.Ints); QCOMPARE(b.UInts, a.UInts); QCOMPARE(b.Nested, a.Nested);
    QCOMPARE(b.Objs.size(), 3); QCOMPARE(b.Objs[0]->Value, 1); QVERIFY(!b.Objs[1]); QCOMPARE(b.Objs[2]->Value, 3);
    QCOMPARE(b.Sets, a.Sets); QCOMPARE(b.Colors, a.Colors);
  }

  void fileHeaderAndEmptyThings()
  {
    TAll a; // empty arrays, no objects, empty set
    const QString fn = path("empty.xml");
    SaveToXmlFile(&a, fn);
    const QByteArray text = readFile(fn);
    QVERIFY(text.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<!--\r\n***********************************\r\n*\r\n"
                            "*  DON'T MODIFY THIS FILE\r\n*\r\n***********************************\r\n-->\r\n<Root "));
    // Empty lists, null pointers and a null Strings produce no element at all.
    QVERIFY(!text.contains("Ints") && !text.contains("Inner") && !text.contains("Objs") && !text.contains("_LINES_"));
    // An empty flag set is still written, with every flag False.
    QVERIFY(text.contains("<Members A=\"False\" B=\"False\" C=\"False\"/>"));
  }

  void arraysReadWithoutCount_data()
  {
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QList<int>>("ints");
    QTest::addColumn<QList<int>>("objValues"); // -1 = no object
    // Without _COUNT_, elements are appended in attribute order whatever their index, so even
    // _ELEMENT_x counts: 5→1, 0→2, x→3 gives {1, 2, 3}.
    QTest::newRow("document order") << QByteArray("<X><Ints _ELEMENT_5=\"1\" _ELEMENT_0=\"2\" _ELEMENT_x=\"3\"/></X>")
                                    << QList<int>{1, 2, 3} << QList<int>{};
    // With _COUNT_ of 3, each element goes to its own index. Index 2 gets 9, indices 3, -1 and a
    // are dropped, and unset slots stay 0, which gives {0, 0, 9}.
    QTest::newRow("count with bad indices")
        << QByteArray("<X><Ints _COUNT_=\"3\" _ELEMENT_2=\"9\" _ELEMENT_3=\"4\" _ELEMENT_-1=\"5\" _ELEMENT_a=\"6\"/></X>")
        << QList<int>{0, 0, 9} << QList<int>{};
    // _COUNT_ of 0 gives an empty list, although an element is present.
    QTest::newRow("count zero") << QByteArray("<X><Ints _COUNT_=\"0\" _ELEMENT_0=\"1\"/></X>") << QList<int>{}
                                << QList<int>{};
    // Without a count, the text nil gives a null object, and _ELEMENT_9 becomes the second entry
    // by document order. Ints is absent, so it keeps {5}.
    QTest::newRow("nil objects") << QByteArray("<X><Objs><_ELEMENT_0>nil</_ELEMENT_0><_ELEMENT_9 Value=\"4\"/></Objs></X>")
                                 << QList<int>{5} << QList<int>{-1, 4};
    // With _COUNT_ of 3, _ELEMENT_2 fills slot 2, _ELEMENT_7 lies beyond the count and is dropped,
    // and slots 0 and 1 stay null.
    QTest::newRow("objects by index")
        << QByteArray("<X><Objs _COUNT_=\"3\"><_ELEMENT_2 Value=\"8\"/><_ELEMENT_7 Value=\"1\"/></Objs></X>")
        << QList<int>{5} << QList<int>{-1, -1, 8};
  }
  void arraysReadWithoutCount()
  {
    QFETCH(QByteArray, xml);
    QFETCH(QList<int>, ints);
    QFETCH(QList<int>, objValues);
    TAll a;
    a.Ints = {5}; // a missing array element keeps the property's array
    loadText(&a, xml);
    QCOMPARE(a.Ints, ints);
    QCOMPARE(a.Objs.size(), objValues.size());
    for (int i = 0; i < objValues.size(); ++i)
      QCOMPARE(a.Objs[i] ? a.Objs[i]->Value : -1, objValues[i]);
  }

  void nestedArraysAndSetsWithoutCount()
  {
    TAll a;
    loadText(&a, "<Any><Nested><_ELEMENT_0 _ELEMENT_0=\"4\"/><_ELEMENT_1 _COUNT_=\"2\" _ELEMENT_1=\"6\"/></Nested>"
                 "<Sets><_ELEMENT_0 C=\"true\" A=\"yes\" B=\"FALSE\"/></Sets><Members B=\"TRUE\"/></Any>");
    // _ELEMENT_0 without a count gives {4}, while _COUNT_ of 2 with _ELEMENT_1 places 6 at index 1
    // and leaves 0 before it.
    QCOMPARE(a.Nested, (QList<QList<int>>{{4}, {0, 6}}));
    // Flag attributes may come in any order and any case, and "yes" also sets a flag.
    QCOMPARE(a.Sets, QList<TAll::Opts>{TAll::Opts(TAll::A | TAll::C)});
    QCOMPARE(a.Members, TAll::Opts(TAll::B));
  }

  void booleanAndEnumRules_data()
  {
    QTest::addColumn<QByteArray>("bo");
    QTest::addColumn<bool>("expected");
    QTest::newRow("True") << QByteArray("True") << true;
    QTest::newRow("false") << QByteArray("false") << false;
    QTest::newRow("FALSE") << QByteArray("FALSE") << false;
    // Only the word false, in any case, reads as false; "0" and the empty string read as true.
    QTest::newRow("0 is true") << QByteArray("0") << true;
    QTest::newRow("empty is true") << QByteArray("") << true;
  }
  void booleanAndEnumRules()
  {
    QFETCH(QByteArray, bo);
    QFETCH(bool, expected);
    TAll a;
    // Bo starts opposite to the expected result, so a read that changed nothing would fail.
    a.Bo = !expected;
    a.Col = TAll::Green;
    // Enum names match regardless of case, so bLuE reads as Blue.
    loadText(&a, "<R Bo=\"" + bo + "\" Col=\"bLuE\"/>");
    QCOMPARE(a.Bo, expected);
    QCOMPARE(a.Col, TAll::Blue);
    loadText(&a, "<R Col=\"Purple\"/>"); // unknown name: unchanged
    QCOMPARE(a.Col, TAll::Blue);
  }

  void conversionErrors_data()
  {
    QTest::addColumn<QByteArray>("xml");
    QTest::newRow("int") << QByteArray("<R I=\"abc\"/>");
    // 99999999999 does not fit an int and must be an error, not a truncated value.
    QTest::newRow("int out of range") << QByteArray("<R I=\"99999999999\"/>");
    QTest::newRow("int64") << QByteArray("<R I64=\"1x\"/>");
    QTest::newRow("float") << QByteArray("<R D=\"one\"/>");
    QTest::newRow("array element") << QByteArray("<R><Ints _ELEMENT_0=\"q\"/></R>");
    QTest::newRow("count") << QByteArray("<R><Ints _COUNT_=\"many\"/></R>");
    // A count this large is treated as a conversion error.
    QTest::newRow("huge count") << QByteArray("<R><Ints _COUNT_=\"2000000000\"/></R>");
  }
  void conversionErrors()
  {
    QFETCH(QByteArray, xml);
    TAll a;
    // Each case must throw EXmlConvertError out of LoadFromXmlFile.
    QVERIFY_THROWS_EXCEPTION(EXmlConvertError, loadText(&a, xml));
  }

  void unreadableFilesKeepValues_data()
  {
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not well-formed") << QByteArray("<R I=\"5\"><unclosed></R>");
    QTest::newRow("no root") << QByteArray("<?xml version=\"1.0\"?><!-- only a comment -->");
    QTest::newRow("empty") << QByteArray();
    QByteArray deep;
    for (int i = 0; i < 100000; ++i) deep += "<a>";
    // The root carries I="5", but the whole file is rejected, so nothing from it may be applied.
    QTest::newRow("deep nesting") << QByteArray("<R I=\"5\">" + deep);
  }
  void unreadableFilesKeepValues()
  {
    QFETCH(QByteArray, content);
    TAll a;
    a.I = 77;
    loadText(&a, content);
    QCOMPARE(a.I, 77);
    LoadFromXmlFile(&a, path("missing.xml"));
    QCOMPARE(a.I, 77);
    // A folder path loads nothing and throws nothing.
    LoadFromXmlFile(&a, m_dir.path()); // a folder is no file
    QCOMPARE(a.I, 77);
  }

  void stringListReading()
  {
    TStrings s;
    s.Lines = {QStringLiteral("old")};
    // _LINE_ elements anywhere below, document order, _INDEX_ ignored, no _TEXT_ skipped.
    loadText(&s, "<R><_LINES_><_LINE_ _INDEX_=\"1\" _TEXT_=\"b\"/><_LINE_ _INDEX_=\"0\"/></_LINES_>"
                 "<other><_LINE_ _TEXT_=\"c\"/></other></R>");
    // The _INDEX_ values 1 and 0 do not reorder the lines, the line without _TEXT_ adds nothing,
    // and "old" is replaced.
    QCOMPARE(s.Lines, (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
    loadText(&s, "<R><_LINES_/></R>"); // no lines: list kept
    QCOMPARE(s.Lines.size(), 2);
    TStrings empty;
    const QString fn = path("strings.xml");
    SaveToXmlFile(&empty, fn);
    // An empty TStrings writes a bare root with no _LINES_ element.
    QVERIFY(readFile(fn).endsWith("<Root/>\r\n"));
  }

  void handlersNewestFirstForDescendants()
  {
    // The variable is static so the capture-less handler lambdas can reach it. Registrations stay
    // for the rest of the process, and only THandledBase gets them.
    static QStringList calls;
    RegisterClassHandler(&THandledBase::staticMetaObject, [](QObject*, TXmlElement&) { calls << "read old"; },
                         [](QObject*, TXmlElement& e) { calls << "old"; e.SetAttribute("h", "old"); });
    RegisterClassHandler(&THandledBase::staticMetaObject, [](QObject*, TXmlElement&) { calls << "read new"; },
                         [](QObject*, TXmlElement& e) { calls << "new"; e.SetAttribute("h", "new"); });
    THandled a;
    const QByteArray text = ObjectToXmlBytes(&a);
    // Both write handlers run, newest first, so the older one sets h last and its value is the one
    // written.
    QCOMPARE(calls, (QStringList{"new", "old"}));
    QVERIFY(text.contains("<Root P=\"1\" h=\"old\"/>")); // properties first, then handlers
    calls.clear();
    loadText(&a, "<R/>");
    // Read handlers run in the same newest-first order.
    QCOMPARE(calls, (QStringList{"read new", "read old"}));
    TInner unrelated;
    calls.clear();
    // TInner is not derived from THandledBase, so no handler may run for it.
    ObjectToXmlBytes(&unrelated);
    QVERIFY(calls.isEmpty());
  }

  void saveFailureRaises()
  {
    TAll a;
    // The folder does not exist, so saving must throw EXmlError.
    QVERIFY_THROWS_EXCEPTION(EXmlError, SaveToXmlFile(&a, path("no-such-folder/x.xml")));
  }
};

// No widgets are used, so no GUI application is needed.
QTEST_GUILESS_MAIN(TXmlRttiTest)
#include "tst_xmlrtti.moc"
