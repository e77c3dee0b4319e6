// The settings action bound to the data module and "Выбор БД".
#include "app/ui/TfmSettings.h"

#include "database/TdmMain.h"
#include "databases/TfmBase.h"

#include <QCheckBox>

bool RunSettingsDialog(QWidget* owner, std::function<void()> reloadDatabase, QTimer* trUpdate)
{
  TSettingsDialogHooks hooks;
  hooks.DatabaseName = [] { return dmMain ? dmMain->dbMain.DatabaseName : QByteArray(); };
  hooks.Reconnect = [] { return dmMain && dmMain->Reconnect(); };
  hooks.ChooseBase = [](QWidget* dialogOwner, bool& showDialog) {
    // With an owner, a choice sets the connection parameters without connecting.
    TfmBase dlg(dialogOwner);
    const int result = dlg.exec();
    showDialog = dlg.cbShowDialog->isChecked();
    return result;
  };
  return ExecSettingsDialog(owner, hooks, reloadDatabase, trUpdate);
}
