#pragma once
// The registered-databases file: a plain image made of a header, the list's
// structure block, the fixed records and a CRC-8, stored with every byte
// combined with one mask byte. The functions here know nothing of windows, so
// the parser can be fed any bytes.
#include "databases/TBaseRec.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <vector>

constexpr quint8 BaseFileMask = 0xA7;
constexpr int BaseFileVersion = 2;
constexpr int BaseHeaderSize = 19;
constexpr int BaseMaxEntries = 65535;
constexpr int BaseRowHeight = 18;
// Node state bits as stored: initialised + visible, plus selected.
constexpr quint16 BaseNodeState = 0x0081;
constexpr quint16 BaseNodeSelected = 0x0100;
// The largest image this program can write (65535 entries, 256-unit paths);
// anything bigger is not read at all.
constexpr qint64 BaseMaxFileSize =
    20 + 16 + qint64(BaseMaxEntries) * (8 + 8 + 17 + 8 + 2 * BaseFieldUnits + qint64(sizeof(TBaseRec)));

// CRC-8, polynomial 0x07, initial 0, no reflection, no final XOR.
quint8 Crc8(QByteArrayView data);

// Structure block of the list: marker, node count, one node chunk per entry.
// `selected` is the position of the selected entry, -1 for none.
QByteArray BuildBaseTree(const std::vector<TBaseRec>& list, int selected);
// The whole plain image; the records are copied as given (passwords included).
// Raises EAppError when the list holds more entries than the file can count.
QByteArray BuildBaseImage(const std::vector<TBaseRec>& list, int selected);
// Combines every byte with the mask (the same call restores the plain image).
void ScrambleBaseImage(QByteArray& image);

enum class TBaseParse {
  Ok,
  Damaged,     // shorter than 20 bytes, or the checksum does not match
  BadVersion,  // valid checksum, version other than 2
  BadLayout    // valid checksum and version, but the structure or records do not fit
};
// Reads a plain image. Never trusts the counts and offsets it holds: a block
// or record area outside the image is BadLayout. `out` is empty unless Ok.
TBaseParse ParseBaseImage(QByteArrayView plain, std::vector<TBaseRec>& out);

// Stable order of the list sorted by a column: 0 alias and 1 server (upper
// case, unit by unit), 2 port (unsigned); any other column keeps the order.
// Result: the old positions in their new order.
std::vector<int> SortedBaseOrder(const std::vector<TBaseRec>& list, int column, bool descending);

// ---- the file on disk ----

// Per-user file: GetAppDataPathA + GetExeBaseNameA + ".dat"; the all-users
// fallback is the same name under GetCommonAppDataPathA. Both create their folder.
QString BaseFileName();
QString CommonBaseFileName();

enum class TBaseLoad {
  NoFile,     // neither file exists
  Ok,
  Damaged,    // short, bad checksum or bigger than any list: left on disk
  Deleted,    // a version other than 2: the file that was read is deleted
  BadLayout   // the structure block or the records do not fit the file
};
// Reads the per-user file, or the all-users file (asked for only when the
// per-user one does not exist). Passwords come back plain. `readFile` receives
// the file that was used. Raises EAppError when an existing file cannot be read.
TBaseLoad LoadBaseFile(const QString& userFile, const std::function<QString()>& commonFile,
                       std::vector<TBaseRec>& out, QString* readFile = nullptr);
// Protects every password and writes the whole file atomically.
void SaveBaseFile(const QString& fileName, const std::vector<TBaseRec>& list, int selected);
