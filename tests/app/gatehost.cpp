// The viewer's start-up run in a process of its own, with a watcher that
// closes whatever window appears and reports it on stdout, so a test can
// check the gate's branches and the exit code.
#include <QApplication>
#include <QDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

#include "app/core/UFunc.h"
#include "app/ui/Startup.h"

static void Report(const QString& line) {
  std::fputs((line + u'\n').toUtf8().constData(), stdout);
  std::fflush(stdout);
}

int main(int argc, char** argv) {
  TApplication app(argc, argv);
  MessageBoxHook = [](const QString& kind, const QString& text) {
    Report(QStringLiteral("box %1: %2").arg(kind, QString(text).replace(QStringLiteral("\r\n"), QStringLiteral(" | "))));
    return int(QMessageBox::No);
  };
  auto* watch = new QTimer(&app);
  QObject::connect(watch, &QTimer::timeout, [] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      Report(QStringLiteral("dialog %1").arg(d->objectName()));
      d->reject();
      return;
    }
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* m = qobject_cast<QMainWindow*>(w); m && m->isVisible()) {
        Report(QStringLiteral("main %1").arg(m->windowTitle()));
        m->close();
      }
  });
  watch->start(200);
  return RunProgram(app);
}
