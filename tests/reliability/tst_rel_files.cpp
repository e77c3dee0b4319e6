// Saves interrupted at any moment (the writer killed, or a file system that
// fails mid-write) leave the old or the new file whole; a folder that cannot
// be written gives the message and keeps what is in memory.
#include "SaveKinds.h"
#include "app/core/UFunc.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <unistd.h>

class tst_RelFiles : public QObject {
  Q_OBJECT
private slots:
  void initTestCase() {
    // The list's passwords are sealed with the redirected profile's key; make
    // it once here so the children only read it.
    (void)rel::MakeList(1);
    QTemporaryDir d;
    SaveBaseFile(d.filePath("warm.dat"), rel::MakeList(1), 0);
  }
  void killedDuringSaves_data();
  void killedDuringSaves();
  void failingFileSystem_data() { killedDuringSaves_data(); }
  void failingFileSystem();
  void unwritableFolder_data();
  void unwritableFolder();
};

void tst_RelFiles::killedDuringSaves_data() {
  QTest::addColumn<QString>("kind");
  QTest::newRow("settings") << "settings";
  QTest::newRow("form state") << "state";
  QTest::newRow("registered databases") << "list";
  QTest::newRow("small file, shared writer") << "raw";
  QTest::newRow("CSV export") << "csv";
}

void tst_RelFiles::killedDuringSaves() {
  QFETCH(QString, kind);
  QTemporaryDir dir;
  const QString file = dir.filePath("file");
  rel::SaveKind(kind, file, 1);
  QCOMPARE(rel::WhichKind(kind, file), 1);
  auto* rng = QRandomGenerator::global();
  for (int round = 0; round < 12; ++round) {
    QProcess p;
    p.start(REL_SAVER, {kind, file, "loop"});
    QVERIFY(p.waitForStarted());
    QVERIFY(p.waitForReadyRead(30000)); // "ready": the application is up, saves begin
    QThread::msleep(rng->bounded(5, 250));
    ::kill(pid_t(p.processId()), SIGKILL);
    QVERIFY(p.waitForFinished(30000));
    const int v = rel::WhichKind(kind, file);
    QVERIFY2(v != 0, qPrintable(QStringLiteral("round %1: the file is neither version").arg(round)));
  }
}

void tst_RelFiles::failingFileSystem() {
  QFETCH(QString, kind);
  QTemporaryDir dir;
  const QString file = dir.filePath("file");
  rel::SaveKind(kind, file, 1);
  QFile f(file);
  QVERIFY(f.open(QIODevice::ReadOnly));
  const QByteArray before = f.readAll();
  f.close();
  QProcess p;
  p.start(REL_SAVER, {kind, file, "limit"});
  QVERIFY(p.waitForFinished(60000));
  QCOMPARE(p.exitStatus(), QProcess::NormalExit);
  QCOMPARE(p.exitCode(), 3); // the failure was reported, not swallowed
  const QString msg = QString::fromUtf8(p.readAllStandardOutput());
  const QString prefix = kind == u"csv" ? QStringLiteral("Ошибка при выгрузке в файл: \"%1\"").arg(file)
                                        : QStringLiteral("Не удалось записать файл");
  QVERIFY2(msg.startsWith(prefix), qPrintable(msg));
  QVERIFY(f.open(QIODevice::ReadOnly));
  QCOMPARE(f.readAll(), before);
  // Nothing of the failed write is left beside it.
  QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"file"});
  QCOMPARE(rel::WhichKind(kind, file), 1);
}

void tst_RelFiles::unwritableFolder_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<bool>("readOnly"); // false: a folder that cannot exist
  for (const char* k : {"settings", "state", "list"}) {
    QTest::addRow("%s, missing folder", k) << QString::fromLatin1(k) << false;
    QTest::addRow("%s, read-only folder", k) << QString::fromLatin1(k) << true;
  }
}

void tst_RelFiles::unwritableFolder() {
  QFETCH(QString, kind);
  QFETCH(bool, readOnly);
  QTemporaryDir dir;
  QString file;
  if (readOnly) {
    if (geteuid() == 0) QSKIP("permissions do not stop the superuser");
    QVERIFY(QDir(dir.path()).mkdir("ro"));
    QVERIFY(QFile::setPermissions(dir.filePath("ro"), QFile::ReadOwner | QFile::ExeOwner));
    file = dir.filePath("ro/file");
  } else {
    // A folder below a plain file can never be made, whoever runs the test.
    QFile blocker(dir.filePath("blocker"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    file = dir.filePath("blocker/sub/file");
  }
  QString message;
  if (kind == u"settings") {
    TSettings s(file, false);
    rel::SetSettings(s, 2);
    QVERIFY(s.Modified());
    try {
      s.Save();
    } catch (const EAppError& e) {
      message = e.message();
    }
    // Nothing lost: the values and the unsaved mark stay for a later save.
    QVERIFY(s.Modified());
    QCOMPARE(s.UpdatePeriod(), 2222);
    QCOMPARE(s.TimeInterval(), 22);
    const QString good = dir.filePath("good.xml");
    TSettings again(good, false);
    again.SetUpdatePeriod(s.UpdatePeriod());
    again.SetTimeInterval(s.TimeInterval());
    again.SetDBIndex(s.DBIndex());
    again.SetSortColumn(s.SortColumn());
    again.Save();
    QCOMPARE(rel::WhichSettings(good), 2);
  } else if (kind == u"state") {
    QWidget form;
    form.setObjectName("fmMain");
    rel::TStateProps p;
    p.Seq = 7;
    TFormStorage st;
    st.SetFileName(file);
    p.Bind(st);
    try {
      st.Save(&form);
    } catch (const EAppError& e) {
      message = e.message();
    }
    QCOMPARE(p.Seq, 7);
  } else {
    const std::vector<TBaseRec> list = rel::MakeList(2);
    try {
      SaveBaseFile(file, list, 0);
    } catch (const EAppError& e) {
      message = e.message();
    }
    // The list in memory still carries the plain passwords (not the sealed ones).
    QCOMPARE(GetFieldText(list[3].Password), QStringLiteral("pw3"));
  }
  QVERIFY2(message.startsWith(QStringLiteral("Не удалось записать файл")), qPrintable(message));
  QVERIFY2(message.contains(file), qPrintable(message));
  QVERIFY(!QFileInfo::exists(file));
}

QTEST_MAIN(tst_RelFiles)
#include "tst_rel_files.moc"
