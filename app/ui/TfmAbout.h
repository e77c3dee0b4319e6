#pragma once
// "О программе": what the program file and the report module say about themselves.
#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;

class TfmAbout : public QDialog {
  Q_OBJECT
public:
  // exePath / programFolder: the running program and its folder unless given.
  explicit TfmAbout(QWidget* owner, const QString& exePath = QString(), const QString& programFolder = QString());

  QFrame* pLogo;
  QLabel* imLogo;
  QTabWidget* pcAbout;
  QWidget* tsExe;
  QWidget* tsDll;
  QFrame* pInfoExe;
  QFrame* pInfoDll;
  QLabel* lblexeFileDescription;
  QLabel* lblexeFileDiscriptionValue;
  QLabel* lblexeProductName;
  QLabel* lblexeProductNameValue;
  QLabel* lblexeVersion;
  QLabel* lblexeVersionValue;
  QLabel* lblexeCopyright;
  QLabel* lblexeCopyrightValue;
  QLabel* lblexeComments;
  QLabel* lblexeCommentsValue;
  QLabel* lbldllFileDescription;
  QLabel* lbldllFileDiscriptionValue;
  QLabel* lbldllProductName;
  QLabel* lbldllProductNameValue;
  QLabel* lbldllVersion;
  QLabel* lbldllVersionValue;
  QLabel* lbldllCopyright;
  QLabel* lbldllCopyrightValue;
  QLabel* lbldllComments;
  QLabel* lbldllCommentsValue;
  QFrame* pBottom;
  QPushButton* OKButton;

  void TntFormCreate();

  // The logo, drawn here rather than shipped as a file.
  static QPixmap LogoPixmap();

private:
  QString m_exePath;
  QString m_programFolder;
};
