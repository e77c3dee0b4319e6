// libFuzzer target for the ":NAME" -> "?" translator (EVT_FUZZ builds only).
#include "database/FbAccess.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray in(reinterpret_cast<const char*>(data), qsizetype(size));
  const TFbNamedSql r = FbTranslateNamedParams(in);
  qsizetype removed = 0;
  for (const QByteArray& n : r.Names) {
    if (n.isEmpty()) std::abort();
    removed += n.size() + 1;
  }
  // Every name became one "?"; nothing else changed length.
  if (r.Sql.size() != in.size() - removed + qsizetype(r.Names.size())) std::abort();
  return 0;
}
