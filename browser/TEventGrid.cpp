/*
 * Sets up the event table view over its own TEventGridModel and adds the behaviour around it:
 * header clicks handed to the model with the sort indicator kept in step, nested update brackets,
 * selection read in grid-row order, clipboard copy, a window for data texts too wide for their
 * column, and a data column stretched to fill the viewport. The delegate paints overflowing data
 * cells with a marker at their right edge, using the same width test as the grid.
 */
#include "browser/TEventGrid.h"
#include "app/core/ImageList.h"
#include "app/core/UFunc.h"
#include "browser/GridOutput.h"
#include "browser/TEventGridModel.h"
#include "browser/TfmEvent.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

using namespace EvtGrid;

namespace {
// Starting widths in pixels by column index, from the category column to the data column.
const int StartWidths[ColumnCount] = {35, 120, 180, 200, 165};
constexpr int MinColumnWidth = 10;
} // namespace

TEventGrid::TEventGrid(QWidget* parent) : QTableView(parent), m_model(new TEventGridModel(this)) {
  setObjectName(QStringLiteral("vtEvent"));
  setModel(m_model);
  setItemDelegate(new TEventGridDelegate(this));
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  setShowGrid(false);
  setIconSize(QSize(16, 16));
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

  QHeaderView* vh = verticalHeader();
  vh->hide();
  vh->setSectionResizeMode(QHeaderView::Fixed);
  vh->setDefaultSectionSize(18);

  QHeaderView* h = horizontalHeader();
  QFont f = h->font();
  f.setBold(true);
  h->setFont(f);
  h->setSectionsMovable(false);
  h->setSectionsClickable(true);
  h->setHighlightSections(false);
  h->setStretchLastSection(false);
  h->setMinimumSectionSize(MinColumnWidth);
  h->setSortIndicatorShown(true);
  for (int c = 0; c < ColumnCount; ++c) {
    // Only the category column has a fixed width; the others can be dragged.
    h->setSectionResizeMode(c, c == colCat ? QHeaderView::Fixed : QHeaderView::Interactive);
    h->resizeSection(c, StartWidths[c]);
  }
  connect(h, &QHeaderView::sectionClicked, this, [this](int section) {
    m_model->HeaderClick(section);
    SyncSortIndicator(); // also undoes the header's own flip when the model refused
  });
  connect(m_model, &TEventGridModel::SortChanged, this, [this] { SyncSortIndicator(); });
  SyncSortIndicator();
}

void TEventGrid::SyncSortIndicator() {
  horizontalHeader()->setSortIndicator(m_model->SortColumn(), m_model->SortDirection());
}

void TEventGrid::SetEvtImages(TImageList* images) { m_model->SetImages(images); }

void TEventGrid::BeginUpdate() {
  // Painting is switched off only when the model is not already updating and back on only once it
  // no longer is, so inner pairs leave the widget's setting alone.
  if (!m_model->Updating()) setUpdatesEnabled(false);
  m_model->BeginUpdate();
}

void TEventGrid::EndUpdate() {
  m_model->EndUpdate();
  if (!m_model->Updating()) setUpdatesEnabled(true);
}

std::vector<int> TEventGrid::VisibleColumnsByPosition() const {
  std::vector<int> cols;
  const QHeaderView* h = horizontalHeader();
  // Walks the header's visual positions, so the columns come in screen order, hidden ones left
  // out.
  for (int v = 0; v < h->count(); ++v) {
    const int c = h->logicalIndex(v);
    if (c >= 0 && !isColumnHidden(c)) cols.push_back(c);
  }
  return cols;
}

std::vector<int> TEventGrid::VisibleColumnsByIndex() const {
  std::vector<int> cols;
  for (int c = 0; c < m_model->columnCount(); ++c)
    if (!isColumnHidden(c)) cols.push_back(c);
  return cols;
}

std::vector<int> TEventGrid::SelectedRows() const {
  std::vector<int> rows;
  const QItemSelectionModel* sm = selectionModel();
  if (!sm) return rows;
  const int n = m_model->RowCount();
  // Marks rows instead of collecting them, so overlapping ranges count a row once and the result
  // comes out ascending; range bounds are clipped to the model's rows.
  std::vector<bool> mark(size_t(n), false);
  size_t count = 0;
  for (const QItemSelectionRange& r : sm->selection()) {
    const int top = std::max(0, r.top()), bottom = std::min(n - 1, r.bottom());
    for (int i = top; i <= bottom; ++i)
      if (!mark[size_t(i)]) {
        mark[size_t(i)] = true;
        ++count;
      }
  }
  rows.reserve(count);
  // Stops as soon as every marked row has been collected.
  for (int i = 0; i < n && rows.size() < count; ++i)
    if (mark[size_t(i)]) rows.push_back(i);
  return rows;
}

int TEventGrid::FirstSelectedRow() const {
  const QItemSelectionModel* sm = selectionModel();
  if (!sm) return -1;
  int first = -1;
  // The smallest top among valid ranges that start inside the model, or -1 when there is none.
  for (const QItemSelectionRange& r : sm->selection())
    if (r.isValid() && r.top() < m_model->RowCount() && (first < 0 || r.top() < first)) first = std::max(0, r.top());
  return first;
}

int TEventGrid::DataTextWidth(const QString& dataText, const QFont& font) {
  // Width of the text after its round trip through ToAnsi and FromAnsi, in the given font's
  // metrics.
  return QFontMetrics(font).horizontalAdvance(FromAnsi(ToAnsi(dataText)));
}

bool TEventGrid::DataOverflows(int gridRow) const {
  const TNodeEvtData* r = m_model->RowPtr(gridRow);
  if (!r || r->DataText.isEmpty()) return false;
  return DataTextWidth(r->DataText, font()) > columnWidth(colData);
}

QString TEventGrid::CopyText() const {
  return BuildCopyText(*m_model, SelectedRows(), VisibleColumnsByPosition());
}

bool TEventGrid::CopyToClipboard() {
  const QString text = CopyText();
  if (text.isEmpty()) return false;
  QApplication::clipboard()->setText(text);
  return true;
}

TfmEvent* TEventGrid::OpenEventWindow(const QModelIndex& index) {
  if (!index.isValid() || index.column() != colData) return nullptr;
  const TNodeEvtData* r = m_model->RowPtr(index.row());
  if (!r) return nullptr;
  // Measured in the default font of a fresh drawing surface, not the grid's.
  if (DataTextWidth(r->DataText, QFont()) <= columnWidth(colData)) return nullptr;
  // Reached only when the text is wider than the data column: with the column 165 pixels wide, a
  // text measuring 200 opens the window, one measuring 160 returned nullptr above.
  auto* fm = new TfmEvent(window());
  fm->SetText(r->DataText);
  fm->show();
  // The window has the top-level window as parent and is shown without blocking; listeners get it
  // through EventWindowOpened.
  emit EventWindowOpened(fm);
  return fm;
}

void TEventGrid::AdjustDataColumn() {
  if (isColumnHidden(colData)) return;
  int others = 0;
  for (int c = 0; c < ColumnCount; ++c)
    if (c != colData && !isColumnHidden(c)) others += columnWidth(c);
  // Gives the data column what the viewport leaves: 800 pixels wide with the other columns at 35,
  // 120, 180 and 200 sets 800 - 535 = 265, but never below 10.
  setColumnWidth(colData, std::max(MinColumnWidth, viewport()->width() - others));
}

void TEventGrid::keyPressEvent(QKeyEvent* e) {
  const bool ctrl = e->modifiers() & Qt::ControlModifier;
  // The C key also under a Cyrillic layout, where it yields "С".
  if (ctrl && (e->key() == Qt::Key_C || e->key() == 0x0421)) {
    CopyToClipboard();
    e->accept();
    return;
  }
  // Any other key combination bound to Copy is swallowed, so the view's own copy never runs.
  if (e->matches(QKeySequence::Copy)) { // no other copy than the one above
    e->accept();
    return;
  }
  QTableView::keyPressEvent(e);
}

void TEventGrid::mousePressEvent(QMouseEvent* e) {
  // A right click is consumed here and never passed to the base view; it only moves the current
  // row, selecting that row alone when it was outside the selection.
  if (e->button() == Qt::RightButton) {
    const QModelIndex idx = indexAt(e->position().toPoint());
    if (idx.isValid()) {
      QItemSelectionModel* sm = selectionModel();
      // A row already in the selection keeps it, so the context menu acts on all.
      if (sm->isRowSelected(idx.row(), QModelIndex()))
        sm->setCurrentIndex(idx, QItemSelectionModel::NoUpdate);
      else
        sm->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    e->accept();
    return;
  }
  QTableView::mousePressEvent(e);
}

void TEventGrid::mouseDoubleClickEvent(QMouseEvent* e) {
  // The base handling runs first; only a left double click then tries the data window, which
  // itself checks the column and width.
  QTableView::mouseDoubleClickEvent(e);
  if (e->button() == Qt::LeftButton) OpenEventWindow(indexAt(e->position().toPoint()));
}

void TEventGrid::resizeEvent(QResizeEvent* e) {
  QTableView::resizeEvent(e);
  // Resizing the view refits the data column, as showing does below.
  AdjustDataColumn();
}

void TEventGrid::showEvent(QShowEvent* e) {
  QTableView::showEvent(e);
  AdjustDataColumn();
}

TEventGridDelegate::TEventGridDelegate(TEventGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

void TEventGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
  if (index.column() != colData) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  const TNodeEvtData* r = m_grid->Model()->RowPtr(index.row());
  // The same overflow test as DataOverflows, but in the painter's font from the option.
  const bool overflow = r && !r->DataText.isEmpty() &&
                        TEventGrid::DataTextWidth(r->DataText, option.font) > m_grid->columnWidth(colData);
  if (!overflow) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  const TImageList* il = m_grid->MainImages();
  // Without an image list the marker room is taken as 16 pixels.
  const int pw = il ? il->Width() : 16;
  // The background spans the whole cell; only the text gives room to the marker.
  QStyleOptionViewItem full = option;
  initStyleOption(&full, index);
  full.text.clear();
  const QWidget* w = option.widget;
  QStyle* style = w ? w->style() : QApplication::style();
  style->drawPrimitive(QStyle::PE_PanelItemViewItem, &full, painter, w);
  QStyleOptionViewItem narrow = option;
  // The text is drawn two marker widths short of the cell's right edge: a 165-pixel cell with
  // 16-pixel images leaves 133 for the text.
  narrow.rect.setWidth(std::max(0, option.rect.width() - 2 * pw));
  QStyledItemDelegate::paint(painter, narrow, index);
  if (il) {
    const QPixmap pm = il->Pixmap(MarkerImage);
    // The marker goes into the freed strip, one pixel below the cell's top.
    if (!pm.isNull())
      painter->drawPixmap(option.rect.x() + option.rect.width() - 2 * pw, option.rect.top() + 1, pm);
  }
}
