/*
 * Declares the program's main window, a QMainWindow whose controls, actions, menus and timer are
 * public pointers that start as nullptr until they are assigned. The time window is driven by
 * FilterMode together with the start and end date and time pickers and the update timer. The
 * window owns the event registry and the form-state storage through unique_ptr, so both are freed
 * with it. The tree and grid models are held only by raw pointers. The global fmMain lets other
 * code reach the instance.
 */
#pragma once
// The main window: the tool bars, the filter tree, the time window with its
// modes and auto-update, the event grid, the log pane and the status bar.
#include <QMainWindow>
#include <QPointer>

#include <memory>

#include "app/core/ImageList.h"

class QAction;
class QActionGroup;
class QDateEdit;
class QFrame;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QProgressDialog;
class QPushButton;
class QSplitter;
class QStatusBar;
class QTimeEdit;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeView;
class QWidget;

class TEvtRegistry;
class TFilterTreeModel;
class TEventGrid;
class TEventGridModel;
class TFormStorage;

class TfmMain : public QMainWindow {
  Q_OBJECT
public:
  // etdFolder: where the definition libraries are; empty means the ETD folder
  // beside the program.
  explicit TfmMain(QWidget* parent = nullptr, const QString& etdFolder = QString());
  ~TfmMain() override;

  // --- time window (modes, pickers, auto-update) ---
  enum { fmLastWeek = 1, fmLastDay = 2, fmLastHour = 3, fmLastRec = 4, fmCustom = -1 };
  // Holds one of the enum values. The presets are positive (1 to 4) and fmCustom is -1, so a sign
  // test separates a preset span from a hand-set window. It starts as fmLastHour.
  int FilterMode = fmLastHour;
  bool Loading = false;

  void miLastWeekClick(QAction* Sender);
  void miLastDayClick(QAction* Sender);
  void miLastHourClick(QAction* Sender);
  void miLastRecClick(QAction* Sender);
  void dtStartDateChange();
  void ReapplyFilterMode();
  void DetachDateHandlers();
  void AttachDateHandlers();
  void sbtnAutoUpdateClick();
  void trUpdateTimer();
  void sbtnDateClick();
  void splLogMoved();
  void btnFilterModeMouseUp(Qt::MouseButton Button);
  // The window's start and end as the query takes them: date part of the date
  // picker plus time-of-day part of the time picker, local time.
  double StartDateTime() const;
  // Built the same way as StartDateTime, but from the end date picker and the end time picker.
  double EndDateTime() const;

  // --- actions ---
  void actApplyFilterExecute();
  void actExitExecute();
  void actAboutExecute();
  void actSettingsExecute();
  void actExportExecute();
  void actSaveBlobExecute();
  void actSaveBlobUpdate();
  void actPrintExecute();
  void actColumnsExecute();

  // --- registry, database views, event query ---
  void LoadLibraries(const QString& folder);
  void AddLog(const QString& text);
  void ReloadDatabase();
  void BuildTree();
  void QueryEvents(bool ShowProgress);
  // Dereferences m_registry without a check, so it may only be called while the unique_ptr holds
  // an object; on an empty pointer the dereference is undefined.
  TEvtRegistry& Registry() { return *m_registry; }
  int LibCount() const;

  // --- controls, named as the form names them ---
  QWidget* pTop = nullptr;
  QToolBar* tbMenu = nullptr;
  QToolButton* TntToolButton1 = nullptr;
  QToolBar* tbSystem = nullptr;
  QToolButton* tbtnAbout = nullptr;
  QToolButton* tbtnExit = nullptr;
  QWidget* pForm = nullptr;
  QTreeView* vtMain = nullptr;
  QSplitter* splTree = nullptr;
  QWidget* pControls = nullptr;
  QFrame* pControlTop = nullptr;
  QToolButton* sbtnDate = nullptr;
  QToolButton* sbtnExport = nullptr;
  QToolButton* sbtnColumns = nullptr;
  QToolButton* sbtnAutoUpdate = nullptr;
  QToolButton* sbtnPrint = nullptr;
  QPushButton* btnFilterApply = nullptr;
  QFrame* pControlTop2 = nullptr;
  QPushButton* btnFilterMode = nullptr;
  QLabel* lblStart = nullptr;
  QDateEdit* dtStartDate = nullptr;
  QTimeEdit* dtStartTime = nullptr;
  QLabel* lblEnd = nullptr;
  QDateEdit* dtEndDate = nullptr;
  QTimeEdit* dtEndTime = nullptr;
  TEventGrid* vtEvent = nullptr;
  QSplitter* splLog = nullptr;
  QPlainTextEdit* mLog = nullptr;
  QStatusBar* sbMain = nullptr;
  QLabel* sbPanel0 = nullptr;
  QLabel* sbPanel1 = nullptr;

  QAction* actSettings = nullptr;
  QAction* actExit = nullptr;
  QAction* actAbout = nullptr;
  QAction* actApplyFilter = nullptr;
  QAction* actExport = nullptr;
  QAction* actPrint = nullptr;
  QAction* actColumns = nullptr;
  QAction* actSaveBlob = nullptr;

  QMenu* pmFilterMode = nullptr;
  QActionGroup* agFilterMode = nullptr;
  QAction* miLastWeek = nullptr;
  QAction* miLastDay = nullptr;
  QAction* miLastHour = nullptr;
  QAction* miLastRec = nullptr;
  QMenu* pmTable = nullptr;
  QAction* miExport = nullptr;
  QAction* miSaveFromBlob = nullptr;
  QAction* miColumns = nullptr;

  QTimer* trUpdate = nullptr;
  // As a QPointer it resets itself to null when the dialog is destroyed, so a null test tells
  // whether a progress dialog still exists.
  QPointer<QProgressDialog> ProgressDialog;

  TImageList ilMain;
  TImageList ilCustom;
  TImageList EvtImages;

  // Both accessors return raw pointers that start as nullptr and are not owned through unique_ptr
  // here. Callers must allow for null until the models are assigned.
  TFilterTreeModel* TreeModel() const { return m_tree; }
  TEventGridModel* GridModel() const { return m_grid; }
  // Status bar panel texts (panel 0: the database, panel 1: the mode).
  QString StatusPanelText(int panel) const;

protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

private:
  void BuildLayout();
  void BuildActions();
  void FormCreate(const QString& etdFolder);
  void FormShow();
  void FormClose();
  void FormDestroy();
  void TntFormKeyUp(int key);
  void TntFormResize();
  void SetPresetMode(int mode, QAction* Sender, double span);
  void SetStatusMode(const QString& caption);
  void ReleaseAutoUpdate();
  void SetPickers(const QDateTime& start, const QDateTime& end);
  void RestoreFormState();
  void SaveFormState();

  // Owned by the window and destroyed with it; Registry() relies on it being set.
  std::unique_ptr<TEvtRegistry> m_registry;
  TFilterTreeModel* m_tree = nullptr;
  TEventGridModel* m_grid = nullptr;
  std::unique_ptr<TFormStorage> m_formStorage;
  bool m_shown = false;
  bool m_closed = false;
  bool m_dateHandlersAttached = false;
  // A non-owning pointer to an event that may no longer exist later, so it is fit only for
  // identity comparison. By contrast, m_lastKeyTarget is a QPointer and becomes null if its object
  // is destroyed.
  const QEvent* m_lastKeyEvent = nullptr;
  QPointer<QObject> m_lastKeyTarget;
};

// An extern declaration, so exactly one translation unit must define it. Code that reads it needs
// it assigned first, because nothing here gives it a value.
extern TfmMain* fmMain;
