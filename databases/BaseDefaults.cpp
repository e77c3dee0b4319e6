/*
 * Returns the password offered for a new database entry: the environment variable if set, else the
 * ini key, else empty.
 */
#include "databases/BaseDefaults.h"

#include "app/core/UFunc.h"

#include <QSettings>

QString DefaultDatabasePassword() {
  if (qEnvironmentVariableIsSet("EVT_DEFAULT_DB_PASSWORD")) return qEnvironmentVariable("EVT_DEFAULT_DB_PASSWORD");
  const QSettings ini(GetProgramPath() + QStringLiteral("databases.ini"), QSettings::IniFormat);
  return ini.value(QStringLiteral("NewDatabase/Password")).toString();
}
