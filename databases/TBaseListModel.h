#pragma once
// The rows of the registered-databases grid: the entry records themselves,
// texts computed on demand.
#include "databases/TBaseRec.h"

#include <QAbstractTableModel>

#include <vector>

class TBaseListModel : public QAbstractTableModel {
  Q_OBJECT
public:
  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Text of a cell; any other column gives "".
  static QString CellText(const TBaseRec& rec, int column);

  const std::vector<TBaseRec>& Items() const { return m_items; }
  const TBaseRec& At(int row) const { return m_items[size_t(row)]; }
  TBaseRec& At(int row) { return m_items[size_t(row)]; }

  void Reset(std::vector<TBaseRec> items);
  void Clear() { Reset({}); }
  // Appends a zeroed entry; returns its row.
  int Append();
  void Remove(int row);
  // Tells the view that a row's texts changed.
  void RowChanged(int row);
  // Reorders the rows stably; selections and current rows follow their entries.
  void Sort(int column, bool descending);

private:
  std::vector<TBaseRec> m_items;
};
