#include "app/ui/Startup.h"

#include <QFont>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

#include <cxxabi.h>
#include <cstdlib>
#include <typeinfo>

#include "app/core/TSettings.h"
#include "app/core/UFunc.h"
#include "app/ui/TfmMain.h"
#include "database/FbRoot.h"
#include "database/TdmMain.h"
#include "databases/TfmBase.h"

bool TApplication::notify(QObject* receiver, QEvent* e) {
  try {
    return QApplication::notify(receiver, e);
  } catch (const std::exception& ex) {
    ShowErrorBox(ErrorBoxText(ExceptionText(ex)), activeWindow());
  } catch (...) {
    ShowErrorBox(ErrorBoxText(QStringLiteral("Неизвестная ошибка")), activeWindow());
  }
  return false;
}

namespace {
QString ErrorClassName(const std::exception& e) {
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
  const QString s = QString::fromLatin1(status == 0 && name ? name : typeid(e).name());
  std::free(name);
  return s;
}
}  // namespace

int RunProgram(QApplication& app) {
  // 1. toolkit start-up: Qt's own buttons and dialogs speak Russian.
  static QTranslator qtRu;
  if (qtRu.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    app.installTranslator(&qtRu);
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  // The forms are laid out for Tahoma 8 pt; where it is missing a condensed
  // face of similar width keeps dates and captions inside their columns.
  QFont::insertSubstitutions(QStringLiteral("Tahoma"),
                             {QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("Liberation Sans Narrow")});
  QFont formFont(QStringLiteral("Tahoma"));
  formFont.setPointSize(8);
  QApplication::setFont(formFont);
  // 2. the style of file dialogs by OS version: nothing to choose here.
  try {
    // 3.
    DebugMode = IsDebugSwitch() || IsDebuggerPresent();
    // Local databases open in-process in Classic mode, so that a generator
    // appending events and the viewer can share one file. Without a usable
    // Firebird root the server form still works.
    try {
      FbUseClassicRoot();
    } catch (const std::exception&) {
    }
    // 4.
    dmMain = new TdmMain;
    // 5.-6.
    const QString settingsFile = GetAppDataPath() + GetExeBaseName() + QStringLiteral(".xml");
    Settings = new TSettings(settingsFile, true);
    // 7.
    const int result = RunStartupGate();
    // 8.
    if (result != 1) {
      delete dmMain;
      dmMain = nullptr;
      delete Settings;
      Settings = nullptr;
      return 0;
    }
    // 9.
    SetApplicationTitle(AppTitle);
    // 10.
    fmMain = new TfmMain;
    fmMain->show();
    const int rc = app.exec();
    delete fmMain;
    return rc;
  } catch (const std::exception& e) {
    const QString text = QStringLiteral("%1: %2").arg(ErrorClassName(e), ExceptionText(e));
    if (MessageBoxHook) {
      MessageBoxHook(QStringLiteral("error"), text);
    } else {
      QMessageBox box(QMessageBox::Critical, AppErrorCaption, text, QMessageBox::Ok);
      box.exec();
    }
    return 1;
  }
}
