/*
 * Main window of the event browser: a filter tree, a tool strip with a time window, the event grid
 * and a log pane. BuildActions and BuildLayout create the widgets; FormCreate sets the preset
 * window, attaches the models, builds the event pictures, registers stored layout properties,
 * hooks the data module and loads the ETD libraries. The first show restores the layout, then
 * reloads the database. Apply, Enter or the update timer run QueryEvents, which loads the grid for
 * the tree's selection and the pickers' window. Closing saves layout and settings; the destructor
 * frees the registry, settings and data module.
 */
#include "app/ui/TfmMain.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDateEdit>
#include <QFile>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTimeEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <ibase.h>

#include "app/core/DelphiTime.h"
#include "app/core/FormState.h"
#include "app/core/ReportModule.h"
#include "app/core/TSettings.h"
#include "app/core/UFunc.h"
#include "app/ui/Pictures.h"
#include "app/ui/TfmAbout.h"
#include "app/ui/TfmSettings.h"
#include "browser/GridActions.h"
#include "browser/TEventGrid.h"
#include "browser/TEventGridModel.h"
#include "browser/TfmColumnOptions.h"
#include "database/TDBThread.h"
#include "database/TdmMain.h"
#include "database/query/TEventQueryRunner.h"
#include "databases/TfmBase.h"
#include "definitions/FilterTree.h"
#include "definitions/TEvtRegistry.h"

// The destructor clears this again when it still points at the window being destroyed.
TfmMain* fmMain = nullptr;

namespace {
// Shows the wait cursor for the lifetime of the guard.
struct WaitCursor {
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Flat tool button with its caption beside the icon, fixed at 29 pixels high; the caption is set
// separately, so buttons never given text show only the icon.
QToolButton* SpeedButton(QWidget* parent, const char* name, const QString& hint, const QPixmap& glyph) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setToolTip(hint);
  b->setIcon(QIcon(glyph));
  b->setAutoRaise(true);
  b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  b->setFixedHeight(29);
  return b;
}
}  // namespace

// Actions are made before the layout because the layout places their tool buttons and copies their
// captions and icons; the registry must exist before FormCreate loads libraries into it.
TfmMain::TfmMain(QWidget* parent, const QString& etdFolder) : QMainWindow(parent) {
  setObjectName(QStringLiteral("fmMain"));
  setWindowTitle(QStringLiteral("Генератор отчетов"));
  QFont f(QStringLiteral("Tahoma"));
  f.setPointSize(8);
  setFont(f);
  setMinimumSize(800, 300);
  resize(927, 543);
  m_registry = std::make_unique<TEvtRegistry>();
  BuildActions();
  BuildLayout();
  // An error while creating the window is shown and the window is created all the same.
  try {
    FormCreate(etdFolder);
  } catch (const std::exception& e) {
    ShowErrorBox(ErrorBoxText(ExceptionText(e)), this);
  }
}

TfmMain::~TfmMain() {
  // m_closed is set only by closeEvent, which has already saved the layout, so saving here happens
  // just when the window is destroyed without a close.
  if (!m_closed) {
    // Ended without closing (lost connection): the layout is still kept.
    try {
      SaveFormState();
    } catch (const std::exception& e) {
      ShowErrorBox(ErrorBoxText(ExceptionText(e)), this);
    }
  }
  FormDestroy();
  // The global is cleared only if it still points here, so another window stored there is left
  // alone.
  if (fmMain == this) fmMain = nullptr;
}

// ---------------------------------------------------------------- layout

void TfmMain::BuildActions() {
  // The lists are filled first because make takes each action's icon from ilMain by index.
  FillMainImages(ilMain);
  FillCustomImages(ilCustom);
  auto make = [this](const char* name, const QString& caption, int picture, const char* category) {
    auto* a = new QAction(caption, this);
    a->setIconText(caption);  // tool buttons keep the caption whole, dots included
    a->setObjectName(QString::fromLatin1(name));
    a->setIcon(QIcon(ilMain.Pixmap(picture)));
    a->setProperty("category", QString::fromLatin1(category));
    addAction(a);
    return a;
  };
  // Picture numbers follow FillMainImages' order: 0 is the gear, 7 the close icon, 3 the
  // information icon, and so on.
  actSettings = make("actSettings", QStringLiteral("Настройки..."), 0, "Form");
  actExit = make("actExit", QStringLiteral("Выход"), 7, "Form");
  actAbout = make("actAbout", QStringLiteral("О программе"), 3, "Form");
  actApplyFilter = make("actApplyFilter", QStringLiteral("Применить"), 2, "Table");
  actExport = make("actExport", QStringLiteral("Экспорт"), 9, "Table");
  actPrint = make("actPrint", QStringLiteral("Печать"), 4, "Table");
  actColumns = make("actColumns", QStringLiteral("Настройка колонок..."), 10, "Table");
  actSaveBlob = make("actSaveBlob", QStringLiteral("Сохранить в файл..."), 5, "Table");
  // Hidden from the start; sbtnPrint copies this visibility once in BuildLayout.
  actPrint->setVisible(false);

  connect(actSettings, &QAction::triggered, this, [this] { actSettingsExecute(); });
  connect(actExit, &QAction::triggered, this, [this] { actExitExecute(); });
  connect(actAbout, &QAction::triggered, this, [this] { actAboutExecute(); });
  connect(actApplyFilter, &QAction::triggered, this, [this] { actApplyFilterExecute(); });
  connect(actExport, &QAction::triggered, this, [this] { actExportExecute(); });
  connect(actPrint, &QAction::triggered, this, [this] { actPrintExecute(); });
  connect(actColumns, &QAction::triggered, this, [this] { actColumnsExecute(); });
  connect(actSaveBlob, &QAction::triggered, this, [this] { actSaveBlobExecute(); });

  pmFilterMode = new QMenu(this);
  pmFilterMode->setObjectName(QStringLiteral("pmFilterMode"));
  agFilterMode = new QActionGroup(this);
  // Optional exclusivity allows no item to be checked, which dtStartDateChange relies on when the
  // user edits a picker.
  agFilterMode->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
  auto item = [this](const char* name, const QString& caption) {
    auto* a = pmFilterMode->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    a->setCheckable(true);
    agFilterMode->addAction(a);
    return a;
  };
  miLastWeek = item("miLastWeek", QStringLiteral("Последняя неделя"));
  miLastDay = item("miLastDay", QStringLiteral("Последние сутки"));
  miLastHour = item("miLastHour", QStringLiteral("Последний час"));
  miLastRec = item("miLastRec", QStringLiteral("Последние записи"));
  connect(miLastWeek, &QAction::triggered, this, [this] { miLastWeekClick(miLastWeek); });
  connect(miLastDay, &QAction::triggered, this, [this] { miLastDayClick(miLastDay); });
  connect(miLastHour, &QAction::triggered, this, [this] { miLastHourClick(miLastHour); });
  connect(miLastRec, &QAction::triggered, this, [this] { miLastRecClick(miLastRec); });

  pmTable = new QMenu(this);
  pmTable->setObjectName(QStringLiteral("pmTable"));
  // The table menu reuses the same actions, so menu, buttons and handlers share one enabled and
  // visible state.
  miExport = actExport;
  miSaveFromBlob = actSaveBlob;
  miColumns = actColumns;
  pmTable->addAction(miExport);
  pmTable->addAction(miSaveFromBlob);
  pmTable->addAction(miColumns);
  // The menu follows the selection each time it opens.
  connect(pmTable, &QMenu::aboutToShow, this, [this] { actSaveBlobUpdate(); });

  // Its interval is set in FormCreate, and it runs only while auto update is pressed.
  trUpdate = new QTimer(this);
  trUpdate->setObjectName(QStringLiteral("trUpdate"));
  connect(trUpdate, &QTimer::timeout, this, [this] { trUpdateTimer(); });
}

void TfmMain::BuildLayout() {
  auto* central = new QWidget(this);
  auto* root = new QVBoxLayout(central);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  pTop = new QWidget(central);
  pTop->setObjectName(QStringLiteral("pTop"));
  auto* topLay = new QHBoxLayout(pTop);
  topLay->setContentsMargins(0, 0, 0, 0);
  topLay->setSpacing(0);
  tbMenu = new QToolBar(pTop);
  tbMenu->setObjectName(QStringLiteral("tbMenu"));
  tbMenu->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  tbMenu->setIconSize(QSize(16, 16));
  tbMenu->addAction(actSettings);
  // widgetForAction returns the tool button the tool bar made for the action; it is renamed and
  // given a minimum width.
  TntToolButton1 = qobject_cast<QToolButton*>(tbMenu->widgetForAction(actSettings));
  TntToolButton1->setObjectName(QStringLiteral("TntToolButton1"));
  TntToolButton1->setMinimumWidth(93);
  tbSystem = new QToolBar(pTop);
  tbSystem->setObjectName(QStringLiteral("tbSystem"));
  tbSystem->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  tbSystem->setIconSize(QSize(16, 16));
  tbSystem->addAction(actAbout);
  tbSystem->addAction(actExit);
  tbtnAbout = qobject_cast<QToolButton*>(tbSystem->widgetForAction(actAbout));
  tbtnAbout->setObjectName(QStringLiteral("tbtnAbout"));
  tbtnAbout->setMinimumWidth(91);
  tbtnExit = qobject_cast<QToolButton*>(tbSystem->widgetForAction(actExit));
  tbtnExit->setObjectName(QStringLiteral("tbtnExit"));
  tbtnExit->setMinimumWidth(91);
  topLay->addWidget(tbMenu);
  topLay->addStretch(1);
  topLay->addWidget(tbSystem);
  root->addWidget(pTop);

  pForm = new QWidget(central);
  pForm->setObjectName(QStringLiteral("pForm"));
  auto* formLay = new QVBoxLayout(pForm);
  formLay->setContentsMargins(0, 0, 0, 0);
  splLog = new QSplitter(Qt::Vertical, pForm);
  splLog->setObjectName(QStringLiteral("splLog"));
  splLog->setHandleWidth(3);
  splLog->setChildrenCollapsible(false);
  formLay->addWidget(splLog);

  splTree = new QSplitter(Qt::Horizontal, splLog);
  splTree->setObjectName(QStringLiteral("splTree"));
  splTree->setChildrenCollapsible(false);
  vtMain = new QTreeView(splTree);
  vtMain->setObjectName(QStringLiteral("vtMain"));
  vtMain->setHeaderHidden(true);
  vtMain->setMinimumWidth(220);
  vtMain->setUniformRowHeights(true);

  pControls = new QWidget(splTree);
  pControls->setObjectName(QStringLiteral("pControls"));
  auto* ctlLay = new QVBoxLayout(pControls);
  ctlLay->setContentsMargins(0, 0, 0, 0);
  ctlLay->setSpacing(0);

  pControlTop = new QFrame(pControls);
  pControlTop->setObjectName(QStringLiteral("pControlTop"));
  pControlTop->setFixedHeight(37);
  auto* tLay = new QHBoxLayout(pControlTop);
  tLay->setContentsMargins(4, 4, 4, 4);
  // Pictures 6, 9, 10, 1 and 4 are the filter-panel, export, columns, auto-update and print
  // entries of FillMainImages.
  sbtnDate = SpeedButton(pControlTop, "sbtnDate", QStringLiteral("Показать/скрыть панель фильтра"), ilMain.Pixmap(6));
  sbtnDate->setCheckable(true);
  sbtnExport = SpeedButton(pControlTop, "sbtnExport", QStringLiteral("Экспорт данных"), ilMain.Pixmap(9));
  sbtnColumns = SpeedButton(pControlTop, "sbtnColumns", QStringLiteral("Настройка колонок"), ilMain.Pixmap(10));
  sbtnAutoUpdate = SpeedButton(pControlTop, "sbtnAutoUpdate", QStringLiteral("Автообновление"), ilMain.Pixmap(1));
  sbtnAutoUpdate->setCheckable(true);
  sbtnPrint = SpeedButton(pControlTop, "sbtnPrint", QStringLiteral("Вывод на печать"), ilMain.Pixmap(4));
  sbtnExport->setText(actExport->text());
  sbtnColumns->setText(actColumns->text());
  sbtnPrint->setText(actPrint->text());
  // These buttons only trigger the actions, so each command's work stays in one handler.
  connect(sbtnExport, &QToolButton::clicked, actExport, &QAction::trigger);
  connect(sbtnColumns, &QToolButton::clicked, actColumns, &QAction::trigger);
  connect(sbtnPrint, &QToolButton::clicked, actPrint, &QAction::trigger);
  // Read once here; later changes to actPrint's visibility do not reach the button.
  sbtnPrint->setVisible(actPrint->isVisible());
  connect(sbtnDate, &QToolButton::clicked, this, [this] { sbtnDateClick(); });
  connect(sbtnAutoUpdate, &QToolButton::clicked, this, [this] { sbtnAutoUpdateClick(); });
  btnFilterApply = new QPushButton(actApplyFilter->icon(), actApplyFilter->text(), pControlTop);
  btnFilterApply->setObjectName(QStringLiteral("btnFilterApply"));
  btnFilterApply->setAutoDefault(false);
  connect(btnFilterApply, &QPushButton::clicked, actApplyFilter, &QAction::trigger);
  for (QWidget* w : {static_cast<QWidget*>(sbtnDate), static_cast<QWidget*>(sbtnExport),
                     static_cast<QWidget*>(sbtnColumns), static_cast<QWidget*>(sbtnAutoUpdate),
                     static_cast<QWidget*>(sbtnPrint)})
    tLay->addWidget(w);
  tLay->addStretch(1);
  tLay->addWidget(btnFilterApply);
  ctlLay->addWidget(pControlTop);

  pControlTop2 = new QFrame(pControls);
  pControlTop2->setObjectName(QStringLiteral("pControlTop2"));
  pControlTop2->setFixedHeight(37);
  pControlTop2->setFrameShape(QFrame::Panel);
  pControlTop2->setFrameShadow(QFrame::Sunken);
  auto* fLay = new QHBoxLayout(pControlTop2);
  fLay->setContentsMargins(4, 2, 4, 2);
  btnFilterMode = new QPushButton(QStringLiteral("Режимы"), pControlTop2);
  btnFilterMode->setObjectName(QStringLiteral("btnFilterMode"));
  btnFilterMode->setAutoDefault(false);
  // Mouse releases on this button reach eventFilter, which opens the mode menu only for a left
  // release inside it.
  btnFilterMode->installEventFilter(this);
  lblStart = new QLabel(QStringLiteral("Начало:"), pControlTop2);
  lblStart->setObjectName(QStringLiteral("lblStart"));
  lblEnd = new QLabel(QStringLiteral("Окончание :"), pControlTop2);
  lblEnd->setObjectName(QStringLiteral("lblEnd"));
  auto dateEdit = [this](const char* name) {
    auto* e = new QDateEdit(pControlTop2);
    e->setObjectName(QString::fromLatin1(name));
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    e->setCalendarPopup(true);
    return e;
  };
  auto timeEdit = [this](const char* name) {
    auto* e = new QTimeEdit(pControlTop2);
    e->setObjectName(QString::fromLatin1(name));
    e->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    return e;
  };
  dtStartDate = dateEdit("dtStartDate");
  dtStartTime = timeEdit("dtStartTime");
  dtEndDate = dateEdit("dtEndDate");
  dtEndTime = timeEdit("dtEndTime");
  fLay->addWidget(btnFilterMode);
  fLay->addSpacing(12);
  fLay->addWidget(lblStart);
  fLay->addWidget(dtStartDate);
  fLay->addWidget(dtStartTime);
  fLay->addSpacing(12);
  fLay->addWidget(lblEnd);
  fLay->addWidget(dtEndDate);
  fLay->addWidget(dtEndTime);
  fLay->addStretch(1);
  // Hidden until sbtnDate is pressed; ReloadDatabase later shows it to match a restored sbtnDate
  // state.
  pControlTop2->setVisible(false);
  ctlLay->addWidget(pControlTop2);

  vtEvent = new TEventGrid(pControls);
  vtEvent->setObjectName(QStringLiteral("vtEvent"));
  vtEvent->setContextMenuPolicy(Qt::CustomContextMenu);
  // The request position is in viewport coordinates, so it is mapped from the viewport to open the
  // menu at the cursor.
  connect(vtEvent, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& pos) { pmTable->popup(vtEvent->viewport()->mapToGlobal(pos)); });
  ctlLay->addWidget(vtEvent, 1);

  splTree->addWidget(vtMain);
  splTree->addWidget(pControls);
  splTree->setStretchFactor(0, 0);
  splTree->setStretchFactor(1, 1);
  // 220 + 707 = 927, the window's starting width.
  splTree->setSizes({220, 707});

  mLog = new QPlainTextEdit(splLog);
  mLog->setObjectName(QStringLiteral("mLog"));
  mLog->setReadOnly(true);
  mLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Caps the log pane at 250 pixels; splLogMoved and the stored mLog.Height keep to the same
  // limit.
  mLog->setMaximumHeight(250);
  mLog->setMinimumHeight(20);
  splLog->addWidget(splTree);
  splLog->addWidget(mLog);
  splLog->setStretchFactor(0, 1);
  splLog->setStretchFactor(1, 0);
  splLog->setSizes({470, 52});
  connect(splLog, &QSplitter::splitterMoved, this, [this] { splLogMoved(); });
  root->addWidget(pForm, 1);
  setCentralWidget(central);

  sbMain = new QStatusBar(this);
  sbMain->setObjectName(QStringLiteral("sbMain"));
  sbMain->setSizeGripEnabled(true);
  sbPanel0 = new QLabel(sbMain);
  sbPanel1 = new QLabel(sbMain);
  // Panel 0 is resized with the window by TntFormResize, while panel 1 keeps 200 pixels for the
  // mode text.
  sbPanel0->setFixedWidth(50);
  sbPanel1->setFixedWidth(200);
  sbMain->addWidget(sbPanel0);
  sbMain->addWidget(sbPanel1);
  setStatusBar(sbMain);

  // Enter anywhere in the window applies the filter: watch every key first.
  qApp->installEventFilter(this);
}

// Any panel number other than 0 reads panel 1.
QString TfmMain::StatusPanelText(int panel) const {
  return panel == 0 ? sbPanel0->text() : sbPanel1->text();
}

// ---------------------------------------------------------------- lifecycle

void TfmMain::FormCreate(const QString& etdFolder) {
  // 1. last hour, nothing loading
  FilterMode = fmLastHour;
  // Loading keeps the timer from starting a query while another one is running.
  Loading = false;
  miLastHour->setChecked(true);
  // Fills the pickers with the last hour and shows the mode; SetPresetMode also attaches the date
  // handlers here for the first time.
  ReapplyFilterMode();
  // 2. the trees hold their records in their models.
  m_tree = new TFilterTreeModel(this);
  vtMain->setModel(m_tree);
  // The grid's model comes from the grid itself rather than being created here.
  m_grid = vtEvent->Model();
  // 3.
  MakeDisabledGlyphs(this);
  // 4. event pictures: the three roots, the generic event picture, then the libraries'.
  EvtImages = TImageList(16, 16);
  for (int i = 0; i < ilCustom.Count(); ++i) EvtImages.Add(ilCustom.Pixmap(i));
  // With the three roots first, this generic picture lands at index 3, and the libraries' pictures
  // follow it.
  EvtImages.Add(GeneralEventPicture(16));
  m_tree->Images = &EvtImages;
  vtEvent->SetEvtImages(&EvtImages);
  vtEvent->SetMainImages(&ilMain);
  // 5.
  trUpdate->setInterval((Settings ? Settings->UpdatePeriod() : 30) * 1000);
  // The interval is the period in seconds times 1000, 30 seconds without settings; stop keeps the
  // timer off until auto update is pressed.
  trUpdate->stop();
  // 6.-9. the registry's lists exist with the registry; the form state file
  m_formStorage = std::make_unique<TFormStorage>();
  // Each stored property is a name with a getter used on save and a setter used on restore.
  m_formStorage->AddBoolProperty(QStringLiteral("sbtnDate.Down"), [this] { return sbtnDate->isChecked(); },
                                 [this](bool down) { sbtnDate->setChecked(down); });
  m_formStorage->AddIntProperty(QStringLiteral("vtMain.Width"), [this] { return vtMain->width(); },
                                [this](int w) {
                                  // A stored width below the tree's 220-pixel minimum or above
                                  // 10000 is ignored; the right pane gets the rest and at least
                                  // one pixel, so w = 300 in a 927-pixel splitter gives {300,
                                  // 627}.
                                  if (w < 220 || w > 10000) return;
                                  const int total = qMax(splTree->width(), w + 1);
                                  splTree->setSizes({w, total - w});
                                });
  m_formStorage->AddIntProperty(QStringLiteral("mLog.Height"), [this] { return mLog->height(); },
                                [this](int h) {
                                  // Heights outside 1..250 are ignored; h = 52 in a 522-pixel
                                  // splitter gives {470, 52}.
                                  if (h <= 0 || h > 250) return;
                                  const int total = qMax(splLog->height(), h + 1);
                                  splLog->setSizes({total - h, h});
                                });
  m_formStorage->SetFileName(QFile::decodeName(GetCommonAppDataPathA() + "state.xml"));
  // The data module reaches the window through two hooks: a dictionary refresh
  // rebuilds the tree, a connection lost for good ends the program without
  // the close handlers.
  if (dmMain) {
    dmMain->OnDictionariesChanged = [this] { BuildTree(); };
    dmMain->OnTerminate = [] { QCoreApplication::quit(); };
  }
  // The save action's visibility follows the grid's selection, and is set once now for the empty
  // grid.
  connect(vtEvent->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { actSaveBlobUpdate(); });
  actSaveBlobUpdate();
  // 10.
  m_registry->EvtImages = &EvtImages;
  // Libraries write their messages to the log pane while they load.
  m_registry->AddLog = [this](const QString& s) { AddLog(s); };
  // Without a folder argument, libraries load from the ETD subfolder of the program folder.
  LoadLibraries(etdFolder.isEmpty() ? GetProgramPath() + QStringLiteral("ETD/") : etdFolder);
}

void TfmMain::LoadLibraries(const QString& folder) { m_registry->LoadLibraries(folder); }

int TfmMain::LibCount() const { return m_registry->LibCount(); }

void TfmMain::AddLog(const QString& text) { mLog->appendPlainText(text); }

void TfmMain::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  // Only the first show restores the layout and schedules FormShow; later shows do nothing more.
  if (m_shown) return;
  m_shown = true;
  // The form's stored layout comes back before its own first-show handler.
  try {
    RestoreFormState();
  } catch (const std::exception& ex) {
    ShowErrorBox(ErrorBoxText(ExceptionText(ex)), this);
  }
  // After the window is on screen, as the toolkit's first-show event would.
  QTimer::singleShot(0, this, [this] {
    try {
      FormShow();
    } catch (const std::exception& ex) {
      ShowErrorBox(ErrorBoxText(ExceptionText(ex)), this);
    }
  });
}

void TfmMain::FormShow() {
  // With no library loaded the message is shown and the window closes before the database is read.
  if (LibCount() == 0) {
    ShowErrorBox(QStringLiteral("Не загружена ни одна библиотека ETD!\r\nВыполнение программы будет прервано!"), this);
    close();
    return;
  }
  ReloadDatabase();
}

void TfmMain::closeEvent(QCloseEvent* e) {
  // The layout is written when the window is asked whether it may close.
  try {
    SaveFormState();
  } catch (const std::exception& ex) {
    ShowErrorBox(ErrorBoxText(ExceptionText(ex)), this);
  }
  try {
    // The layout was saved before FormClose clears the tree and grid.
    FormClose();
  } catch (const std::exception& ex) {
    // The settings could not be written: say so, and still let the program end,
    // so that a full disk or a read-only folder never traps the user.
    ShowErrorBox(ErrorBoxText(ExceptionText(ex)), this);
  }
  // Marks the close so that the destructor does not save the layout again.
  m_closed = true;
  e->accept();
}

void TfmMain::FormClose() {
  trUpdate->stop();
  try {
    // Tree and grid are cleared whether or not saving the settings fails, and the failure is
    // passed on to closeEvent.
    if (Settings) Settings->Save();
  } catch (...) {
    m_grid->Clear();
    m_tree->Clear();
    throw;
  }
  m_grid->Clear();
  m_tree->Clear();
}

void TfmMain::FormDestroy() {
  // The filter was installed on the whole application in BuildLayout; removing it first keeps
  // events from reaching a window being torn down.
  qApp->removeEventFilter(this);
  if (dmMain) {
    // Dropping the hooks keeps the data module from calling back into this window while it is
    // deleted below.
    dmMain->OnDictionariesChanged = nullptr;
    dmMain->OnTerminate = nullptr;
  }
  if (m_tree) m_tree->Clear();
  if (m_grid) m_grid->Clear();
  // The registry frees its merged lists, then the libraries (unloading them), then the sources.
  m_registry.reset();
  // This window deletes the global settings and data module made at start-up and nulls both
  // pointers.
  delete Settings;
  Settings = nullptr;
  delete dmMain;
  dmMain = nullptr;
}

void TfmMain::RestoreFormState() {
  if (!m_formStorage) return;
  m_formStorage->Restore(this);
}

void TfmMain::SaveFormState() {
  if (m_formStorage) m_formStorage->Save(this);
}

bool TfmMain::eventFilter(QObject* watched, QEvent* e) {
  // Key releases from every widget of the application arrive here; only those inside this window
  // count.
  if (e->type() == QEvent::KeyRelease) {
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && w->window() == this) {
      auto* k = static_cast<QKeyEvent*>(e);
      // An unhandled key climbs to the parents as the same event: act once.
      bool climbing = false;
      // A key a widget ignores is delivered to its parent as the same event object; when the event
      // matches the last one and the current target is an ancestor of the last target, it is
      // climbing and is not acted on again.
      if (e == m_lastKeyEvent && m_lastKeyTarget)
        for (QObject* p = m_lastKeyTarget->parent(); p && !climbing; p = p->parent()) climbing = p == watched;
      m_lastKeyEvent = e;
      m_lastKeyTarget = watched;
      // Auto-repeated releases are skipped, so holding Enter applies the filter once.
      if (!k->isAutoRepeat() && !climbing) TntFormKeyUp(k->key());
    }
  } else if (watched == btnFilterMode && e->type() == QEvent::MouseButtonRelease) {
    auto* m = static_cast<QMouseEvent*>(e);
    // A release dragged outside the button does not open the menu.
    if (btnFilterMode->rect().contains(m->position().toPoint())) btnFilterModeMouseUp(m->button());
  }
  // Nothing is consumed here, so every key and click still reaches its widget.
  return QMainWindow::eventFilter(watched, e);
}

void TfmMain::TntFormKeyUp(int key) {
  if (key == Qt::Key_Return || key == Qt::Key_Enter) actApplyFilter->trigger();
}

void TfmMain::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  TntFormResize();
}

void TfmMain::TntFormResize() {
  // Panel 0 takes the frame width minus panel 1: 927 - 200 = 727 pixels, never below 0.
  sbPanel0->setFixedWidth(qMax(0, frameGeometry().width() - sbPanel1->width()));
}

void TfmMain::actExitExecute() { close(); }

void TfmMain::actAboutExecute() {
  TfmAbout dlg(this);
  dlg.exec();
}

void TfmMain::actSettingsExecute() {
  // ReloadDatabase is the callback the dialog is given; the update timer is handed over as well.
  RunSettingsDialog(this, [this] { ReloadDatabase(); }, trUpdate);
}

// ---------------------------------------------------------------- time window

void TfmMain::SetPickers(const QDateTime& start, const QDateTime& end) {
  dtStartDate->setDate(start.date());
  dtStartTime->setTime(start.time());
  dtEndDate->setDate(end.date());
  dtEndTime->setTime(end.time());
}

void TfmMain::SetStatusMode(const QString& caption) {
  sbPanel1->setText(QStringLiteral("Режим: %1").arg(caption));
}

void TfmMain::ReleaseAutoUpdate() {
  if (sbtnAutoUpdate->isChecked()) {
    sbtnAutoUpdate->setChecked(false);
    sbtnAutoUpdateClick();
  }
}

// Sets the pickers to [now - span, now], span counted in days on DateTimeToDouble's scale: the
// last hour uses 1/24 ≈ 0.0417, a 5-minute TimeInterval 5/1440 ≈ 0.0035. The date handlers are
// detached around the picker changes, since otherwise each change would run dtStartDateChange and
// switch to the custom mode. Auto update is released for every mode but fmLastRec and can only be
// pressed in that mode.
void TfmMain::SetPresetMode(int mode, QAction* Sender, double span) {
  DetachDateHandlers();
  const QDateTime now = QDateTime::currentDateTime();
  const double n = DateTimeToDouble(now);
  SetPickers(DoubleToDateTime(n - span), now);
  FilterMode = mode;
  SetStatusMode(Sender->text());
  if (mode != fmLastRec) ReleaseAutoUpdate();
  sbtnAutoUpdate->setEnabled(FilterMode == fmLastRec);
  AttachDateHandlers();
}

void TfmMain::miLastWeekClick(QAction* Sender) { SetPresetMode(fmLastWeek, Sender, 7.0); }
void TfmMain::miLastDayClick(QAction* Sender) { SetPresetMode(fmLastDay, Sender, 1.0); }
void TfmMain::miLastHourClick(QAction* Sender) { SetPresetMode(fmLastHour, Sender, 1.0 / 24); }
void TfmMain::miLastRecClick(QAction* Sender) {
  SetPresetMode(fmLastRec, Sender, (Settings ? Settings->TimeInterval() : 5) / 1440.0);
}

// Any picker edit by the user makes the window custom: no preset stays checked, and auto update is
// released and disabled.
void TfmMain::dtStartDateChange() {
  for (QAction* a : agFilterMode->actions()) a->setChecked(false);
  FilterMode = fmCustom;
  SetStatusMode(QStringLiteral("Пользовательский"));
  ReleaseAutoUpdate();
  sbtnAutoUpdate->setEnabled(false);
}

// Moves a preset window up to the current time; fmLastRec is moved only by the timer, and a custom
// window keeps the user's values.
void TfmMain::ReapplyFilterMode() {
  switch (FilterMode) {
    case fmLastWeek: miLastWeekClick(miLastWeek); break;
    case fmLastDay: miLastDayClick(miLastDay); break;
    case fmLastHour: miLastHourClick(miLastHour); break;
    default: break;
  }
}

void TfmMain::DetachDateHandlers() {
  // Guarded by m_dateHandlersAttached in both directions, so repeated calls never connect the
  // handlers twice or disconnect twice.
  if (!m_dateHandlersAttached) return;
  disconnect(dtStartDate, nullptr, this, nullptr);
  disconnect(dtStartTime, nullptr, this, nullptr);
  disconnect(dtEndDate, nullptr, this, nullptr);
  disconnect(dtEndTime, nullptr, this, nullptr);
  m_dateHandlersAttached = false;
}

void TfmMain::AttachDateHandlers() {
  if (m_dateHandlersAttached) return;
  for (QDateTimeEdit* e : {static_cast<QDateTimeEdit*>(dtStartDate), static_cast<QDateTimeEdit*>(dtStartTime),
                           static_cast<QDateTimeEdit*>(dtEndDate), static_cast<QDateTimeEdit*>(dtEndTime)})
    connect(e, &QDateTimeEdit::dateTimeChanged, this, [this] { dtStartDateChange(); });
  m_dateHandlersAttached = true;
}

// Date and time pickers add up to one value on the same scale as the spans of SetPresetMode.
double TfmMain::StartDateTime() const {
  return DateToDouble(dtStartDate->date()) + TimeToDouble(dtStartTime->time());
}

double TfmMain::EndDateTime() const {
  return DateToDouble(dtEndDate->date()) + TimeToDouble(dtEndTime->time());
}

void TfmMain::sbtnAutoUpdateClick() {
  // Pressing the button sets the window to the last UpdatePeriod seconds (30 without settings),
  // starts the timer and queries at once without a progress dialog.
  if (sbtnAutoUpdate->isChecked()) {
    DetachDateHandlers();
    const QDateTime now = QDateTime::currentDateTime();
    SetPickers(now.addSecs(-(Settings ? Settings->UpdatePeriod() : 30)), now);
    AttachDateHandlers();
    trUpdate->start();
    QueryEvents(false);
  } else {
    trUpdate->stop();
  }
  // The timer runs exactly while the button is down (a failed query leaves it so).
}

void TfmMain::trUpdateTimer() {
  // Skips a tick while a query is still loading, since processEvents inside QueryEvents lets the
  // timer fire, or once the user has left the recent-records mode.
  if (Loading || FilterMode != fmLastRec) return;
  // Moves the recent-records window up to now before querying.
  miLastRecClick(miLastRec);
  QueryEvents(false);
}

void TfmMain::btnFilterModeMouseUp(Qt::MouseButton Button) {
  if (Button != Qt::LeftButton) return;
  // The menu opens just below the button, at its horizontal centre.
  pmFilterMode->popup(btnFilterMode->mapToGlobal(QPoint(btnFilterMode->width() / 2, btnFilterMode->height())));
}

void TfmMain::sbtnDateClick() { pControlTop2->setVisible(sbtnDate->isChecked()); }

void TfmMain::splLogMoved() {
  // The splitter can never pass the log pane; only keep the pane within its limit.
  const QList<int> s = splLog->sizes();
  // Sizes {400, 300} become {450, 250}: the excess moves to the upper pane.
  if (s.size() == 2 && s[1] > 250) splLog->setSizes({s[0] + s[1] - 250, 250});
}

void TfmMain::actApplyFilterExecute() { QueryEvents(true); }

// ---------------------------------------------------------------- database views

void TfmMain::BuildTree() { m_tree->BuildTree(*m_registry, DebugMode); }

// Empties the tree, the grid and the registry's database state, shows the base alias or the
// database file name in panel 0, reloads the dictionaries and rebuilds the tree. Painting and the
// cursor are restored on both the normal and the exception path, and the exception is then passed
// on.
void TfmMain::ReloadDatabase() {
  // Pending events are handled before painting is switched off.
  QApplication::processEvents();
  setUpdatesEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  auto finish = [this] {
    setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
  };
  try {
    m_tree->Clear();
    m_grid->Clear();
    m_registry->ResetDbIds();
    m_registry->ResetSources();
    const QString alias = CurrentBaseAlias;
    if (!alias.trimmed().isEmpty())
      sbPanel0->setText(alias);
    else
      sbPanel0->setText(QStringLiteral("База Данных: %1").arg(QString::fromUtf8(dmMain ? dmMain->dbMain.DatabaseName : QByteArray())));
    pControlTop2->setVisible(sbtnDate->isChecked());
    // From the first reload on, these three buttons show only their icons; their hints remain.
    sbtnExport->setText(QString());
    sbtnPrint->setText(QString());
    sbtnColumns->setText(QString());
    if (dmMain) dmMain->LoadDictionaries(*m_registry);
    BuildTree();
  } catch (...) {
    finish();
    throw;
  }
  finish();
}

// Clears the grid, collects the tree's checked and unchecked sources, categories and events, and
// lets the runner fill the grid in batches for the pickers' window. Loading, the wait cursor and
// the grid's update block are held for the whole run; an exception is kept in failure so that all
// three are undone before it is rethrown. Apply passes ShowProgress true, the timer and auto
// update pass false.
void TfmMain::QueryEvents(bool ShowProgress) {
  Loading = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Presets are moved up to now first, so applying "last hour" queries the hour that ends now.
  ReapplyFilterMode();
  vtEvent->BeginUpdate();
  std::exception_ptr failure;
  try {
    m_grid->Clear();
    TEventQuerySelection sel;
    m_tree->CollectSelection(sel.CheckedSources, sel.UncheckedSources, sel.Categories, sel.Events);

    // Adapts the runner's progress callbacks to a non-modal dialog owned by the window; Step and
    // Flush process events, so Cancel can be pressed during the run.
    struct Progress : TEventQueryProgress {
      TfmMain* w;
      explicit Progress(TfmMain* win) : w(win) {}
      void Start(int maximum) override {
        if (w->ProgressDialog) delete w->ProgressDialog;
        w->ProgressDialog = new QProgressDialog(QStringLiteral("Выбираю данные..."), QStringLiteral("Отмена"), 0,
                                                maximum, w);
        w->ProgressDialog->setWindowTitle(QStringLiteral("Загрузка данных"));
        w->ProgressDialog->setWindowModality(Qt::NonModal);
        w->ProgressDialog->setMinimumDuration(0);
        w->ProgressDialog->setAutoClose(false);
        w->ProgressDialog->setAutoReset(false);
        w->ProgressDialog->setValue(0);
        w->ProgressDialog->show();
      }
      void Step(int position, const QString& text) override {
        if (!w->ProgressDialog) return;
        w->ProgressDialog->setValue(position);
        w->ProgressDialog->setLabelText(text);
        QApplication::processEvents();
      }
      void Flush() override {
        if (!w->ProgressDialog) return;
        w->ProgressDialog->repaint();
        QApplication::processEvents();
      }
      bool Cancelled() const override { return w->ProgressDialog && w->ProgressDialog->wasCanceled(); }
      void Close() override {
        if (!w->ProgressDialog) return;
        w->ProgressDialog->close();
        delete w->ProgressDialog;
      }
    } progress(this);

    TEventQueryRunner runner(*m_registry, ThreadParams);
    runner.Progress = &progress;
    // Each batch is moved into the grid model as it arrives.
    runner.OnRows = [this](std::vector<TNodeEvtData>& batch) { m_grid->AppendRows(std::move(batch)); };
    try {
      runner.Run(sel, StartDateTime(), EndDateTime(), ShowProgress);
    } catch (...) {
      // The dialog is closed on both the failing and the normal path.
      progress.Close();
      throw;
    }
    progress.Close();
  } catch (...) {
    failure = std::current_exception();
  }
  vtEvent->EndUpdate();
  QApplication::restoreOverrideCursor();
  QApplication::processEvents();
  Loading = false;
  if (failure) std::rethrow_exception(failure);
}

// ---------------------------------------------------------------- outputs

void TfmMain::actExportExecute() { ::actExportExecute(this, *vtEvent); }

void TfmMain::actSaveBlobUpdate() { actSaveBlob->setVisible(::actSaveBlobUpdate(*vtEvent)); }

void TfmMain::actSaveBlobExecute() {
  ::actSaveBlobExecute(this, *vtEvent, [](qint32 id, const QString& file) {
    // Without a data module the save reports failure.
    return dmMain && dmMain->SaveBlobToFile(id, file);
  });
}

void TfmMain::actColumnsExecute() { ::actColumnsExecute(this, vtEvent); }

void TfmMain::actPrintExecute() {
  // The report module works with the client's own handle of the open connection.
  void* handle = nullptr;
  // The handle stays null without a connection or when the call fails; a zero result from
  // fb_get_database_handle means success.
  if (dmMain && dmMain->dbMain.Connected()) {
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    if (fb_get_database_handle(status, &db, dmMain->dbMain.Database().Handle()) == 0)
      handle = reinterpret_cast<void*>(quintptr(db));
  }
  // The client library name goes along with the handle; without a data module it is empty and the
  // handle null.
  RunReportModule(GetProgramPath(), dmMain ? dmMain->dbMain.LibraryName : QByteArray(), handle, this);
}
