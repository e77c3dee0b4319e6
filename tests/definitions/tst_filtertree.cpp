// The filter tree: what BuildTree lists (hidden GUIDs, debug mode, database
// binding), pictures, tri-state tracking and the working lists in tree order.
#include "EtdTestUtil.h"
#include "app/core/ImageList.h"
#include "app/core/UFunc.h"
#include "definitions/FilterTree.h"
#include "definitions/TEvtRegistry.h"
#include "etd/demo/DemoCatalog.h"
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

using namespace demo;

// Each slot shares one registry, image list and model. initTestCase loads the libraries once, and
// each later test rebinds the database and rebuilds the tree itself. Because of that, a test does
// not depend on the check states or sources left by the one before it.
class TestFilterTree : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void cleanupTestCase() { m_reg.reset(); }
  void databaseThatKnowsNothing();
  void normalModeHidesAndSkips();
  void debugModeAdmitsClassesNotChildren();
  void picturesAndTexts();
  void triStateTracking();
  void collectSelectionInTreeOrder();
  void rebuildChecksEverything();
  void manySources();

private:
  void BindDatabase();
  QModelIndex Root(int i) const { return m_model.index(i, 0); }
  QModelIndex Child(const QModelIndex& parent, const GUID& g) const;
  QList<GUID> Guids(const QModelIndex& parent) const;
  Qt::CheckState State(const QModelIndex& i) const { return Qt::CheckState(m_model.data(i, Qt::CheckStateRole).toInt()); }

  // Held by pointer so that cleanupTestCase can destroy the registry while the model and image
  // list members still exist.
  std::unique_ptr<TEvtRegistry> m_reg;
  TImageList m_images;
  TFilterTreeModel m_model;
};

void TestFilterTree::initTestCase() {
  // The three plain pictures go in first, so they take indexes 0, 1 and 2. picturesAndTexts
  // expects root i to show picture i, and it expects library icons to land at index 3 or later.
  for (const char* c : {"#FF0000", "#00FF00", "#0000FF"}) {
    QPixmap pm(16, 16);
    pm.fill(QColor(c));
    m_images.Add(pm);
  }
  m_reg = std::make_unique<TEvtRegistry>();
  // This must be set before LoadLibraries, so that library icons are appended to m_images rather
  // than to some other list.
  m_reg->EvtImages = &m_images;
  m_reg->LoadLibraries(ShippedEtdDir());
  QCOMPARE(m_reg->LibCount(), 2);
  // The model reads pictures from the same list as the registry, so the ImageIndex values the
  // registry assigns are valid in the model too.
  m_model.Images = &m_images;
}

// Everything of the catalog is in the database except SC_POWER, CAT_DIAG,
// EC_POWER with its events, and EV_SW_LONG. Sources: switches 1-3, signals
// 4-5, a track circuit with id 0, a service object 6, and one whose class id
// matches nothing.
void TestFilterTree::BindDatabase() {
  TEvtRegistry& r = *m_reg;
  // Both resets make repeated calls start from an unbound registry with no sources. Without
  // ResetSources, the 20000 sources that manySources adds would leak into later tests.
  r.ResetDbIds();
  r.ResetSources();
  // One counter runs across all four loops, so every bound object gets a distinct DbId, and -1
  // marks an unbound one. The ternary increments id only for bound objects: if the first source
  // class is bound it gets 101, the next 102, and so on.
  int id = 1;
  for (auto& d : SrcClasses) r.FindSrcClass(d.Guid)->DbId = d.Guid == SC_POWER ? -1 : 100 + id++;
  for (auto& d : Categories) r.FindCategory(d.Guid)->DbId = d.Guid == CAT_DIAG ? -1 : 200 + id++;
  for (auto& d : EvtClasses) r.FindEvtClass(d.Guid)->DbId = d.Guid == EC_POWER ? -1 : 300 + id++;
  // An event is unbound when its class is EC_POWER or when it is EV_SW_LONG.
  for (auto& d : Events)
    r.FindClassEvt(d.Guid)->DbId = d.EvtClass == EC_POWER || d.Guid == EV_SW_LONG ? -1 : 400 + id++;
  auto src = [&](int sid, const GUID& cls, const char* name) {
    auto* s = new TEvtSrc;
    s->Id = sid;
    // ClassId copies the class's DbId, so source 7 of the unbound SC_POWER gets -1. NullGuid also
    // gives -1.
    s->ClassId = cls == NullGuid ? -1 : r.FindSrcClass(cls)->DbId;
    s->Name = QString::fromUtf8(name);
    // Offsetting by sid keeps each source's GUID distinct. Child relies on this when it looks
    // sources up by GUID.
    s->GUID = {0x5000u + uint32_t(sid + 100), 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
    r.AddSource(s);
  };
  // The sources are added out of id order, so the tests can check that the sources of a class keep
  // the source list's order, not their ids' order.
  src(1, SC_SWITCH, "Стрелка 1");
  src(4, SC_SIGNAL, "Светофор Н");
  src(2, SC_SWITCH, "Стрелка 2");
  src(0, SC_TRACK, "1П");
  src(3, SC_SWITCH, "Стрелка 3");
  src(5, SC_SIGNAL, "Светофор Ч");
  src(6, SC_SERVICE, "Служебный объект 1");
  src(7, SC_POWER, "Фидер 1");
}

QModelIndex TestFilterTree::Child(const QModelIndex& parent, const GUID& g) const {
  // This is a linear scan over the rows under parent. A node matches by its definition object's
  // GUID or by its source's GUID. An invalid result lets tests assert that a node is absent.
  for (int i = 0; i < m_model.rowCount(parent); ++i) {
    const TNodeCatData* d = m_model.NodeData(m_model.index(i, 0, parent));
    if ((d->Obj() && d->Obj()->GetGUID() == g) || (d->Src() && d->Src()->GUID == g)) return m_model.index(i, 0, parent);
  }
  return QModelIndex();
}

QList<GUID> TestFilterTree::Guids(const QModelIndex& parent) const {
  QList<GUID> out;
  for (int i = 0; i < m_model.rowCount(parent); ++i) {
    const TNodeCatData* d = m_model.NodeData(m_model.index(i, 0, parent));
    // Every node is assumed to carry either a definition object or a source; otherwise Src() is
    // dereferenced.
    out << (d->Obj() ? d->Obj()->GetGUID() : d->Src()->GUID);
  }
  return out;
}

// The merged list of a kind in registry order, minus the given GUIDs.
template <class F> static QList<GUID> Expected(int count, F at, std::initializer_list<GUID> without) {
  QList<GUID> out;
  for (int i = 0; i < count; ++i) {
    const GUID& g = at(i)->GetGUID();
    // The filter keeps registry order, so comparing the result with Guids checks both which rows
    // appear and their order.
    if (std::find(without.begin(), without.end(), g) == without.end()) out << g;
  }
  return out;
}

void TestFilterTree::databaseThatKnowsNothing() {
  m_reg->ResetDbIds();
  m_reg->ResetSources();
  // With no DbIds and no sources, BuildTree still creates the three roots. They have no children
  // and start checked.
  m_model.BuildTree(*m_reg, false);
  QCOMPARE(m_model.rowCount(), 3);
  QCOMPARE(m_model.data(Root(0)).toString(), QStringLiteral("Источники"));
  QCOMPARE(m_model.data(Root(1)).toString(), QStringLiteral("Категории"));
  QCOMPARE(m_model.data(Root(2)).toString(), QStringLiteral("Классы событий"));
  for (int i = 0; i < 3; ++i) {
    QCOMPARE(m_model.rowCount(Root(i)), 0);
    QCOMPARE(State(Root(i)), Qt::Checked);
  }
}

void TestFilterTree::normalModeHidesAndSkips() {
  BindDatabase();
  m_model.BuildTree(*m_reg, false);
  TEvtRegistry& r = *m_reg;
  // Normal mode drops hidden kinds (SC_SERVICE; CAT_DEBUG and CAT_TRACE; EC_SERVICE and EC_DEBUG)
  // as well as unbound ones (SC_POWER, CAT_DIAG, EC_POWER). All remaining entries stay in registry
  // order.
  QCOMPARE(Guids(Root(0)), Expected(r.SrcClassCount(), [&](int i) { return r.SrcClassAt(i); }, {SC_SERVICE, SC_POWER}));
  QCOMPARE(Guids(Root(1)), Expected(r.CategoryCount(), [&](int i) { return r.CategoryAt(i); },
                                    {CAT_DEBUG, CAT_TRACE, CAT_DIAG}));
  QCOMPARE(Guids(Root(2)), Expected(r.EvtClassCount(), [&](int i) { return r.EvtClassAt(i); },
                                    {EC_SERVICE, EC_DEBUG, EC_POWER}));
  // Sources of a class in the source list's order.
  const QModelIndex sw = Child(Root(0), SC_SWITCH);
  QCOMPARE(m_model.rowCount(sw), 3);
  QStringList names;
  for (int i = 0; i < 3; ++i) names << m_model.data(m_model.index(i, 0, sw)).toString();
  QCOMPARE(names, QStringList({"Стрелка 1", "Стрелка 2", "Стрелка 3"}));
  // The track-circuit source with id 0 is still listed under its class, even though
  // CollectSelection never reports id 0.
  QCOMPARE(m_model.rowCount(Child(Root(0), SC_TRACK)), 1);
  QCOMPARE(m_model.rowCount(Child(Root(0), SC_CROSSING)), 0); // in the database, no sources
  // Events of a class: those in the database, in list order.
  const QModelIndex ecSw = Child(Root(2), EC_SWITCH);
  QList<GUID> evs;
  // The expected list is the EC_SWITCH events in catalog order, minus the unbound EV_SW_LONG.
  for (auto& d : Events)
    if (d.EvtClass == EC_SWITCH && d.Guid != EV_SW_LONG) evs << d.Guid;
  QCOMPARE(Guids(ecSw), evs);
  QVERIFY(!Child(Root(2), DB_EC_OLD).isValid()); // EV_ORPHAN's class is in no library
}

void TestFilterTree::debugModeAdmitsClassesNotChildren() {
  BindDatabase();
  m_model.BuildTree(*m_reg, true);
  // In debug mode, every class and category of the catalog appears, bound or not and hidden or
  // not. Children still need the database, as the checks below show.
  QCOMPARE(m_model.rowCount(Root(0)), int(std::size(SrcClasses)));
  QCOMPARE(m_model.rowCount(Root(1)), int(std::size(Categories)));
  QCOMPARE(m_model.rowCount(Root(2)), int(std::size(EvtClasses)));
  QCOMPARE(m_model.rowCount(Child(Root(0), SC_SERVICE)), 1); // hidden, but in the database
  QCOMPARE(m_model.rowCount(Child(Root(0), SC_POWER)), 0);   // not in the database: no sources
  QCOMPARE(m_model.rowCount(Child(Root(2), EC_POWER)), 0);
  QVERIFY(!Child(Child(Root(2), EC_SWITCH), EV_SW_LONG).isValid()); // events need the database
  QVERIFY(Child(Root(1), CAT_DEBUG).isValid());
  QVERIFY(Child(Root(1), CAT_TRACE).isValid());
  QVERIFY(Child(Root(2), EC_DEBUG).isValid());
}

void TestFilterTree::picturesAndTexts() {
  BindDatabase();
  m_model.BuildTree(*m_reg, false);
  TEvtRegistry& r = *m_reg;
  for (int i = 0; i < 3; ++i) {
    // Roots use picture indexes 0 to 2. The decoration is compared with the fixture pixmap by its
    // first pixel.
    QCOMPARE(m_model.vtMainGetImageIndexEx(Root(i)), i);
    QCOMPARE(m_model.data(Root(i), Qt::DecorationRole).value<QPixmap>().toImage().pixel(0, 0),
             m_images.Pixmap(i).toImage().pixel(0, 0));
  }
  const QModelIndex sw = Child(Root(0), SC_SWITCH);
  const int swImage = r.FindSrcClass(SC_SWITCH)->ImageIndex;
  // Library icons come after the three root pictures.
  QVERIFY(swImage >= 3);
  QCOMPARE(m_model.vtMainGetImageIndexEx(m_model.index(0, 0, sw)), swImage); // copied from the class
  QCOMPARE(m_model.data(sw).toString(), QStringLiteral("Стрелочные переводы"));
  const QModelIndex plus = Child(Child(Root(2), EC_SWITCH), EV_SW_PLUS);
  QCOMPARE(m_model.vtMainGetImageIndexEx(plus), r.FindCategory(CAT_INFO)->ImageIndex); // its category's
  QCOMPARE(m_model.data(plus).toString(), QStringLiteral("Стрелка переведена в плюс"));
  const QModelIndex odd = Child(Child(Root(2), EC_SWITCH), EV_SW_UNKNOWN_CAT);
  QCOMPARE(m_model.vtMainGetImageIndexEx(odd), -1); // category in no library: own picture (none)
  // An image index of -1 yields no decoration at all.
  QVERIFY(m_model.data(odd, Qt::DecorationRole).isNull());
  QCOMPARE(m_model.columnCount(), 1);
  // Event nodes, not only roots, carry a check box.
  QVERIFY(m_model.flags(plus) & Qt::ItemIsUserCheckable);
}

void TestFilterTree::triStateTracking() {
  BindDatabase();
  m_model.BuildTree(*m_reg, false);
  const QModelIndex sw = Child(Root(0), SC_SWITCH);
  // Row 1 under the switch class is the second switch, because sources keep source-list order.
  const QModelIndex s2 = m_model.index(1, 0, sw);
  QSignalSpy changed(&m_model, &QAbstractItemModel::dataChanged);
  // Unchecking one of three children makes both the class and its root mixed. The other roots are
  // not touched.
  QVERIFY(m_model.setData(s2, Qt::Unchecked, Qt::CheckStateRole));
  QCOMPARE(State(s2), Qt::Unchecked);
  QCOMPARE(State(sw), Qt::PartiallyChecked);
  QCOMPARE(State(Root(0)), Qt::PartiallyChecked);
  QCOMPARE(State(Root(1)), Qt::Checked);
  QVERIFY(changed.count() >= 3); // the node, its class, the root
  // Unchecking the rest makes the class unchecked; the root stays mixed.
  m_model.setData(m_model.index(0, 0, sw), Qt::Unchecked, Qt::CheckStateRole);
  m_model.setData(m_model.index(2, 0, sw), Qt::Unchecked, Qt::CheckStateRole);
  QCOMPARE(State(sw), Qt::Unchecked);
  QCOMPARE(State(Root(0)), Qt::PartiallyChecked);
  // A click on a mixed node checks its whole subtree.
  m_model.setData(Root(0), Qt::PartiallyChecked, Qt::CheckStateRole);
  QCOMPARE(State(Root(0)), Qt::Checked);
  QCOMPARE(State(sw), Qt::Checked);
  QCOMPARE(State(s2), Qt::Checked);
  // Unchecking a root unchecks every descendant.
  m_model.setData(Root(2), Qt::Unchecked, Qt::CheckStateRole);
  // The uncheck reaches the grandchildren: the event class and also its events.
  QCOMPARE(State(Child(Root(2), EC_SIGNAL)), Qt::Unchecked);
  QCOMPARE(State(Child(Child(Root(2), EC_SIGNAL), EV_SIG_OPEN)), Qt::Unchecked);
  // A class without children keeps its own state.
  const QModelIndex lc = Child(Root(0), SC_CROSSING);
  m_model.setData(lc, Qt::Unchecked, Qt::CheckStateRole);
  QCOMPARE(State(lc), Qt::Unchecked);
  QCOMPARE(State(Root(0)), Qt::PartiallyChecked);
}

void TestFilterTree::collectSelectionInTreeOrder() {
  BindDatabase();
  m_model.BuildTree(*m_reg, false);
  TEvtRegistry& r = *m_reg;
  QStringList checked, unchecked, cats, evts;
  // The four lists are filled with checked source ids, unchecked source ids, category DbIds and
  // event DbIds, all as decimal strings.
  m_model.CollectSelection(checked, unchecked, cats, evts);
  QCOMPARE(checked, QStringList({"1", "2", "3", "4", "5"})); // id 0 never counts; 6 hidden, 7 unbound
  QVERIFY(unchecked.isEmpty());
  QStringList expCats;
  // Categories are expected in the order of root 1's rows, not in registry order.
  for (GUID g : Guids(Root(1))) expCats << QString::number(r.FindCategory(g)->DbId);
  QCOMPARE(cats, expCats);
  QStringList expEvts;
  // Events are expected class by class, each class's events in row order.
  for (GUID cls : Guids(Root(2)))
    for (GUID e : Guids(Child(Root(2), cls))) expEvts << QString::number(r.FindClassEvt(e)->DbId);
  QCOMPARE(evts, expEvts);
  QCOMPARE(evts.size(), int(std::size(Events)) - 3 /*power*/ - 1 /*long*/ - 2 /*hidden classes*/ - 1 /*orphan*/);

  // Unchecking a source class: its sources count as unchecked, the class adds nothing.
  m_model.setData(Child(Root(0), SC_SWITCH), Qt::Unchecked, Qt::CheckStateRole);
  m_model.setData(Child(Root(1), CAT_INFO), Qt::Unchecked, Qt::CheckStateRole);
  const QModelIndex ecSig = Child(Root(2), EC_SIGNAL);
  m_model.setData(m_model.index(0, 0, ecSig), Qt::Unchecked, Qt::CheckStateRole); // class becomes mixed
  checked.clear(); unchecked.clear(); cats.clear(); evts.clear();
  m_model.CollectSelection(checked, unchecked, cats, evts);
  // Switch sources 1 to 3 move to the unchecked list; signals 4 and 5 stay checked.
  QCOMPARE(checked, QStringList({"4", "5"}));
  QCOMPARE(unchecked, QStringList({"1", "2", "3"}));
  // An unchecked category is dropped, so the list has exactly one entry fewer.
  QVERIFY(!cats.contains(QString::number(r.FindCategory(CAT_INFO)->DbId)));
  QCOMPARE(cats.size(), expCats.size() - 1);
  // A mixed event class still contributes its checked events. Only the unchecked first event
  // disappears.
  const QString firstSig = QString::number(m_model.NodeData(m_model.index(0, 0, ecSig))->Obj()->DbId);
  QVERIFY(!evts.contains(firstSig));
  QCOMPARE(evts.size(), expEvts.size() - 1);
}

void TestFilterTree::rebuildChecksEverything() {
  BindDatabase();
  m_model.BuildTree(*m_reg, false);
  m_model.setData(Root(0), Qt::Unchecked, Qt::CheckStateRole);
  // Rebuilding discards the earlier uncheck: every node, down to the sources, is checked again.
  m_model.BuildTree(*m_reg, false);
  QCOMPARE(State(Root(0)), Qt::Checked);
  QCOMPARE(State(m_model.index(0, 0, Child(Root(0), SC_SWITCH))), Qt::Checked);
  // Clear also removes the three roots.
  m_model.Clear();
  QCOMPARE(m_model.rowCount(), 0);
}

void TestFilterTree::manySources() {
  BindDatabase();
  // The new sources join SC_TRACK through the DbId that BindDatabase just assigned.
  const qint32 cls = m_reg->FindSrcClass(SC_TRACK)->DbId;
  for (int i = 0; i < 20000; ++i) {
    auto* s = new TEvtSrc;
    // Ids start at 1000, so none is 0 and all are reported.
    s->Id = 1000 + i;
    s->ClassId = cls;
    s->GUID = {0x9000000u + uint32_t(i), 1, 1, {0, 0, 0, 0, 0, 0, 0, 0}};
    m_reg->AddSource(s);
  }
  QElapsedTimer t;
  // The timing covers the build, the toggles and the collection. It is only logged, never
  // asserted.
  t.start();
  m_model.BuildTree(*m_reg, false);
  const QModelIndex tc = Child(Root(0), SC_TRACK);
  // That makes 20000 new sources plus the single track source from BindDatabase.
  QCOMPARE(m_model.rowCount(tc), 20001);
  for (int i = 0; i < 20001; ++i) m_model.setData(m_model.index(i, 0, tc), Qt::Unchecked, Qt::CheckStateRole);
  QCOMPARE(State(tc), Qt::Unchecked);
  // Checking the class checks every child again, including the last one.
  m_model.setData(tc, Qt::Checked, Qt::CheckStateRole);
  QCOMPARE(State(m_model.index(20000, 0, tc)), Qt::Checked);
  QStringList a, b, c, d;
  m_model.CollectSelection(a, b, c, d);
  // Sources 1 to 5 from BindDatabase plus the 20000 new ones. The track source with id 0 is not
  // counted.
  QCOMPARE(a.size(), 5 + 20000);
  qInfo("build, 20001 toggles and a collection: %lld ms", t.elapsed());
}

QTEST_MAIN(TestFilterTree)
#include "tst_filtertree.moc"
