// Every test definition library, hostile ones included (huge or negative
// counts, null items, absurd strings, failing calls, decoders that fail or
// write nothing), through the loading the viewer does and the decoding of
// event data: each is refused with a log line or tolerated, never a crash.
#include "app/core/ImageList.h"
#include "app/core/UFunc.h"
#include "definitions/Guid.h"
#include "definitions/TEvtRegistry.h"

#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QStringList TestLibraries() {
  QStringList out;
  const QString root = qEnvironmentVariable("EVT_TEST_ETD_DIR");
  if (root.isEmpty()) return out;
  QDirIterator it(root, {"*.etd"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) out << it.next();
  out.sort();
  return out;
}

// What a loaded registry offers, touched the way the tree, the grid and the
// event window touch it.
void Exercise(TEvtRegistry& reg) {
  void* module = nullptr;
  const char16_t* res = nullptr;
  auto touch = [&](TBaseEvtObj* o) {
    QVERIFY(o);
    (void)o->GetName();
    (void)o->GetIcon(module, res);
    (void)GuidToString(o->GetGUID());
  };
  for (int i = 0; i < reg.CategoryCount(); ++i) touch(reg.CategoryAt(i));
  for (int i = 0; i < reg.SrcClassCount(); ++i) touch(reg.SrcClassAt(i));
  for (int i = 0; i < reg.EvtClassCount(); ++i) touch(reg.EvtClassAt(i));
  const QList<QByteArray> inputs = {QByteArray(), QByteArray(1, '\0'), QByteArray("\x01\x02\x03", 3),
                                    QByteArray(70000, '\xFF'), QByteArray::fromHex("DEADBEEF00FF7F80")};
  for (int i = 0; i < reg.ClassEvtCount(); ++i) {
    TEvtClassEvt* ev = reg.ClassEvtAt(i);
    touch(ev);
    (void)ev->GetCategoryGUID();
    (void)ev->GetClassGUID();
    for (const QByteArray& data : inputs) {
      QString text;
      (void)ev->DecodeData(data, text);
    }
  }
}

} // namespace

class tst_RelLibraries : public QObject {
  Q_OBJECT
private slots:
  void eachLibraryAlone_data();
  void eachLibraryAlone();
  void allTogetherTwice();
};

void tst_RelLibraries::eachLibraryAlone_data() {
  QTest::addColumn<QString>("file");
  const QStringList libs = TestLibraries();
  if (libs.isEmpty()) QSKIP("no test libraries (EVT_TEST_ETD_DIR)");
  for (const QString& f : libs) QTest::newRow(qPrintable(QFileInfo(f).fileName())) << f;
}

void tst_RelLibraries::eachLibraryAlone() {
  QFETCH(QString, file);
  QTemporaryDir dir;
  QVERIFY(QFile::copy(file, dir.filePath(QFileInfo(file).fileName())));
  TImageList images;
  TEvtRegistry reg;
  reg.EvtImages = &images;
  QStringList log;
  reg.AddLog = [&](const QString& line) { log << line; };
  QString error;
  try {
    reg.LoadLibraries(dir.path() + "/");
  } catch (const EAppError& e) {
    error = e.message();
  }
  // Refused: said in the log or raised; kept: usable to the end.
  if (reg.LibCount() == 0) QVERIFY2(!log.isEmpty() || !error.isEmpty(), "a library was dropped without a word");
  QVERIFY(reg.LibCount() <= 1);
  Exercise(reg);
  reg.Clear();
  QCOMPARE(reg.LibCount(), 0);
}

void tst_RelLibraries::allTogetherTwice() {
  const QStringList libs = TestLibraries();
  if (libs.isEmpty()) QSKIP("no test libraries (EVT_TEST_ETD_DIR)");
  QTemporaryDir dir;
  int n = 0;
  for (const QString& f : libs) {
    // A library whose loading raises stops the rest of its folder (its own row
    // above covers it); the others share one folder here.
    QTemporaryDir alone;
    QVERIFY(QFile::copy(f, alone.filePath("x.etd")));
    try {
      TEvtRegistry probe;
      probe.LoadLibraries(alone.path() + "/");
    } catch (const EAppError&) {
      continue;
    }
    QVERIFY(QFile::copy(f, dir.filePath(QStringLiteral("%1_%2").arg(n++).arg(QFileInfo(f).fileName()))));
  }
  QVERIFY(n > 3);
  TImageList images;
  for (int round = 0; round < 2; ++round) {
    TEvtRegistry reg;
    reg.EvtImages = &images;
    QStringList log;
    reg.AddLog = [&](const QString& line) { log << line; };
    try {
      reg.LoadLibraries(dir.path() + "/");
    } catch (const EAppError& e) {
      log << e.message();
    }
    QVERIFY2(reg.LibCount() > 0, qPrintable(log.join("\n")));
    QVERIFY(!log.isEmpty());
    Exercise(reg);
  }
}

QTEST_MAIN(tst_RelLibraries)
#include "tst_rel_libraries.moc"
