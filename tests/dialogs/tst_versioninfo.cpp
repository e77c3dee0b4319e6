/*
 * Checks the version information reader. It tests the table that turns file type and subtype into
 * text, the record filled from the test binary and from a probe ELF module, and path lookups in
 * the raw version block. It also checks that damaged blocks and files never make the reader run
 * out of bounds. ReadVersionBlock pulls the block out of a file's ".evtver" section.
 * FillFromVersionBlock and VerQueryValue then parse that block, and GetFileVersionInfoRec combines
 * these steps.
 */
#include "app/core/VersionInfo.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtTest>

class TVersionInfoTest : public QObject {
  Q_OBJECT

private slots:
  void fileKindTable_data()
  {
    QTest::addColumn<uint>("type");
    QTest::addColumn<uint>("subtype");
    QTest::addColumn<QString>("text");
    // Type 5 prints the subtype as eight upper-case hex digits, so 0x1234 becomes 00001234.
    // Subtypes missing from the table, and types 6 and 8, give empty text.
    const struct { uint t, s; const char* text; } rows[] = {
        {0, 5, "Unknown"}, {1, 0, "Application"}, {2, 9, "DLL"}, {3, 0, "Unknown Driver"},
        {3, 1, "Printer Driver"}, {3, 8, "InstallableDriver"}, {3, 10, "Communications Driver"}, {3, 11, ""},
        {4, 0, "Unknown Font"}, {4, 3, "Truetype Font"}, {4, 4, ""},
        {5, 0x1234, "Virtual Defice Identifier = 00001234"}, {5, 0xABCDEF01, "Virtual Defice Identifier = ABCDEF01"},
        {6, 0, ""}, {7, 0, "Static-link Library"}, {8, 0, ""}};
    for (const auto& r : rows)
      QTest::addRow("%u/%u", r.t, r.s) << r.t << r.s << QString::fromLatin1(r.text);
  }
  void fileKindTable()
  {
    QFETCH(uint, type);
    QFETCH(uint, subtype);
    QFETCH(QString, text);
    // Only type and subtype are set; every other field keeps its default, so the text depends on
    // these two alone.
    TFixedFileInfo fi;
    fi.FileType = type;
    fi.FileSubtype = subtype;
    QCOMPARE(GetFileKindText(fi), text);
  }

  void ownExecutable()
  {
    TFileVersionInfo r;
    // The test binary's own version data is built into it, which gives known values to compare
    // against.
    GetFileVersionInfoRec(QCoreApplication::applicationFilePath(), r);
    QVERIFY(!r.TypeName.isEmpty());
    QCOMPARE(r.FileDescription, QStringLiteral("Тест версии"));
    QCOMPARE(r.ProductName, QStringLiteral("Просмотр архива"));
    QVERIFY(QRegularExpression("^\\d+\\.\\d+\\.\\d+\\.\\d+$").match(r.FileVersion).hasMatch());
    QCOMPARE(r.ProductVersion, r.FileVersion);
    QCOMPARE(r.CompanyName, QStringLiteral("Vestrol Ltd"));
    QCOMPARE(r.InternalName, QStringLiteral("tst_versioninfo"));
    QCOMPARE(r.OriginalFileName, QStringLiteral("tst_versioninfo"));
    QCOMPARE(r.FileKind, QStringLiteral("Application"));
    QVERIFY(!r.IsPreRelease && !r.IsPatched && !r.IsSpecialBuild && !r.IsPrivateBuild && !r.IsInfoInferred);
    // The default translation is Russian / Windows-1251.
    QByteArray v;
    QVERIFY(VerQueryValue(ReadVersionBlock(QCoreApplication::applicationFilePath()),
                          "\\StringFileInfo\\041904E3\\Comments", v));
  }

  void probeModule()
  {
    TFileVersionInfo r;
    GetFileVersionInfoRec(QStringLiteral(PROBE_FILE), r);
    QCOMPARE(r.FileDescription, QStringLiteral("Проба версии"));
    QCOMPARE(r.FileVersion, QStringLiteral("1.2.3.0"));
    QCOMPARE(r.Comments, QStringLiteral("Строка с \"кавычками\""));
    QCOMPARE(r.LegalCopyRight, QStringLiteral("(c) probe"));
    QCOMPARE(r.PrivateBuild, QStringLiteral("private"));
    QCOMPARE(r.SpecialBuild, QString());
    QCOMPARE(r.LegalTradeMarks, QString());
    QCOMPARE(r.OriginalFileName, QStringLiteral("libevtver_probe.so"));
    QCOMPARE(r.FileKind, QStringLiteral("Truetype Font"));
    // The probe is built with the pre-release and patched flags set and with only a PrivateBuild
    // string. The IsPrivateBuild flag stays false even though that string is present.
    QVERIFY(r.IsPreRelease && r.IsPatched);
    QCOMPARE(r.IsDebug, bool(DEBUG_BUILD)); // set for Debug builds
    QVERIFY(!r.IsPrivateBuild && !r.IsSpecialBuild && !r.IsInfoInferred);
    const QByteArray block = ReadVersionBlock(QStringLiteral(PROBE_FILE));
    QByteArray v;
    QVERIFY(VerQueryValue(block, "\\StringFileInfo\\040904b0\\ProductName", v)); // keys compare without case
    // The probe has no Russian translation, so a key under 041904E3 finds nothing.
    QVERIFY(!VerQueryValue(block, "\\StringFileInfo\\041904E3\\ProductName", v));
  }

  // A file without a version block still gets a type name, and the call clears the fields that
  // were already filled.
  void noBlockGivesTypeNameOnly()
  {
    QTemporaryDir dir;
    const QString fn = dir.filePath("plain.txt");
    QFile f(fn);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("just text\n");
    f.close();
    TFileVersionInfo r;
    // Stale values are planted first, to show that the call resets the whole record.
    r.FileVersion = "stale";
    r.IsDebug = true;
    GetFileVersionInfoRec(fn, r);
    QVERIFY(!r.TypeName.isEmpty());
    QVERIFY(r.FileVersion.isEmpty() && r.FileKind.isEmpty() && !r.IsDebug);
    // A file that does not exist leaves even the type name empty.
    GetFileVersionInfoRec(dir.filePath("missing"), r);
    QVERIFY(r.TypeName.isEmpty());
  }

  // Every truncation and many corruptions of a real block and of the ELF file
  // give some or no values, never a read out of bounds (run with sanitizers).
  void damagedBlocksAndFiles()
  {
    const QByteArray block = ReadVersionBlock(QStringLiteral(PROBE_FILE));
    QVERIFY(block.size() > 200);
    // Every prefix from 0 bytes to one byte short of the full block is tried. FileKind must come
    // out either empty or correct, never partly read.
    for (qsizetype n = 0; n < block.size(); ++n) {
      TFileVersionInfo r;
      FillFromVersionBlock(block.left(n), r);
      QVERIFY(r.FileKind.isEmpty() || r.FileKind == QStringLiteral("Truetype Font"));
    }
    // A fixed seed makes the same 2000 four-byte corruptions repeat on every run. These runs
    // assert nothing and depend on sanitizers to catch bad reads.
    QRandomGenerator rng(7);
    for (int i = 0; i < 2000; ++i) {
      QByteArray b = block;
      for (int k = 0; k < 4; ++k) b[rng.bounded(int(b.size()))] = char(rng.bounded(256));
      TFileVersionInfo r;
      FillFromVersionBlock(b, r);
    }

    QFile probe(QStringLiteral(PROBE_FILE));
    QVERIFY(probe.open(QIODevice::ReadOnly));
    const QByteArray elf = probe.readAll();
    QTemporaryDir dir;
    const QString fn = dir.filePath("damaged.so");
    // Rewrites the same file for each case. It only requires that reading the file does not crash.
    auto check = [&](const QByteArray& bytes) {
      QFile f(fn);
      QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write(bytes);
      f.close();
      ReadVersionBlock(fn);
    };
    for (qsizetype n : {qsizetype(0), qsizetype(4), qsizetype(20), qsizetype(63), elf.size() / 2, elf.size() - 1})
      check(elf.left(n));
    for (int off : {0x28, 0x2c, 0x3a, 0x3c, 0x3e}) { // section table offset, entry size, count, names index
      // Both bytes of each header field get the same value, which gives 0x0000, 0x7f7f or 0xffff.
      for (char v : {char(0), char(0x7f), char(0xff)}) {
        QByteArray b = elf;
        b[off] = v;
        b[off + 1] = v;
        check(b);
      }
    }
    // Renaming the section keeps the file the same size and otherwise valid, so the only reason
    // the block can vanish is the missing section name.
    QByteArray noSection = elf;
    noSection.replace(".evtver", ".evtvez");
    check(noSection);
    // At this point fn still holds the renamed copy, so the read must find no block.
    QVERIFY(ReadVersionBlock(fn).isEmpty());
  }
};

QTEST_GUILESS_MAIN(TVersionInfoTest)
#include "tst_versioninfo.moc"
