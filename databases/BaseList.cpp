/*
 * Converts the registered-database list to and from its file image and reads and writes that file.
 * An image is a 19-byte header, a structure block of node chunks, the raw TBaseRec records and a
 * trailing CRC-8; every byte is then XORed with one mask. Parsing checks the checksum, version and
 * every offset and count against the image size before copying any record. Loading and saving add
 * file I/O, password protection and the fallback to the all-users file. SortedBaseOrder yields a
 * display order without moving records.
 */
#include "databases/BaseList.h"

#include "app/core/UFunc.h"
#include "databases/PasswordProtect.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Built at compile time: each entry is one byte shifted through eight steps of polynomial 0x07, so
// Crc8 needs one lookup per byte.
constexpr std::array<quint8, 256> MakeCrcTable() {
  std::array<quint8, 256> t{};
  for (int i = 0; i < 256; ++i) {
    quint8 c = quint8(i);
    for (int k = 0; k < 8; ++k) c = quint8((c & 0x80) ? (c << 1) ^ 0x07 : c << 1);
    t[size_t(i)] = c;
  }
  return t;
}
constexpr std::array<quint8, 256> CrcTable = MakeCrcTable();

// These 12 bytes open every structure block; CountTreeNodes compares them byte for byte.
constexpr char16_t TreeMarker[6] = {0x2045, 0x0056, 0x0054, 0x0002, 0x0020, 0x2046};
constexpr qint32 ChunkNode = 1, ChunkBase = 2, ChunkCaption = 3;
// Body size of a base chunk: 4 children + 4 height + 2 state + 3 single bytes + 4 reserved = 17.
constexpr qint32 BaseChunkBody = 17;

void PutU8(QByteArray& b, quint8 v) { b.append(char(v)); }
// Values are written in native byte order, and Get reads them back the same way.
void PutU16(QByteArray& b, quint16 v) { b.append(reinterpret_cast<const char*>(&v), 2); }
void PutI32(QByteArray& b, qint32 v) { b.append(reinterpret_cast<const char*>(&v), 4); }
void PutU32(QByteArray& b, quint32 v) { b.append(reinterpret_cast<const char*>(&v), 4); }

// memcpy allows reads at offsets that are not aligned.
template <typename T> T Get(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Counts units up to the first zero; a field with no zero counts all BaseFieldUnits.
qsizetype FieldLength(const TBaseField& f) {
  qsizetype n = 0;
  while (n < BaseFieldUnits && f[n] != 0) ++n;
  return n;
}

// Checks that [pos, end) is a sequence of whole chunks.
bool ChunksFit(const char* p, qint64 pos, qint64 end) {
  while (pos < end) {
    if (end - pos < 8) return false;
    const qint32 size = Get<qint32>(p + pos + 4);
    // Each chunk has an 8-byte header (type at +0, size at +4), and its size must fit the
    // remaining space. Example: 20 bytes left with size 13 needs 21, so it is rejected.
    if (size < 0 || size > end - pos - 8) return false;
    pos += 8 + size;
  }
  return true;
}

// Counts the node chunks of a structure block; -1 when it cannot be read.
qint64 CountTreeNodes(const char* p, qint64 pos, qint64 end) {
  // The block starts with the 12-byte marker, then a 4-byte node count at +12, 16 bytes in all.
  if (end - pos < 16 || std::memcmp(p + pos, TreeMarker, sizeof TreeMarker) != 0) return -1;
  const quint32 count = Get<quint32>(p + pos + 12);
  pos += 16;
  for (quint32 i = 0; i < count; ++i) {
    // Every node takes at least its 8-byte header, so a huge count runs out here.
    if (end - pos < 8) return -1;
    const qint32 type = Get<qint32>(p + pos);
    const qint32 size = Get<qint32>(p + pos + 4);
    if (type != ChunkNode || size < 0 || size > end - pos - 8) return -1;
    // A node's body must itself be a run of whole chunks.
    if (!ChunksFit(p, pos + 8, pos + 8 + size)) return -1;
    pos += 8 + size;
  }
  return count;
}

}  // namespace

quint8 Crc8(QByteArrayView data) {
  quint8 crc = 0;
  for (char c : data) crc = CrcTable[quint8(crc ^ quint8(c))];
  return crc;
}

QByteArray BuildBaseTree(const std::vector<TBaseRec>& list, int selected) {
  QByteArray b;
  b.append(reinterpret_cast<const char*>(TreeMarker), sizeof TreeMarker);
  PutU32(b, quint32(list.size()));
  for (size_t i = 0; i < list.size(); ++i) {
    const qsizetype pathLen = FieldLength(list[i].Path);
    // Node body = base chunk (8 + 17), plus a caption chunk (8 + 2 per unit) when the path is
    // non-empty. A 10-unit path gives 8 + 17 + 8 + 20 = 53.
    const qint32 body = 8 + BaseChunkBody + (pathLen ? 8 + qint32(pathLen) * 2 : 0);
    PutI32(b, ChunkNode);
    PutI32(b, body);
    PutI32(b, ChunkBase);
    PutI32(b, BaseChunkBody);
    PutU32(b, 0);              // children
    PutU32(b, BaseRowHeight);  // node height
    PutU16(b, quint16(BaseNodeState | (int(i) == selected ? BaseNodeSelected : 0)));
    PutU8(b, 50);              // vertical alignment
    PutU8(b, 0);               // check state
    PutU8(b, 0);               // check type
    PutU32(b, 0);              // reserved
    if (pathLen) {
      PutI32(b, ChunkCaption);
      PutI32(b, qint32(pathLen) * 2);
      b.append(reinterpret_cast<const char*>(list[i].Path), pathLen * 2);
    }
  }
  return b;
}

QByteArray BuildBaseImage(const std::vector<TBaseRec>& list, int selected) {
  // The entry count is stored in 16 bits, so at most 65535 entries fit.
  if (list.size() > size_t(BaseMaxEntries))
    throw EAppError(QStringLiteral("Список баз данных не может содержать более %1 записей").arg(BaseMaxEntries));
  const QByteArray tree = BuildBaseTree(list, selected);
  const qint32 n = qint32(tree.size());
  QByteArray img;
  // 20 = 19-byte header + 1 checksum byte.
  img.reserve(20 + n + qsizetype(list.size() * sizeof(TBaseRec)));
  PutI32(img, BaseHeaderSize);
  PutU8(img, BaseFileVersion);
  PutI32(img, BaseHeaderSize);
  PutI32(img, n);
  PutU16(img, quint16(list.size()));
  // The records follow the structure block directly.
  PutI32(img, BaseHeaderSize + n);
  img.append(tree);
  for (const TBaseRec& r : list) img.append(reinterpret_cast<const char*>(&r), sizeof r);
  // The checksum covers every byte before it and must be appended last.
  img.append(char(Crc8(img)));
  return img;
}

void ScrambleBaseImage(QByteArray& image) {
  char* p = image.data();
  // XOR with one mask is its own inverse, so one call both masks and unmasks.
  for (qsizetype i = 0, n = image.size(); i < n; ++i) p[i] = char(quint8(p[i]) ^ BaseFileMask);
}

TBaseParse ParseBaseImage(QByteArrayView plain, std::vector<TBaseRec>& out) {
  out.clear();
  const qint64 size = plain.size();
  // The last byte must equal the CRC of all bytes before it; nothing else is read until it does.
  if (size < 20 || Crc8(plain.first(size - 1)) != quint8(plain[size - 1])) return TBaseParse::Damaged;
  const char* p = plain.data();
  if (quint8(p[4]) != BaseFileVersion) return TBaseParse::BadVersion;
  const qint64 dataEnd = size - 1;  // the checksum is not part of any area
  const qint64 treeOffset = Get<qint32>(p + 5);
  const qint64 treeSize = Get<qint32>(p + 9);
  const qint64 entryCount = Get<quint16>(p + 13);
  const qint64 recordsOffset = Get<qint32>(p + 15);
  // The 32-bit fields are widened to 64 bits, so these sums cannot overflow.
  if (treeOffset < 0 || treeSize < 0 || treeOffset + treeSize > dataEnd) return TBaseParse::BadLayout;
  const qint64 nodes = CountTreeNodes(p, treeOffset, treeOffset + treeSize);
  if (nodes < 0) return TBaseParse::BadLayout;
  // Only entries counted by both the structure block and the header are read, e.g. 5 nodes and a
  // count of 7 read 5 records.
  const qint64 n = std::min(nodes, entryCount);
  if (recordsOffset < 0 || recordsOffset + n * qint64(sizeof(TBaseRec)) > dataEnd) return TBaseParse::BadLayout;
  out.resize(size_t(n));
  // Records are copied raw, so TBaseRec's layout must match the stored bytes.
  if (n) std::memcpy(out.data(), p + recordsOffset, size_t(n) * sizeof(TBaseRec));
  return TBaseParse::Ok;
}

std::vector<int> SortedBaseOrder(const std::vector<TBaseRec>& list, int column, bool descending) {
  std::vector<int> order(list.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
  if (column < 0 || column > 2) return order;
  std::vector<QString> keys;
  if (column != 2) {
    keys.reserve(list.size());
    // Keys are upper-cased once per record, so the comparison ignores letter case without
    // re-converting on every call.
    for (const TBaseRec& r : list) keys.push_back(GetFieldText(column == 0 ? r.Alias : r.Server).toUpper());
  }
  auto cmp = [&](int a, int b) {
    int c;
    if (column == 2)
      c = list[size_t(a)].Port < list[size_t(b)].Port ? -1 : list[size_t(a)].Port > list[size_t(b)].Port;
    else
      c = QString::compare(keys[size_t(a)], keys[size_t(b)], Qt::CaseSensitive);
    // stable_sort keeps entries with equal keys in their original order in both directions.
    return descending ? c > 0 : c < 0;
  };
  std::stable_sort(order.begin(), order.end(), cmp);
  return order;
}

// ---- the file on disk ----

QString BaseFileName() {
  return QFile::decodeName(GetAppDataPathA() + GetExeBaseNameA() + ".dat");
}

QString CommonBaseFileName() {
  return QFile::decodeName(GetCommonAppDataPathA() + GetExeBaseNameA() + ".dat");
}

TBaseLoad LoadBaseFile(const QString& userFile, const std::function<QString()>& commonFile,
                       std::vector<TBaseRec>& out, QString* readFile) {
  out.clear();
  QString name = userFile;
  // commonFile is called only when the per-user file does not exist.
  if (!QFileInfo::exists(name)) {
    name = commonFile ? commonFile() : QString();
    if (name.isEmpty() || !QFileInfo::exists(name)) return TBaseLoad::NoFile;
  }
  if (readFile) *readFile = name;
  QFile f(name);
  if (!f.open(QIODevice::ReadOnly))
    throw EAppError(QStringLiteral("Не удалось прочитать файл \"%1\": %2").arg(name, f.errorString()));
  // The size is checked before anything is allocated for the read.
  if (f.size() > BaseMaxFileSize) return TBaseLoad::Damaged;
  // Asking for the largest size would allocate that much for every read; the
  // file's own size (plus one, to notice growth) is enough.
  QByteArray image = f.read(qMin(f.size(), BaseMaxFileSize) + 1);
  if (f.error() != QFile::NoError)
    throw EAppError(QStringLiteral("Не удалось прочитать файл \"%1\": %2").arg(name, f.errorString()));
  f.close();
  if (image.size() > BaseMaxFileSize) return TBaseLoad::Damaged;
  ScrambleBaseImage(image);
  switch (ParseBaseImage(image, out)) {
    case TBaseParse::Damaged: return TBaseLoad::Damaged;
    case TBaseParse::BadLayout: return TBaseLoad::BadLayout;
    case TBaseParse::BadVersion:
      // A file of another version is deleted, not kept.
      QFile::remove(name);
      return TBaseLoad::Deleted;
    case TBaseParse::Ok: break;
  }
  // Passwords are unprotected only after a successful parse.
  for (TBaseRec& r : out) PutFieldText(r.Password, UnprotectPassword(GetFieldText(r.Password)));
  return TBaseLoad::Ok;
}

void SaveBaseFile(const QString& fileName, const std::vector<TBaseRec>& list, int selected) {
  // Works on a copy, so the caller's list keeps plain passwords.
  std::vector<TBaseRec> stored(list);
  for (TBaseRec& r : stored) PutFieldText(r.Password, ProtectPassword(GetFieldText(r.Password)));
  QByteArray image = BuildBaseImage(stored, selected);
  ScrambleBaseImage(image);
  WriteFileAtomic(fileName, image);
}
