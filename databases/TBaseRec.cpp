/*
 * Helpers for the fixed-size database record: zeroed creation, copying text into and out of its
 * 256-unit UTF-16 fields, port parsing and the connection string built from server, port and path.
 */
#include "databases/TBaseRec.h"

#include "app/core/UFunc.h"

#include <algorithm>
#include <cstring>

TBaseRec NewBaseRec() {
  TBaseRec r;
  std::memset(&r, 0, sizeof r);
  return r;
}

void PutFieldText(TBaseField& field, const QString& text) {
  std::memset(field, 0, sizeof(TBaseField));
  const qsizetype n = std::min<qsizetype>(text.size(), BaseFieldUnits);
  std::memcpy(field, text.utf16(), size_t(n) * sizeof(char16_t));
}

QString GetFieldText(const TBaseField& field) {
  const char16_t* end = std::find(field, field + BaseFieldUnits, u'\0');
  return QString::fromUtf16(field, end - field);
}

quint16 PortFromText(const QString& text) {
  bool ok = false;
  const int v = text.trimmed().toInt(&ok, 10);
  if (!ok)
    throw EAppError(QStringLiteral("\"%1\" не является допустимым целым числом").arg(text));
  // Values wrap: -1 gives 65535 and 70000 gives 4464. Text outside the 32-bit range fails toInt
  // and raises.
  return quint16(quint32(v) & 0xFFFFu);
}

bool IsBlankText(const QString& text) {
  for (QChar c : text)
    if (c.unicode() > 32) return false;
  return true;
}

QString BuildConnectionString(const QString& server, const QString& port, const QString& path) {
  QString s;
  if (!IsBlankText(server)) {
    s += server;
    if (!IsBlankText(port)) s += u'/' + port;
    s += u':';
  }
  return s + path;
}
