/*
 * Draws the program's small pictures in code at start-up, either on transparent 16×16 canvases or
 * taken from the current style's standard icons. FillMainImages and FillCustomImages append them
 * to an image list in a fixed order, and callers pick pictures by that position, so reordering or
 * inserting an entry shifts every later index. GeneralEventPicture draws a round "!" at any
 * requested size.
 */
#include "app/ui/Pictures.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace {
// Every picture starts from a fully transparent 16×16 pixmap so only the drawn strokes show over
// the background.
QPixmap Canvas() {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  return pm;
}

// The icon comes from the application's current style, so its look follows whatever style is in
// use.
QPixmap Standard(QStyle::StandardPixmap sp) {
  return QApplication::style()->standardIcon(sp).pixmap(16, 16);
}

QPixmap Gear() {
  QPixmap pm = Canvas();
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(60, 60, 70), 1.2));
  p.setBrush(QColor(150, 155, 170));
  // Eight teeth, one every 45 degrees: each is drawn in a frame moved to the centre (8,8) and
  // rotated, as a 3×4 rectangle from 7.5 to 3.5 pixels above the centre; save/restore undoes the
  // move and rotation before the next tooth.
  for (int i = 0; i < 8; ++i) {
    p.save();
    p.translate(8, 8);
    p.rotate(i * 45);
    p.drawRect(QRectF(-1.5, -7.5, 3, 4));
    p.restore();
  }
  p.drawEllipse(QPointF(8, 8), 5, 5);
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(8, 8), 2, 2);
  return pm;
}

QPixmap Printer() {
  QPixmap pm = Canvas();
  QPainter p(&pm);
  p.setPen(QColor(50, 50, 50));
  p.setBrush(Qt::white);
  p.drawRect(4, 1, 8, 5);
  p.setBrush(QColor(120, 120, 130));
  p.drawRect(1, 6, 14, 6);
  p.setBrush(Qt::white);
  p.drawRect(4, 10, 8, 5);
  return pm;
}

QPixmap Export() {
  QPixmap pm = Canvas();
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(40, 90, 40));
  p.setBrush(QColor(230, 245, 230));
  p.drawRect(1, 1, 10, 14);
  p.setPen(QColor(40, 120, 40));
  // Text lines on the page at y = 4, 7, 10 and 13.
  for (int y = 4; y < 14; y += 3) p.drawLine(3, y, 9, y);
  QPainterPath arrow;
  arrow.moveTo(8, 8);
  arrow.lineTo(12, 8);
  arrow.lineTo(12, 5);
  arrow.lineTo(16, 9.5);
  arrow.lineTo(12, 14);
  arrow.lineTo(12, 11);
  arrow.lineTo(8, 11);
  arrow.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(30, 140, 30));
  p.drawPath(arrow);
  return pm;
}

QPixmap Columns() {
  QPixmap pm = Canvas();
  QPainter p(&pm);
  p.setPen(QColor(40, 60, 110));
  p.setBrush(Qt::white);
  p.drawRect(0, 2, 15, 12);
  p.fillRect(1, 3, 14, 3, QColor(120, 150, 210));
  p.drawLine(5, 2, 5, 14);
  p.drawLine(10, 2, 10, 14);
  return pm;
}

QPixmap Overflow() {
  QPixmap pm = Canvas();
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(30, 80, 200));
  // Two right-pointing triangles 5 pixels wide, spanning x 3..8 and 8..13.
  for (int x : {3, 8}) {
    QPainterPath t;
    t.moveTo(x, 4);
    t.lineTo(x + 5, 8);
    t.lineTo(x, 12);
    t.closeSubpath();
    p.drawPath(t);
  }
  return pm;
}

QPixmap Clock() {
  QPixmap pm = Canvas();
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(40, 40, 80), 1.2));
  p.setBrush(Qt::white);
  p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
  p.drawLine(QPointF(8, 8), QPointF(8, 3.5));
  p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
  return pm;
}

QPixmap Refresh() {
  QPixmap pm = Canvas();
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(20, 120, 40), 2));
  // Arc angles are in sixteenths of a degree: the arc starts at 30 degrees and runs 280, leaving
  // an 80-degree gap at the upper right where the arrow head is drawn.
  p.drawArc(QRectF(2.5, 2.5, 11, 11), 30 * 16, 280 * 16);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(20, 120, 40));
  QPainterPath t;
  t.moveTo(15, 3);
  t.lineTo(15, 8);
  t.lineTo(10, 6);
  t.closeSubpath();
  p.drawPath(t);
  return pm;
}

// Roots of the filter tree: a signal mast, a folder of labels, a lightning bolt.
QPixmap RootSources() {
  QPixmap pm = Canvas();
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(7, 6, 2, 10, QColor(60, 60, 60));
  p.setPen(QColor(30, 30, 30));
  p.setBrush(QColor(40, 40, 40));
  p.drawRoundedRect(QRectF(4, 0.5, 8, 7), 3, 3);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(230, 40, 40));
  p.drawEllipse(QPointF(6.5, 4), 1.6, 1.6);
  p.setBrush(QColor(40, 200, 60));
  p.drawEllipse(QPointF(9.5, 4), 1.6, 1.6);
  return pm;
}

QPixmap RootCategories() {
  QPixmap pm = Canvas();
  QPainter p(&pm);
  p.setPen(QColor(150, 110, 20));
  p.setBrush(QColor(250, 210, 90));
  p.drawRect(1, 4, 14, 10);
  p.drawRect(1, 2, 6, 2);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(220, 60, 60));
  p.drawRect(3, 7, 3, 3);
  p.setBrush(QColor(60, 120, 220));
  p.drawRect(7, 7, 3, 3);
  p.setBrush(QColor(60, 180, 80));
  p.drawRect(11, 7, 3, 3);
  return pm;
}

QPixmap RootEventClasses() {
  QPixmap pm = Canvas();
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath bolt;
  bolt.moveTo(9, 0.5);
  bolt.lineTo(3, 9);
  bolt.lineTo(7.5, 9);
  bolt.lineTo(6, 15.5);
  bolt.lineTo(13, 6.5);
  bolt.lineTo(8.5, 6.5);
  bolt.closeSubpath();
  p.setPen(QColor(150, 100, 0));
  p.setBrush(QColor(255, 200, 30));
  p.drawPath(bolt);
  return pm;
}
}  // namespace

QPixmap GeneralEventPicture(int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QColor(30, 60, 140));
  p.setBrush(QColor(90, 140, 230));
  p.drawEllipse(QRectF(0.5, 0.5, size - 1, size - 1));
  p.setPen(Qt::white);
  QFont f = p.font();
  f.setBold(true);
  // The "!" is three quarters of the picture high, 12 pixels for size 16.
  f.setPixelSize(size * 3 / 4);
  p.setFont(f);
  p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QStringLiteral("!"));
  return pm;
}

// Each picture's index is its position in this sequence, and the main window asks the list for
// pictures by those numbers.
void FillMainImages(TImageList& il) {
  il.Add(Gear());                                        // 0 settings
  il.Add(Refresh());                                     // 1 auto-update
  il.Add(Standard(QStyle::SP_DialogApplyButton));        // 2 apply
  il.Add(Standard(QStyle::SP_MessageBoxInformation));    // 3 about
  il.Add(Printer());                                     // 4 print
  il.Add(Standard(QStyle::SP_DialogSaveButton));         // 5 save data
  il.Add(Clock());                                       // 6 filter panel
  il.Add(Standard(QStyle::SP_DialogCloseButton));        // 7 exit
  il.Add(Standard(QStyle::SP_FileDialogContentsView));   // 8 modes
  il.Add(Export());                                      // 9 export
  il.Add(Columns());                                     // 10 columns
  il.Add(Overflow());                                    // 11 text does not fit
}

// Appended in this order, the three roots take indices 0..2, which the main window copies to the
// front of its event picture list.
void FillCustomImages(TImageList& il) {
  il.Add(RootSources());
  il.Add(RootCategories());
  il.Add(RootEventClasses());
}
