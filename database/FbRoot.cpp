/*
 * Prepares and selects a private Firebird root for in-process use. FbSystemRoot finds the
 * installation by probing fixed folders for the engine plugin. FbPrepareClassicRoot writes a
 * firebird.conf that forces Classic mode and an empty databases.conf, and symlinks the system's
 * other entries into the folder. FbUseClassicRoot combines these and sets FIREBIRD for the
 * process, but a non-empty FIREBIRD that is already set takes precedence.
 */
#include "database/FbRoot.h"

#include "app/core/UFunc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

QString FbSystemRoot() {
  // Tried in order, and the first folder whose plugins hold libEngine12.so wins, so the
  // architecture-specific paths come before the generic ones.
  const char* candidates[] = {"/usr/lib/x86_64-linux-gnu/firebird/3.0", "/usr/lib/aarch64-linux-gnu/firebird/3.0",
                              "/usr/lib/i386-linux-gnu/firebird/3.0", "/usr/lib/firebird/3.0", "/opt/firebird"};
  for (const char* c : candidates)
    if (QFileInfo::exists(QString::fromLatin1(c) + "/plugins/libEngine12.so")) return QString::fromLatin1(c);
  return QString();
}

QString FbDefaultClassicRoot() {
  // The user id in the name keeps each user's root apart inside the shared temp folder.
  return QDir::tempPath() + QStringLiteral("/evtview-fbroot-%1").arg(uint(getuid()));
}

static void LinkEntry(const QString& target, const QString& link) {
  const QByteArray t = QFile::encodeName(target), l = QFile::encodeName(link);
  char buf[4096];
  // readlink does not terminate the text, so the length it returns builds the comparison value.
  const ssize_t n = readlink(l.constData(), buf, sizeof buf - 1);
  if (n >= 0 && QByteArray(buf, int(n)) == t) return;
  // Anything else at the path, such as a link to another target or a plain file, is removed before
  // the link is made again.
  if (n >= 0 || QFileInfo::exists(link)) unlink(l.constData());
  if (symlink(t.constData(), l.constData()) != 0 && errno != EEXIST)
    throw EAppError(QStringLiteral("Не удалось создать ссылку %1: %2").arg(link, QString::fromLocal8Bit(strerror(errno))));
}

void FbPrepareClassicRoot(const QString& folder) {
  const QString sys = FbSystemRoot();
  if (sys.isEmpty()) throw EAppError(QStringLiteral("Не найдена установка Firebird"));
  if (!QDir().mkpath(folder)) throw EAppError(QStringLiteral("Не удалось создать папку %1").arg(folder));
  const QByteArray conf =
      "# Private root: every process that opens a database file in-process must\n"
      "# run in Classic mode so that several processes can share the file.\n"
      "ServerMode = Classic\n";
  QFile f(folder + "/firebird.conf");
  // The file is rewritten only when its content differs, so an up-to-date root is left as it is.
  // The read handle is closed before the atomic write.
  if (!(f.open(QIODevice::ReadOnly) && f.readAll() == conf)) {
    f.close();
    WriteFileAtomic(folder + "/firebird.conf", conf);
  }
  // Created only when missing, so an existing databases.conf is never overwritten.
  if (!QFileInfo::exists(folder + "/databases.conf")) WriteFileAtomic(folder + "/databases.conf", QByteArray());
  for (const char* entry : {"plugins", "intl", "firebird.msg", "plugins.conf", "lib", "UDF"})
    if (QFileInfo::exists(sys + "/" + entry)) LinkEntry(sys + "/" + entry, folder + "/" + entry);
}

QString FbUseClassicRoot(const QString& folder) {
  const char* cur = getenv("FIREBIRD");
  if (cur && *cur) return QString::fromLocal8Bit(cur);
  const QString root = folder.isEmpty() ? FbDefaultClassicRoot() : folder;
  FbPrepareClassicRoot(root);
  setenv("FIREBIRD", QFile::encodeName(root).constData(), 1);
  return root;
}
