#pragma once
// One registered database: the record is the same in memory and on disk.
#include <QString>
#include <QtGlobal>

#include <bit>
#include <cstddef>

constexpr int BaseFieldUnits = 256;
using TBaseField = char16_t[BaseFieldUnits];

// 2562 bytes, little-endian, no gaps. Every member sits on an even offset, so
// the natural layout already has no padding; the asserts below keep it so.
struct TBaseRec {
  TBaseField Server;   // empty = local connection
  quint16 Port;
  TBaseField User;
  TBaseField Password; // plain in memory, protected in the file
  TBaseField Path;
  TBaseField Alias;
};

static_assert(std::endian::native == std::endian::little, "the record is copied to disk as is");
static_assert(sizeof(TBaseRec) == 2562);
static_assert(offsetof(TBaseRec, Server) == 0);
static_assert(offsetof(TBaseRec, Port) == 512);
static_assert(offsetof(TBaseRec, User) == 514);
static_assert(offsetof(TBaseRec, Password) == 1026);
static_assert(offsetof(TBaseRec, Path) == 1538);
static_assert(offsetof(TBaseRec, Alias) == 2050);

// A new entry: every byte zero.
TBaseRec NewBaseRec();

// Clears the whole field, then copies at most 256 units of the text.
void PutFieldText(TBaseField& field, const QString& text);
// The units up to the first zero unit, or all 256.
QString GetFieldText(const TBaseField& field);

// The port text as the list stores it: a whole number (32-bit, optional sign,
// surrounding blanks allowed) taken modulo 65536. Raises EAppError otherwise.
quint16 PortFromText(const QString& text);

// Blank = empty after removing leading and trailing characters up to code 32.
bool IsBlankText(const QString& text);

// "server/port:path", or the bare path when the server is blank.
QString BuildConnectionString(const QString& server, const QString& port, const QString& path);
