/*
 * Turns an isql-style script into single statements and runs them on a TFbDatabase. FbSplitScript
 * walks the bytes once: it copies quoted literals whole, drops comments and cuts at the current
 * terminator. Each cut piece goes through a local flush step, which applies SET TERM, drops
 * session and COMMIT lines and keeps the rest. FbRunScript and FbCreateFromSchema pass the kept
 * statements in order to ExecuteImmediate.
 */
#include "tools/FbScript.h"

#include "database/FbAccess.h"

#include <QFile>
#include <QRegularExpression>

std::vector<QByteArray> FbSplitScript(const QByteArray& s) {
  std::vector<QByteArray> out;
  // The terminator can change mid-script, so it is matched as a byte string rather than as a
  // single character.
  QByteArray term = ";";
  QByteArray cur;
  const qsizetype n = s.size();
  qsizetype i = 0;
  auto flush = [&] {
    const QByteArray stmt = cur.trimmed();
    cur.clear();
    if (stmt.isEmpty()) return;
    static const QRegularExpression setTerm(QStringLiteral("^SET\\s+TERM\\s+(\\S+)\\s*$"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression skip(QStringLiteral("^(SET\\s+(SQL\\s+DIALECT|NAMES|AUTODDL)\\b.*|COMMIT(\\s+WORK)?)$"),
                                         QRegularExpression::CaseInsensitiveOption |
                                             QRegularExpression::DotMatchesEverythingOption);
    const QString text = QString::fromUtf8(stmt);
    const auto m = setTerm.match(text);
    if (m.hasMatch()) {
      // "SET TERM ^;" is itself cut by the old ";", so from here on "^" ends statements until a
      // "SET TERM ;^" switches back.
      term = m.captured(1).toUtf8();
      return;
    }
    if (skip.match(text).hasMatch()) return;
    out.push_back(stmt);
  };
  while (i < n) {
    const char c = s[i];
    if (c == '\'' || c == '"') {
      qsizetype j = i + 1;
      while (j < n && !(s[j] == c && !(j + 1 < n && s[j + 1] == c))) j += (s[j] == c ? 2 : 1);
      j = std::min(j + 1, n);
      cur.append(s.constData() + i, j - i);
      i = j;
    } else if (c == '-' && i + 1 < n && s[i + 1] == '-') {
      while (i < n && s[i] != '\n') ++i;
    } else if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      qsizetype j = s.indexOf("*/", i + 2);
      // An unclosed block comment swallows the rest of the script; the blank keeps the tokens on
      // either side apart.
      i = j < 0 ? n : j + 2;
      cur.append(' ');
    } else if (s.mid(i, term.size()) == term) {
      flush();
      i += term.size();
    } else {
      cur.append(c);
      ++i;
    }
  }
  flush();
  return out;
}

void FbRunScript(TFbDatabase& db, const QByteArray& script) {
  // Statements run in script order, and the first one that throws stops the rest.
  for (const QByteArray& stmt : FbSplitScript(script)) db.ExecuteImmediate(stmt);
}

void FbCreateFromSchema(TFbDatabase& db, const QString& path, const QString& schemaFile, const QByteArray& user,
                        const QByteArray& password) {
  QFile f(schemaFile);
  // The schema is read before Create, so a missing file leaves no new database behind.
  if (!f.open(QIODevice::ReadOnly)) throw EAppError(QStringLiteral("Не удалось прочитать %1").arg(schemaFile));
  const QByteArray script = f.readAll();
  db.Create(QFile::encodeName(path), user, password);
  FbRunScript(db, script);
}

QString FbSchemaFile() {
  // EVT_SOURCE_DIR, when set, overrides the path compiled in as EVT_DEFAULT_SCHEMA_FILE.
  const QByteArray src = qgetenv("EVT_SOURCE_DIR");
  if (!src.isEmpty()) return QString::fromLocal8Bit(src) + "/tools/schema.sql";
  return QStringLiteral(EVT_DEFAULT_SCHEMA_FILE);
}
