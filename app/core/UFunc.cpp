/*
 * Shared helpers of the application shell: the debug switch and tracer check, the executable's
 * name and folder, data folders built by MakeDataFolder from environment overrides and standard
 * locations, 8-bit code page conversion, greyed button glyphs, message boxes and atomic file
 * writes. All code page conversions read one pair of tables built on first use by Ansi(), so they
 * share one mapping. The boxes pass through RunBox, where MessageBoxHook can take over, and share
 * the caption from ApplicationTitle.
 */
#include "app/core/UFunc.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QMessageBox>
#include <QPainter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QWidget>

#include <array>
#include <iconv.h>
#include <mutex>
#include <unistd.h>

bool DebugMode = false;
const QString AppTitle = QStringLiteral("Просмотр архива состояний объектов");
const QString AppErrorCaption = QStringLiteral("Ошибка приложения");
std::function<int(const QString&, const QString&)> MessageBoxHook;

// EAppError's QString text is used directly; any other exception's what() is read as local 8-bit
// text.
QString ExceptionText(const std::exception& e) {
  if (auto* a = dynamic_cast<const EAppError*>(&e)) return a->message();
  return QString::fromLocal8Bit(e.what());
}

// Index 0, the program name, is skipped; a lone "-" or "/" is no switch, while "-DEBUG" and
// "/Debug" are.
bool IsDebugSwitch(const QStringList& args) {
  for (qsizetype i = 1; i < args.size(); ++i) {
    const QString& a = args.at(i);
    if (a.size() > 1 && (a.at(0) == u'-' || a.at(0) == u'/') &&
        QStringView(a).mid(1).compare(u"debug", Qt::CaseInsensitive) == 0)
      return true;
  }
  return false;
}

bool IsDebugSwitch() { return IsDebugSwitch(QCoreApplication::arguments()); }

// Reads the TracerPid line of the process status; a non-zero pid means a tracer, and an unreadable
// file or missing line counts as none.
bool IsDebuggerPresent() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return false;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("TracerPid:")) return line.mid(10).trimmed().toLongLong() != 0;
  return false;
}

static QString ExePath() {
  // Before a QCoreApplication exists the path comes from the /proc link to the running executable.
  QString p = QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
  if (p.isEmpty()) p = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  return p;
}

// Drops the folder and the last extension only: "/opt/app/viewer.bin.exe" gives "viewer.bin"; a
// name without a dot stays whole.
QString BaseNameOf(const QString& exePath) {
  QString name = exePath.mid(exePath.lastIndexOf(u'/') + 1);
  const qsizetype dot = name.lastIndexOf(u'.');
  return dot < 0 ? name : name.left(dot);
}

QString GetExeBaseName() { return BaseNameOf(ExePath()); }
QByteArray GetExeBaseNameA() { return QFile::encodeName(GetExeBaseName()); }

// Keeps the trailing slash; a path without any slash gives an empty string.
QString GetProgramPath() {
  const QString p = ExePath();
  return p.left(p.lastIndexOf(u'/') + 1);
}

static QString EnvDir(const char* name) { return qEnvironmentVariable(name); }

QString MakeDataFolder(const QString& base, const QString& baseName) {
  QString folder = base;
  if (!folder.isEmpty() && !folder.endsWith(u'/')) folder += u'/';
  folder += QStringLiteral("Vestrol Ltd/") + baseName;
  // mkpath creates every missing parent; the isDir check catches a path that exists as a plain
  // file.
  if (!QDir().mkpath(folder) || !QFileInfo(folder).isDir())
    throw EAppError(QStringLiteral("Can not get app data path: ") + folder);
  return folder + u'/';
}

// Per-user base: EVT_APPDATA_DIR, else $XDG_CONFIG_HOME, else ~/.config.
static QString UserBase() {
  QString d = EnvDir("EVT_APPDATA_DIR");
  if (d.isEmpty()) d = EnvDir("XDG_CONFIG_HOME");
  if (d.isEmpty()) d = QDir::homePath() + QStringLiteral("/.config");
  return d;
}

// All-users base: EVT_COMMON_APPDATA_DIR, else /var/lib where this process may
// create the program's folder, else the user's $XDG_DATA_HOME (~/.local/share),
// so that an ordinary user never meets an error at start.
static QString CommonBase() {
  QString d = EnvDir("EVT_COMMON_APPDATA_DIR");
  if (!d.isEmpty()) return d;
  const QString shared = QStringLiteral("/var/lib/Vestrol Ltd/") + GetExeBaseName();
  // An existing shared folder must itself be writable; otherwise /var/lib must be, so the folder
  // can be created there.
  if (QFileInfo(shared).isDir() ? access(QFile::encodeName(shared).constData(), W_OK) == 0
                                : access("/var/lib", W_OK) == 0)
    return QStringLiteral("/var/lib");
  d = EnvDir("XDG_DATA_HOME");
  if (d.isEmpty()) d = QDir::homePath() + QStringLiteral("/.local/share");
  return d;
}

QString GetAppDataPath() { return MakeDataFolder(UserBase(), GetExeBaseName()); }
QByteArray GetAppDataPathA() { return QFile::encodeName(GetAppDataPath()); }
QByteArray GetCommonAppDataPathA() { return QFile::encodeName(MakeDataFolder(CommonBase(), GetExeBaseName())); }
QString GetAppDataPathFor(const QString& baseName) { return MakeDataFolder(UserBase(), baseName); }
QString GetCommonAppDataPathFor(const QString& baseName) { return MakeDataFolder(CommonBase(), baseName); }

QString GetDocumentsPath() {
  QString d = EnvDir("EVT_DOCUMENTS_DIR");
  if (d.isEmpty()) d = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!d.isEmpty() && !d.endsWith(u'/')) d += u'/';
  return d;
}

// ---- 8-bit code page: tables built once through iconv ----
namespace {
struct AnsiTables {
  std::array<char16_t, 256> toWide{};
  std::array<char, 65536> fromWide{};
  AnsiTables() {
    QByteArray cp = qgetenv("EVT_ANSI_CODEPAGE");
    if (cp.isEmpty()) cp = "CP1251";
    fromWide.fill('?');
    // Converts from the chosen code page one byte at a time; if iconv does not know the encoding,
    // only bytes below 128 map and the rest become "?".
    iconv_t cd = iconv_open("UTF-16LE", cp.constData());
    for (int b = 0; b < 256; ++b) {
      toWide[b] = b < 128 ? char16_t(b) : u'?';
      if (cd == iconv_t(-1)) continue;
      char in = char(b);
      char16_t out[2] = {0, 0};
      char* ip = &in;
      char* op = reinterpret_cast<char*>(out);
      size_t il = 1, ol = sizeof(out);
      // Resets the converter's shift state so each byte's result is independent of the previous
      // one.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      // Taken only when exactly one UTF-16 unit came out: ol falls from 4 bytes to 2.
      if (iconv(cd, &ip, &il, &op, &ol) != size_t(-1) && ol == 2) toWide[b] = out[0];
    }
    if (cd != iconv_t(-1)) iconv_close(cd);
    // Running from 255 down lets the lower byte win when two bytes map to one character; bytes
    // left as "?" are not written back, except the "?" byte itself.
    for (int b = 255; b >= 0; --b)
      if (toWide[b] != u'?' || b == '?') fromWide[toWide[b]] = char(b);
  }
};
const AnsiTables& Ansi() {
  static const AnsiTables t;
  return t;
}
}  // namespace

const char* AnsiTable() { return Ansi().fromWide.data(); }

// Sizes out for one byte per unit, then trims to the count written, one less for each surrogate
// pair.
void AppendAnsi(QByteArray& out, const QChar* s, qsizetype n) {
  const auto& t = Ansi().fromWide;
  const qsizetype base = out.size();
  out.resize(base + n);
  char* d = out.data() + base;
  qsizetype k = 0;
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = s[i].unicode();
    // A surrogate pair is one character the code page lacks: one "?".
    if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(s[i + 1].unicode())) ++i;
    d[k++] = t[c];
  }
  out.resize(base + k);
}

QByteArray ToAnsi(const QString& s) {
  QByteArray r;
  r.reserve(s.size());
  AppendAnsi(r, s.constData(), s.size());
  return r;
}

QString FromAnsi(const QByteArray& s) {
  const auto& t = Ansi().toWide;
  QString r(s.size(), Qt::Uninitialized);
  QChar* d = r.data();
  // One byte gives one unit, so lengths match; quint8 keeps bytes above 127 from indexing
  // negatively.
  for (qsizetype i = 0; i < s.size(); ++i) d[i] = QChar(t[quint8(s[i])]);
  return r;
}

// ---- greyed glyphs ----
int GreyOf(int r, int g, int b) { return ((r + g + b) / 3) / 2 + 96; }

QImage MakeDisabledGlyph(const QImage& glyph) {
  const int w = glyph.width();
  // Non-square or empty glyphs come back as they are.
  if (w != glyph.height() || w == 0) return glyph;
  QImage src = glyph.convertToFormat(QImage::Format_ARGB32);
  QImage grey = src;
  for (int y = 0; y < w; ++y) {
    auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
    for (int x = 0; x < w; ++x) {
      const QRgb p = line[x];
      // Average, halved, lifted by 96: white gives 255/2 + 96 = 223 and black 96, so disabled
      // glyphs stay within 96..223.
      const int v = GreyOf(qRed(p), qGreen(p), qBlue(p));
      line[x] = qRgba(v, v, v, qAlpha(p));
    }
  }
  // Original on the left half, greyed copy on the right, each w pixels wide.
  QImage out(2 * w, w, QImage::Format_ARGB32);
  out.fill(Qt::transparent);
  QPainter p(&out);
  p.drawImage(0, 0, src);
  p.drawImage(w, 0, grey);
  return out;
}

void MakeDisabledGlyphs(QWidget* window) {
  if (!window) return;
  for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
    const QIcon icon = b->icon();
    if (icon.isNull()) continue;
    const QSize sz = b->iconSize();
    const QImage glyph = icon.pixmap(sz, QIcon::Normal).toImage();
    if (glyph.width() != glyph.height()) continue;
    const QImage both = MakeDisabledGlyph(glyph);
    QIcon twin;
    // Splits the doubled image back into halves for the Normal and Disabled modes.
    twin.addPixmap(QPixmap::fromImage(both.copy(0, 0, glyph.width(), glyph.height())), QIcon::Normal);
    twin.addPixmap(QPixmap::fromImage(both.copy(glyph.width(), 0, glyph.width(), glyph.height())),
                   QIcon::Disabled);
    b->setIcon(twin);
  }
}

// ---- boxes ----
static QString g_title;
void SetApplicationTitle(const QString& title) { g_title = title; }
QString ApplicationTitle() { return g_title.isEmpty() ? GetExeBaseName() : g_title; }
static QString BoxTitle() { return ApplicationTitle(); }

static int RunBox(QMessageBox::Icon icon, const QString& kind, const QString& text,
                  QMessageBox::StandardButtons buttons, QWidget* parent) {
  // With the hook set no box is shown; its return value stands for the pressed button.
  if (MessageBoxHook) return MessageBoxHook(kind, text);
  QMessageBox box(icon, BoxTitle(), text, buttons, parent);
  return box.exec();
}

QString ErrorBoxText(const QString& msg) {
  // "Disk full" becomes "Disk full."; text already ending in a full stop is kept.
  return msg.endsWith(u'.') ? msg : msg + u'.';
}

void ShowErrorBox(const QString& text, QWidget* parent) {
  RunBox(QMessageBox::Critical, QStringLiteral("error"), text, QMessageBox::Ok, parent);
}

bool AskErrorYesNo(const QString& text, QWidget* parent) {
  return RunBox(QMessageBox::Critical, QStringLiteral("question"), text,
                QMessageBox::Yes | QMessageBox::No, parent) == QMessageBox::Yes;
}

void ShowInfoBox(const QString& text, QWidget* parent) {
  RunBox(QMessageBox::Question, QStringLiteral("info"), text, QMessageBox::Ok, parent);
}

// QSaveFile writes to a temporary file and commit() renames it over fileName; on any failure the
// old file stays and the message names the file and the reason.
void WriteFileAtomic(const QString& fileName, const QByteArray& data) {
  QSaveFile f(fileName);
  // Unbuffered: a failing buffered write is not seen by commit(), which would
  // then put a cut-off file in place of the old one.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || f.write(data) != data.size() || !f.commit())
    throw EAppError(QStringLiteral("Не удалось записать файл \"%1\": %2").arg(fileName, f.errorString()));
}
