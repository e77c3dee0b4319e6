#pragma once
// Shared routines of the application shell: folders and names, the debug
// switch, the 8-bit code page, greyed button glyphs and the error boxes.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

class QWidget;
class QImage;

// The application's error type: every failure travels as one of these.
class EAppError : public std::runtime_error {
public:
  explicit EAppError(const QString& msg) : std::runtime_error(msg.toStdString()), m_msg(msg) {}
  const QString& message() const { return m_msg; }
private:
  QString m_msg;
};

// Text of any exception as the user should read it.
QString ExceptionText(const std::exception& e);

extern bool DebugMode;

// Texts the program shows at the top of its boxes.
extern const QString AppTitle;        // "Просмотр архива состояний объектов"
extern const QString AppErrorCaption; // "Ошибка приложения"

// True when a command-line parameter (after the program name) is "-debug" or
// "/debug" in any letter case.
bool IsDebugSwitch(const QStringList& args);
bool IsDebugSwitch();
// A debugger (or tracer) is attached to this process.
bool IsDebuggerPresent();

// Folder values always end with "/".
QString GetExeBaseName();          // executable file name without its extension
QByteArray GetExeBaseNameA();
QString BaseNameOf(const QString& exePath); // the rule behind GetExeBaseName
QString GetProgramPath();          // folder of the executable, ends with "/"
QString GetAppDataPath();          // per-user data folder, created when missing
QByteArray GetAppDataPathA();      // the same in the file system's 8-bit form
QByteArray GetCommonAppDataPathA();// all-users data folder, created when missing
// The two data folders of another program of ours (a helper writing files the viewer reads).
QString GetAppDataPathFor(const QString& baseName);
QString GetCommonAppDataPathFor(const QString& baseName);
QString GetDocumentsPath();        // documents folder; empty when unknown; never created
// The rule behind the three data folders: base + "Vestrol Ltd/" + base name + "/",
// created with every missing parent; raises "Can not get app data path: ..." on failure.
QString MakeDataFolder(const QString& base, const QString& baseName);

// The 8-bit code page of the workstations (Windows-1251 unless EVT_ANSI_CODEPAGE
// names another iconv encoding). Unmappable characters become "?".
QByteArray ToAnsi(const QString& s);
QString FromAnsi(const QByteArray& s);
// Appends the 8-bit form of n UTF-16 units to out (the hot path of exports).
void AppendAnsi(QByteArray& out, const QChar* s, qsizetype n);
// The code page byte of every UTF-16 code unit, 65,536 entries ("?" where there
// is none; surrogates too, a pair being one character the code page lacks).
const char* AnsiTable();

// Grey value of one pixel for the disabled image of a glyph.
int GreyOf(int r, int g, int b);
// Square glyph -> image twice as wide with the greyed copy on the right;
// a glyph that is not square comes back unchanged.
QImage MakeDisabledGlyph(const QImage& glyph);
// Gives every tool button of the window the greyed picture as its disabled icon.
void MakeDisabledGlyphs(QWidget* window);

// Caption of the program's boxes: the executable's base name until start-up
// sets the application title.
void SetApplicationTitle(const QString& title);
QString ApplicationTitle();

// Modal boxes with the application's wording and icons.
void ShowErrorBox(const QString& text, QWidget* parent = nullptr);    // OK, error icon, app title
bool AskErrorYesNo(const QString& text, QWidget* parent = nullptr);   // Yes/No, error icon
void ShowInfoBox(const QString& text, QWidget* parent = nullptr);     // OK, confirmation kind
// Tests replace the modal boxes by a hook: it receives the kind ("error",
// "question", "info") and the text, and returns the button pressed
// (QMessageBox::Ok / Yes / No). Unset: real boxes.
extern std::function<int(const QString& kind, const QString& text)> MessageBoxHook;
// The general error handler's text: a full stop added when missing.
QString ErrorBoxText(const QString& msg);

// Writes a file whole: the old file is replaced only once the new one is complete.
// Raises EAppError with the system's reason on failure.
void WriteFileAtomic(const QString& fileName, const QByteArray& data);
