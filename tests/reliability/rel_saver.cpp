// Child process of the interrupted-save tests.
//   rel_saver KIND FILE loop    rewrites FILE with version A, B, A, ... until killed
//   rel_saver KIND FILE limit   writes version B with a file-size limit far below
//                               its size (a file system that fails mid-write);
//                               exit 3 when the save reported the failure
#include "SaveKinds.h"
#include "app/core/UFunc.h"

#include <QApplication>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc != 4) return 2;
  const QString kind = QString::fromLocal8Bit(argv[1]);
  const QString file = QString::fromLocal8Bit(argv[2]);
  const QByteArray mode = argv[3];
  if (mode == "loop") {
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    for (int i = 0;; ++i) rel::SaveKind(kind, file, 1 + i % 2);
  }
  if (mode == "limit") {
    std::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead of ending the process
    rlimit lim{16, 16};
    if (setrlimit(RLIMIT_FSIZE, &lim) != 0) return 2;
    try {
      rel::SaveKind(kind, file, 2);
    } catch (const EAppError& e) {
      std::fputs(e.message().toUtf8().constData(), stdout);
      return 3;
    }
    return 0;
  }
  return 2;
}
