/*
 * A table model over a vector of TBaseRec records that the model owns. CellText builds the cell
 * texts from the records at display time, so an edit made through At needs RowChanged to repaint.
 * Every change to the vector sits between the matching begin/end or layout signals, which keeps
 * views and persistent indexes valid.
 */
#include "databases/TBaseListModel.h"

#include "databases/BaseList.h"

int TBaseListModel::rowCount(const QModelIndex& parent) const {
  // The table is flat: only the invisible root has rows, and any valid parent has none.
  return parent.isValid() ? 0 : int(m_items.size());
}

int TBaseListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QString TBaseListModel::CellText(const TBaseRec& rec, int column) {
  switch (column) {
    case 0: return GetFieldText(rec.Alias);
    case 1: return GetFieldText(rec.Server);
    case 2: return QString::number(rec.Port);
    case 3: return GetFieldText(rec.Path);
    default: return {};
  }
}

QVariant TBaseListModel::data(const QModelIndex& index, int role) const {
  // Rows past the end are refused here because At does no bounds check.
  if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) return {};
  return CellText(At(index.row()), index.column());
}

QVariant TBaseListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char16_t* const titles[] = {u"Псевдоним", u"Сервер", u"Порт", u"База Данных"};
  return section >= 0 && section < 4 ? QString::fromUtf16(titles[section]) : QVariant();
}

void TBaseListModel::Reset(std::vector<TBaseRec> items) {
  beginResetModel();
  m_items = std::move(items);
  endResetModel();
}

int TBaseListModel::Append() {
  const int row = int(m_items.size());
  beginInsertRows({}, row, row);
  m_items.push_back(NewBaseRec());
  endInsertRows();
  return row;
}

void TBaseListModel::Remove(int row) {
  if (row < 0 || row >= rowCount()) return;
  beginRemoveRows({}, row, row);
  m_items.erase(m_items.begin() + row);
  endRemoveRows();
}

void TBaseListModel::RowChanged(int row) {
  if (row >= 0 && row < rowCount()) emit dataChanged(index(row, 0), index(row, 3));
}

void TBaseListModel::Sort(int column, bool descending) {
  const std::vector<int> order = SortedBaseOrder(m_items, column, descending);
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  std::vector<int> newRow(order.size());
  std::vector<TBaseRec> sorted;
  sorted.reserve(order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    // newRow maps an old row to its new one. With order {2, 0, 1}, old row 2 becomes row 0, old
    // row 0 becomes row 1 and old row 1 becomes row 2.
    newRow[size_t(order[i])] = int(i);
    sorted.push_back(m_items[size_t(order[i])]);
  }
  m_items = std::move(sorted);
  // Persistent indexes still carry their old rows, so each is moved through newRow and a selection
  // stays on its entry.
  const QModelIndexList from = persistentIndexList();
  QModelIndexList to;
  to.reserve(from.size());
  for (const QModelIndex& i : from) to.append(index(newRow[size_t(i.row())], i.column()));
  changePersistentIndexList(from, to);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
