#pragma once
// GUID helpers of the viewer: text forms, the database byte order, hashing.
#include "definitions/etd/EtdContract.h"
#include <QByteArray>
#include <QHashFunctions>
#include <QString>
#include <functional>

inline constexpr GUID NullGuid = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

inline bool IsNullGuid(const GUID& g) { return g == NullGuid; }

// Registry form: 38 characters, upper-case hexadecimal groups 8-4-4-4-12 in braces.
QString GuidToString(const GUID& g);
// Accepts the registry form, and the same without braces; letter case ignored.
bool GuidFromString(const QString& text, GUID& out);

// The 16 bytes in the order of the text form (Data1..Data3 big-endian, then
// Data4), as the event-log database stores GUIDs.
QByteArray GuidToTextOrderBytes(const GUID& g);
void GuidToTextOrderBytes(const GUID& g, unsigned char out[16]);
// Reads 16 bytes in that order; false (and the null GUID) when size != 16.
bool GuidFromTextOrderBytes(const char* bytes, qsizetype size, GUID& out);

inline size_t qHash(const GUID& g, size_t seed = 0) noexcept {
  quint64 a, b;
  static_assert(sizeof(GUID) == 16);
  std::memcpy(&a, &g, 8);
  std::memcpy(&b, reinterpret_cast<const char*>(&g) + 8, 8);
  return qHashMulti(seed, a, b);
}

template <> struct std::hash<GUID> {
  size_t operator()(const GUID& g) const noexcept { return ::qHash(g, 0); }
};
