// Loading one definition library: refusals with their texts (and the module
// unloaded), references released, hostile values survived.
#include "EtdTestUtil.h"
#include "app/core/UFunc.h"
#include "definitions/EvtObjects.h"
#include <QtTest>

// Checks loading a single definition library: refusal messages, reference counts held in the
// module, and hostile values in what it returns.
class TestEtdLib : public QObject {
  Q_OBJECT
private slots:
  void refusals_data();
  void refusals();
  void notAModuleCarriesSystemText();
  void refusedLibraryReleasesEveryReference();
  void soundLibraryReleasesOnDestruction();
  void emptyAndPartialCollections();
  void hostileStringsAndCounts();
  void linkingChecksGuids();
  void inDatabaseAndIndexChecks();
  void classesPresentTheirOwnInterface();
};

void TestEtdLib::refusals_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("message"); // exact, or a prefix ending in "(" for system texts
  // The reported message mixes in system text. Only its prefix is fixed, and the check below also
  // requires "GetInterface" and a closing ")".
  QTest::newRow("no export") << "NoExport.etd" << "GetProcAddress(EntryPoint) failed (";
  QTest::newRow("item without kind") << "NoKind.etd" << "Invalid interface entry (1)";
  // Compared exactly, including the capital "I" that differs from the entry above.
  QTest::newRow("item without base") << "NoBase.etd" << "Invalid Interface entry (2)";
  QTest::newRow("null item") << "NullItem.etd" << "Invalid interface parameter (nil)";
  QTest::newRow("failure at index 2") << "FailAt2.etd" << "Определение с индексом 2 повреждено";
  QTest::newRow("huge count") << "HugeCount.etd" << "The parameter is incorrect.";
}

// Constructing TetdLib throws EAppError on any refusal. Its message is compared either as a prefix
// or exactly, as set by the data row.
void TestEtdLib::refusals() {
  QFETCH(QString, file);
  QFETCH(QString, message);
  const QString path = TestEtd(file);
  QVERIFY(QFile::exists(path));
  QString got;
  try {
    TetdLib lib(path);
    QFAIL("library accepted");
  } catch (const EAppError& e) {
    got = e.message();
  }
  if (message.endsWith('('))
    QVERIFY2(got.startsWith(message) && got.endsWith(')') && got.contains("GetInterface"), qPrintable(got));
  else
    QCOMPARE(got, message);
  // Reads /proc/self/maps to check that the refused module was unloaded.
  QVERIFY2(!IsMapped(path), "refused module still mapped");
}

void TestEtdLib::notAModuleCarriesSystemText() {
  for (const QString& path : {TestEtd("NotAModule.etd"), TestEtd("NoSuchFile.etd")}) {
    // The test's own dlopen fails too, which captures the loader's text that TetdLib is expected
    // to wrap.
    void* h = dlopen(QFile::encodeName(path).constData(), RTLD_NOW);
    QVERIFY(!h);
    const QString expected = QStringLiteral("LoadLibrary failed (%1)").arg(QString::fromLocal8Bit(dlerror()));
    try {
      TetdLib lib(path);
      QFAIL("accepted");
    } catch (const EAppError& e) {
      QCOMPARE(e.message(), expected);
    }
  }
}

void TestEtdLib::refusedLibraryReleasesEveryReference() {
  // Our own handle keeps the module mapped so its counter can be read afterwards.
  TLiveRefs refs(TestEtd("FailAt2.etd"));
  // Without the export, refs() returns -1000 and the counts below would mean nothing.
  QVERIFY(refs.Fn);
  QCOMPARE(refs(), 0);
  QVERIFY_THROWS_EXCEPTION(EAppError, TetdLib(TestEtd("FailAt2.etd")));
  // The constructor threw, yet every reference it took from the module must be back to zero.
  QCOMPARE(refs(), 0);
}

void TestEtdLib::soundLibraryReleasesOnDestruction() {
  const QString path = TestEtd("pair/PairB.etd");
  TLiveRefs refs(path);
  {
    TetdLib lib(path);
    // There are four items in all, 1 + 2 + 0 + 1, which feeds the reference count checked below.
    QCOMPARE(lib.SrcClassCount(), 1);
    QCOMPARE(lib.CategoryCount(), 2);
    QCOMPARE(lib.EvtClassCount(), 0);
    QCOMPARE(lib.ClassEvtCount(), 1);
    // kind + base per item, + icon interface for the category with an icon
    QCOMPARE(refs(), 4 * 2 + 1);
    QCOMPARE(lib.CategoryAt(0)->GetName(), QStringLiteral("Категория Б1"));
    QCOMPARE(GuidToString(lib.CategoryAt(1)->GetGUID()), QStringLiteral("{7E57000D-1111-4222-8333-444455556666}"));
  }
  // Destroying lib releases all nine references.
  QCOMPARE(refs(), 0);
}

void TestEtdLib::emptyAndPartialCollections() {
  struct Case { const char* file; int src, cat, cls, evt; };
  const Case cases[] = {
      {"CountMinus1.etd", 1, 0, 0, 0},   // count -1: no items, no error
      {"OnlyEvtClasses.etd", 0, 0, 2, 0}, // GetInterface answers one IID only
      {"AllFail.etd", 0, 0, 0, 0},        // every collection refused
  };
  for (const Case& c : cases) {
    TetdLib lib(TestEtd(c.file));
    // A library whose collections are empty or refused still loads and keeps its handle.
    QVERIFY(lib.Handle);
    QCOMPARE(lib.SrcClassCount(), c.src);
    QCOMPARE(lib.CategoryCount(), c.cat);
    QCOMPARE(lib.EvtClassCount(), c.cls);
    QCOMPARE(lib.ClassEvtCount(), c.evt);
  }
}

void TestEtdLib::hostileStringsAndCounts() {
  TetdLib lib(TestEtd("BadStrings.etd"));
  QCOMPARE(lib.EvtClassCount(), 0); // count INT_MIN
  QCOMPARE(lib.SrcClassCount(), 4);
  QCOMPARE(lib.SrcClassAt(0)->GetName(), QStringLiteral("Длина за пределами строки")); // cut at the terminator
  QCOMPARE(lib.SrcClassAt(1)->GetName(), QStringLiteral("Нечётная длина"));            // odd byte dropped
  QCOMPARE(lib.SrcClassAt(2)->GetName(), QStringLiteral("Без завершающего нуля"));     // length, not terminator
  // A null string from the library becomes an empty QString.
  QCOMPARE(lib.SrcClassAt(3)->GetName(), QString());                                   // null string
  TEvtClassEvt* ev = lib.ClassEvtAt(0);
  QString text;
  // Decoding through this library's class event fails.
  QVERIFY(!ev->DecodeData(QByteArray("\x01\x02", 2), text));
}

void TestEtdLib::linkingChecksGuids() {
  TetdLib a(TestEtd("pair/PairA.etd"));
  TetdLib b(TestEtd("pair/PairB.etd"));
  TEvtClassEvt* ev = a.ClassEvtAt(0); // category Б1, class А
  try {
    // Category 1 of PairB does not match the event, so it is refused.
    ev->SetCategory(b.CategoryAt(1));
    QFAIL("accepted");
  } catch (const EAppError& e) {
    QCOMPARE(e.message(), QStringLiteral("Incopatible category parameter"));
  }
  // A refused link leaves the previous value, here null.
  QVERIFY(!ev->Category);
  try {
    ev->SetEvtClass(nullptr);
    QFAIL("accepted");
  } catch (const EAppError& e) {
    QCOMPARE(e.message(), QStringLiteral("Incopatible class parameter"));
  }
  // A category from another library is accepted when its GUID matches, so the check goes by GUID,
  // not by owning library.
  ev->SetCategory(b.CategoryAt(0));
  ev->SetEvtClass(a.EvtClassAt(0));
  QCOMPARE(ev->Category, b.CategoryAt(0));
  QCOMPARE(ev->EvtClass, a.EvtClassAt(0));
}

void TestEtdLib::inDatabaseAndIndexChecks() {
  TetdLib lib(TestEtd("pair/PairB.etd"));
  TEvtCat* cat = lib.CategoryAt(0);
  // A fresh category is not yet stored and has no image, so both fields start at -1.
  QCOMPARE(cat->DbId, -1);
  QCOMPARE(cat->ImageIndex, -1);
  QVERIFY(!cat->IsInDatabase());
  cat->DbId = 0;
  // Only positive ids count as stored: -1 and 0 both answer false.
  QVERIFY(!cat->IsInDatabase());
  cat->DbId = 1;
  QVERIFY(cat->IsInDatabase());
  // There are two categories, so index 2 is out of range. PairB has no event classes, so index 0
  // is out of range too.
  QVERIFY_THROWS_EXCEPTION(EAppError, lib.CategoryAt(2));
  QVERIFY_THROWS_EXCEPTION(EAppError, lib.EvtClassAt(0));
  // GetIntf hands back a reference that the caller must release.
  IUnknown* intf = cat->GetIntf();
  QVERIFY(intf);
  intf->Release();
}

void TestEtdLib::classesPresentTheirOwnInterface() {
  TetdLib lib(TestEtd("pair/PairA.etd"));
  struct Case { IUnknown* self; GUID kind; const TBaseEvtObj* obj; };
  const Case cases[] = {{static_cast<IEvtSrcClassIntf*>(lib.SrcClassAt(0)), IID_IEvtSrcClassIntf, lib.SrcClassAt(0)},
                        {static_cast<IEvtClassIntf*>(lib.EvtClassAt(0)), IID_IEvtClassIntf, lib.EvtClassAt(0)}};
  for (const Case& c : cases) {
    void* p = nullptr;
    // Asking for its own kind returns the object as its base interface. That interface's GUID and
    // name must match the values the object reports directly.
    QCOMPARE(c.self->QueryInterface(c.kind, &p), S_OK);
    auto* base = static_cast<IBaseEvtIntf*>(p);
    GUID g = NullGuid;
    QCOMPARE(base->GetGUID(&g), S_OK);
    QCOMPARE(g, c.obj->GetGUID());
    BSTR name = nullptr;
    QCOMPARE(base->GetName(&name), S_OK);
    QCOMPARE(TetdLib::TakeString(name), c.obj->GetName());
    // Balances the reference added by QueryInterface.
    base->Release();
    // Neither a source class nor an event class answers the category interface.
    QCOMPARE(c.self->QueryInterface(IID_IEvtCatIntf, &p), E_NOINTERFACE);
  }
}

QTEST_MAIN(TestEtdLib)
#include "tst_etdlib.moc"
