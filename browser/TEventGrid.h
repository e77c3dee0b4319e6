#pragma once
// The event grid `vtEvent`: a table view over TEventGridModel with header
// sorting, the overflow marker of the data column, the event window on a
// double click and the clipboard copy of the selected rows.
#include <QStyledItemDelegate>
#include <QTableView>
#include <vector>

class TEventGridModel;
class TImageList;
class TfmEvent;

class TEventGrid : public QTableView {
  Q_OBJECT
public:
  explicit TEventGrid(QWidget* parent = nullptr);

  TEventGridModel* Model() const { return m_model; }
  // Pictures of the cells (the event image list) and of the overflow marker
  // (picture 11 of the main image list); neither is owned.
  void SetEvtImages(TImageList* images);
  void SetMainImages(TImageList* images) { m_mainImages = images; viewport()->update(); }
  TImageList* MainImages() const { return m_mainImages; }

  // Update bracket around a load: no painting, one sort at the end.
  void BeginUpdate();
  void EndUpdate();

  // Visible columns in position order (copy) and in index order (export).
  std::vector<int> VisibleColumnsByPosition() const;
  std::vector<int> VisibleColumnsByIndex() const;
  // Selected grid rows in grid order; the first of them or -1.
  std::vector<int> SelectedRows() const;
  int FirstSelectedRow() const;

  // Width of a data text as the overflow test measures it: the text in the
  // 8-bit code page, drawn in the given font.
  static int DataTextWidth(const QString& dataText, const QFont& font);
  // The data text of a grid row is wider than column 4 (in the cell font).
  bool DataOverflows(int gridRow) const;

  // Text Ctrl+C puts on the clipboard; empty when no row is selected.
  QString CopyText() const;
  // Puts CopyText on the clipboard; false (clipboard untouched) when nothing is selected.
  bool CopyToClipboard();
  // Double click on a cell: opens the event window for an overflowing data
  // text of column 4 and returns it; otherwise nullptr.
  TfmEvent* OpenEventWindow(const QModelIndex& index);

  // Gives column 4 the width left over by the other visible columns.
  void AdjustDataColumn();

signals:
  void EventWindowOpened(TfmEvent* window);

protected:
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void showEvent(QShowEvent* e) override;

private:
  void SyncSortIndicator();

  TEventGridModel* m_model;
  TImageList* m_mainImages = nullptr;
  bool m_updating = false;
};

// Paints the data column with the overflow marker.
class TEventGridDelegate : public QStyledItemDelegate {
  Q_OBJECT
public:
  explicit TEventGridDelegate(TEventGrid* grid);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  static constexpr int MarkerImage = 11;

private:
  TEventGrid* m_grid;
};
