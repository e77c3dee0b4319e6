/*
 * Seals database passwords with libsodium secretbox under a per-user key file and opens them
 * again. ProtectPassword checks the length, gets the key through KeyForWriting (read, or created
 * when no file exists), pads the UTF-8 text, seals it under a fresh random nonce and returns the
 * marker followed by base64 of nonce and sealed bytes. UnprotectPassword passes unmarked text
 * through and otherwise reverses those steps using ReadKey only, so reading never creates a key.
 * Key bytes and padded text are wiped with sodium_memzero after use.
 */
#include "databases/PasswordProtect.h"

#include "app/core/UFunc.h"
#include "databases/TBaseRec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const QString ProtectedPasswordMarker = QStringLiteral(u"\u0001EVK1");

namespace {

constexpr size_t PadBlock = 16;

// sodium_pad always adds at least one byte, so 143 bytes pad to 144, nine 16-byte blocks. With a
// 24-byte nonce and a 16-byte MAC, the base64 below is (24 + 16 + 144 + 2) / 3 * 4 = 248 units, or
// 253 with the marker.
static_assert(MaxProtectedPasswordBytes + 1 == 144 && 144 % PadBlock == 0);
// marker (5 units) + base64 of nonce, MAC and the largest padded text must fit 256 units.
static_assert(5 + (crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + 144 + 2) / 3 * 4 <= BaseFieldUnits);

void InitSodium() {
  if (sodium_init() < 0) throw EAppError(QStringLiteral("Не удалось инициализировать библиотеку шифрования"));
}

QString KeyFolder() {
  QString d = qEnvironmentVariable("EVT_KEY_DIR");
  // EVT_KEY_DIR is the key folder itself; the other variables give a base to which a fixed
  // subfolder is added.
  if (!d.isEmpty()) return d.endsWith(u'/') ? d : d + u'/';
  d = qEnvironmentVariable("EVT_APPDATA_DIR");
  if (d.isEmpty()) d = qEnvironmentVariable("XDG_DATA_HOME");
  if (d.isEmpty()) d = QDir::homePath() + QStringLiteral("/.local/share");
  if (!d.endsWith(u'/')) d += u'/';
  return d + QStringLiteral("Vestrol Ltd/keys/");
}

QString SysError(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Reads the key; an empty result when there is no usable key file.
QByteArray ReadKey(const QString& file, bool* damaged = nullptr) {
  QFile f(file);
  // A missing or unopenable file gives an empty result without setting damaged, which
  // KeyForWriting takes as the cue to create the key.
  if (!f.open(QIODevice::ReadOnly)) return {};
  // Reading one byte past the key size catches files that are too long as well as too short; only
  // exactly KEYBYTES is accepted.
  QByteArray k = f.read(crypto_secretbox_KEYBYTES + 1);
  if (k.size() != crypto_secretbox_KEYBYTES) {
    if (damaged) *damaged = true;
    sodium_memzero(k.data(), size_t(k.size()));
    return {};
  }
  return k;
}

// Makes the key file with a fresh random key, readable by the owner only.
// Two processes racing here end with the same key: the second one keeps the first's.
QByteArray CreateKey(const QString& file) {
  const QString folder = QFileInfo(file).absolutePath();
  auto fail = [&](int err) {
    return EAppError(QStringLiteral("Не удалось создать ключ защиты паролей \"%1\": %2").arg(file, SysError(err)));
  };
  if (!QDir().mkpath(folder)) throw fail(errno ? errno : EACCES);
  ::chmod(QFile::encodeName(folder).constData(), 0700);
  QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
  randombytes_buf(key.data(), size_t(key.size()));
  // The temporary name carries the process id, and O_EXCL makes open fail rather than reuse an
  // existing file, so each process writes its own copy before publishing it.
  const QByteArray tmp = QFile::encodeName(file + QStringLiteral(".%1.tmp").arg(::getpid()));
  const int fd = ::open(tmp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw fail(errno);
  const bool written = ::write(fd, key.constData(), size_t(key.size())) == key.size() && ::fsync(fd) == 0;
  const int writeErr = errno;
  ::close(fd);
  if (!written) {
    ::unlink(tmp.constData());
    throw fail(writeErr);
  }
  // link() refuses to replace: whoever made the key first wins.
  const int linked = ::link(tmp.constData(), QFile::encodeName(file).constData());
  const int linkErr = errno;
  ::unlink(tmp.constData());
  if (linked != 0) {
    // EEXIST means another process published its key first: this key is wiped and that file is
    // read instead, so both seal with the same key.
    if (linkErr != EEXIST) throw fail(linkErr);
    sodium_memzero(key.data(), size_t(key.size()));
    bool damaged = false;
    key = ReadKey(file, &damaged);
    if (key.isEmpty()) throw EAppError(QStringLiteral("Ключ защиты паролей \"%1\" повреждён").arg(file));
  }
  return key;
}

QByteArray KeyForWriting() {
  const QString file = PasswordKeyFile();
  bool damaged = false;
  QByteArray key = ReadKey(file, &damaged);
  if (!key.isEmpty()) return key;
  // A damaged key is not replaced: the values sealed with it would be lost for good.
  if (damaged || QFileInfo::exists(file))
    throw EAppError(QStringLiteral("Ключ защиты паролей \"%1\" повреждён или недоступен").arg(file));
  return CreateKey(file);
}

}  // namespace

QString PasswordKeyFile() { return KeyFolder() + QStringLiteral("passwords.key"); }

bool IsProtectedPassword(const QString& stored) { return stored.startsWith(ProtectedPasswordMarker); }

bool PasswordFitsProtected(const QString& plain) {
  const QByteArray utf8 = plain.toUtf8();
  // The round trip rejects text that UTF-8 cannot carry unchanged, such as unpaired surrogates.
  // For example, 71 Cyrillic characters are 142 bytes and fit, while 72 are 144 bytes and do not.
  return utf8.size() <= MaxProtectedPasswordBytes && QString::fromUtf8(utf8) == plain;
}

QString PasswordTooLongText() {
  return QStringLiteral("Пароль не может быть сохранён в защищённом виде: он длиннее %1 байт в кодировке UTF-8")
      .arg(MaxProtectedPasswordBytes);
}

QString ProtectPassword(const QString& plain) {
  if (!PasswordFitsProtected(plain)) throw EAppError(PasswordTooLongText());
  InitSodium();
  QByteArray key = KeyForWriting();
  unsigned char padded[MaxProtectedPasswordBytes + 1];
  const QByteArray utf8 = plain.toUtf8();
  std::memcpy(padded, utf8.constData(), size_t(utf8.size()));
  size_t paddedLen = 0;
  // Padding to whole blocks hides the length of short passwords.
  sodium_pad(&paddedLen, padded, size_t(utf8.size()), PadBlock, sizeof padded);
  // A 5-byte password pads to 16, so sealed holds 24 + 16 + 16 = 56 bytes, which is 76 base64
  // characters.
  QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + qsizetype(paddedLen),
                    Qt::Uninitialized);
  auto* out = reinterpret_cast<unsigned char*>(sealed.data());
  randombytes_buf(out, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES, padded, paddedLen, out,
                        reinterpret_cast<const unsigned char*>(key.constData()));
  sodium_memzero(padded, sizeof padded);
  sodium_memzero(key.data(), size_t(key.size()));
  return ProtectedPasswordMarker + QString::fromLatin1(sealed.toBase64());
}

QString UnprotectPassword(const QString& stored) {
  if (!IsProtectedPassword(stored)) return stored;
  const auto decoded = QByteArray::fromBase64Encoding(
      stored.mid(ProtectedPasswordMarker.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  const QByteArray& sealed = decoded.decoded;
  const qsizetype overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
  // The sealed value must hold at least one padded byte beyond nonce and MAC, and at most 144, the
  // size of the buffer below. Anything else, or broken base64, gives "" before the key is read.
  if (!decoded || sealed.size() <= overhead || sealed.size() - overhead > MaxProtectedPasswordBytes + 1)
    return {};
  if (sodium_init() < 0) return {};
  // No damaged flag is passed, so a damaged key and a missing key both end in "".
  QByteArray key = ReadKey(PasswordKeyFile());
  if (key.isEmpty()) return {};
  unsigned char padded[MaxProtectedPasswordBytes + 1];
  const auto* in = reinterpret_cast<const unsigned char*>(sealed.constData());
  const size_t paddedLen = size_t(sealed.size() - overhead);
  const bool opened = crypto_secretbox_open_easy(padded, in + crypto_secretbox_NONCEBYTES,
                                                 size_t(sealed.size() - crypto_secretbox_NONCEBYTES), in,
                                                 reinterpret_cast<const unsigned char*>(key.constData())) == 0;
  sodium_memzero(key.data(), size_t(key.size()));
  size_t len = 0;
  QString plain;
  // The text is taken only when both the MAC check and the unpadding succeed; otherwise plain
  // stays empty.
  if (opened && sodium_unpad(&len, padded, paddedLen, PadBlock) == 0)
    plain = QString::fromUtf8(reinterpret_cast<const char*>(padded), qsizetype(len));
  sodium_memzero(padded, sizeof padded);
  return plain;
}
