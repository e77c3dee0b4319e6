#pragma once
#include <QList>
#include <QPixmap>

// A list of small pictures of one size, addressed by index (the grid, the
// filter tree and the tool bars all draw from such lists).
class TImageList {
public:
  explicit TImageList(int width = 16, int height = 16) : m_w(width), m_h(height) {}
  int Width() const { return m_w; }
  int Height() const { return m_h; }
  int Count() const { return int(m_items.size()); }
  // Scales a picture of another size to the list's size; returns its index.
  int Add(const QPixmap& pm) {
    m_items.append(pm.size() == QSize(m_w, m_h) ? pm
                   : pm.scaled(m_w, m_h, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return int(m_items.size()) - 1;
  }
  QPixmap Pixmap(int index) const {
    return index >= 0 && index < m_items.size() ? m_items.at(index) : QPixmap();
  }
  void Clear() { m_items.clear(); }
private:
  int m_w, m_h;
  QList<QPixmap> m_items;
};
