#pragma once
// The event grid's model: one row per event record, texts and pictures made on
// demand, a sort permutation kept apart from the records.
#include "browser/EventText.h"
#include "database/TNodeEvtData.h"

#include <QAbstractTableModel>
#include <cstdint>
#include <vector>

class TImageList;

class TEventGridModel : public QAbstractTableModel {
  Q_OBJECT
public:
  explicit TEventGridModel(QObject* parent = nullptr);

  // QAbstractItemModel
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

  // Pictures of columns 0, 2 and 3 (the event image list; not owned).
  void SetImages(TImageList* images);
  TImageList* Images() const { return m_images; }

  // Rows in grid order.
  int RowCount() const { return int(m_order.size()); }
  const TNodeEvtData& Row(int gridRow) const { return m_rows[m_order[size_t(gridRow)]]; }
  const TNodeEvtData* RowPtr(int gridRow) const {
    return gridRow >= 0 && size_t(gridRow) < m_order.size() ? &Row(gridRow) : nullptr;
  }
  // The records in the order they were added, and grid position -> record index.
  const std::vector<TNodeEvtData>& Rows() const { return m_rows; }
  const std::vector<uint32_t>& Order() const { return m_order; }

  // Text of a cell as the grid shows it.
  QString CellText(int gridRow, int column) const;

  // Removes every row (their texts are released with them).
  void Clear();
  void Reserve(size_t rows);
  // Appends rows at the end of the grid; the batch is moved from and left empty.
  void AppendRows(std::vector<TNodeEvtData>&& batch);
  void AppendRow(TNodeEvtData&& row);

  // Update bracket: no view notifications inside it; the outermost EndUpdate
  // sorts once (when automatic sorting is on) and resets the views.
  void BeginUpdate();
  void EndUpdate();
  bool Updating() const { return m_updateCount > 0; }

  // With automatic sorting on, the rows stay sorted by the sort column and
  // direction; switching it on sorts unless an update is open.
  bool AutoSort() const { return m_autoSort; }
  void SetAutoSort(bool on);

  int SortColumn() const { return m_sortColumn; }
  Qt::SortOrder SortDirection() const { return m_sortOrder; }
  // Changes the sort; sorts when automatic sorting is on and no update is open.
  void SetSort(int column, Qt::SortOrder order);
  // A header click: the sort column again reverses the direction, another
  // column becomes the sort column ascending.
  void HeaderClick(int column);
  // Sorts now by the current column and direction, whatever the auto-sort flag.
  void SortNow();

  // Sorts a permutation of rows (positions are indexes into rows) by one column.
  // Rows that compare equal keep their relative order in `order`.
  static void SortPermutation(const std::vector<TNodeEvtData>& rows, std::vector<uint32_t>& order,
                              int column, Qt::SortOrder direction);

signals:
  void SortChanged(int column, Qt::SortOrder order);

private:
  void SortNotify();

  std::vector<TNodeEvtData> m_rows;
  std::vector<uint32_t> m_order;
  TImageList* m_images = nullptr;
  int m_updateCount = 0;
  bool m_autoSort = true;
  bool m_dirty = false; // rows changed since the last sort
  int m_sortColumn = EvtGrid::colDate;
  Qt::SortOrder m_sortOrder = Qt::DescendingOrder;
};
