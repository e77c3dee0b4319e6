#pragma once
// "Настройки": the source database and the two time values of the settings.
#include <QByteArray>
#include <QDialog>
#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class QToolButton;

// What the dialog needs of the connection and of the registered-databases dialog.
struct TSettingsDialogHooks {
  std::function<QByteArray()> DatabaseName;                 // the connection's database name (8-bit)
  std::function<bool()> Reconnect;                          // true when the connection is open; shows its own error
  std::function<int(QWidget* owner, bool& showDialog)> ChooseBase; // runs "Выбор БД"; modal result, its cbShowDialog
};

class TfmSettings : public QDialog {
  Q_OBJECT
public:
  TfmSettings(QWidget* owner, TSettingsDialogHooks hooks);

  QGroupBox* gbxDBOptions;
  QLabel* lblSourceData;
  QLineEdit* edSource;
  QToolButton* btnSource;
  QGroupBox* gbOther;
  QLabel* lblPeriod;
  QSpinBox* edPeriod;
  QLabel* lblTimeInterval;
  QSpinBox* edTimeInterval;
  QPushButton* btnOk;
  QPushButton* btnCancel;

  // Puts the settings and the connection's database name into the controls.
  void LoadValues();
  void btnSourceClick();
  // Takes the values over and reconnects when the result is 1; a failed
  // reconnection sets the result to 0 (the dialog stays open).
  void TntFormClose(int& modalResult);
  void done(int result) override;
  void reject() override { done(2); } // Escape and the close box: modal result 2

private:
  TSettingsDialogHooks m_hooks;
  QByteArray m_nameAtOpening;
};

// The whole settings action: shows the dialog; on confirmation reloads the
// database views when the database changed since the dialog opened, re-arms
// the timer when a time value changed, and saves the settings. Returns whether
// the dialog was confirmed. Errors of the reload or the save leave it.
bool ExecSettingsDialog(QWidget* owner, const TSettingsDialogHooks& hooks, const std::function<void()>& reloadDatabase,
                        QTimer* trUpdate);
// The same bound to dmMain and TfmBase (what the main window calls).
bool RunSettingsDialog(QWidget* owner, std::function<void()> reloadDatabase, QTimer* trUpdate);
