#include "browser/TEventGridModel.h"
#include "app/core/ImageList.h"

#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <limits>

using namespace EvtGrid;

TEventGridModel::TEventGridModel(QObject* parent) : QAbstractTableModel(parent) {}

int TEventGridModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : RowCount();
}

int TEventGridModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

QString TEventGridModel::CellText(int gridRow, int column) const {
  const TNodeEvtData* r = RowPtr(gridRow);
  if (!r) return QString();
  switch (column) {
  case colDate: return FormatEvtDate(r->EvtDate);
  case colObj: return r->ObjName;
  case colEvt: return r->EvtType;
  case colData: return CleanDataText(r->DataText);
  default: return QString();
  }
}

QVariant TEventGridModel::data(const QModelIndex& index, int role) const {
  // Inside an update bracket a view may still ask for rows it saw before a
  // clear: every access is checked against the current rows.
  const TNodeEvtData* r = index.isValid() ? RowPtr(index.row()) : nullptr;
  if (!r) return QVariant();
  const int col = index.column();
  switch (role) {
  case Qt::DisplayRole:
    if (col == colCat || col >= ColumnCount) return QVariant();
    return CellText(index.row(), col);
  case Qt::DecorationRole: {
    int img = -1;
    if (col == colCat) img = r->CatImageIndex;
    else if (col == colObj) img = r->SrcImageIndex;
    else if (col == colEvt) img = r->EvtImageIndex;
    if (img < 0 || !m_images) return QVariant();
    QPixmap pm = m_images->Pixmap(img);
    if (pm.isNull()) return QVariant();
    return pm;
  }
  default: return QVariant();
  }
}

QVariant TEventGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) return QVariant();
  switch (role) {
  case Qt::DisplayRole: return ColumnCaption(section);
  case Qt::TextAlignmentRole:
    return QVariant::fromValue(Qt::Alignment(
        (section == colDate || section == colData ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter));
  default: return QVariant();
  }
}

Qt::ItemFlags TEventGridModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void TEventGridModel::sort(int column, Qt::SortOrder order) { SetSort(column, order); }

void TEventGridModel::SetImages(TImageList* images) {
  m_images = images;
  if (!Updating() && RowCount() > 0) emit dataChanged(index(0, 0), index(RowCount() - 1, ColumnCount - 1), {Qt::DecorationRole});
}

void TEventGridModel::Clear() {
  if (!Updating()) beginResetModel();
  std::vector<TNodeEvtData>().swap(m_rows);
  std::vector<uint32_t>().swap(m_order);
  m_dirty = false;
  if (!Updating()) endResetModel();
}

void TEventGridModel::Reserve(size_t rows) {
  m_rows.reserve(rows);
  m_order.reserve(rows);
}

void TEventGridModel::AppendRows(std::vector<TNodeEvtData>&& batch) {
  if (batch.empty()) return;
  const size_t first = m_rows.size();
  if (!Updating()) beginInsertRows(QModelIndex(), int(first), int(first + batch.size() - 1));
  if (m_rows.empty()) {
    m_rows = std::move(batch);
  } else {
    m_rows.insert(m_rows.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
  }
  batch.clear();
  m_order.reserve(m_rows.capacity());
  for (size_t i = first; i < m_rows.size(); ++i) m_order.push_back(uint32_t(i));
  m_dirty = true;
  if (!Updating()) {
    endInsertRows();
    if (m_autoSort) SortNotify();
  }
}

void TEventGridModel::AppendRow(TNodeEvtData&& row) {
  const size_t first = m_rows.size();
  if (!Updating()) beginInsertRows(QModelIndex(), int(first), int(first));
  m_rows.push_back(std::move(row));
  m_order.push_back(uint32_t(first));
  m_dirty = true;
  if (!Updating()) {
    endInsertRows();
    if (m_autoSort) SortNotify();
  }
}

void TEventGridModel::BeginUpdate() {
  if (m_updateCount++ == 0) beginResetModel();
}

void TEventGridModel::EndUpdate() {
  if (m_updateCount == 0) return;
  if (--m_updateCount > 0) return;
  if (m_autoSort && m_dirty) {
    SortPermutation(m_rows, m_order, m_sortColumn, m_sortOrder);
    m_dirty = false;
  }
  // Rows arrive in batches, so the vectors grew by doubling; a loaded grid
  // keeps no more than an eighth spare.
  if (m_rows.capacity() - m_rows.size() > m_rows.size() / 8) m_rows.shrink_to_fit();
  if (m_order.capacity() - m_order.size() > m_order.size() / 8) m_order.shrink_to_fit();
  endResetModel();
}

void TEventGridModel::SetAutoSort(bool on) {
  m_autoSort = on;
  if (on && m_dirty && !Updating()) SortNotify();
}

void TEventGridModel::SetSort(int column, Qt::SortOrder order) {
  if (column < 0 || column >= ColumnCount) return;
  const bool changed = column != m_sortColumn || order != m_sortOrder;
  m_sortColumn = column;
  m_sortOrder = order;
  if (changed) {
    m_dirty = true;
    emit SortChanged(column, order);
  }
  if (m_autoSort && m_dirty && !Updating()) SortNotify();
}

void TEventGridModel::HeaderClick(int column) {
  if (column < 0 || column >= ColumnCount) return;
  if (column == m_sortColumn)
    SetSort(column, m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
  else
    SetSort(column, Qt::AscendingOrder);
}

void TEventGridModel::SortNow() {
  if (Updating()) {
    SortPermutation(m_rows, m_order, m_sortColumn, m_sortOrder);
    m_dirty = false;
  } else {
    SortNotify();
  }
}

// Sorts with the views told, keeping their selection and current row on the
// same records.
void TEventGridModel::SortNotify() {
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList from = persistentIndexList();
  std::vector<uint32_t> before;
  if (!from.isEmpty()) before = m_order;
  SortPermutation(m_rows, m_order, m_sortColumn, m_sortOrder);
  m_dirty = false;
  if (!from.isEmpty()) {
    std::vector<uint32_t> posOf(m_rows.size());
    for (size_t p = 0; p < m_order.size(); ++p) posOf[m_order[p]] = uint32_t(p);
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& i : from) {
      if (i.row() >= 0 && size_t(i.row()) < before.size())
        to.append(index(int(posOf[before[size_t(i.row())]]), i.column()));
      else
        to.append(QModelIndex());
    }
    changePersistentIndexList(from, to);
  }
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Every column is sorted by a key taken out of the records once, with the row's
// position before the sort as the final tie-break; that gives exactly the result
// of a stable sort while the sort itself touches only compact keys.
//
// Times are special: two times less than a millisecond apart compare equal, and
// that relation is not transitive (0, 0.6 and 1.2 ms), so no comparator built on
// it is a valid ordering for the standard sorts. The times are therefore sorted
// by their exact values, and then cut into runs: a run starts at a time and takes
// every following time less than a millisecond from that start. Inside a run all
// times compare equal with each other, so the run is put back in its earlier
// relative order. The result is ordered by time wherever times differ by a
// millisecond or more, and rows within a millisecond of their run's start keep
// their order; it is the same whatever the data (NaN times sort first ascending).
void TEventGridModel::SortPermutation(const std::vector<TNodeEvtData>& rows, std::vector<uint32_t>& order,
                                      int column, Qt::SortOrder direction) {
  const size_t n = order.size();
  if (n < 2 || column < 0 || column >= ColumnCount) return;
  const bool desc = direction == Qt::DescendingOrder;
  std::vector<uint32_t> sorted(n);

  if (column == colCat) {
    // Key in the high half (signed order as unsigned), position in the low half.
    std::vector<uint64_t> keys(n);
    for (size_t p = 0; p < n; ++p) {
      if (p + 16 < n) Prefetch(&rows[order[p + 16]]);
      uint32_t k = uint32_t(rows[order[p]].CatImageIndex) ^ 0x80000000u;
      if (desc) k = ~k;
      keys[p] = (uint64_t(k) << 32) | uint32_t(p);
    }
    std::sort(keys.begin(), keys.end());
    for (size_t p = 0; p < n; ++p) sorted[p] = order[uint32_t(keys[p])];
  } else if (column == colDate) {
    struct Key {
      double t;
      uint32_t pos;
    };
    std::vector<Key> keys(n);
    for (size_t p = 0; p < n; ++p) {
      if (p + 16 < n) Prefetch(&rows[order[p + 16]]);
      double t = rows[order[p]].EvtDate;
      if (std::isnan(t)) t = -std::numeric_limits<double>::infinity();
      keys[p] = {desc ? -t : t, uint32_t(p)};
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
      return a.t < b.t || (a.t == b.t && a.pos < b.pos);
    });
    for (size_t i = 0; i < n;) {
      size_t j = i + 1;
      while (j < n && keys[j].t - keys[i].t < OneMSec) ++j; // infinities end a run (inf - inf is NaN)
      if (j - i > 1)
        std::sort(keys.begin() + i, keys.begin() + j, [](const Key& a, const Key& b) { return a.pos < b.pos; });
      i = j;
    }
    for (size_t p = 0; p < n; ++p) sorted[p] = order[keys[p].pos];
  } else {
    struct Key {
      const char16_t* s;
      uint32_t len;
      uint32_t pos;
    };
    std::vector<Key> keys(n);
    for (size_t p = 0; p < n; ++p) {
      if (p + 16 < n) Prefetch(&rows[order[p + 16]]);
      const TNodeEvtData& r = rows[order[p]];
      const QString& s = column == colObj ? r.ObjName : (column == colEvt ? r.EvtType : r.DataText);
      keys[p] = {reinterpret_cast<const char16_t*>(s.constData()), uint32_t(s.size()), uint32_t(p)};
    }
    auto less = [desc](const Key& a, const Key& b) {
      const int c = CompareUpper(a.s, a.len, b.s, b.len);
      if (c != 0) return desc ? c > 0 : c < 0;
      return a.pos < b.pos;
    };
    std::sort(keys.begin(), keys.end(), less);
    for (size_t p = 0; p < n; ++p) sorted[p] = order[keys[p].pos];
  }
  order.swap(sorted);
}
