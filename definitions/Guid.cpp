/*
 * Converts GUIDs between the braced text form and the 16-byte text order. Parsing goes text, then
 * bytes in text order, then GUID, so both directions share one big-endian reading of Data1..Data3.
 */
#include "definitions/Guid.h"
#include <cstdio>

// Braces plus 32 digits and 4 dashes make 38 characters; the 40-byte buffer also holds the
// terminator that snprintf writes.
QString GuidToString(const GUID& g) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(g.Data1),
                unsigned(g.Data2), unsigned(g.Data3), g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                g.Data4[5], g.Data4[6], g.Data4[7]);
  return QString::fromLatin1(buf, 38);
}

static int HexDigit(QChar c) {
  ushort u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  return -1;
}

// The out value is reset first, so every false return leaves the null GUID.
bool GuidFromString(const QString& text, GUID& out) {
  out = NullGuid;
  QStringView s(text);
  if (s.size() == 38) {
    if (s.front() != u'{' || s.back() != u'}') return false;
    s = s.mid(1, 36);
  }
  if (s.size() != 36) return false;
  unsigned char bytes[16];
  int n = 0;
  // Dashes sit at 8, 13, 18 and 23 and every group has an even length, so a digit pair never
  // straddles a dash and s[i + 1] stays below 36. The 32 digits fill exactly the 16 bytes.
  for (int i = 0; i < 36;) {
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (s[i] != u'-') return false;
      ++i;
      continue;
    }
    int hi = HexDigit(s[i]), lo = HexDigit(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[n++] = static_cast<unsigned char>(hi * 16 + lo);
    i += 2;
  }
  return GuidFromTextOrderBytes(reinterpret_cast<const char*>(bytes), 16, out);
}

// The high byte comes first, so Data1 = 0x12345678 gives bytes 12 34 56 78, the order the text
// shows.
void GuidToTextOrderBytes(const GUID& g, unsigned char b[16]) {
  b[0] = g.Data1 >> 24; b[1] = g.Data1 >> 16; b[2] = g.Data1 >> 8; b[3] = g.Data1;
  b[4] = g.Data2 >> 8; b[5] = g.Data2;
  b[6] = g.Data3 >> 8; b[7] = g.Data3;
  std::memcpy(b + 8, g.Data4, 8);
}

QByteArray GuidToTextOrderBytes(const GUID& g) {
  unsigned char b[16];
  GuidToTextOrderBytes(g, b);
  return QByteArray(reinterpret_cast<const char*>(b), 16);
}

bool GuidFromTextOrderBytes(const char* bytes, qsizetype size, GUID& out) {
  out = NullGuid;
  if (!bytes || size != 16) return false;
  auto b = reinterpret_cast<const unsigned char*>(bytes);
  out.Data1 = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
  out.Data2 = uint16_t((b[4] << 8) | b[5]);
  out.Data3 = uint16_t((b[6] << 8) | b[7]);
  std::memcpy(out.Data4, b + 8, 8);
  return true;
}
