/*
 * Replaces a file whole through a temporary sibling: Open creates a uniquely named hidden file
 * beside the target, the caller writes through Device, and Commit closes it and renames it over
 * the target. Cancel, Fail and the destructor unlink it. m_fd and m_tmpPath together mark an open
 * replacement; Commit clears m_tmpPath only after the rename, so a failed rename still removes the
 * temporary file.
 */
#include "app/core/ReplacingFile.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TReplacingFile::TReplacingFile(const QString& fileName) {
  const QFileInfo fi(fileName);
  // Replacing a symbolic link writes where it points, as an in-place write would.
  m_target = fi.isSymLink() ? fi.symLinkTarget() : fi.absoluteFilePath();
}

TReplacingFile::~TReplacingFile() { Cancel(); }

bool TReplacingFile::Fail(const QString& what, int err) {
  m_error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err));
  Cancel();
  return false;
}

bool TReplacingFile::Open() {
  // Dropping any earlier temporary file first lets Open be called again on the same object.
  Cancel();
  m_error.clear();
  const QByteArray target = QFile::encodeName(m_target);
  struct stat old {};
  const bool exists = ::stat(target.constData(), &old) == 0;
  if (exists && S_ISDIR(old.st_mode)) return Fail(m_target, EISDIR);
  // The rename would replace even a file we may not write; refuse it as a write would.
  if (exists && ::access(target.constData(), W_OK) != 0) return Fail(m_target, errno);

  const QFileInfo fi(m_target);
  const QByteArray stem = QFile::encodeName(fi.absolutePath() + QStringLiteral("/.") + fi.fileName());
  // Each name is the target's name with a leading dot and a random eight-hex-digit suffix; O_EXCL
  // makes a taken name fail with EEXIST and another is drawn, up to 100 tries.
  for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x", QRandomGenerator::global()->generate());
    const QByteArray path = stem + suffix;
    // 0666 less the umask, the permissions a new file gets.
    m_fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (m_fd >= 0) m_tmpPath = path;
    else if (errno != EEXIST) return Fail(fi.absolutePath(), errno);
  }
  if (m_fd < 0) return Fail(fi.absolutePath(), EEXIST);
  // Copies the old file's permission bits, setuid, setgid and sticky included, so the rename keeps
  // them.
  if (exists && ::fchmod(m_fd, old.st_mode & 07777) != 0) return Fail(m_target, errno);
  if (!m_file.open(m_fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle)) {
    m_error = m_file.errorString();
    Cancel();
    return false;
  }
  return true;
}

bool TReplacingFile::Commit() {
  if (m_fd < 0) {
    if (m_error.isEmpty()) m_error = QStringLiteral("not open");
    return false;
  }
  m_file.close();
  const int fd = m_fd;
  m_fd = -1;
  // A close error can report a failed write, so it is checked before the rename.
  if (::close(fd) != 0) return Fail(m_target, errno);
  if (::rename(m_tmpPath.constData(), QFile::encodeName(m_target).constData()) != 0) return Fail(m_target, errno);
  m_tmpPath.clear();
  return true;
}

void TReplacingFile::Cancel() {
  if (m_file.isOpen()) m_file.close();
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
  if (!m_tmpPath.isEmpty()) {
    ::unlink(m_tmpPath.constData());
    m_tmpPath.clear();
  }
}
