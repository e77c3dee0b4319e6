// The registered-databases file, its records and the protected passwords.
#include "databases/BaseList.h"
#include "databases/PasswordProtect.h"

#include "app/core/UFunc.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <sys/stat.h>

namespace {

// Starts from the NewBaseRec defaults and fills each text field through PutFieldText, so fields
// are cut and zero-padded the same way the production code does it.
TBaseRec MakeRec(const QString& alias, const QString& server, quint16 port, const QString& user,
                 const QString& password, const QString& path) {
  TBaseRec r = NewBaseRec();
  PutFieldText(r.Server, server);
  r.Port = port;
  PutFieldText(r.User, user);
  PutFieldText(r.Password, password);
  PutFieldText(r.Path, path);
  PutFieldText(r.Alias, alias);
  return r;
}

QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }

// Replaces the checksum so that a changed image passes it again.
void FixCrc(QByteArray& plain) { plain[plain.size() - 1] = char(Crc8(QByteArrayView(plain).chopped(1))); }

// Writes the value in host byte order. This matches the little-endian fields of the image, seen in
// the hex below, only on a little-endian host.
void PutI32At(QByteArray& b, int at, qint32 v) { std::memcpy(b.data() + at, &v, 4); }

// Masks the plain image the way the saver does before writing. A QVERIFY failure here returns from
// this helper only, and QtTest records it as a failure.
void WriteScrambled(const QString& file, QByteArray plain) {
  ScrambleBaseImage(plain);
  QFile f(file);
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(plain);
}

// Yields an empty array when the file cannot be opened, so a missing file reads the same as an
// empty one.
QByteArray ReadAll(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TstBaseList : public QObject {
  Q_OBJECT
  QTemporaryDir m_dir;
  QString File(const QString& name) const { return m_dir.filePath(name); }

private slots:
  void initTestCase() {
    QVERIFY(m_dir.isValid());
    // Never a real profile, also when started by hand.
    if (qEnvironmentVariableIsEmpty("EVT_APPDATA_DIR")) qputenv("EVT_APPDATA_DIR", QFile::encodeName(File("home")));
  }

  void crc8() {
    // The empty input yields 0, and the nine-digit input pins down one fixed CRC-8 variant.
    QCOMPARE(Crc8("123456789"), quint8(0xF4));
    QCOMPARE(Crc8(QByteArrayView()), quint8(0));
  }

  // Each text field holds 256 UTF-16 units, with a terminator only when the text is shorter.
  void fieldText() {
    TBaseRec r = NewBaseRec();
    // Exactly 256 units: stored without terminator and read back whole.
    const QString full(256, u'Ж');
    PutFieldText(r.Alias, full);
    QCOMPARE(GetFieldText(r.Alias), full);
    // The Path field follows Alias in the record, so a zero in its first unit shows that the
    // full-length write stayed inside Alias.
    QCOMPARE(r.Path[0], u'\0');  // the next field is untouched
    // Longer texts are cut at 256 units.
    PutFieldText(r.Alias, full + QStringLiteral("xyz"));
    QCOMPARE(GetFieldText(r.Alias), full);
    // A shorter text leaves no trace of the longer one it replaces.
    PutFieldText(r.Alias, QString(200, u'a'));
    PutFieldText(r.Alias, QString(150, u'b'));
    QCOMPARE(GetFieldText(r.Alias), QString(150, u'b'));
    // Every unit past the new text is zero, not just the first one, so a shorter text leaves no
    // part of the older text in the saved bytes.
    for (int i = 150; i < 256; ++i) QCOMPARE(r.Alias[i], u'\0');
  }

  // The expected values show the port is reduced modulo 65536: 70000 − 65536 = 4464, and −1
  // becomes 65535. Surrounding blanks are trimmed. Letters, an empty text and 4294967296 (2^32,
  // past 32 bits) throw.
  void port_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("port");  // -1: conversion error
    QTest::newRow("plain") << "3050" << 3050;
    QTest::newRow("wraps") << "70000" << 4464;
    QTest::newRow("negative") << "-1" << 65535;
    QTest::newRow("blanks") << " 42 " << 42;
    QTest::newRow("letters") << "30a" << -1;
    QTest::newRow("empty") << "" << -1;
    QTest::newRow("beyond 32 bits") << "4294967296" << -1;
  }
  void port() {
    QFETCH(QString, text);
    QFETCH(int, port);
    if (port < 0) {
      QVERIFY_THROWS_EXCEPTION(EAppError, PortFromText(text));
    } else {
      QCOMPARE(int(PortFromText(text)), port);
    }
  }

  // A non-blank server and port are joined as server/port:path. A blank server drops both and
  // leaves the path, and a blank port leaves server:path.
  void connectionString_data() {
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("result");
    QTest::newRow("full") << "S" << "3050" << "D:\\Data\\EVTLOG.EVT" << "S/3050:D:\\Data\\EVTLOG.EVT";
    QTest::newRow("no server") << "" << "3050" << "/data/evt.fdb" << "/data/evt.fdb";
    QTest::newRow("blank server") << " \t" << "3050" << "/data/evt.fdb" << "/data/evt.fdb";
    QTest::newRow("blank port") << "host" << "  " << "/e.fdb" << "host:/e.fdb";
    // Only blankness is tested with trimming, so non-blank values keep their spaces in the result.
    QTest::newRow("untrimmed") << " host " << "3050 " << "p" << " host /3050 :p";
  }
  void connectionString() {
    QFETCH(QString, server);
    QFETCH(QString, port);
    QFETCH(QString, path);
    QFETCH(QString, result);
    QCOMPARE(BuildConnectionString(server, port, path), result);
  }

  // Columns 0, 1, 2 and 3 are alias, server, port and path. Ascending by server gives a, b, Host,
  // srv, that is A2 c a1 b, with case ignored.
  void sorting_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("descending");
    QTest::addColumn<QString>("order");  // aliases of the sorted list
    QTest::newRow("alias asc") << 0 << false << "a1 A2 b c";
    QTest::newRow("alias desc") << 0 << true << "c b A2 a1";
    QTest::newRow("server asc") << 1 << false << "A2 c a1 b";
    QTest::newRow("port asc") << 2 << false << "a1 A2 c b";
    QTest::newRow("port desc") << 2 << true << "b c a1 A2";
    QTest::newRow("path asc") << 3 << false << "b a1 c A2";
    QTest::newRow("path desc") << 3 << true << "b a1 c A2";
  }
  void sorting() {
    QFETCH(int, column);
    QFETCH(bool, descending);
    QFETCH(QString, order);
    // Letter case does not count; the two ports 100 show stability in both
    // directions, 65535 the unsigned compare.
    const std::vector<TBaseRec> list = {
        MakeRec("b", "srv", 65535, "", "", "z"),
        MakeRec("a1", "Host", 100, "", "", "y"),
        MakeRec("c", "b", 200, "", "", "x"),
        MakeRec("A2", "a", 100, "", "", "w"),
    };
    QStringList got;
    // SortedBaseOrder returns indices into the list it was given, not reordered records, so the
    // list itself stays in input order.
    for (int i : SortedBaseOrder(list, column, descending)) got << GetFieldText(list[size_t(i)].Alias);
    QCOMPARE(got.join(u' '), order);
  }

  // Sorting compares upper-cased code units. Ё therefore comes before А, unlike the Russian
  // alphabet, where it falls between Е and Ж.
  void sortingIsOrdinalUpperCase() {
    // Ordinal: "Я" (U+042F) sorts after "Z"; "ё" upper-cases to "Ё" (U+0401) before "А".
    const std::vector<TBaseRec> list = {MakeRec("Я", "", 0, "", "", ""), MakeRec("z", "", 0, "", "", ""),
                                        MakeRec("А", "", 0, "", "", ""), MakeRec("ё", "", 0, "", "", "")};
    QStringList got;
    for (int i : SortedBaseOrder(list, 0, false)) got << GetFieldText(list[size_t(i)].Alias);
    QCOMPARE(got.join(u' '), QStringLiteral("z ё А Я"));
  }

  void emptyImage() {
    const QByteArray img = BuildBaseImage({}, -1);
    // 36 bytes are a 19-byte header, a 16-byte tree and one checksum byte. The header fields read
    // 19 for the tree offset (at byte 5), 16 for the tree size (byte 9), a count of 0 (byte 13)
    // and 35 = 19 + 16 for the records offset (byte 15).
    QCOMPARE(img.size(), 36);
    QCOMPARE(img.left(19), Hex("13000000" "02" "13000000" "10000000" "0000" "23000000"));
    QCOMPARE(img.mid(19, 16), Hex("452056005400020020004620" "00000000"));
    // The output starts with one record to show that parsing replaces its contents rather than
    // appending.
    std::vector<TBaseRec> out{NewBaseRec()};
    QCOMPARE(ParseBaseImage(img, out), TBaseParse::Ok);
    QVERIFY(out.empty());
  }

  // The one-entry example: alias A, server S, port 3050, user U, path P.
  void oneEntryImage() {
    const std::vector<TBaseRec> list = {MakeRec("A", "S", 3050, "U", "pw", "P")};
    const QByteArray img = BuildBaseImage(list, 0);
    // 2641 = 19 header + 59 tree + 2562 record + 1 checksum. The header matches: the tree size
    // reads 0x3b = 59, the count reads 1, and the records offset reads 0x4e = 78 = 19 + 59.
    QCOMPARE(img.size(), 2641);
    QCOMPARE(img.left(19), Hex("13000000" "02" "13000000" "3b000000" "0100" "4e000000"));
    const QByteArray tree = Hex("452056005400020020004620" "01000000"
                                "01000000" "23000000"
                                "02000000" "11000000" "00000000" "12000000" "8101" "32" "00" "00" "00000000"
                                "03000000" "02000000" "5000");
    QCOMPARE(tree.size(), 59);
    QCOMPARE(img.mid(19, 59), tree);
    // The record is stored as the raw bytes of the TBaseRec in memory, so it must have no
    // uninitialised padding for the images to compare equal.
    QCOMPARE(img.mid(78, 2562), QByteArray(reinterpret_cast<const char*>(&list[0]), 2562));
    QCOMPARE(quint8(img.back()), Crc8(QByteArrayView(img).chopped(1)));
    // Not selected: state 0x0081; an empty path drops the caption chunk.
    QCOMPARE(BuildBaseImage(list, -1).mid(19 + 16 + 8 + 8 + 8, 2), Hex("8100"));
    // The caption chunk for the path takes the last 10 bytes of the 59-byte tree, so an empty path
    // gives 59 − 10 = 49 bytes.
    QCOMPARE(BuildBaseTree({MakeRec("A", "", 0, "", "", "")}, -1).size(), 16 + 8 + 25);

    std::vector<TBaseRec> out;
    QCOMPARE(ParseBaseImage(img, out), TBaseParse::Ok);
    QCOMPARE(out.size(), size_t(1));
    // The comparison is byte for byte over the whole record, including the zeroed tails of the
    // text fields.
    QVERIFY(std::memcmp(&out[0], &list[0], sizeof(TBaseRec)) == 0);
  }

  // The file as written: every byte masked, the password sealed, read back plain.
  void savedFile() {
    const QString name = File("one.dat");
    const std::vector<TBaseRec> list = {MakeRec("A", "S", 3050, "U", "secret-pw", "P")};
    SaveBaseFile(name, list, 0);
    QByteArray stored = ReadAll(name);
    QCOMPARE(stored.size(), 2641);
    QByteArray plain = stored;
    ScrambleBaseImage(plain);
    // Looks for the UTF-16 bytes of "secret", 6 units = 12 bytes, in the unmasked image.
    QVERIFY(!plain.contains(QByteArray(reinterpret_cast<const char*>(u"secret"), 12)));
    // Applying ScrambleBaseImage to the stored bytes gives the plain image back, and each stored
    // byte is its plain byte XOR BaseFileMask.
    for (int i = 0; i < stored.size(); ++i) QCOMPARE(quint8(stored[i]), quint8(plain[i] ^ BaseFileMask));
    // Everything but the password is the record as it was.
    const QByteArray expected = BuildBaseImage(list, 0);
    // The record begins at image byte 78. Its bytes 1026–1537 hold the 512-byte password field,
    // the only part that differs from the unsealed image.
    QCOMPARE(plain.left(78 + 1026), expected.left(78 + 1026));
    QCOMPARE(plain.mid(78 + 1538, 1024), expected.mid(78 + 1538, 1024));
    TBaseRec disk;
    std::memcpy(&disk, plain.constData() + 78, sizeof disk);
    const QString sealed = GetFieldText(disk.Password);
    QVERIFY(IsProtectedPassword(sealed));
    QVERIFY(sealed.size() < 256);

    std::vector<TBaseRec> out;
    QString used;
    // Loading unseals the password, so the loaded record equals the original, plain password
    // included. The name actually read is reported through used.
    QCOMPARE(LoadBaseFile(name, nullptr, out, &used), TBaseLoad::Ok);
    QCOMPARE(used, name);
    QCOMPARE(out.size(), size_t(1));
    QVERIFY(std::memcmp(&out[0], &list[0], sizeof(TBaseRec)) == 0);
  }

  void legacyPlainPassword() {
    const QString name = File("legacy.dat");
    WriteScrambled(name, BuildBaseImage({MakeRec("A", "S", 3050, "U", "old-plain", "P")}, -1));
    std::vector<TBaseRec> out;
    // A password without the protected form is loaded as it stands.
    QCOMPARE(LoadBaseFile(name, nullptr, out), TBaseLoad::Ok);
    QCOMPARE(GetFieldText(out[0].Password), QStringLiteral("old-plain"));
    // The next save seals it.
    SaveBaseFile(name, out, -1);
    QByteArray plain = ReadAll(name);
    ScrambleBaseImage(plain);
    QVERIFY(!plain.contains(QByteArray(reinterpret_cast<const char*>(u"old-plain"), 18)));
  }

  void passwordProtection_data() {
    QTest::addColumn<QString>("password");
    QTest::newRow("empty") << QString();
    QTest::newRow("ascii") << "masterkey";
    QTest::newRow("cyrillic") << "пароль №1";
    QTest::newRow("longest") << QString(MaxProtectedPasswordBytes, u'x');
    // A plain password that merely begins like the marker must still round-trip through
    // protection.
    QTest::newRow("starts like a marker") << "\x01" "EVK";
  }
  void passwordProtection() {
    QFETCH(QString, password);
    const QString a = ProtectPassword(password);
    const QString b = ProtectPassword(password);
    QVERIFY(IsProtectedPassword(a));
    // Two seals of the same password differ yet both open, so equality of sealed values says
    // nothing about the passwords.
    QVERIFY(a != b);  // a fresh nonce every time
    QVERIFY(a.size() <= BaseFieldUnits);
    QCOMPARE(UnprotectPassword(a), password);
    QCOMPARE(UnprotectPassword(b), password);
  }

  // The limit counts UTF-8 bytes, not characters. 71 × ж = 142 bytes fits and 72 × ж = 144 does
  // not, so MaxProtectedPasswordBytes is 142 or 143.
  void passwordLimits() {
    QVERIFY(!PasswordFitsProtected(QString(MaxProtectedPasswordBytes + 1, u'x')));
    QVERIFY(!PasswordFitsProtected(QString(72, u'ж')));  // 144 bytes in UTF-8
    QVERIFY(PasswordFitsProtected(QString(71, u'ж')));
    QVERIFY_THROWS_EXCEPTION(EAppError, ProtectPassword(QString(200, u'x')));
    // A list holding such a password is not written at all, rather than cut.
    const QString name = File("long.dat");
    QVERIFY_THROWS_EXCEPTION(EAppError, SaveBaseFile(name, {MakeRec("A", "", 0, "", QString(200, u'x'), "")}, -1));
    // Saving checks every password before writing, so no file appears at all.
    QVERIFY(!QFile::exists(name));
    QVERIFY(PasswordTooLongText().contains(QString::number(MaxProtectedPasswordBytes)));
  }

  void passwordKey() {
    const QString sealed = ProtectPassword(QStringLiteral("pw"));
    struct stat st {};
    // Sealing creates the 32-byte key file readable only by its owner.
    QCOMPARE(::stat(QFile::encodeName(PasswordKeyFile()).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0600);
    QCOMPARE(int(st.st_size), 32);
    // The key lives apart from the list folder.
    QVERIFY(!PasswordKeyFile().startsWith(GetAppDataPath()));
    // Another user's key (or none) opens nothing, and a damaged value opens nothing.
    QTemporaryDir other;
    // EVT_KEY_DIR moves the key lookup. An empty folder stands for another user's key or none.
    qputenv("EVT_KEY_DIR", QFile::encodeName(other.path()));
    QCOMPARE(UnprotectPassword(sealed), QString());
    QVERIFY(!QFile::exists(PasswordKeyFile()));  // reading never makes a key
    // Sealing creates a fresh key in the other folder. That key still cannot open a value sealed
    // under the first key.
    ProtectPassword(QStringLiteral("x"));
    QCOMPARE(UnprotectPassword(sealed), QString());
    qunsetenv("EVT_KEY_DIR");
    QCOMPARE(UnprotectPassword(sealed), QStringLiteral("pw"));
    QString broken = sealed;
    // Changes one character near the end of the sealed text, flipping A and B so the result always
    // differs from the original.
    broken[broken.size() - 3] = broken[broken.size() - 3] == u'A' ? u'B' : u'A';
    QCOMPARE(UnprotectPassword(broken), QString());
    QCOMPARE(UnprotectPassword(ProtectedPasswordMarker + QStringLiteral("***")), QString());
  }

  void damagedFiles_data() {
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<int>("result");
    // The good image holds two records, the second selected. Each patched image gets a recomputed
    // checksum, so only the layout checks can reject it.
    const QByteArray good = BuildBaseImage({MakeRec("A", "S", 1, "U", "p", "P"), MakeRec("B", "", 2, "", "", "")}, 1);
    auto fixed = [](QByteArray b) { FixCrc(b); return b; };
    auto at = [&](int off, qint32 v) { QByteArray b = good; PutI32At(b, off, v); return fixed(b); };

    QByteArray oneByte = good;
    // Changed without a new checksum, so the file fails as Damaged before any layout check.
    oneByte[100] = char(oneByte[100] ^ 1);
    QTest::newRow("one byte changed") << oneByte << int(TBaseLoad::Damaged);
    // The same checksum step keeps the 19-byte case from failing on its checksum alone, so it is
    // rejected only for being too short.
    QTest::newRow("19 bytes") << fixed(good.left(19)) << int(TBaseLoad::Damaged);
    QTest::newRow("empty file") << QByteArray() << int(TBaseLoad::Damaged);
    QByteArray v3 = good;
    v3[4] = 3;
    QTest::newRow("version 3") << fixed(v3) << int(TBaseLoad::Deleted);
    QTest::newRow("tree offset past end") << at(5, good.size()) << int(TBaseLoad::BadLayout);
    QTest::newRow("tree offset negative") << at(5, -8) << int(TBaseLoad::BadLayout);
    QTest::newRow("tree size negative") << at(9, -1) << int(TBaseLoad::BadLayout);
    QTest::newRow("tree size huge") << at(9, 0x7fffffff) << int(TBaseLoad::BadLayout);
    QTest::newRow("records offset past end") << at(15, good.size() - 2562) << int(TBaseLoad::BadLayout);
    QTest::newRow("records offset negative") << at(15, -2562) << int(TBaseLoad::BadLayout);
    // Tree offsets used here: +6 stream version, +12 node count, +16 chunk kind, +20 node chunk
    // length, +28 inner chunk length.
    QTest::newRow("node count huge") << at(19 + 12, 0x7fffffff) << int(TBaseLoad::BadLayout);
    QTest::newRow("node chunk too long") << at(19 + 20, 0x10000) << int(TBaseLoad::BadLayout);
    QTest::newRow("node chunk negative") << at(19 + 20, -9) << int(TBaseLoad::BadLayout);
    QTest::newRow("inner chunk too long") << at(19 + 28, 0x1000) << int(TBaseLoad::BadLayout);
    QTest::newRow("not a node chunk") << at(19 + 16, 7) << int(TBaseLoad::BadLayout);
    QByteArray marker = good;
    marker[19 + 6] = 3;  // stream version 3
    QTest::newRow("stream version 3") << fixed(marker) << int(TBaseLoad::BadLayout);
    // The records cut off: two described, one present.
    QByteArray cut = good.left(good.size() - 1 - 2562);
    cut.append('\0');
    QTest::newRow("record missing") << fixed(cut) << int(TBaseLoad::BadLayout);
  }
  void damagedFiles() {
    QFETCH(QByteArray, plain);
    QFETCH(int, result);
    const QString name = File("damaged.dat");
    WriteScrambled(name, plain);
    std::vector<TBaseRec> out;
    QCOMPARE(int(LoadBaseFile(name, nullptr, out)), result);
    // A failed load leaves the output empty whatever the failure.
    QVERIFY(out.empty());
    // Only a foreign version is removed; everything else waits for the next save.
    QCOMPARE(QFile::exists(name), result != int(TBaseLoad::Deleted));
  }

  void counts() {
    // Fewer nodes than records, or fewer records counted than nodes: the smaller wins.
    const std::vector<TBaseRec> three = {MakeRec("1", "", 0, "", "", ""), MakeRec("2", "", 0, "", "", ""),
                                         MakeRec("3", "", 0, "", "", "")};
    QByteArray img = BuildBaseImage(three, -1);
    // Byte 13 is the record count in the header. With 2 counted and 3 present, only the first two
    // records are returned.
    img[13] = 2;
    FixCrc(img);
    std::vector<TBaseRec> out;
    QCOMPARE(ParseBaseImage(img, out), TBaseParse::Ok);
    QCOMPARE(out.size(), size_t(2));
    QCOMPARE(GetFieldText(out[1].Alias), QStringLiteral("2"));
  }

  void oversizedFile() {
    const QString name = File("huge.dat");
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The size is checked before reading, so the sparse file yields Damaged without being read,
    // and the file is kept.
    QVERIFY(f.resize(BaseMaxFileSize + 1));  // sparse: nothing is read
    f.close();
    std::vector<TBaseRec> out;
    QCOMPARE(LoadBaseFile(name, nullptr, out), TBaseLoad::Damaged);
    QVERIFY(QFile::exists(name));
    QFile::remove(name);
  }

  void fallback() {
    const QString user = File("user.dat"), common = File("common.dat");
    QFile::remove(user);
    int asked = 0;
    // The callable supplies the all-users file name. asked counts how often the loader calls it.
    auto commonName = [&] { ++asked; return common; };
    std::vector<TBaseRec> out;
    // With neither file present, the result is NoFile.
    QCOMPARE(LoadBaseFile(user, commonName, out), TBaseLoad::NoFile);
    SaveBaseFile(common, {MakeRec("shared", "", 0, "", "", "")}, -1);
    QString used;
    QCOMPARE(LoadBaseFile(user, commonName, out, &used), TBaseLoad::Ok);
    QCOMPARE(used, common);
    QCOMPARE(GetFieldText(out[0].Alias), QStringLiteral("shared"));
    // With a per-user file the all-users one is not even looked up.
    asked = 0;
    SaveBaseFile(user, {}, -1);
    QCOMPARE(LoadBaseFile(user, commonName, out), TBaseLoad::Ok);
    QVERIFY(out.empty());
    QCOMPARE(asked, 0);
  }

  // Random damage with a valid checksum must end in a clean answer, never a read
  // outside the image (run with EVT_SANITIZE to make that visible).
  void randomDamage() {
    const QByteArray good = BuildBaseImage({MakeRec("A", "S", 1, "U", "p", "Path"), MakeRec("B", "", 2, "", "", "")}, 0);
    QRandomGenerator rng(20240607);
    for (int round = 0; round < 3000; ++round) {
      QByteArray b = good.left(round % 2 ? good.size() : 20 + int(rng.bounded(good.size() - 20)));
      for (int k = 0, n = 1 + int(rng.bounded(4)); k < n; ++k) {
        // Positions run from 5 to min(size − 2, 84), so the first five bytes and the checksum byte
        // are never hit. The checksum is recomputed afterwards anyway. The fixed seed makes every
        // run repeat the same damage.
        const int pos = 5 + int(rng.bounded(qMin<qsizetype>(b.size() - 6, 80)));
        b[pos] = char(rng.bounded(256));
      }
      FixCrc(b);
      std::vector<TBaseRec> out;
      const TBaseParse r = ParseBaseImage(b, out);
      QVERIFY(r == TBaseParse::Ok || out.empty());
    }
  }
};

QTEST_GUILESS_MAIN(TstBaseList)
#include "tst_baselist.moc"
