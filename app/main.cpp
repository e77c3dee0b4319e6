// The program's main routine: debug mode, data module, settings, the database
// gate, then the main window and the message loop.
#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

#include <cxxabi.h>
#include <typeinfo>

#include "app/core/TSettings.h"
#include "app/core/UFunc.h"
#include "app/ui/TfmMain.h"
#include "database/TdmMain.h"
#include "databases/TfmBase.h"

namespace {
// The general error handler: an error that leaves an event handler is shown
// and the program goes on.
class TApplication : public QApplication {
public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* e) override {
    try {
      return QApplication::notify(receiver, e);
    } catch (const std::exception& ex) {
      ShowErrorBox(ErrorBoxText(ExceptionText(ex)), activeWindow());
    } catch (...) {
      ShowErrorBox(ErrorBoxText(QStringLiteral("Неизвестная ошибка")), activeWindow());
    }
    return false;
  }
};

QString ErrorClassName(const std::exception& e) {
  int status = 0;
  char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
  const QString s = QString::fromLatin1(status == 0 && name ? name : typeid(e).name());
  free(name);
  return s;
}
}  // namespace

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  // 1. toolkit start-up: Russian texts for Qt's own buttons and dialogs, the form font.
  QTranslator qtRu;
  if (qtRu.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    app.installTranslator(&qtRu);
  QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  // 2. file dialog style by OS version: nothing to choose here.
  try {
    // 3.
    DebugMode = IsDebugSwitch() || IsDebuggerPresent();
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
    QMessageBox box(QMessageBox::Critical, AppErrorCaption,
                    QStringLiteral("%1: %2").arg(ErrorClassName(e), ExceptionText(e)), QMessageBox::Ok);
    if (!MessageBoxHook) box.exec();
    else MessageBoxHook(QStringLiteral("error"), box.text());
    return 1;
  }
}
