/*
 * Checks how RunReportModule loads the report module from a folder, passes it a client library
 * name and a connection handle, and unloads it again, and which message box it shows when it
 * refuses. A message box hook records every box as text, so no dialog blocks the run. An
 * environment variable sends the test module's output to a file in the temporary folder. Each test
 * reads that file back: an 8-byte little-endian handle followed by the name in UTF-16.
 */
#include "app/core/ReportModule.h"
#include "app/core/UFunc.h"

#include <QTemporaryDir>
#include <QMessageBox>
#include <QtTest>
#include <dlfcn.h>

class TReportModuleTest : public QObject {
  Q_OBJECT
  QStringList m_boxes;
  QTemporaryDir m_dir;

private slots:
  void initTestCase()
  {
    // Records each box as "kind: text" and answers Ok, so the tests can compare the exact boxes
    // shown.
    MessageBoxHook = [this](const QString& kind, const QString& text) {
      m_boxes << kind + ": " + text;
      return int(QMessageBox::Ok);
    };
    // Set once, before any test runs, so every run of the module writes to the same received.bin.
    qputenv("EVT_FR4_TEST_OUT", m_dir.filePath("received.bin").toLocal8Bit());
  }
  void init() { m_boxes.clear(); }

  void moduleReceivesNameAndHandle()
  {
    int connection = 0;
    QVERIFY(RunReportModule(QStringLiteral(FR4_DIR "good/"), FromAnsi(QByteArray("libfbclient.so.2")).toLocal8Bit(),
                            &connection, nullptr));
    QVERIFY(m_boxes.isEmpty());
    QFile f(m_dir.filePath("received.bin"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray got = f.readAll();
    QVERIFY(got.size() >= 8);
    quint64 h = 0;
    // Rebuilds the handle least significant byte first. For example, bytes 01 02 00 00 00 00 00 00
    // give 0x0201.
    for (int i = 7; i >= 0; --i) h = (h << 8) | uchar(got[i]);
    QCOMPARE(h, quint64(reinterpret_cast<quintptr>(&connection)));
    const QByteArray text = got.mid(8);
    QCOMPARE(QString::fromUtf16(reinterpret_cast<const char16_t*>(text.constData()), text.size() / 2),
             QStringLiteral("libfbclient.so.2"));
    // Unloaded after the call: loading it again without creating it finds nothing.
    const QByteArray path = QByteArray(FR4_DIR "good/FR4.dll");
    QVERIFY(!dlopen(path.constData(), RTLD_NOW | RTLD_NOLOAD));
  }

  void cyrillicClientName()
  {
    const QString name = QStringLiteral("клиент.so");
    // The Cyrillic name goes in through ToAnsi, and the module must still receive it as exactly
    // the same UTF-16 text.
    QVERIFY(RunReportModule(QStringLiteral(FR4_DIR "good/"), ToAnsi(name), nullptr, nullptr));
    QFile f(m_dir.filePath("received.bin"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll().mid(8);
    QCOMPARE(QString::fromUtf16(reinterpret_cast<const char16_t*>(text.constData()), text.size() / 2), name);
  }

  void refusals_data()
  {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("box");
    const QString hint = QStringLiteral("\r\nПроверьте целостность установки и при необходимости переустановите программу!");
    // A file that only starts like a module gets the same "not found" box as a missing file. Only
    // a real module without the export gets "damaged".
    QTest::newRow("missing") << m_dir.filePath("empty/")
                             << QStringLiteral("error: Файл \"FR4.dll\" не обнаружен!") + hint;
    QTest::newRow("not a module") << m_dir.filePath("text/")
                                  << QStringLiteral("error: Файл \"FR4.dll\" не обнаружен!") + hint;
    QTest::newRow("no export") << QStringLiteral(FR4_DIR "noexport/")
                               << QStringLiteral("error: Файл \"FR4.dll\" поврежден!") + hint;
  }
  void refusals()
  {
    QFETCH(QString, folder);
    QFETCH(QString, box);
    // The fixtures are rebuilt for every data row. mkpath and a WriteOnly open also succeed when
    // the folder or file is already there.
    QDir().mkpath(m_dir.filePath("empty"));
    QDir().mkpath(m_dir.filePath("text"));
    QFile t(m_dir.filePath("text/FR4.dll"));
    QVERIFY(t.open(QIODevice::WriteOnly));
    t.write("MZ this is no module");
    t.close();
    // Removed first, so the check at the end proves that the module never ran for a refused
    // folder.
    QFile::remove(m_dir.filePath("received.bin"));
    QVERIFY(!RunReportModule(folder, "libfbclient.so.2", nullptr, nullptr));
    QCOMPARE(m_boxes, QStringList{box});
    QVERIFY(!QFile::exists(m_dir.filePath("received.bin")));
  }
};

QTEST_MAIN(TReportModuleTest)
#include "tst_reportmodule.moc"
