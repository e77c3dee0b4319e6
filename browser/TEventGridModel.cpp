#include "browser/TEventGridModel.h"
#include "app/core/ImageList.h"

#include <QPixmap>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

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

namespace {

const QString& ColumnText(const TNodeEvtData& r, int column) {
  return column == colObj ? r.ObjName : (column == colEvt ? r.EvtType : r.DataText);
}

// Object and event names of most rows share one string buffer per distinct name.
// Such a column is sorted by rank: the distinct texts (told apart by buffer) are
// sorted once, texts equal after upper-casing get equal ranks, and a counting
// sort by rank, stable in the starting order, gives the order of the comparison
// sort with the position as tie-break. Returns false, having changed nothing,
// when the texts are mostly distinct and ranks would not pay.
bool SortByTextRank(const std::vector<TNodeEvtData>& rows, const std::vector<uint32_t>& order, int column,
                    bool desc, std::vector<uint32_t>& sorted) {
  struct Text {
    const char16_t* s;
    uint32_t len;
  };
  const size_t n = order.size();
  const size_t maxDistinct = n / 4 + 16;
  // A sample first: a column of distinct texts is left to the comparison sort
  // without hashing every row.
  {
    constexpr size_t Sample = 1024;
    if (n >= 4 * Sample) {
      std::vector<const char16_t*> seen;
      seen.reserve(Sample);
      for (size_t k = 0; k < Sample; ++k)
        seen.push_back(reinterpret_cast<const char16_t*>(ColumnText(rows[order[k * (n / Sample)]], column).constData()));
      std::sort(seen.begin(), seen.end());
      const size_t distinct = size_t(std::unique(seen.begin(), seen.end()) - seen.begin());
      if (distinct > Sample / 4) return false;
    }
  }
  // Buffer (start and length) -> distinct text number, open addressing.
  std::vector<Text> texts;
  texts.reserve(1024);
  size_t cap = 4096;
  std::vector<uint32_t> table(cap, UINT32_MAX);
  std::vector<uint32_t> ids(n);
  auto slotOf = [](const char16_t* s, uint32_t len, size_t mask) {
    uint64_t h = (uint64_t(reinterpret_cast<uintptr_t>(s)) ^ (uint64_t(len) << 48)) * 0x9E3779B97F4A7C15ull;
    return size_t(h >> 32) & mask;
  };
  for (size_t p = 0; p < n; ++p) {
    if (p + 16 < n) Prefetch(&rows[order[p + 16]]);
    const QString& str = ColumnText(rows[order[p]], column);
    const char16_t* s = reinterpret_cast<const char16_t*>(str.constData());
    const uint32_t len = uint32_t(str.size());
    size_t i = slotOf(s, len, cap - 1);
    while (table[i] != UINT32_MAX && (texts[table[i]].s != s || texts[table[i]].len != len)) i = (i + 1) & (cap - 1);
    uint32_t id = table[i];
    if (id == UINT32_MAX) {
      if (texts.size() >= maxDistinct) return false;
      id = table[i] = uint32_t(texts.size());
      texts.push_back({s, len});
      if (texts.size() * 2 > cap) { // keep the table at most half full
        cap *= 2;
        std::vector<uint32_t>(cap, UINT32_MAX).swap(table);
        for (uint32_t t = 0; t < texts.size(); ++t) {
          size_t j = slotOf(texts[t].s, texts[t].len, cap - 1);
          while (table[j] != UINT32_MAX) j = (j + 1) & (cap - 1);
          table[j] = t;
        }
      }
    }
    ids[p] = id;
  }
  // Ranks of the distinct texts.
  std::vector<uint32_t> byText(texts.size());
  for (uint32_t t = 0; t < byText.size(); ++t) byText[t] = t;
  std::sort(byText.begin(), byText.end(), [&texts](uint32_t a, uint32_t b) {
    return CompareUpper(texts[a].s, texts[a].len, texts[b].s, texts[b].len) < 0;
  });
  std::vector<uint32_t> rank(texts.size());
  uint32_t ranks = 0;
  for (size_t k = 0; k < byText.size(); ++k) {
    const Text& t = texts[byText[k]];
    if (k > 0) {
      const Text& prev = texts[byText[k - 1]];
      if (CompareUpper(prev.s, prev.len, t.s, t.len) != 0) ++ranks;
    }
    rank[byText[k]] = ranks;
  }
  ++ranks;
  if (desc)
    for (uint32_t& r : rank) r = ranks - 1 - r;
  // Counting sort by rank, stable in the starting order.
  std::vector<uint32_t> start(size_t(ranks) + 1, 0);
  for (size_t p = 0; p < n; ++p) ++start[rank[ids[p]] + 1];
  for (size_t r = 1; r <= ranks; ++r) start[r] += start[r - 1];
  for (size_t p = 0; p < n; ++p) sorted[start[rank[ids[p]]]++] = order[p];
  return true;
}

} // namespace

namespace {

// Orders doubles as unsigned integers (both zeros alike; no NaN comes here).
inline uint64_t OrderedBits(double t) {
  if (t == 0) t = 0;
  uint64_t b;
  std::memcpy(&b, &t, sizeof b);
  return (b & 0x8000000000000000ull) ? ~b : (b | 0x8000000000000000ull);
}

} // namespace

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
    // Few distinct categories: a counting sort, stable in the starting order.
    int32_t lo = std::numeric_limits<int32_t>::max(), hi = std::numeric_limits<int32_t>::min();
    std::vector<int32_t> keys(n);
    for (size_t p = 0; p < n; ++p) {
      if (p + 16 < n) Prefetch(&rows[order[p + 16]]);
      const int32_t k = rows[order[p]].CatImageIndex;
      keys[p] = k;
      lo = std::min(lo, k);
      hi = std::max(hi, k);
    }
    const uint64_t span = uint64_t(int64_t(hi) - int64_t(lo)) + 1;
    if (span <= n + 1024) {
      std::vector<uint32_t> start(size_t(span) + 1, 0);
      for (size_t p = 0; p < n; ++p) {
        const size_t b = size_t(desc ? int64_t(hi) - keys[p] : int64_t(keys[p]) - lo);
        ++start[b + 1];
      }
      for (size_t b = 1; b <= span; ++b) start[b] += start[b - 1];
      for (size_t p = 0; p < n; ++p) {
        const size_t b = size_t(desc ? int64_t(hi) - keys[p] : int64_t(keys[p]) - lo);
        sorted[start[b]++] = order[p];
      }
    } else {
      // Key in the high half (signed order as unsigned), position in the low half.
      std::vector<uint64_t> wide(n);
      for (size_t p = 0; p < n; ++p) {
        uint32_t k = uint32_t(keys[p]) ^ 0x80000000u;
        if (desc) k = ~k;
        wide[p] = (uint64_t(k) << 32) | uint32_t(p);
      }
      std::sort(wide.begin(), wide.end());
      for (size_t p = 0; p < n; ++p) sorted[p] = order[uint32_t(wide[p])];
    }
  } else if (column == colDate) {
    // The times by position; the sort moves positions only (little fresh
    // memory: on a loaded machine first touching it costs more than sorting).
    std::unique_ptr<double[]> times(new double[n]);
    for (size_t p = 0; p < n; ++p) {
      if (p + 16 < n) Prefetch(&rows[order[p + 16]]);
      double t = rows[order[p]].EvtDate;
      if (std::isnan(t)) t = -std::numeric_limits<double>::infinity();
      times[p] = desc ? -t : t;
    }
    // Least significant digit first radix sort: stable, so equal times stay in
    // position order; digits every time shares (the high bits of one week) are
    // skipped. One pass counts all four digits.
    std::vector<uint32_t> count(4 * 65536, 0u);
    for (size_t p = 0; p < n; ++p) {
      const uint64_t b = OrderedBits(times[p]);
      ++count[b & 0xFFFF];
      ++count[65536 + ((b >> 16) & 0xFFFF)];
      ++count[2 * 65536 + ((b >> 32) & 0xFFFF)];
      ++count[3 * 65536 + (b >> 48)];
    }
    uint32_t* pos = sorted.data();
    for (size_t p = 0; p < n; ++p) pos[p] = uint32_t(p);
    std::unique_ptr<uint32_t[]> tmp;
    uint32_t* from = pos;
    for (int digit = 0; digit < 4; ++digit) {
      const int shift = 16 * digit;
      uint32_t* c = count.data() + size_t(digit) * 65536;
      if (c[(OrderedBits(times[0]) >> shift) & 0xFFFF] == n) continue;
      if (!tmp) tmp.reset(new uint32_t[n]);
      uint32_t* to = from == pos ? tmp.get() : pos;
      uint32_t sum = 0;
      for (size_t d = 0; d < 65536; ++d) {
        const uint32_t here = c[d];
        c[d] = sum;
        sum += here;
      }
      for (size_t p = 0; p < n; ++p) {
        const uint32_t q = from[p];
        to[c[(OrderedBits(times[q]) >> shift) & 0xFFFF]++] = q;
      }
      from = to;
    }
    if (from != pos) std::copy(from, from + n, pos);
    for (size_t i = 0; i < n;) {
      size_t j = i + 1;
      while (j < n && times[pos[j]] - times[pos[i]] < OneMSec) ++j; // infinities end a run (inf - inf is NaN)
      if (j - i > 1) std::sort(pos + i, pos + j);
      i = j;
    }
    for (size_t p = 0; p < n; ++p) pos[p] = order[pos[p]];
  } else if (!SortByTextRank(rows, order, column, desc, sorted)) {
    struct Key {
      const char16_t* s;
      uint32_t len;
      uint32_t pos;
    };
    std::vector<Key> keys(n);
    for (size_t p = 0; p < n; ++p) {
      if (p + 16 < n) Prefetch(&rows[order[p + 16]]);
      const TNodeEvtData& r = rows[order[p]];
      const QString& s = ColumnText(r, column);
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
