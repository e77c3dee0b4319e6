#pragma once
// Dialog that shows and hides the columns of a grid.
#include <QDialog>

class QListWidget;
class QPushButton;
class QTableView;

class TfmColumnOptions : public QDialog {
  Q_OBJECT
public:
  explicit TfmColumnOptions(QWidget* owner = nullptr);

  // Remembers the grid and lists its columns by index, checked when visible.
  void LoadColumns(QTableView* grid);
  // Makes column i visible exactly when item i is checked.
  void ApplyColumns();
  // Escape and the close box end the dialog with modal result 2.
  void reject() override { done(2); }

  QTableView* ColumnsTree = nullptr;
  QListWidget* clbColumns = nullptr;
  QPushButton* btnOk = nullptr;
  QPushButton* btnCancel = nullptr;
};

// The action: the dialog over the grid, applied when it ends with OK.
void actColumnsExecute(QWidget* owner, QTableView* grid);
