// libFuzzer target: the registered-databases list. The input is taken as the
// plain image (after unscrambling) and, scrambled, as the file on disk (before
// unscrambling), through the reader the dialog uses, passwords included.
#include "databases/BaseList.h"
#include "databases/PasswordProtect.h"

#include "app/core/UFunc.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>

static QString g_file;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static QCoreApplication app(*argc, *argv);
  static QTemporaryDir dir;
  qputenv("EVT_KEY_DIR", dir.path().toLocal8Bit()); // a key of the fuzzer's own
  g_file = dir.filePath(QStringLiteral("list.dat"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<TBaseRec> out;
  const QByteArrayView plain(reinterpret_cast<const char*>(data), qsizetype(size));
  if (ParseBaseImage(plain, out) != TBaseParse::Ok && !out.empty()) __builtin_trap();
  // The same bytes with a matching checksum, so the layout checks are reached.
  QByteArray fixed(plain.data(), plain.size());
  if (fixed.size() < 20) return 0;
  fixed[fixed.size() - 1] = char(Crc8(QByteArrayView(fixed).chopped(1)));
  if (ParseBaseImage(fixed, out) != TBaseParse::Ok) {
    if (!out.empty()) __builtin_trap();
  } else {
    // What was read writes back to an image that reads the same.
    std::vector<TBaseRec> again;
    if (ParseBaseImage(BuildBaseImage(out, -1), again) != TBaseParse::Ok || again.size() != out.size())
      __builtin_trap();
  }
  // As a file: scrambled on disk, read and its passwords opened.
  ScrambleBaseImage(fixed);
  {
    QFile f(g_file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) __builtin_trap();
    f.write(fixed);
  }
  try {
    (void)LoadBaseFile(g_file, nullptr, out);
  } catch (const EAppError&) {
  }
  return 0;
}
