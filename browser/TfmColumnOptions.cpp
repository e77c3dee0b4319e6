/*
 * Builds a fixed-size dialog that lists a table view's columns as checkable items, checked when
 * the column is visible. actColumnsExecute loads the grid, runs the dialog modally and writes the
 * check states back as hidden or shown only when OK ends it. LoadColumns must run before
 * ApplyColumns, because it stores the grid that ApplyColumns changes.
 */
#include "browser/TfmColumnOptions.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <memory>

TfmColumnOptions::TfmColumnOptions(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("fmColumnOptions"));
  setWindowTitle(QStringLiteral("Видимость колонок"));
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setFixedSize(275, 252);

  clbColumns = new QListWidget(this);
  clbColumns->setObjectName(QStringLiteral("clbColumns"));
  clbColumns->setToolTip(QStringLiteral("Список колонок"));
  clbColumns->setUniformItemSizes(true);

  btnOk = new QPushButton(QStringLiteral("ОК"), this);
  btnOk->setObjectName(QStringLiteral("btnOk"));
  btnOk->setToolTip(QStringLiteral("Применить"));
  btnOk->setDefault(true);
  btnCancel = new QPushButton(QStringLiteral("Отмена"), this);
  btnCancel->setObjectName(QStringLiteral("btnCancel"));
  btnCancel->setToolTip(QStringLiteral("Отменить"));
  // OK ends exec with 1 and Cancel with 2; only 1 applies, so any other way of closing leaves the
  // columns unchanged.
  connect(btnOk, &QPushButton::clicked, this, [this] { done(1); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  auto* lay = new QVBoxLayout(this);
  lay->addWidget(clbColumns, 1);
  lay->addLayout(buttons);
}

void TfmColumnOptions::LoadColumns(QTableView* grid) {
  ColumnsTree = grid;
  // Cleared before the null checks, so a grid without a model yields an empty list and
  // ApplyColumns then hides nothing.
  clbColumns->clear();
  if (!grid || !grid->model()) return;
  const QAbstractItemModel* m = grid->model();
  for (int c = 0; c < m->columnCount(); ++c) {
    auto* item = new QListWidgetItem(m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), clbColumns);
    item->setData(Qt::UserRole, c);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(grid->isColumnHidden(c) ? Qt::Unchecked : Qt::Checked);
    item->setSizeHint(QSize(item->sizeHint().width(), 21));
  }
}

void TfmColumnOptions::ApplyColumns() {
  if (!ColumnsTree) return;
  // The list position serves as the column index, which holds because LoadColumns adds one item
  // per model column in index order.
  for (int i = 0; i < clbColumns->count(); ++i)
    ColumnsTree->setColumnHidden(i, clbColumns->item(i)->checkState() != Qt::Checked);
}

void actColumnsExecute(QWidget* owner, QTableView* grid) {
  std::unique_ptr<TfmColumnOptions> dlg(new TfmColumnOptions(owner));
  dlg->LoadColumns(grid);
  if (dlg->exec() == 1) dlg->ApplyColumns();
}
