/*
 * Builds a fixed-size modal settings dialog with a read-only source database field and two spin
 * boxes, one for the update period and one for the sampling interval, and runs it through
 * ExecSettingsDialog. The dialog reaches the connection and the database chooser only through the
 * hooks, and any hook may be empty. LoadValues must run before exec so that the controls and the
 * name at opening are filled. The source button runs the chooser and sets DBChanged by comparing
 * the current name with the name at opening. OK goes through done and TntFormClose, which store
 * the two values and reconnect. After a confirmed exec the caller reloads, re-arms the timer and
 * saves.
 */
#include "app/ui/TfmSettings.h"

#include "app/core/TSettings.h"
#include "app/core/UFunc.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Returns the same pointer, so one line can create, name and assign a widget.
template <class T>
T* Named(T* w, const char* name)
{
  w->setObjectName(QString::fromLatin1(name));
  return w;
}

QSpinBox* SpinEdit(const char* name, int min, int max, int value, QWidget* parent)
{
  auto* s = Named(new QSpinBox(parent), name);
  s->setRange(min, max);
  s->setValue(value);
  s->setAlignment(Qt::AlignRight);
  // A value typed beyond a limit is cut to that limit when the box loses the focus.
  s->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  return s;
}

} // namespace

TfmSettings::TfmSettings(QWidget* owner, TSettingsDialogHooks hooks) : QDialog(owner), m_hooks(std::move(hooks))
{
  setObjectName(QStringLiteral("fmSettings"));
  setWindowTitle(QStringLiteral("Настройки"));
  // Removes the help button from the title bar.
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  QFont f(QStringLiteral("Tahoma"));
  f.setPointSize(8);
  setFont(f);

  gbxDBOptions = Named(new QGroupBox(QStringLiteral(" Настройки соединения "), this), "gbxDBOptions");
  lblSourceData = Named(new QLabel(QStringLiteral("Исходная база данных :"), gbxDBOptions), "lblSourceData");
  edSource = Named(new QLineEdit(gbxDBOptions), "edSource");
  edSource->setReadOnly(true);
  edSource->setToolTip(QStringLiteral("Исходная база данных"));
  btnSource = Named(new QToolButton(gbxDBOptions), "btnSource");
  btnSource->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
  btnSource->setToolTip(QStringLiteral("Выбрать исходную базу данных"));
  auto* db = new QGridLayout(gbxDBOptions);
  db->addWidget(lblSourceData, 0, 0, 1, 2);
  db->addWidget(edSource, 1, 0);
  db->addWidget(btnSource, 1, 1);
  db->setColumnStretch(0, 1);
  db->setContentsMargins(8, 4, 8, 6);
  db->setVerticalSpacing(2);

  gbOther = Named(new QGroupBox(QStringLiteral("Разное"), this), "gbOther");
  lblPeriod = Named(new QLabel(QStringLiteral("Период обновления (сек)"), gbOther), "lblPeriod");
  // Limits are 30 to 300 seconds, and ExecSettingsDialog multiplies the value by 1000 to get the
  // timer interval; LoadValues replaces the initial 30 with the stored value.
  edPeriod = SpinEdit("edPeriod", 30, 300, 30, gbOther);
  lblTimeInterval = Named(new QLabel(QStringLiteral("Интервал выборки (мин) "), gbOther), "lblTimeInterval");
  edTimeInterval = SpinEdit("edTimeInterval", 1, 60, 5, gbOther);
  auto* other = new QHBoxLayout(gbOther);
  other->addWidget(lblPeriod);
  other->addWidget(edPeriod);
  other->addSpacing(16);
  other->addWidget(lblTimeInterval);
  other->addWidget(edTimeInterval);
  other->addStretch(1);
  other->setContentsMargins(8, 4, 8, 6);

  btnOk = Named(new QPushButton(QStringLiteral("ОК"), this), "btnOk");
  btnOk->setDefault(true);
  btnCancel = Named(new QPushButton(QStringLiteral("Отмена"), this), "btnCancel");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);

  auto* main = new QVBoxLayout(this);
  main->setContentsMargins(8, 6, 8, 8);
  main->setSpacing(4);
  main->addWidget(gbxDBOptions);
  main->addWidget(gbOther);
  main->addStretch(1);
  main->addLayout(buttons);
  // The size is fixed, so the layouts only place the widgets inside 485 by 169 pixels.
  setFixedSize(485, 169);

  connect(btnSource, &QToolButton::clicked, this, [this] { btnSourceClick(); });
  // Modal results are 1 for OK and 2 for Cancel, the same 2 that reject sends; ExecSettingsDialog
  // treats only 1 as confirmation.
  connect(btnOk, &QPushButton::clicked, this, [this] { done(1); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { done(2); });
}

void TfmSettings::LoadValues()
{
  edPeriod->setValue(Settings->UpdatePeriod()); // out of range: shown cut to the range
  edTimeInterval->setValue(Settings->TimeInterval());
  // An empty hook leaves the name empty; the stored name is the baseline that btnSourceClick
  // compares against.
  m_nameAtOpening = m_hooks.DatabaseName ? m_hooks.DatabaseName() : QByteArray();
  edSource->setText(FromAnsi(m_nameAtOpening));
}

void TfmSettings::btnSourceClick()
{
  if (!m_hooks.ChooseBase) return;
  // Passed by reference: the chooser writes back its checkbox state, which is stored only when the
  // chooser returns 1.
  bool showDialog = Settings->ShowDBDialog();
  const int result = m_hooks.ChooseBase(this, showDialog);
  // Read after the chooser has run, because choosing may have changed the connection's database
  // name.
  const QString now = FromAnsi(m_hooks.DatabaseName ? m_hooks.DatabaseName() : QByteArray());
  if (result == 1) {
    edSource->setText(now);
    Settings->SetShowDBDialog(showDialog);
  }
  // Closing "Выбор БД" saved the settings and so cleared the mark; it records
  // any change of the database since this dialog opened, whatever the visits between.
  Settings->SetDBChanged(QString::localeAwareCompare(now, FromAnsi(m_nameAtOpening)) != 0);
}

void TfmSettings::TntFormClose(int& modalResult)
{
  // Cancel (2) returns at once and stores nothing.
  if (modalResult != 1) return;
  // interpretText commits digits still being typed; without it value() would return the last
  // committed number.
  edPeriod->interpretText();
  edTimeInterval->interpretText();
  Settings->SetUpdatePeriod(edPeriod->value());
  Settings->SetTimeInterval(edTimeInterval->value());
  // A missing Reconnect hook counts as a failure, so the result becomes 0 and the dialog stays
  // open.
  if (!m_hooks.Reconnect || !m_hooks.Reconnect()) modalResult = 0;
}

void TfmSettings::done(int result)
{
  // Kept because TntFormClose may overwrite result. For example, OK gives 1, a failed reconnect
  // turns it into 0, and the dialog stays; Cancel gives 2, which passes through unchanged.
  const int asked = result;
  TntFormClose(result);
  if (asked == 1 && result == 0) return; // the reconnection failed: the dialog stays open
  QDialog::done(result);
}

bool ExecSettingsDialog(QWidget* owner, const TSettingsDialogHooks& hooks, const std::function<void()>& reloadDatabase,
                        QTimer* trUpdate)
{
  TfmSettings dlg(owner, hooks);
  dlg.LoadValues();
  // When the dialog is not confirmed, nothing is reloaded, re-armed or saved here.
  if (dlg.exec() != 1) return false;
  if (Settings->DBChanged() && reloadDatabase) reloadDatabase();
  if (Settings->Modified() && trUpdate) {
    // A running timer counts the new interval from now; a stopped one stays stopped.
    const bool active = trUpdate->isActive();
    if (active) trUpdate->stop();
    // The period is in seconds and the timer works in milliseconds, so 30 becomes 30000.
    trUpdate->setInterval(Settings->UpdatePeriod() * 1000);
    if (active) trUpdate->start();
  }
  Settings->Save();
  return true;
}
