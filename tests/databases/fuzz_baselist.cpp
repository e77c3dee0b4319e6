// libFuzzer target: any bytes, scrambled or not, through the list-file parser.
#include "databases/BaseList.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<TBaseRec> out;
  const QByteArrayView plain(reinterpret_cast<const char*>(data), qsizetype(size));
  if (ParseBaseImage(plain, out) != TBaseParse::Ok && !out.empty()) __builtin_trap();
  // The same bytes with a matching checksum, so the layout checks are reached.
  QByteArray fixed(plain.data(), plain.size());
  if (fixed.size() >= 20) {
    fixed[fixed.size() - 1] = char(Crc8(QByteArrayView(fixed).chopped(1)));
    if (ParseBaseImage(fixed, out) != TBaseParse::Ok && !out.empty()) __builtin_trap();
  }
  return 0;
}
