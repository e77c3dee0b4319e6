/*
 * Builds and runs the database chooser, a dialog over a TBaseListModel. It loads the list file on
 * construction, lets the user add, edit, delete and sort entries, and on a choice copies the
 * entry's connection data into dmMain. Each toolbar action runs through Guarded, so a raised error
 * becomes an error box. The sort column and direction come from Settings and are written back,
 * with the list, when the dialog closes through done. RunStartupGate uses an ownerless instance,
 * which also connects and may choose the stored entry without showing itself.
 */
#include "databases/TfmBase.h"

#include "app/core/TSettings.h"
#include "app/core/UFunc.h"
#include "database/TdmMain.h"
#include "databases/BaseList.h"
#include "databases/PasswordProtect.h"
#include "databases/TBaseListModel.h"
#include "databases/TfmBaseEdit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QScreen>
#include <QStyle>
#include <QSysInfo>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <memory>

QString CurrentBaseAlias;

namespace {

// A 16 x 16 picture with its greyed twin for the disabled state.
QIcon TwinIcon(QStyle* style, QStyle::StandardPixmap which) {
  // MakeDisabledGlyph's result is used only when it is exactly twice the glyph's width; its right
  // half then becomes the disabled picture, and otherwise the icon has the normal picture alone.
  const QImage glyph = style->standardIcon(which).pixmap(16, 16).toImage();
  const QImage both = MakeDisabledGlyph(glyph);
  QIcon icon;
  icon.addPixmap(QPixmap::fromImage(glyph), QIcon::Normal);
  if (both.width() == 2 * glyph.width())
    icon.addPixmap(QPixmap::fromImage(both.copy(glyph.width(), 0, glyph.width(), glyph.height())), QIcon::Disabled);
  return icon;
}

// The hourglass while an action runs; given back early before any box.
class TWaitCursor {
public:
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { Restore(); }
  void Restore() {
    // m_on makes an early Restore followed by the destructor pop the override cursor only once.
    if (m_on) QApplication::restoreOverrideCursor();
    m_on = false;
  }
private:
  bool m_on = true;
};

}  // namespace

TfmBase::TfmBase(QWidget* owner) : QDialog(owner), m_model(new TBaseListModel(this)), m_hasOwner(owner != nullptr) {
  BuildForm();
  MakeDisabledGlyphs(this);
  if (Settings) {
    // The sort settings are read here as well as in LoadBases, so they hold even when loading
    // fails or finds no file.
    m_sortColumn = Settings->SortColumn();
    m_sortDescending = Settings->SortDirection() == 1;
  }
  bool loaded = false;
  try {
    loaded = LoadBases();
  } catch (const std::exception& e) {
    // The box is parented to the owner, if any, because the dialog itself is not on screen yet.
    ShowErrorBox(ErrorBoxText(ExceptionText(e)), parentWidget());
  }
  if (loaded && Settings) {
    // The stored selection and the show-dialog choice are applied only when a list was loaded;
    // otherwise the check box keeps its default, checked.
    SelectIndex(Settings->DBIndex());
    cbShowDialog->setChecked(Settings->ShowDBDialog());
  }
  // Called directly so the action states are right even when no selection signal fired during
  // construction.
  ActBaseUpdate();
}

TfmBase::~TfmBase() = default;

void TfmBase::BuildForm() {
  setObjectName(QStringLiteral("fmBase"));
  setWindowTitle(QStringLiteral("Выбор БД"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  resize(695, 382);
  setMinimumSize(370, 260);

  auto makeAction = [&](const char* name, const QString& caption, QStyle::StandardPixmap pic,
                        void (TfmBase::*handler)()) {
    auto* a = new QAction(TwinIcon(style(), pic), caption, this);
    a->setObjectName(QLatin1String(name));
    a->setToolTip(caption);
    // The handler is kept as a member pointer and run through Guarded, so an exception from any
    // action ends as an error box instead of leaving the slot.
    connect(a, &QAction::triggered, this, [this, handler] { Guarded(handler); });
    return a;
  };
  actAddBase = makeAction("actAddBase", QStringLiteral("Добавить базу"), QStyle::SP_FileDialogNewFolder,
                          &TfmBase::actAddBaseExecute);
  actEditBase = makeAction("actEditBase", QStringLiteral("Изменить базу"), QStyle::SP_FileDialogDetailedView,
                           &TfmBase::actEditBaseExecute);
  actDelBase = makeAction("actDelBase", QStringLiteral("Удалить базу"), QStyle::SP_TrashIcon,
                          &TfmBase::actDelBaseExecute);
  actSelectBase = makeAction("actSelectBase", QStringLiteral("Выбрать"), QStyle::SP_DialogApplyButton,
                             &TfmBase::actSelectBaseExecute);
  actClose = makeAction("actClose", QStringLiteral("Закрыть"), QStyle::SP_DialogCloseButton,
                        &TfmBase::actCloseExecute);

  auto makeButton = [&](const char* name, QAction* action) {
    auto* b = new QToolButton(this);
    b->setObjectName(QLatin1String(name));
    b->setIconSize(QSize(16, 16));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setDefaultAction(action);
    return b;
  };
  btnAddBAse = makeButton("btnAddBAse", actAddBase);
  btnEditBase = makeButton("btnEditBase", actEditBase);
  btnDelBase = makeButton("btnDelBase", actDelBase);
  btnSelectBase = makeButton("btnSelectBase", actSelectBase);
  btnClose = makeButton("btnClose", actClose);

  vtBases = new QTreeView(this);
  vtBases->setObjectName(QStringLiteral("vtBases"));
  vtBases->setModel(m_model);
  vtBases->setRootIsDecorated(false);
  vtBases->setItemsExpandable(false);
  vtBases->setUniformRowHeights(true);
  vtBases->setAllColumnsShowFocus(true);
  vtBases->setSelectionMode(QAbstractItemView::SingleSelection);
  vtBases->setSelectionBehavior(QAbstractItemView::SelectRows);
  vtBases->setEditTriggers(QAbstractItemView::NoEditTriggers);
  QHeaderView* header = vtBases->header();
  header->setStretchLastSection(false);
  header->setSectionsMovable(true);
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(true);
  const int widths[] = {120, 150, 80, 200};
  for (int i = 0; i < 4; ++i) header->resizeSection(i, widths[i]);
  // sectionClicked gives the logical column, so sorting follows the data column even after
  // sections have been moved.
  connect(header, &QHeaderView::sectionClicked, this, &TfmBase::vtBasesHeaderClick);
  connect(vtBases, &QTreeView::doubleClicked, this, [this](const QModelIndex& i) {
    if (i.isValid()) actSelectBase->trigger();
  });
  // Selection changes and model resets, removals and reorders all re-run ActBaseUpdate, so the
  // actions follow the selection.
  connect(vtBases->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TfmBase::ActBaseUpdate);
  connect(m_model, &QAbstractItemModel::modelReset, this, &TfmBase::ActBaseUpdate);
  connect(m_model, &QAbstractItemModel::rowsRemoved, this, &TfmBase::ActBaseUpdate);
  connect(m_model, &QAbstractItemModel::layoutChanged, this, &TfmBase::ActBaseUpdate);

  cbShowDialog = new QCheckBox(QStringLiteral("Показывать диалог при запуске"), this);
  cbShowDialog->setObjectName(QStringLiteral("cbShowDialog"));
  cbShowDialog->setToolTip(cbShowDialog->text());
  cbShowDialog->setChecked(true);
  // clicked fires only on user toggles, so the setChecked call that the constructor makes from the
  // settings writes nothing back.
  connect(cbShowDialog, &QCheckBox::clicked, this, [](bool checked) {
    if (Settings) Settings->SetShowDBDialog(checked);
  });

  auto* top = new QHBoxLayout;
  top->addWidget(btnAddBAse);
  top->addWidget(btnEditBase);
  top->addWidget(btnDelBase);
  top->addStretch();
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(cbShowDialog);
  bottom->addStretch();
  bottom->addWidget(btnSelectBase);
  bottom->addWidget(btnClose);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(vtBases, 1);
  layout->addLayout(bottom);

  EditorExec = [](TfmBaseEdit& ed) { return ed.exec(); };
}

void TfmBase::showEvent(QShowEvent* e) {
  // Centring happens only on the first show, so later shows keep the place the user moved the
  // dialog to.
  if (!m_centred) {
    m_centred = true;
    if (QScreen* s = screen()) {
      QRect r = frameGeometry();
      r.moveCenter(s->availableGeometry().center());
      move(r.topLeft());
    }
  }
  QDialog::showEvent(e);
}

void TfmBase::Guarded(void (TfmBase::*handler)()) {
  try {
    (this->*handler)();
  } catch (const std::exception& e) {
    ShowErrorBox(ErrorBoxText(ExceptionText(e)), this);
  }
}

bool TfmBase::LoadBases() {
  std::vector<TBaseRec> list;
  QString file;
  TBaseLoad r;
  try {
    r = LoadBaseFile(BaseFileName(), [] { return CommonBaseFileName(); }, list, &file);
  } catch (...) {
    // Any exception from LoadBaseFile empties the model before it travels on, so the view never
    // shows an old or partial list.
    m_model->Clear();
    throw;
  }
  // BadLayout means a file exists but its records cannot be taken, and it raises; the other non-Ok
  // results return false with an empty list.
  if (r == TBaseLoad::BadLayout) {
    m_model->Clear();
    throw EAppError(QStringLiteral("Файл списка баз данных \"%1\" повреждён и не может быть прочитан").arg(file));
  }
  if (r != TBaseLoad::Ok) {
    m_model->Clear();
    return false;
  }
  if (Settings) {
    m_sortColumn = Settings->SortColumn();
    m_sortDescending = Settings->SortDirection() == 1;
  }
  m_model->Reset(std::move(list));
  // The loaded order is replaced at once by the stored sort.
  ApplySort();
  return true;
}

void TfmBase::SaveBases() { SaveBaseFile(BaseFileName(), m_model->Items(), SelectedIndex()); }

int TfmBase::BaseCount() const { return m_model->rowCount(); }

const TBaseRec* TfmBase::FindBaseByIndex(int index) const {
  return index >= 0 && index < BaseCount() ? &m_model->At(index) : nullptr;
}

int TfmBase::SelectedIndex() const {
  const QModelIndexList rows = vtBases->selectionModel()->selectedRows();
  // With single selection there is at most one selected row, and the first one is taken.
  return rows.isEmpty() ? -1 : rows.first().row();
}

void TfmBase::SelectIndex(int index) {
  QItemSelectionModel* sel = vtBases->selectionModel();
  if (index < 0 || index >= BaseCount()) {
    sel->clearSelection();
    return;
  }
  const QModelIndex i = m_model->index(index, 0);
  // ClearAndSelect with Rows selects the whole row and also makes it the current row.
  sel->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  vtBases->scrollTo(i);
}

void TfmBase::ApplySort() {
  m_model->Sort(m_sortColumn, m_sortDescending);
  vtBases->header()->setSortIndicator(m_sortColumn, m_sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TfmBase::vtBasesHeaderClick(int column) {
  // Clicking the sorted column flips the direction; a new column starts ascending.
  if (column == m_sortColumn) {
    m_sortDescending = !m_sortDescending;
  } else {
    m_sortColumn = column;
    m_sortDescending = false;
  }
  ApplySort();
}

void TfmBase::ActBaseUpdate() {
  const bool selected = SelectedIndex() >= 0;
  actEditBase->setEnabled(selected);
  actDelBase->setEnabled(selected);
  actSelectBase->setEnabled(selected);
  actAddBase->setEnabled(true);
  actClose->setEnabled(true);
}

bool TfmBase::RunEditor(TfmBaseEdit& ed) {
  for (;;) {
    // Any result other than 1, such as a cancel, ends the loop without changes.
    if (EditorExec(ed) != 1) return false;
    // A password is never cut to fit the file: the user gets the editor back.
    if (PasswordFitsProtected(ed.edPassword->text())) return true;
    ShowErrorBox(ErrorBoxText(PasswordTooLongText()), &ed);
  }
}

void TfmBase::actAddBaseExecute() {
  TfmBaseEdit ed(this);
  ed.edServer->setText(QSysInfo::machineHostName());
  if (!RunEditor(ed)) return;
  const int row = m_model->Append();
  // The persistent index follows the new entry through ApplySort, so the row selected at the end
  // is wherever the sort moved it.
  const QPersistentModelIndex added = m_model->index(row, 0);
  {
    TBaseRec& r = m_model->At(row);
    PutFieldText(r.Server, ed.edServer->text());
    PutFieldText(r.User, ed.edUser->text());
    PutFieldText(r.Password, ed.edPassword->text());
    PutFieldText(r.Path, ed.edPath->text());
    PutFieldText(r.Alias, ed.edAlias->text());
    m_model->RowChanged(row);
  }
  // A port that is not a number leaves the entry in the list with port 0.
  try {
    m_model->At(row).Port = PortFromText(ed.edPort->text());
  } catch (...) {
    // The list is sorted even when the port is bad, before the error travels on to Guarded for its
    // box.
    ApplySort();
    throw;
  }
  ApplySort();
  SelectIndex(added.row());
}

void TfmBase::actEditBaseExecute() {
  const int row = SelectedIndex();
  if (row < 0) return;
  TfmBaseEdit ed(this);
  {
    const TBaseRec& r = m_model->At(row);
    ed.edServer->setText(GetFieldText(r.Server));
    ed.edPort->setText(QString::number(r.Port));
    ed.edUser->setText(GetFieldText(r.User));
    ed.edPassword->setText(GetFieldText(r.Password));
    ed.edPath->setText(GetFieldText(r.Path));
    ed.edAlias->setText(GetFieldText(r.Alias));
  }
  if (!RunEditor(ed)) return;
  TBaseRec& r = m_model->At(row);
  PutFieldText(r.Server, ed.edServer->text());
  PutFieldText(r.User, ed.edUser->text());
  PutFieldText(r.Password, ed.edPassword->text());
  PutFieldText(r.Path, ed.edPath->text());
  PutFieldText(r.Alias, ed.edAlias->text());
  m_model->RowChanged(row);
  // A blank port keeps the stored one. The text fields are already written and shown if a bad port
  // raises here, and an edit does not re-sort the list.
  if (!IsBlankText(ed.edPort->text())) {
    r.Port = PortFromText(ed.edPort->text());
    m_model->RowChanged(row);
  }
}

void TfmBase::actDelBaseExecute() {
  const int row = SelectedIndex();
  if (row < 0) return;
  m_model->Remove(row);
  // Nothing stays selected after a delete, which leaves the row-bound actions disabled.
  SelectIndex(-1);
}

void TfmBase::actSelectBaseExecute() {
  TWaitCursor wait;
  const int pos = SelectedIndex();
  if (pos < 0) return;
  const TBaseRec& r = m_model->At(pos);
  // The port always goes in as its number, so a non-blank server always gets a /port part, for
  // example srv/3050:/db.
  const QString dbName = BuildConnectionString(GetFieldText(r.Server), QString::number(r.Port), GetFieldText(r.Path));
  const QString alias = GetFieldText(r.Alias);
  try {
    if (!dmMain) throw EAppError(QStringLiteral("Модуль данных не создан"));
    // The client library takes names, users and passwords as UTF-8 on this platform.
    dmMain->dbMain.DatabaseName = dbName.toUtf8();
    dmMain->dbMain.UserName = GetFieldText(r.User).toUtf8();
    dmMain->dbMain.PassWord = GetFieldText(r.Password).toUtf8();
    // The position is stored before connecting, so it is kept even when the connection then fails.
    if (Settings) Settings->SetDBIndex(pos);
    // Only the start-up instance connects; with an owner, the parameters are just set for the
    // caller.
    if (!m_hasOwner && !dmMain->Connect()) throw EAppError(QStringLiteral("Соединение не установлено"));
  } catch (const std::exception&) {
    wait.Restore();
    // With an owner, a failure shows nothing and leaves the result unset.
    if (!m_hasOwner) {
      ShowErrorBox(QStringLiteral("Невозможно подключиться к базе данных: \"%1\"\r\nПроверьте настройки подключения")
                       .arg(dbName),
                   isVisible() ? this : nullptr);
      // The start-up path that skipped the dialog offers it now for another choice.
      if (!isVisible()) exec();
    }
    return;
  }
  CurrentBaseAlias = alias;
  wait.Restore();
  // A dialog that was never shown only takes the result: it is not closed.
  if (isVisible())
    done(1);
  else
    setResult(1);
}

void TfmBase::actCloseExecute() { done(2); }

void TfmBase::FormClose() {
  // A failure to write is shown and the dialog still closes, so that a broken
  // data folder never traps the user in it.
  try {
    SaveBases();
  } catch (const std::exception& e) {
    ShowErrorBox(ErrorBoxText(ExceptionText(e)), this);
  }
  if (!Settings) return;
  // The sort state is written only when Settings exists, and a Save error gets its own box after
  // any box about the list.
  Settings->SetSortDirection(m_sortDescending ? 1 : 0);
  Settings->SetSortColumn(m_sortColumn);
  try {
    Settings->Save();
  } catch (const std::exception& e) {
    ShowErrorBox(ErrorBoxText(ExceptionText(e)), this);
  }
}

void TfmBase::done(int result) {
  // FormClose runs only for a visible dialog, so a choice made unseen at start-up writes neither
  // the list nor the settings.
  if (isVisible()) FormClose();
  QDialog::done(result);
}

int RunStartupGate() {
  auto fm = std::make_unique<TfmBase>(nullptr);
  // Unseen only when the stored entry is there to choose; otherwise the user picks.
  if (Settings && !Settings->ShowDBDialog() && fm->BaseCount() != 0 && fm->SelectedIndex() >= 0) {
    fm->actSelectBase->trigger();
    // After a failed connection, actSelectBase may itself run exec, so result() then holds
    // whatever that dialog ended with.
    return fm->result();
  }
  return fm->exec();
}
