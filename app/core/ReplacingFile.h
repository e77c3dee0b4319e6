#pragma once
// A file replaced whole: the new content goes into a temporary file beside it,
// which takes the file's name in one rename once everything is written. An
// unfinished or failed write leaves the older file as it was.
//
// Unlike QSaveFile the data is not forced to disk before the rename: exports of
// a hundred megabytes would otherwise wait for the disk, and a crash of the
// whole system is not what the replacement guards against. Small files the
// program itself depends on (settings, lists) keep using QSaveFile.
#include <QFile>
#include <QString>

class TReplacingFile {
public:
  explicit TReplacingFile(const QString& fileName);
  ~TReplacingFile(); // drops the temporary file unless committed
  TReplacingFile(const TReplacingFile&) = delete;
  TReplacingFile& operator=(const TReplacingFile&) = delete;

  // Creates the temporary file (unbuffered writes: a failing write is seen at
  // once). A new file gets the usual permissions, a replaced one keeps its own.
  bool Open();
  QIODevice& Device() { return m_file; }
  // Closes the temporary file and puts it in place of the file.
  bool Commit();
  // Drops what was written; the file stays as it was.
  void Cancel();
  QString ErrorString() const { return m_error; }

private:
  bool Fail(const QString& what, int err);

  QString m_target;     // the file to replace (a symbolic link's target)
  QByteArray m_tmpPath; // the temporary file while it exists
  int m_fd = -1;
  QFile m_file;
  QString m_error;
};
