#pragma once
#include <QApplication>

// The application object: its notify() is the general error handler, which
// shows an error leaving an event handler and lets the program go on.
class TApplication : public QApplication {
public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* e) override;
};

// The start-up sequence and the message loop; returns the exit code.
int RunProgram(QApplication& app);
