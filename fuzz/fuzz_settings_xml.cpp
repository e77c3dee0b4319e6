// libFuzzer target: any bytes as the settings file, read into TSettings and
// into an object carrying every property kind the serializer handles.
#include "app/core/TSettings.h"
#include "app/core/UFunc.h"
#include "tests/xml/XmlAllKinds.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>

static QString g_file;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static QCoreApplication app(*argc, *argv);
  static QTemporaryDir dir; // tmpfs-sized inputs, rewritten on every run
  g_file = dir.filePath(QStringLiteral("settings.xml"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    QFile f(g_file);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) __builtin_trap();
    f.write(reinterpret_cast<const char*>(data), qint64(size));
  }
  try {
    TSettings s(g_file, true);
    // Whatever was read must survive a round trip through the writer.
    (void)ObjectToXmlBytes(&s);
  } catch (const EAppError&) {
    // a non-numeric value: reported to the user, not a crash
  }
  try {
    auto obj = std::make_unique<TAll>();
    LoadFromXmlFile(obj.get(), g_file);
    (void)ObjectToXmlBytes(obj.get());
  } catch (const EXmlError&) {
  }
  return 0;
}
