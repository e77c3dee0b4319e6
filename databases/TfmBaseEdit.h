#pragma once
// The editor of one registered database: six fields the caller fills before
// showing it and reads back after OK. It holds no entry and checks nothing.
#include <QDialog>

#include <functional>

class QFileDialog;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QToolButton;

class TfmBaseEdit : public QDialog {
  Q_OBJECT
public:
  explicit TfmBaseEdit(QWidget* owner = nullptr);

  QGroupBox* gbxDBInfo;
  QLineEdit* edServer;
  QLineEdit* edPort;
  QLineEdit* edPath;
  QLineEdit* edUser;
  QLineEdit* edPassword;
  QLineEdit* edAlias;
  QToolButton* btnSelectServer;
  QToolButton* btnSelect;
  QPushButton* btnOk;
  QPushButton* btnCancel;
  QFileDialog* odSelectBase;

  // How the two choosers are shown; tests replace them.
  std::function<int(QFileDialog&)> SelectFileExec;
  std::function<bool(QWidget*, const QString& prompt, QString& name)> ChooseComputer;

  void btnSelectClick();
  void btnSelectServerClick();

  // Escape and the close box end the editor with modal result 2.
  void reject() override { done(2); }
};
