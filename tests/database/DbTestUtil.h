#pragma once
// Fresh in-process databases made from tools/schema.sql in a temporary folder.
#include "database/FbAccess.h"
#include "database/FbRoot.h"
#include "tools/FbScript.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

struct TTempDb {
  QTemporaryDir Dir;
  QString Path;
  TFbDatabase Db; // stays attached for filling fixtures

  explicit TTempDb(const QString& name = QStringLiteral("events.fdb")) {
    Path = Dir.path() + "/" + name;
    FbCreateFromSchema(Db, Path, FbSchemaFile());
  }
  QByteArray Name() const { return QFile::encodeName(Path); }
  void Exec(const char* sql) { Db.ExecuteImmediate(QByteArray(sql)); }
};

// 16 bytes from a hexadecimal text, for GUID columns.
inline QByteArray Hex16(const char* hex) { return QByteArray::fromHex(hex); }
