/*
 * Loads the report library by path from the program folder and, failing that, by bare name through
 * the dynamic loader's search, looks up its entry point and calls it with the client library name
 * and the database handle. The TModule guard closes the library on every return, including after
 * the call, so nothing from the module outlives it.
 */
#include "app/core/ReportModule.h"

#include "app/core/UFunc.h"

#include <QFile>
#include <dlfcn.h>

const char* const ReportModuleName = "FR4.dll";
const char* const ReportModuleEntryName = "ShowReportForm";

namespace {

const QString InstallHint = QStringLiteral("\r\nПроверьте целостность установки и при необходимости переустановите программу!");

// Unloads the module on every way out of the call.
struct TModule {
  void* Handle = nullptr;
  ~TModule()
  {
    if (Handle) dlclose(Handle);
  }
};

} // namespace

bool RunReportModule(const QString& programFolder, const QByteArray& clientLibraryName, void* dbHandle,
                     QWidget* parent)
{
  const QString name = QString::fromLatin1(ReportModuleName);
  TModule m;
  // An empty folder skips the first attempt; the folder is joined without a separator, so it must
  // end in "/" as GetProgramPath returns it.
  if (!programFolder.isEmpty())
    m.Handle = dlopen(QFile::encodeName(programFolder + name).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!m.Handle) m.Handle = dlopen(ReportModuleName, RTLD_NOW | RTLD_LOCAL);
  if (!m.Handle) {
    ShowErrorBox(QStringLiteral("Файл \"%1\" не обнаружен!").arg(name) + InstallHint, parent);
    return false;
  }
  auto show = reinterpret_cast<TShowReportForm>(dlsym(m.Handle, ReportModuleEntryName));
  if (!show) {
    ShowErrorBox(QStringLiteral("Файл \"%1\" поврежден!").arg(name) + InstallHint, parent);
    return false;
  }
  // The text lives until the module has returned; it must keep no reference to it.
  const QString client = FromAnsi(clientLibraryName);
  // utf16() gives the zero-terminated text the record's first field expects; client outlives the
  // call.
  TReportFormParams params{reinterpret_cast<const char16_t*>(client.utf16()), dbHandle};
  show(&params);
  return true;
}
