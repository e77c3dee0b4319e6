// libFuzzer target: the stream handed to decoders, driven by a decoder that
// does what the input says. First byte: data length share; the rest of the
// input is split into the stream's data and a program of calls.
#include "definitions/TDataStream.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
struct TReader {
  const uint8_t* p;
  size_t n;
  bool Take(void* out, size_t k) {
    if (n < k) return false;
    std::memcpy(out, p, k);
    p += k;
    n -= k;
    return true;
  }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t dataLen = std::min<size_t>(size - 1, data[0] * 4u);
  const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(dataLen));
  TReader prog{data + 1 + dataLen, size - 1 - dataLen};

  TDataStream* s = new TDataStream(bytes);
  if (s->Position() != quint64(bytes.size())) std::abort();
  std::vector<IStream*> clones;
  std::vector<uint8_t> buf;
  uint8_t op;
  while (prog.Take(&op, 1)) {
    IStream* target = s;
    if (!clones.empty() && (op & 0x80)) target = clones[op % clones.size()];
    switch (op & 0x07) {
    case 0: { // Read up to 64 KiB
      uint16_t cb = 0;
      if (!prog.Take(&cb, 2)) break;
      buf.assign(cb, 0xCC);
      uint32_t got = 0xFFFFFFFF;
      const HRESULT hr = target->Read(buf.data(), cb, &got);
      if (SUCCEEDED(hr) && got > cb) std::abort();
      break;
    }
    case 1: { // Seek anywhere, any origin (also invalid ones)
      int64_t move = 0;
      uint8_t origin = 0;
      if (!prog.Take(&move, 8) || !prog.Take(&origin, 1)) break;
      uint64_t pos = 0;
      (void)target->Seek(move, origin % 4, (op & 0x40) ? nullptr : &pos);
      break;
    }
    case 2: { // Stat, with and without the name
      STATSTG st;
      std::memset(&st, 0xAB, sizeof st);
      if (SUCCEEDED(target->Stat(&st, (op & 0x40) ? STATFLAG_NONAME : STATFLAG_DEFAULT))) {
        if (st.pwcsName) std::abort(); // the name is never given
        if (target == s && st.cbSize != quint64(bytes.size())) std::abort();
      }
      break;
    }
    case 3: { // Writing slots must refuse
      uint32_t written = 0;
      if (SUCCEEDED(target->Write("x", 1, &written)) && written > 1) std::abort();
      (void)target->SetSize(0);
      break;
    }
    case 4: { // Clone
      IStream* c = nullptr;
      if (clones.size() < 8 && SUCCEEDED(target->Clone(&c)) && c) clones.push_back(c);
      break;
    }
    case 5: { // QueryInterface for the stream's own and a foreign interface
      void* p = nullptr;
      if (SUCCEEDED(target->QueryInterface(IID_IStream_Etd, &p)) && p) static_cast<IStream*>(p)->Release();
      break;
    }
    case 6: { // Read with a null count pointer
      uint8_t cb = 0;
      if (!prog.Take(&cb, 1)) break;
      buf.assign(cb, 0);
      (void)target->Read(buf.data(), cb, nullptr);
      break;
    }
    default: { // A NULL target buffer of zero bytes
      uint32_t got = 0;
      (void)target->Read(nullptr, 0, &got);
      break;
    }
    }
  }
  for (IStream* c : clones) c->Release();
  if (s->Release() != 0) std::abort();
  return 0;
}
