/*
 * Reads a version block, laid out as a Windows version resource, out of a named ELF section and
 * turns it into a TFileVersionInfo record without loading the file. ReadVersionBlock walks the ELF
 * header, the section header table and the section name table to return the section's raw bytes.
 * VerQueryValue descends the block's tree by backslash-separated keys through ParseBlock and
 * FindChild. FillFromVersionBlock uses the first translation to build the paths of the twelve
 * texts, then reads the fixed part for flags and kind. Every read is bounds-checked, and a failure
 * leaves the affected fields empty or false.
 */
#include "app/core/VersionInfo.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStringList>
#include <cstring>

namespace {

const char* const SectionName = ".evtver";
constexpr quint64 MaxBlockSize = 1 << 20;
constexpr quint32 FixedSignature = 0xFEEF04BD;

// Little-endian readers built on one another: bytes 0x34 0x12 give 0x1234, and Get32/Get64 join
// two halves with the low one first.
quint16 Get16(const char* p) { return quint16(uchar(p[0]) | (uchar(p[1]) << 8)); }
quint32 Get32(const char* p) { return quint32(Get16(p)) | (quint32(Get16(p + 2)) << 16); }
quint64 Get64(const char* p) { return quint64(Get32(p)) | (quint64(Get32(p + 4)) << 32); }

// Reads exactly size bytes at offset and fails when the range leaves the file or the read comes up
// short; comparing size with fileSize - offset keeps a huge offset plus size from wrapping around.
bool ReadAt(QFile& f, quint64 offset, quint64 size, QByteArray& out)
{
  const quint64 fileSize = quint64(f.size());
  if (offset > fileSize || size > fileSize - offset) return false;
  if (!f.seek(qint64(offset))) return false;
  out = f.read(qint64(size));
  return quint64(out.size()) == size;
}

// One block of the version tree: [start, end) within the block data.
struct TBlock {
  qsizetype Start = 0, End = 0;
  QString Key;
  qsizetype ValueStart = 0, ValueSize = 0;
  qsizetype ChildrenStart = 0;
};

qsizetype Align4(qsizetype x) { return (x + 3) & ~qsizetype(3); }

// A block starts with three 16-bit words (total length, value length, type), then a
// zero-terminated UTF-16 key, the value at the next 4-byte boundary and the children at the
// boundary after it. For a root at 0 with a 15-character key, the key runs 6..36 and its
// terminator 36..38, so the value starts at Align4(38) = 40, and a 52-byte value puts the children
// at Align4(92) = 92. Value and children are clamped to the block's end.
bool ParseBlock(const QByteArray& d, qsizetype start, qsizetype limit, TBlock& b)
{
  if (start < 0 || limit > d.size() || start + 6 > limit) return false;
  const char* p = d.constData();
  const qsizetype length = Get16(p + start);
  const quint16 valueLength = Get16(p + start + 2);
  const quint16 type = Get16(p + start + 4);
  if (length < 6 || start + length > limit) return false;
  b.Start = start;
  b.End = start + length;
  qsizetype pos = start + 6;
  b.Key.clear();
  for (;; pos += 2) {
    if (pos + 2 > b.End) return false; // key without its terminator
    const quint16 c = Get16(p + pos);
    if (c == 0) break;
    b.Key += QChar(c);
  }
  b.ValueStart = std::min(Align4(pos + 2), b.End);
  // Type 1 counts its value in 16-bit characters, so its byte size is twice the stored length; any
  // other type counts bytes.
  const qsizetype vsize = type == 1 ? qsizetype(valueLength) * 2 : qsizetype(valueLength);
  b.ValueSize = std::min(vsize, b.End - b.ValueStart);
  b.ChildrenStart = std::min(Align4(b.ValueStart + b.ValueSize), b.End);
  return true;
}

// Scans parent's children in order, each next sibling at the 4-byte boundary after the previous
// one ends, and returns the first whose key matches; a child that fails to parse ends the scan.
bool FindChild(const QByteArray& d, const TBlock& parent, const QString& key, TBlock& out)
{
  qsizetype pos = parent.ChildrenStart;
  TBlock c;
  while (pos + 6 <= parent.End && ParseBlock(d, pos, parent.End, c)) {
    if (c.Key.compare(key, Qt::CaseInsensitive) == 0) {
      out = c;
      return true;
    }
    pos = Align4(c.End);
  }
  return false;
}

QString TextValue(const QByteArray& v)
{
  QString s;
  for (qsizetype i = 0; i + 1 < v.size(); i += 2) {
    const quint16 c = Get16(v.constData() + i);
    if (c == 0) break;
    s += QChar(c);
  }
  return s;
}

// The root's value ("\\" splits into no keys) must hold at least 52 bytes, read as thirteen 32-bit
// words in field order, and the first word must equal the fixed signature or nothing is filled.
bool ReadFixed(const QByteArray& block, TFixedFileInfo& fi)
{
  QByteArray v;
  if (!VerQueryValue(block, QStringLiteral("\\"), v) || v.size() < 52) return false;
  quint32 w[13];
  for (int i = 0; i < 13; ++i) w[i] = Get32(v.constData() + 4 * i);
  if (w[0] != FixedSignature) return false;
  fi = TFixedFileInfo{w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12]};
  return true;
}

} // namespace

QByteArray ReadVersionBlock(const QString& path)
{
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  QByteArray eh;
  if (!ReadAt(f, 0, 52, eh) || !eh.startsWith("\x7f" "ELF")) return {};
  // Byte 4 is the ELF class (1 for 32-bit, 2 for 64-bit) and byte 5 the data encoding, where 1 is
  // little-endian.
  const bool is64 = eh[4] == 2;
  if ((eh[4] != 1 && eh[4] != 2) || eh[5] != 1) return {}; // little-endian ELF only
  if (is64 && !ReadAt(f, 0, 64, eh)) return {};
  const char* h = eh.constData();
  const quint64 shoff = is64 ? Get64(h + 0x28) : Get32(h + 0x20);
  const quint16 shentsize = Get16(h + (is64 ? 0x3A : 0x2E));
  const quint16 shnum = Get16(h + (is64 ? 0x3C : 0x30));
  const quint16 shstrndx = Get16(h + (is64 ? 0x3E : 0x32));
  const quint16 minEnt = is64 ? 64 : 40;
  if (shnum == 0 || shentsize < minEnt || shstrndx >= shnum) return {};
  QByteArray sh;
  if (!ReadAt(f, shoff, quint64(shnum) * shentsize, sh)) return {};

  struct TSection { quint32 Name, Type; quint64 Offset, Size; };
  auto section = [&](int i) {
    const char* s = sh.constData() + qsizetype(i) * shentsize;
    return is64 ? TSection{Get32(s), Get32(s + 4), Get64(s + 24), Get64(s + 32)}
                : TSection{Get32(s), Get32(s + 4), Get32(s + 16), Get32(s + 20)};
  };
  const TSection strtab = section(shstrndx);
  QByteArray names;
  if (strtab.Size > MaxBlockSize * 16 || !ReadAt(f, strtab.Offset, strtab.Size, names)) return {};
  const qsizetype nameLen = qsizetype(std::strlen(SectionName));
  for (int i = 0; i < shnum; ++i) {
    const TSection s = section(i);
    if (s.Name >= quint64(names.size()) || quint64(names.size()) - s.Name < quint64(nameLen + 1)) continue;
    // Comparing the terminator too makes this an exact name match, not a prefix match.
    if (std::memcmp(names.constData() + s.Name, SectionName, size_t(nameLen + 1)) != 0) continue;
    // The first section with the name decides: an empty, oversized or file-less one gives no block
    // instead of the search going on.
    if (s.Type == 8 /* SHT_NOBITS */ || s.Size == 0 || s.Size > MaxBlockSize) return {};
    QByteArray block;
    return ReadAt(f, s.Offset, s.Size, block) ? block : QByteArray();
  }
  return {};
}

bool VerQueryValue(const QByteArray& block, const QString& path, QByteArray& value)
{
  TBlock b;
  if (!ParseBlock(block, 0, block.size(), b)) return false;
  // Empty parts are skipped, so the leading backslash and the root path "\\" both work; each part
  // descends one level, and any missing key fails the whole lookup.
  for (const QString& part : path.split(u'\\', Qt::SkipEmptyParts))
    if (!FindChild(block, b, part, b)) return false;
  value = block.mid(b.ValueStart, b.ValueSize);
  return true;
}

void FillFromVersionBlock(const QByteArray& block, TFileVersionInfo& rec)
{
  QString* const fields[] = {&rec.CompanyName, &rec.FileDescription, &rec.FileVersion, &rec.InternalName,
                             &rec.LegalCopyRight, &rec.LegalTradeMarks, &rec.OriginalFileName, &rec.ProductName,
                             &rec.ProductVersion, &rec.Comments, &rec.SpecialBuild, &rec.PrivateBuild};
  static const char* const keys[] = {"CompanyName", "FileDescription", "FileVersion", "InternalName",
                                     "LegalCopyRight", "LegalTradeMarks", "OriginalFileName", "ProductName",
                                     "ProductVersion", "Comments", "SpecialBuild", "PrivateBuild"};
  QByteArray tr;
  // A translation is a 16-bit language followed by a 16-bit code page, and only the first is used:
  // t = 0x04B00409 gives the table "040904B0". Without a translation the texts stay empty but the
  // fixed part is still read.
  if (VerQueryValue(block, QStringLiteral("\\VarFileInfo\\Translation"), tr) && tr.size() >= 4) {
    const quint32 t = Get32(tr.constData());
    const QString table = QStringLiteral("%1%2")
                              .arg(t & 0xFFFF, 4, 16, QLatin1Char('0'))
                              .arg(t >> 16, 4, 16, QLatin1Char('0'))
                              .toUpper();
    for (int i = 0; i < 12; ++i) {
      QByteArray v;
      if (VerQueryValue(block, QStringLiteral("\\StringFileInfo\\%1\\%2").arg(table, QLatin1String(keys[i])), v))
        *fields[i] = TextValue(v);
    }
  }
  TFixedFileInfo fi;
  if (!ReadFixed(block, fi)) return; // no fixed part: flags false, kind empty
  const quint32 f = fi.FileFlagsMask & fi.FileFlags;
  rec.IsDebug = f & 0x01;
  rec.IsPreRelease = f & 0x02;
  rec.IsPatched = f & 0x04;
  rec.IsPrivateBuild = f & 0x08;
  rec.IsInfoInferred = f & 0x10;
  rec.IsSpecialBuild = f & 0x20;
  rec.FileKind = GetFileKindText(fi);
}

void GetFileVersionInfoRec(const QString& path, TFileVersionInfo& rec)
{
  rec = TFileVersionInfo();
  if (!QFileInfo(path).isFile()) return;
  const QString type = QMimeDatabase().mimeTypeForFile(path).comment().left(80);
  if (type.isEmpty()) return;
  rec.TypeName = type;
  const QByteArray block = ReadVersionBlock(path);
  if (block.isEmpty()) return;
  FillFromVersionBlock(block, rec);
}

// Names FileType; drivers and fonts are named by FileSubtype from the tables (index 0..10 and
// 0..3). An out-of-range subtype or an unlisted type gives an empty string; type 5 shows the
// subtype as eight uppercase hex digits, so 0x1A gives "0000001A".
QString GetFileKindText(const TFixedFileInfo& info)
{
  switch (info.FileType) {
  case 0: return QStringLiteral("Unknown");
  case 1: return QStringLiteral("Application");
  case 2: return QStringLiteral("DLL");
  case 3: {
    static const char* const drivers[] = {"Unknown Driver", "Printer Driver", "Keyboard Driver", "Language Driver",
                                          "Display Driver", "Mouse Driver", "Network Driver", "System Driver",
                                          "InstallableDriver", "Sound Driver", "Communications Driver"};
    return info.FileSubtype <= 10 ? QString::fromLatin1(drivers[info.FileSubtype]) : QString();
  }
  case 4: {
    static const char* const fonts[] = {"Unknown Font", "Raster Font", "Vector Font", "Truetype Font"};
    return info.FileSubtype <= 3 ? QString::fromLatin1(fonts[info.FileSubtype]) : QString();
  }
  case 5:
    return QStringLiteral("Virtual Defice Identifier = ") +
           QStringLiteral("%1").arg(info.FileSubtype, 8, 16, QLatin1Char('0')).toUpper();
  case 7: return QStringLiteral("Static-link Library");
  default: return QString();
  }
}
