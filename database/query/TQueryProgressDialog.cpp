/*
 * Drives a QProgressDialog as the event-query progress sink, creating the dialog on the first
 * Start. Step and Flush pump the event loop, so the window repaints and a Cancel click registers
 * while the run works on the GUI thread; Cancelled polls that flag. Every call except Start does
 * nothing until Start has created the dialog.
 */
#include "database/query/TQueryProgressDialog.h"

#include <QApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QStyle>

TQueryProgressDialog::TQueryProgressDialog(QWidget* parent) : m_parent(parent) {}

void TQueryProgressDialog::Make()
{
  if (m_dlg)
    return;
  // Parented to m_parent, which owns and deletes it.
  m_dlg = new QProgressDialog(m_parent);
  m_dlg->setWindowTitle(QStringLiteral("Загрузка данных"));
  m_dlg->setLabelText(QStringLiteral("Выбираю данные..."));
  m_dlg->setCancelButton(new QPushButton(QStringLiteral("Отмена"), m_dlg));
  m_dlg->setWindowModality(Qt::NonModal);
  // The run decides when the window shows and closes, not the position.
  m_dlg->setAutoReset(false);
  m_dlg->setAutoClose(false);
  // A minimum duration of 0 shows the window at once rather than after Qt's delay.
  m_dlg->setMinimumDuration(0);
}

void TQueryProgressDialog::Start(int maximum)
{
  Make();
  m_dlg->reset(); // forgets an earlier Cancel
  m_dlg->setLabelText(QStringLiteral("Выбираю данные..."));
  // A negative maximum is clamped, e.g. -5 gives the range 0..0.
  m_dlg->setRange(0, qMax(0, maximum));
  m_dlg->setValue(0);
  if (m_parent)
    m_dlg->move(m_parent->geometry().center() - m_dlg->rect().center());
  m_dlg->show();
}

void TQueryProgressDialog::Step(int position, const QString& text)
{
  if (!m_dlg)
    return;
  m_dlg->setValue(position);
  m_dlg->setLabelText(text);
  // Without pumping events the new label would not paint and a Cancel click would never be seen.
  QCoreApplication::processEvents();
}

void TQueryProgressDialog::Flush()
{
  if (!m_dlg)
    return;
  m_dlg->repaint();
  QCoreApplication::processEvents();
}

bool TQueryProgressDialog::Cancelled() const
{
  // False before the first Start, when there is no dialog to cancel.
  return m_dlg && m_dlg->wasCanceled();
}

void TQueryProgressDialog::Close()
{
  if (m_dlg)
    m_dlg->hide();
}
