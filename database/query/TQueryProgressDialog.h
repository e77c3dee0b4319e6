#pragma once
// The main window's progress window of an event query ("Загрузка данных"), as
// the query run drives it: modeless, centred on its parent, with a Cancel button.
#include "database/query/TEventQueryRunner.h"

class QProgressDialog;
class QWidget;

class TQueryProgressDialog : public TEventQueryProgress {
public:
  // The dialog is made on first use and belongs to parent.
  explicit TQueryProgressDialog(QWidget* parent);

  void Start(int maximum) override;
  void Step(int position, const QString& text) override;
  void Flush() override;
  bool Cancelled() const override;
  void Close() override;

  QProgressDialog* Dialog() const { return m_dlg; }

private:
  void Make();
  QWidget* m_parent;
  QProgressDialog* m_dlg = nullptr;
};
