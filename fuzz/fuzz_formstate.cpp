// libFuzzer target: any bytes as the form-state file, restored onto a plain
// widget with a text, a boolean and a number property registered.
#include "app/core/FormState.h"
#include "app/core/UFunc.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <cstdint>
#include <cstdlib>

static QString g_file;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QApplication app(*argc, *argv);
  static QTemporaryDir dir;
  g_file = dir.filePath(QStringLiteral("state.xml"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    QFile f(g_file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) __builtin_trap();
    f.write(reinterpret_cast<const char*>(data), qint64(size));
  }
  QWidget form;
  form.setObjectName(QStringLiteral("fmMain"));
  QString text;
  bool flag = false;
  int number = 0;
  TFormStorage st;
  st.SetFileName(g_file);
  st.AddProperty(QStringLiteral("pnl.Caption"), [&] { return text; }, [&](const QString& v) { text = v; });
  st.AddBoolProperty(QStringLiteral("sbtnDate.Down"), [&] { return flag; }, [&](bool v) { flag = v; });
  st.AddIntProperty(QStringLiteral("Splitter.Pos"), [&] { return number; }, [&](int v) { number = v; });
  try {
    st.Restore(&form);
  } catch (const EAppError&) {
  }
  // The placement applied must stay inside the limits the reader promises.
  const QRect g = form.geometry();
  if (g.width() <= 0 || g.height() <= 0) std::abort();
  return 0;
}
