#include "browser/TfmEvent.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

TfmEvent::TfmEvent(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName(QStringLiteral("fmEvent"));
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowTitle(QStringLiteral("Событие"));
  auto* lay = new QVBoxLayout(this);
  lay->setContentsMargins(0, 0, 0, 0);
  mEvent = new QPlainTextEdit(this);
  mEvent->setObjectName(QStringLiteral("mEvent"));
  mEvent->setReadOnly(true);
  mEvent->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  lay->addWidget(mEvent);
  resize(569, 331);
  if (owner) {
    const QWidget* w = owner->window();
    const QRect g = w->frameGeometry();
    move(g.center() - QPoint(width() / 2, height() / 2));
  }
}

void TfmEvent::SetText(const QString& text) {
  // The edit breaks lines at LF only; a CR of a CR LF pair would show as a glyph.
  QString t = text;
  t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  t.replace(u'\r', u'\n');
  mEvent->setPlainText(t);
}

QString TfmEvent::Text() const { return mEvent->toPlainText(); }
