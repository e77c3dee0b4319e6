/*
 * Builds a fixed-size modal editor for one database entry: a grid of six labelled line edits, a
 * tool button beside the server and the path rows, and OK/Cancel buttons that end the dialog with
 * results 1 and 2. Callers fill and read the public edit fields directly. The two tool buttons
 * open their choosers through the SelectFileExec and ChooseComputer members, which get working
 * defaults here and can be replaced afterwards. An accepted choice is written into the server or
 * path field; anything else leaves that field as it was.
 */
#include "databases/TfmBaseEdit.h"

#include "app/core/UFunc.h"
#include "databases/BaseDefaults.h"
#include "databases/ComputerChooser.h"
#include "databases/TBaseRec.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

TfmBaseEdit::TfmBaseEdit(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("fmBaseEdit"));
  setWindowTitle(QStringLiteral("Редактирование информации"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);

  gbxDBInfo = new QGroupBox(QStringLiteral(" Регистрационная информация БД "), this);
  gbxDBInfo->setObjectName(QStringLiteral("gbxDBInfo"));
  auto* grid = new QGridLayout(gbxDBInfo);
  int row = 0;
  // Each call adds one label and edit pair on the next grid row and advances row; the label is the
  // edit's buddy, so its mnemonic focuses the edit.
  auto addField = [&](const char* name, const QString& label, const QString& hint, const QString& text) {
    auto* ed = new QLineEdit(text, gbxDBInfo);
    ed->setObjectName(QLatin1String(name));
    ed->setToolTip(hint);
    auto* lbl = new QLabel(label, gbxDBInfo);
    lbl->setBuddy(ed);
    grid->addWidget(lbl, row, 0);
    grid->addWidget(ed, row, 1);
    ++row;
    return ed;
  };
  // Places the button in column 2 of row - 1, beside the field added just before it, so it must be
  // called right after that field's addField.
  auto addButton = [&](const char* name, const QString& hint, QStyle::StandardPixmap icon) {
    auto* b = new QToolButton(gbxDBInfo);
    b->setObjectName(QLatin1String(name));
    b->setToolTip(hint);
    b->setIcon(style()->standardIcon(icon));
    b->setIconSize(QSize(16, 16));
    grid->addWidget(b, row - 1, 2);
    return b;
  };
  edServer = addField("edServer", QStringLiteral("Сервер :"), QStringLiteral("Сервер"), QString());
  btnSelectServer = addButton("btnSelectServer", QStringLiteral("Выбор сервера"), QStyle::SP_ComputerIcon);
  // The port starts at 3050, the user at SYSDBA and the password at the configured default;
  // server, path and alias start empty.
  edPort = addField("edPort", QStringLiteral("Порт:"), QStringLiteral("Порт"), QStringLiteral("3050"));
  edPath = addField("edPath", QStringLiteral("Путь БД :"), QStringLiteral("Путь до базы данных"), QString());
  btnSelect = addButton("btnSelect", QStringLiteral("Выбрать базу"), QStyle::SP_DirOpenIcon);
  edUser = addField("edUser", QStringLiteral("Пользователь :"), QString(), QStringLiteral("SYSDBA"));
  edPassword = addField("edPassword", QStringLiteral("Пароль :"), QString(), DefaultDatabasePassword());
  edPassword->setEchoMode(QLineEdit::Password);
  edPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // "*"
  edAlias = addField("edAlias", QStringLiteral("Псевдоним :"), QStringLiteral("Название системы"), QString());

  btnOk = new QPushButton(QStringLiteral("ОК"), this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  // OK ends the dialog with 1 and Cancel with 2; reject() also gives 2, so callers tell the two
  // apart by these values.
  connect(btnOk, &QPushButton::clicked, this, [this] { done(1); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(gbxDBInfo);
  layout->addLayout(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  gbxDBInfo->setMinimumWidth(400);

  odSelectBase = new QFileDialog(this, QStringLiteral("Укажите расположение Базы данных"));
  odSelectBase->setObjectName(QStringLiteral("odSelectBase"));
  // Qt's own widget dialog is forced, so exec() is what the default SelectFileExec runs; only an
  // existing file can be picked, with the *.FDB filter preselected.
  odSelectBase->setOption(QFileDialog::DontUseNativeDialog);
  odSelectBase->setFileMode(QFileDialog::ExistingFile);
  odSelectBase->setAcceptMode(QFileDialog::AcceptOpen);
  odSelectBase->setNameFilters({QStringLiteral("Файл Базы Данных (*.FDB)"), QStringLiteral("Все файлы (*)")});
  odSelectBase->selectNameFilter(odSelectBase->nameFilters().first());
  odSelectBase->setDefaultSuffix(QStringLiteral("FDB"));

  SelectFileExec = [](QFileDialog& d) { return d.exec(); };
  ChooseComputer = ComputerNameDialog;
  connect(btnSelect, &QToolButton::clicked, this, &TfmBaseEdit::btnSelectClick);
  connect(btnSelectServer, &QToolButton::clicked, this, &TfmBaseEdit::btnSelectServerClick);
}

void TfmBaseEdit::btnSelectClick() {
  // Opens the chooser on the path already typed, if there is one.
  if (!IsBlankText(edPath->text())) odSelectBase->selectFile(edPath->text());
  // Any result other than Accepted, including a cancel, leaves the path field untouched.
  if (SelectFileExec(*odSelectBase) != QDialog::Accepted) return;
  const QStringList files = odSelectBase->selectedFiles();
  if (!files.isEmpty()) edPath->setText(files.first());
}

void TfmBaseEdit::btnSelectServerClick() {
  QString name;
  try {
    // A false return means the user cancelled, and the server field stays as it was.
    if (!ChooseComputer(this, QStringLiteral("Укажите компьютер на котором расположена база данных"), name)) return;
  } catch (const std::exception&) {
    // Only a std::exception raised while building the computer list is caught; it is shown to the
    // user and the field is not changed.
    ShowErrorBox(QStringLiteral("Не удалось создать список компьютеров сети"), this);
    return;
  }
  edServer->setText(name);
}
