#pragma once
// A window of its own showing one event's whole data text.
#include <QWidget>

class QPlainTextEdit;

class TfmEvent : public QWidget {
  Q_OBJECT
public:
  // Owned by `owner` (the main window), placed in its centre; deletes itself on close.
  explicit TfmEvent(QWidget* owner);
  void SetText(const QString& text);
  QString Text() const;

  QPlainTextEdit* mEvent = nullptr;
};
