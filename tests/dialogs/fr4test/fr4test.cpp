// Stand-in report module for tests: writes what it received to the file named
// by EVT_FR4_TEST_OUT: the handle as 8 little-endian bytes, then the client
// library name as UTF-16 code units up to its terminator.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

struct TReportFormParams {
  const char16_t* ClientLibrary;
  void* DbHandle;
};

#ifndef FR4_NO_EXPORT
extern "C" __attribute__((visibility("default"))) void ShowReportForm(TReportFormParams* p)
{
  const char* out = std::getenv("EVT_FR4_TEST_OUT");
  if (!out || !p) return;
  FILE* f = std::fopen(out, "wb");
  if (!f) return;
  const uint64_t h = reinterpret_cast<uintptr_t>(p->DbHandle);
  for (int i = 0; i < 8; ++i) std::fputc(int((h >> (8 * i)) & 0xFF), f);
  for (const char16_t* c = p->ClientLibrary; c && *c; ++c) {
    std::fputc(*c & 0xFF, f);
    std::fputc(*c >> 8, f);
  }
  std::fclose(f);
}
#else
extern "C" __attribute__((visibility("default"))) void SomethingElse() {}
#endif
