#pragma once
// "Выбор БД": the user's list of registered event-log databases. Choosing an
// entry hands its connection parameters to dmMain; the start-up instance (no
// owner) also connects.
#include "databases/TBaseRec.h"

#include <QDialog>

#include <functional>

class QAction;
class QCheckBox;
class QToolButton;
class QTreeView;
class TBaseListModel;
class TfmBaseEdit;

// Alias of the entry chosen last; empty until a choice.
extern QString CurrentBaseAlias;

class TfmBase : public QDialog {
  Q_OBJECT
public:
  // No owner: the start-up instance. The list is loaded here; an error while
  // loading is shown and the dialog is created all the same.
  explicit TfmBase(QWidget* owner = nullptr);
  ~TfmBase() override;

  QToolButton* btnAddBAse;
  QToolButton* btnEditBase;
  QToolButton* btnDelBase;
  QTreeView* vtBases;
  QCheckBox* cbShowDialog;
  QToolButton* btnSelectBase;
  QToolButton* btnClose;

  QAction* actAddBase;
  QAction* actEditBase;
  QAction* actDelBase;
  QAction* actSelectBase;
  QAction* actClose;

  // Shows the editor modally and returns its modal result; tests replace it.
  std::function<int(TfmBaseEdit&)> EditorExec;

  // Fills the list from the file; true when a file was read and accepted.
  // Raises EAppError (with the list empty) when a file exists but cannot be read.
  bool LoadBases();
  // Writes the whole list to the per-user file.
  void SaveBases();
  int BaseCount() const;
  // The entry at this position, or nullptr.
  const TBaseRec* FindBaseByIndex(int index) const;
  // Position of the selected entry, -1 for none; selecting -1 clears the selection.
  int SelectedIndex() const;
  void SelectIndex(int index);
  int SortColumn() const { return m_sortColumn; }
  bool SortDescending() const { return m_sortDescending; }
  const TBaseListModel& Model() const { return *m_model; }

  void actAddBaseExecute();
  void actEditBaseExecute();
  void actDelBaseExecute();
  void actSelectBaseExecute();
  void actCloseExecute();
  // Enables the actions that need a selected entry.
  void ActBaseUpdate();
  void vtBasesHeaderClick(int column);

  // Every way of closing (choice, "Закрыть", close box, Escape) passes here:
  // the list and the settings are written before the dialog ends.
  void done(int result) override;
  void reject() override { done(2); }

protected:
  void showEvent(QShowEvent* e) override;

private:
  void BuildForm();
  void ApplySort();
  void FormClose();
  // Shows the editor until it is cancelled or holds a password that can be stored.
  bool RunEditor(TfmBaseEdit& ed);
  // Runs an action handler; an error leaving it is shown like any handler's.
  void Guarded(void (TfmBase::*handler)());

  TBaseListModel* m_model;
  bool m_hasOwner;
  bool m_centred = false;
  int m_sortColumn = 0;
  bool m_sortDescending = false;
};

// The database gate of start-up: creates the dialog without an owner, shows it,
// or chooses the stored entry unseen when the settings say so and the list is
// not empty; returns the modal result (1 = a database was chosen and
// connected). The dialog is freed also when a step raises.
int RunStartupGate();
