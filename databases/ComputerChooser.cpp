/*
 * Lists network computers by running avahi-browse and lets the user pick one in a dialog.
 * ParseAvahiHosts takes the host field of each resolved line, unescapes it and drops
 * case-insensitive repeats. ListNetworkComputers runs the program with time limits, puts this
 * machine's name first and removes its ".local" twin. ComputerNameDialog runs the discovery before
 * building any widget, so a discovery failure raises before a window appears.
 */
#include "databases/ComputerChooser.h"

#include "app/core/UFunc.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QSysInfo>
#include <QVBoxLayout>

#include <cctype>

namespace {

// avahi-browse -p escapes "." and "\" with a backslash and other bytes as \DDD (decimal).
QString Unescape(const QByteArray& s) {
  QByteArray out;
  out.reserve(s.size());
  for (qsizetype i = 0; i < s.size(); ++i) {
    // Plain bytes pass through unchanged, and so does a backslash that is the last byte.
    if (s[i] != '\\' || i + 1 >= s.size()) {
      out.append(s[i]);
    } else if (i + 3 < s.size() && std::isdigit(uchar(s[i + 1])) && std::isdigit(uchar(s[i + 2])) &&
               std::isdigit(uchar(s[i + 3]))) {
      // Three digits are a decimal byte value, e.g. "My\032Host" becomes "My Host".
      out.append(char(s.mid(i + 1, 3).toInt()));
      i += 3;
    } else {
      // Any other escaped byte is taken literally, e.g. "\." becomes ".".
      out.append(s[++i]);
    }
  }
  // Bytes are collected first and decoded as UTF-8 once, so escaped bytes of one multibyte
  // character join up.
  return QString::fromUtf8(out);
}

}  // namespace

QStringList ParseAvahiHosts(const QByteArray& output) {
  QStringList hosts;
  for (const QByteArray& line : output.split('\n')) {
    // =;interface;protocol;name;type;domain;host;address;port;txt
    if (!line.startsWith("=;")) continue;
    const QList<QByteArray> f = line.split(';');
    // The host is field 6, so at least 8 fields are required.
    if (f.size() < 8) continue;
    const QString host = Unescape(f[6]);
    // Repeats are dropped ignoring case; the first spelling is kept.
    if (!host.isEmpty() && !hosts.contains(host, Qt::CaseInsensitive)) hosts << host;
  }
  return hosts;
}

QStringList ListNetworkComputers() {
  const QString program = qEnvironmentVariableIsSet("EVT_AVAHI_BROWSE") ? qEnvironmentVariable("EVT_AVAHI_BROWSE")
                                                                          : QStringLiteral("avahi-browse");
  QProcess p;
  p.start(program, {QStringLiteral("-artp")});
  // Allows 5 s to start and 15 s to finish; -t makes avahi-browse exit after dumping its cache
  // instead of watching.
  const bool done = p.waitForStarted(5000) && p.waitForFinished(15000);
  if (!done) {
    // On a timeout the process is killed and briefly awaited so it does not outlive p.
    p.kill();
    p.waitForFinished(1000);
  }
  // A timeout, a crash and a nonzero exit code all raise the same error.
  if (!done || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
    throw EAppError(QStringLiteral("Не удалось создать список компьютеров сети"));
  QStringList hosts;
  const QString self = QSysInfo::machineHostName();
  if (!self.isEmpty()) hosts << self;
  for (const QString& h : ParseAvahiHosts(p.readAllStandardOutput()))
    if (!hosts.contains(h, Qt::CaseInsensitive) && h.compare(self + QStringLiteral(".local"), Qt::CaseInsensitive) != 0)
      hosts << h;
  return hosts;
}

bool ComputerNameDialog(QWidget* parent, const QString& prompt, QString& name) {
  const QStringList hosts = ListNetworkComputers();
  QDialog dlg(parent);
  dlg.setWindowTitle(QStringLiteral("Выбор компьютера"));
  auto* layout = new QVBoxLayout(&dlg);
  auto* label = new QLabel(prompt, &dlg);
  label->setWordWrap(true);
  auto* list = new QListWidget(&dlg);
  list->addItems(hosts);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("ОК"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
  layout->addWidget(label);
  layout->addWidget(list);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dlg, &QDialog::accept);
  // OK is enabled only while an item is current.
  auto updateOk = [&] { buttons->button(QDialogButtonBox::Ok)->setEnabled(list->currentItem() != nullptr); };
  QObject::connect(list, &QListWidget::currentItemChanged, &dlg, updateOk);
  if (list->count()) list->setCurrentRow(0);
  updateOk();
  dlg.resize(360, 300);
  // False when the user cancels or when no item is current.
  if (dlg.exec() != QDialog::Accepted || !list->currentItem()) return false;
  name = list->currentItem()->text();
  return true;
}
