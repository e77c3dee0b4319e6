// Build-time generator of a program's version block.
//
// Writes a C++ source holding the block as a byte array in the ELF section
// ".evtver". The block has the layout of a Windows VERSIONINFO resource:
// VS_VERSION_INFO with VS_FIXEDFILEINFO, StringFileInfo with one string table
// named after the translation, and VarFileInfo\Translation.
//
// Arguments: --out FILE --symbol NAME --version A.B.C.D --product-version A.B.C.D
//            --lang N --codepage N --filetype N --filesubtype N --flags N
//            [--string Key=Value]...   (numbers in C notation, 0x allowed)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

std::u16string Utf16(const std::string& s)
{
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = s[i];
    uint32_t cp = 0xFFFD;
    int n = 1;
    if (c < 0x80) cp = c;
    else if ((c >> 5) == 6 && i + 1 < s.size()) { cp = ((c & 0x1F) << 6) | (s[i + 1] & 0x3F); n = 2; }
    else if ((c >> 4) == 14 && i + 2 < s.size()) { cp = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3F) << 6) | (s[i + 2] & 0x3F); n = 3; }
    else if ((c >> 3) == 30 && i + 3 < s.size()) {
      cp = ((c & 0x07) << 18) | ((s[i + 1] & 0x3F) << 12) | ((s[i + 2] & 0x3F) << 6) | (s[i + 3] & 0x3F);
      n = 4;
    }
    i += n;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += char16_t(0xD800 + (cp >> 10));
      out += char16_t(0xDC00 + (cp & 0x3FF));
    } else {
      out += char16_t(cp);
    }
  }
  return out;
}

void Put16(Bytes& b, uint32_t v) { b.push_back(v & 0xFF); b.push_back((v >> 8) & 0xFF); }
void Put32(Bytes& b, uint32_t v) { Put16(b, v & 0xFFFF); Put16(b, v >> 16); }
void Pad4(Bytes& b) { while (b.size() % 4) b.push_back(0); }
void PutText(Bytes& b, const std::u16string& s)
{
  for (char16_t c : s) Put16(b, c);
  Put16(b, 0);
}

struct TNode {
  std::u16string Key;
  uint16_t Type = 0;        // 1: text value
  uint16_t ValueLength = 0; // in characters for text, in bytes otherwise
  Bytes Value;
  std::vector<TNode> Children;
};

Bytes Serialize(const TNode& n)
{
  Bytes b;
  Put16(b, 0); // length, patched below
  Put16(b, n.ValueLength);
  Put16(b, n.Type);
  PutText(b, n.Key);
  Pad4(b);
  b.insert(b.end(), n.Value.begin(), n.Value.end());
  for (const TNode& c : n.Children) {
    Pad4(b);
    const Bytes cb = Serialize(c);
    b.insert(b.end(), cb.begin(), cb.end());
  }
  b[0] = b.size() & 0xFF;
  b[1] = (b.size() >> 8) & 0xFF;
  return b;
}

TNode StringNode(const std::string& key, const std::string& value)
{
  TNode n;
  n.Key = Utf16(key);
  n.Type = 1;
  const std::u16string v = Utf16(value);
  n.ValueLength = uint16_t(v.size() + 1);
  PutText(n.Value, v);
  return n;
}

void ParseVersion(const std::string& s, uint32_t& ms, uint32_t& ls)
{
  unsigned p[4] = {0, 0, 0, 0};
  std::sscanf(s.c_str(), "%u.%u.%u.%u", &p[0], &p[1], &p[2], &p[3]);
  ms = (p[0] << 16) | (p[1] & 0xFFFF);
  ls = (p[2] << 16) | (p[3] & 0xFFFF);
}

} // namespace

int main(int argc, char** argv)
{
  std::string out, symbol = "evt_version_block", version = "0.0.0.0", productVersion;
  uint32_t lang = 0x0419, codepage = 0x04E3, fileType = 1, fileSubtype = 0, flags = 0;
  std::vector<std::pair<std::string, std::string>> strings;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string opt = argv[i], val = argv[i + 1];
    auto num = [&] { return uint32_t(std::strtoul(val.c_str(), nullptr, 0)); };
    if (opt == "--out") out = val;
    else if (opt == "--symbol") symbol = val;
    else if (opt == "--version") version = val;
    else if (opt == "--product-version") productVersion = val;
    else if (opt == "--lang") lang = num();
    else if (opt == "--codepage") codepage = num();
    else if (opt == "--filetype") fileType = num();
    else if (opt == "--filesubtype") fileSubtype = num();
    else if (opt == "--flags") flags |= num();
    else if (opt == "--string") {
      const size_t eq = val.find('=');
      if (eq != std::string::npos && eq + 1 < val.size()) strings.push_back({val.substr(0, eq), val.substr(eq + 1)});
    } else {
      std::fprintf(stderr, "unknown option %s\n", opt.c_str());
      return 2;
    }
  }
  if (out.empty()) {
    std::fprintf(stderr, "--out is required\n");
    return 2;
  }
  if (productVersion.empty()) productVersion = version;

  TNode root;
  root.Key = u"VS_VERSION_INFO";
  root.ValueLength = 52;
  uint32_t fms, fls, pms, pls;
  ParseVersion(version, fms, fls);
  ParseVersion(productVersion, pms, pls);
  for (uint32_t v : {0xFEEF04BDu, 0x00010000u, fms, fls, pms, pls, 0x3Fu, flags, 0x00040004u /* NT, 32-bit windows */,
                     fileType, fileSubtype, 0u, 0u})
    Put32(root.Value, v);

  char table[16];
  std::snprintf(table, sizeof table, "%04X%04X", lang & 0xFFFF, codepage & 0xFFFF);
  TNode sfi, st, vfi, tr;
  sfi.Key = u"StringFileInfo";
  sfi.Type = 1;
  st.Key = Utf16(table);
  st.Type = 1;
  for (const auto& [k, v] : strings) st.Children.push_back(StringNode(k, v));
  sfi.Children.push_back(st);
  vfi.Key = u"VarFileInfo";
  vfi.Type = 1;
  tr.Key = u"Translation";
  tr.ValueLength = 4;
  Put16(tr.Value, lang);
  Put16(tr.Value, codepage);
  vfi.Children.push_back(tr);
  root.Children.push_back(sfi);
  root.Children.push_back(vfi);
  const Bytes block = Serialize(root);

  std::string src = "// Generated at build time: the version block of this binary.\n"
                    "extern \"C\" __attribute__((used, section(\".evtver\"), aligned(4)))\n"
                    "const unsigned char " + symbol + "[" + std::to_string(block.size()) + "] = {";
  for (size_t i = 0; i < block.size(); ++i) {
    char h[16];
    std::snprintf(h, sizeof h, "%s0x%02x", i % 16 ? "," : ",\n  ", block[i]);
    src += i == 0 ? std::string(h + 1) : std::string(h);
  }
  src += "\n};\n";

  // Rewrite only on change so that dependent objects do not rebuild needlessly.
  if (FILE* f = std::fopen(out.c_str(), "rb")) {
    std::string old;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) old.append(buf, n);
    std::fclose(f);
    if (old == src) return 0;
  }
  FILE* f = std::fopen(out.c_str(), "wb");
  if (!f || std::fwrite(src.data(), 1, src.size(), f) != src.size() || std::fclose(f) != 0) {
    std::fprintf(stderr, "cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}
