#pragma once
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <dlfcn.h>

// Folder of the test-only libraries, ends with "/".
inline QString TestEtdDir() { return QDir(qEnvironmentVariable("EVT_TEST_ETD_DIR")).absolutePath() + "/"; }
inline QString TestEtd(const QString& name) { return TestEtdDir() + name; }
// Folder of the shipped libraries beside the viewer, ends with "/".
inline QString ShippedEtdDir() { return QDir(qEnvironmentVariable("EVT_BIN_DIR")).absolutePath() + "/ETD/"; }

// True while the file is mapped into this process.
inline bool IsMapped(const QString& path) {
  const QByteArray want = QFileInfo(path).canonicalFilePath().toLocal8Bit();
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (want.isEmpty() || !maps.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray& line : maps.readAll().split('\n'))
    if (line.endsWith(want)) return true;
  return false;
}

// The test libraries' count of interface references still held by the viewer.
// Keeps its own handle on the module (close it with dlclose).
struct TLiveRefs {
  void* Handle = nullptr;
  int (*Fn)() = nullptr;
  explicit TLiveRefs(const QString& path) {
    Handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (Handle) Fn = reinterpret_cast<int (*)()>(dlsym(Handle, "EtdTestLiveRefs"));
  }
  ~TLiveRefs() { if (Handle) dlclose(Handle); }
  int operator()() const { return Fn ? Fn() : -1000; }
};
