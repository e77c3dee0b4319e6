// The registry: loading a folder, the log lines, merging (first library wins),
// linking across libraries, icons, and the shipped demo libraries.
#include "EtdTestUtil.h"
#include "app/core/ImageList.h"
#include "app/core/UFunc.h"
#include "definitions/TEvtRegistry.h"
#include "etd/demo/DemoCatalog.h"
#include <QTemporaryDir>
#include <QtTest>

namespace {
// T(n) builds a test GUID that differs only in its first field. For example, T(12) prints as
// {7E57000C-1111-4222-8333-444455556666} in the log lines below.
GUID T(uint32_t n) { return {0x7E570000u + n, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}}; }

// The wrapper records every log line in Lines and gives the registry its own image list.
struct TLoggedRegistry : TEvtRegistry {
  QStringList Lines;
  TImageList Images;
  TLoggedRegistry() {
    // Log lines are kept in the order AddLog receives them, so tests can compare whole logs line
    // for line.
    AddLog = [this](const QString& s) { Lines << s; };
    for (int i = 0; i < 3; ++i) Images.Add(QPixmap(16, 16)); // the program's three root pictures
    EvtImages = &Images;
  }
};

// These are the expected log lines for loading one of the two paired libraries: PairA when a is
// true, PairB otherwise. Each block lists source classes, event classes, categories and events.
// Every section is a count line followed by one line per definition, giving its name and GUID.
QStringList PairBlock(const QString& path, bool a) {
  if (a)
    return {"Загрузка " + path,
            "Найдено классов источников событий: 1",
            "  - Класс источников А {7E570001-1111-4222-8333-444455556666}",
            "Найдено классов событий: 1",
            "  - Класс событий А {7E570002-1111-4222-8333-444455556666}",
            "Найдено категорий событий: 0",
            "Найдено событий классов: 2",
            "  - Событие А1 {7E570003-1111-4222-8333-444455556666}",
            "  - Событие А2 {7E570004-1111-4222-8333-444455556666}"};
  return {"Загрузка " + path,
          "Найдено классов источников событий: 1",
          "  - Класс источников Б {7E57000B-1111-4222-8333-444455556666}",
          "Найдено классов событий: 0",
          "Найдено категорий событий: 2",
          "  - Категория Б1 {7E57000C-1111-4222-8333-444455556666}",
          "  - Категория Б2 {7E57000D-1111-4222-8333-444455556666}",
          "Найдено событий классов: 1",
          "  - Событие Б {7E57000E-1111-4222-8333-444455556666}"};
}

// Copies test libraries into a fresh folder under the given names.
bool Fill(QTemporaryDir& dir, const QList<QPair<QString, QString>>& files) {
  // Copying stops at the first file that fails, and the function returns false.
  for (auto& f : files)
    if (!QFile::copy(TestEtd(f.first), dir.path() + "/" + f.second)) return false;
  return true;
}

QStringList Enumerated(const QString& folder) {
  // Entries come in unsorted directory order, including hidden and system files. Tests use this to
  // predict the order in which LoadLibraries meets the files, instead of assuming alphabetical
  // order.
  return QDir(folder).entryList({"*.etd"}, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                QDir::Unsorted);
}
} // namespace

class TestRegistry : public QObject {
  Q_OBJECT
private slots:
  void twoLibraryLogLineForLine();
  void linksAcrossLibrariesInEitherOrder();
  void firstLibraryWinsAndDuplicatesAreLogged();
  void libraryOfOnlyDuplicatesIsUnloaded();
  void iconsAreAppended();
  void hostileIconsAndNames();
  void emptyOrMissingFolderLogsNothing();
  void notAModuleStopsTheLoading();
  void failingNameKeepsTheLibrary();
  void sourcesAndDbIds();
  void shippedDemoLibraries();
  void documentedMinimalLibrary();
};

void TestRegistry::twoLibraryLogLineForLine() {
  TLoggedRegistry reg;
  const QString folder = TestEtd("pair/");
  reg.LoadLibraries(folder);
  const QStringList order = Enumerated(folder);
  QCOMPARE(order.size(), 2);
  QStringList expected;
  // The expected log is each file's block in enumeration order, so the comparison also checks
  // loading order.
  for (const QString& name : order) expected += PairBlock(folder + name, name == "PairA.etd");
  QCOMPARE(reg.Lines, expected);
  QCOMPARE(reg.LibCount(), 2);
  // Each library has one source class. The events are A1 and A2 from PairA and Б from PairB, three
  // in all.
  QCOMPARE(reg.SrcClassCount(), 2);
  QCOMPARE(reg.ClassEvtCount(), 3);
}

void TestRegistry::linksAcrossLibrariesInEitherOrder() {
  for (bool aFirst : {true, false}) {
    TetdLib a(TestEtd("pair/PairA.etd")), b(TestEtd("pair/PairB.etd"));
    TLoggedRegistry reg;
    TetdLib& first = aFirst ? a : b;
    TetdLib& second = aFirst ? b : a;
    // Each library goes through the four merges and then a relink. After the first library, links
    // can point only into what has been merged so far.
    for (TetdLib* lib : {&first, &second}) {
      reg.MergeSrcClasses(*lib);
      reg.MergeEvtClasses(*lib);
      reg.MergeCategories(*lib);
      reg.MergeClassEvts(*lib);
      reg.LinkClassEvts();
      if (lib == &first) {
        // the other half is not merged yet: nothing links across
        for (int i = 0; i < reg.ClassEvtCount(); ++i) {
          TEvtClassEvt* ev = reg.ClassEvtAt(i);
          // If PairA comes first, its events lack categories, which live in PairB. If PairB comes
          // first, its event lacks its class, which lives in PairA.
          QVERIFY(aFirst ? !ev->Category : !ev->EvtClass);
        }
      }
    }
    // T(3) and T(4) are PairA's events; T(14) is PairB's.
    TEvtClassEvt* a1 = reg.FindClassEvt(T(3));
    TEvtClassEvt* a2 = reg.FindClassEvt(T(4));
    TEvtClassEvt* bEv = reg.FindClassEvt(T(14));
    QVERIFY(a1 && a2 && bEv);
    // A1 ends up linked to PairB's category and PairA's class in both orders, so linking does not
    // depend on merge order.
    QCOMPARE(a1->Category, reg.FindCategory(T(12)));
    QCOMPARE(a1->EvtClass, reg.FindEvtClass(T(2)));
    QCOMPARE(bEv->Category, reg.FindCategory(T(13)));
    QCOMPARE(bEv->EvtClass, reg.FindEvtClass(T(2)));
    QVERIFY(!a2->Category); // defined nowhere: stays unlinked, still found
    QVERIFY(!a2->EvtClass);
    reg.Clear(); // the merged lists go before the libraries
  }
}

void TestRegistry::firstLibraryWinsAndDuplicatesAreLogged() {
  TetdLib b(TestEtd("pair/PairB.etd")), dup(TestEtd("DupSome.etd"));
  TLoggedRegistry reg;
  // The return value is the number of definitions actually merged.
  QCOMPARE(reg.MergeCategories(b), 2);
  reg.Lines.clear();
  // DupSome has two categories, one of which repeats T(12), so only one is merged. The repeat is
  // logged and skipped.
  QCOMPARE(reg.MergeCategories(dup), 1);
  QCOMPARE(reg.Lines, QStringList({"Найдено категорий событий: 2",
                                   "  - Категория Б1 (повтор) {7E57000C-1111-4222-8333-444455556666} already exists - skipped",
                                   "  - Категория В {7E570015-1111-4222-8333-444455556666}"}));
  QCOMPARE(reg.CategoryCount(), 3);
  // The registry keeps PairB's object and name for T(12), so the first library wins.
  QCOMPARE(reg.FindCategory(T(12)), b.CategoryAt(0));
  QCOMPARE(reg.FindCategory(T(12))->GetName(), QStringLiteral("Категория Б1"));
  // The new category is appended after the two existing ones.
  QCOMPARE(reg.CategoryAt(2), dup.CategoryAt(1));
  QVERIFY(!reg.FindCategory(T(99)));
  reg.Clear();
}

void TestRegistry::libraryOfOnlyDuplicatesIsUnloaded() {
  QTemporaryDir dir;
  // The same library is copied under two names, so the second load finds only duplicates.
  QVERIFY(Fill(dir, {{"pair/PairA.etd", "One.etd"}, {"pair/PairA.etd", "Two.etd"}}));
  const QString folder = dir.path() + "/";
  const QStringList order = Enumerated(folder);
  TLoggedRegistry reg;
  reg.LoadLibraries(folder);
  // The library that contributed nothing is dropped, and the final log line names it.
  QCOMPARE(reg.LibCount(), 1);
  QCOMPARE(reg.LibAt(0)->FileName, folder + order[0]);
  QCOMPARE(reg.Lines.last(), QStringLiteral("Библиотека %1 не содержит ни одного определения").arg(folder + order[1]));
  QVERIFY(reg.Lines.contains("  - Событие А1 {7E570003-1111-4222-8333-444455556666} already exists - skipped"));
  // IsMapped reports the kept library and not the dropped one.
  QVERIFY(IsMapped(folder + order[0]));
  QVERIFY(!IsMapped(folder + order[1]));
}

void TestRegistry::iconsAreAppended() {
  TLoggedRegistry reg;
  reg.LoadLibraries(TestEtd("pair/"));
  QCOMPARE(reg.Images.Count(), 3 + 3); // source class А, event class А, category Б1
  for (TBaseEvtObj* o : {static_cast<TBaseEvtObj*>(reg.FindSrcClass(T(1))), static_cast<TBaseEvtObj*>(reg.FindEvtClass(T(2))),
                         static_cast<TBaseEvtObj*>(reg.FindCategory(T(12)))}) {
    // Icons are appended after the three root pictures.
    QVERIFY(o->ImageIndex >= 3);
    const QImage img = reg.Images.Pixmap(o->ImageIndex).toImage();
    QCOMPARE(img.size(), QSize(16, 16));
    // This checks a 16×16 icon with its corner colour and a transparent centre.
    QCOMPARE(img.pixelColor(0, 0), QColor("#C02020"));
    QCOMPARE(img.pixelColor(8, 8).alpha(), 0);
  }
  QCOMPARE(reg.FindCategory(T(13))->ImageIndex, -1); // no icon interface
  QCOMPARE(reg.FindClassEvt(T(3))->ImageIndex, -1);
}

void TestRegistry::hostileIconsAndNames() {
  TLoggedRegistry reg;
  QTemporaryDir dir;
  QVERIFY(Fill(dir, {{"BadStrings.etd", "BadStrings.etd"}}));
  reg.LoadLibraries(dir.path() + "/");
  QCOMPARE(reg.LibCount(), 1);
  // No icon is appended from this library, so every category keeps -1.
  QCOMPARE(reg.Images.Count(), 3);
  for (int i = 0; i < reg.CategoryCount(); ++i) QCOMPARE(reg.CategoryAt(i)->ImageIndex, -1);
  QVERIFY(reg.Lines.contains("Найдено классов событий: 0"));
  // Names are still logged when malformed. An empty name leaves only the separators before the
  // GUID.
  QVERIFY(reg.Lines.contains("  - Без завершающего нуля {7E570053-1111-4222-8333-444455556666}"));
  QVERIFY(reg.Lines.contains("  -  {7E570054-1111-4222-8333-444455556666}"));
}

void TestRegistry::emptyOrMissingFolderLogsNothing() {
  QTemporaryDir dir;
  QFile other(dir.path() + "/readme.txt");
  QVERIFY(other.open(QIODevice::WriteOnly));
  other.close();
  // A folder without any .etd file and a folder that does not exist both load nothing and log
  // nothing.
  for (const QString& folder : {dir.path() + "/", dir.path() + "/missing/"}) {
    TLoggedRegistry reg;
    reg.LoadLibraries(folder);
    QCOMPARE(reg.LibCount(), 0);
    QVERIFY(reg.Lines.isEmpty());
  }
}

void TestRegistry::notAModuleStopsTheLoading() {
  QTemporaryDir dir;
  QVERIFY(Fill(dir, {{"pair/PairA.etd", "A.etd"}, {"NotAModule.etd", "Bad.etd"}, {"pair/PairB.etd", "B.etd"}}));
  const QString folder = dir.path() + "/";
  const QStringList order = Enumerated(folder);
  // Bad.etd's position in enumeration order decides how many libraries load before the failure.
  const int bad = int(order.indexOf("Bad.etd"));
  TLoggedRegistry reg;
  try {
    reg.LoadLibraries(folder);
    QFAIL("no error");
  } catch (const EAppError& e) {
    QVERIFY(e.message().startsWith("LoadLibrary failed ("));
  }
  // The libraries before Bad.etd stay loaded, and none after it is opened.
  QCOMPARE(reg.LibCount(), bad); // those before stay, the rest are not tried
  for (int i = 0; i < order.size(); ++i)
    if (i > bad) QVERIFY(!IsMapped(folder + order[i]));
  // The log is empty only when Bad.etd comes first.
  QCOMPARE(reg.Lines.isEmpty(), bad == 0);
}

void TestRegistry::failingNameKeepsTheLibrary() {
  QTemporaryDir dir;
  QVERIFY(Fill(dir, {{"FailName.etd", "FailName.etd"}}));
  TLoggedRegistry reg;
  try {
    reg.LoadLibraries(dir.path() + "/");
    QFAIL("no error");
  } catch (const EAppError& e) {
    QCOMPARE(e.message(), QStringLiteral("Имя определения недоступно")); // the library's own description
  }
  // The failing name raises EAppError carrying the library's own text, but the library stays
  // loaded and mapped.
  QCOMPARE(reg.LibCount(), 1);
  QVERIFY(IsMapped(dir.path() + "/FailName.etd"));
}

void TestRegistry::sourcesAndDbIds() {
  TLoggedRegistry reg;
  reg.LoadLibraries(TestEtd("pair/"));
  auto* s1 = new TEvtSrc;
  s1->GUID = T(500);
  s1->Id = 7;
  auto* s2 = new TEvtSrc;
  s2->GUID = T(500); // a second with the same GUID: the first stays the answer
  reg.AddSource(s1);
  reg.AddSource(s2);
  QCOMPARE(reg.SourceCount(), 2);
  QCOMPARE(reg.FindSource(T(500)), s1);
  // AddSource does not assign fields: the second source keeps its unset Id, ClassId and
  // ImageIndex, which read as -1.
  QCOMPARE(s2->Id, -1);
  QCOMPARE(s2->ClassId, -1);
  QCOMPARE(s2->ImageIndex, -1);
  // ResetSources empties both the list and the GUID lookup.
  reg.ResetSources();
  QCOMPARE(reg.SourceCount(), 0);
  QVERIFY(!reg.FindSource(T(500)));
  reg.FindCategory(T(12))->DbId = 5;
  reg.FindClassEvt(T(3))->DbId = 6;
  // ResetDbIds puts every DbId back to -1, unbound.
  reg.ResetDbIds();
  QCOMPARE(reg.FindCategory(T(12))->DbId, -1);
  QCOMPARE(reg.FindClassEvt(T(3))->DbId, -1);
  // An index past the end of an empty source list throws EAppError.
  QVERIFY_THROWS_EXCEPTION(EAppError, reg.SourceAt(0));
}

void TestRegistry::shippedDemoLibraries() {
  TLoggedRegistry reg;
  reg.LoadLibraries(ShippedEtdDir());
  QCOMPARE(reg.LibCount(), 2);
  QCOMPARE(reg.SrcClassCount(), int(std::size(demo::SrcClasses)));
  QCOMPARE(reg.CategoryCount(), int(std::size(demo::Categories)));
  QCOMPARE(reg.EvtClassCount(), int(std::size(demo::EvtClasses)));
  QCOMPARE(reg.ClassEvtCount(), int(std::size(demo::Events)));
  // Every class and category of the shipped libraries has an icon after the three root pictures.
  for (int i = 0; i < reg.SrcClassCount(); ++i) QVERIFY(reg.SrcClassAt(i)->ImageIndex >= 3);
  for (int i = 0; i < reg.CategoryCount(); ++i) QVERIFY(reg.CategoryAt(i)->ImageIndex >= 3);
  for (int i = 0; i < reg.EvtClassCount(); ++i) QVERIFY(reg.EvtClassAt(i)->ImageIndex >= 3);
  for (const demo::EventDef& d : demo::Events) {
    // Every catalog event is found with its name, and its links match the catalog.
    TEvtClassEvt* ev = reg.FindClassEvt(d.Guid);
    QVERIFY(ev);
    QCOMPARE(ev->GetName(), QString::fromUtf8(d.Name));
    QCOMPARE(ev->Category, reg.FindCategory(d.Category)); // null only for the database-only category
    QCOMPARE(ev->EvtClass, reg.FindEvtClass(d.EvtClass));
  }
  // The event whose category is in no library stays without a category, and the orphan event stays
  // without a class.
  QVERIFY(!reg.FindClassEvt(demo::EV_SW_UNKNOWN_CAT)->Category);
  QVERIFY(!reg.FindClassEvt(demo::EV_ORPHAN)->EvtClass);
  QVERIFY(reg.FindClassEvt(demo::EV_SW_PLUS)->Category); // field-object event, system category
}

void TestRegistry::documentedMinimalLibrary() {
  TLoggedRegistry reg;
  const QString folder = TestEtd("example/");
  reg.LoadLibraries(folder);
  QCOMPARE(reg.Lines, QStringList({"Загрузка " + folder + "Minimal.etd",
                                   "Найдено классов источников событий: 0",
                                   "Найдено классов событий: 1",
                                   "  - Датчики {3F1A2B4C-1D2E-4F30-8192-A3B4C5D6E7F9}",
                                   "Найдено категорий событий: 1",
                                   "  - Климат {3F1A2B4C-1D2E-4F30-8192-A3B4C5D6E7F8}",
                                   "Найдено событий классов: 1",
                                   "  - Температура в релейной {3F1A2B4C-1D2E-4F30-8192-A3B4C5D6E7FA}"}));
  TEvtClassEvt* ev = reg.ClassEvtAt(0);
  QCOMPARE(ev->Category, reg.CategoryAt(0));
  QCOMPARE(ev->EvtClass, reg.EvtClassAt(0));
  // The category's icon is the first one appended, so it lands at index 3. The event class has no
  // icon.
  QCOMPARE(reg.CategoryAt(0)->ImageIndex, 3);
  QCOMPARE(reg.EvtClassAt(0)->ImageIndex, -1);
  QString text;
  // DecodeData accepts the one-byte payload and formats the shown text. It rejects a two-byte
  // payload by returning false.
  QVERIFY(ev->DecodeData(QByteArray("\xFB", 1), text));
  QCOMPARE(text, QStringLiteral("Температура: -5 °C"));
  QVERIFY(!ev->DecodeData(QByteArray("\x01\x02", 2), text));
}

QTEST_MAIN(TestRegistry)
#include "tst_registry.moc"
