// A known password goes through every path that writes or reports: the list
// file (in-process and through the registration tool), the settings and
// form-state files, a failed connection. No file in the redirected folders,
// no message and no program output may carry it, in UTF-8 or UTF-16, plain or
// under the list file's byte mask.
#include "app/core/FormState.h"
#include "app/core/TSettings.h"
#include "app/core/UFunc.h"
#include "database/TdmMain.h"
#include "databases/BaseList.h"
#include "databases/PasswordProtect.h"

#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString Secret = QStringLiteral("Tr0ub4dor&Пароль-42");

QList<QByteArray> Forms() {
  QByteArray u16(reinterpret_cast<const char*>(Secret.utf16()), Secret.size() * 2);
  QList<QByteArray> forms{Secret.toUtf8(), u16};
  for (int i = 0; i < 2; ++i) {
    QByteArray masked = forms[i];
    for (char& c : masked) c = char(quint8(c) ^ BaseFileMask);
    forms << masked;
  }
  return forms;
}

QStringList Leaks(const QByteArray& bytes) {
  static const char* names[] = {"UTF-8", "UTF-16LE", "masked UTF-8", "masked UTF-16LE"};
  QStringList found;
  const QList<QByteArray> forms = Forms();
  for (int i = 0; i < forms.size(); ++i)
    if (bytes.contains(forms[i])) found << QString::fromLatin1(names[i]);
  return found;
}

QStringList g_messages;
void Collect(QtMsgType, const QMessageLogContext&, const QString& msg) { g_messages << msg; }

} // namespace

class tst_RelSecrets : public QObject {
  Q_OBJECT
private slots:
  void noSavePathWritesThePassword();
};

void tst_RelSecrets::noSavePathWritesThePassword() {
  const QStringList roots = {qEnvironmentVariable("EVT_APPDATA_DIR"), qEnvironmentVariable("EVT_COMMON_APPDATA_DIR"),
                             qEnvironmentVariable("EVT_DOCUMENTS_DIR")};
  if (roots[0].isEmpty()) QSKIP("runs with the redirected folders of the test setup");
  QtMessageHandler old = qInstallMessageHandler(Collect);
  QStringList boxes;
  MessageBoxHook = [&](const QString&, const QString& text) {
    boxes << text;
    return 0;
  };

  // The list file, in-process, the way the dialog saves it.
  std::vector<TBaseRec> list(2, NewBaseRec());
  PutFieldText(list[0].Alias, "Местная");
  PutFieldText(list[0].User, "SYSDBA");
  PutFieldText(list[0].Password, Secret);
  PutFieldText(list[0].Path, "/nowhere/events.fdb");
  PutFieldText(list[1].Alias, "Сервер");
  PutFieldText(list[1].Server, "127.0.0.1");
  list[1].Port = 1;
  PutFieldText(list[1].Password, Secret);
  PutFieldText(list[1].Path, "/nowhere/other.fdb");
  SaveBaseFile(BaseFileName(), list, 1);
  // Positive control: the password is really in there, just not readable.
  std::vector<TBaseRec> back;
  QCOMPARE(LoadBaseFile(BaseFileName(), nullptr, back), TBaseLoad::Ok);
  QCOMPARE(GetFieldText(back[0].Password), Secret);

  // The registration tool, into the all-users file and the per-user one.
  QString toolOut;
  const QString tool = qEnvironmentVariable("EVT_BIN_DIR") + "/evtregister";
  if (QFileInfo::exists(tool)) {
    QProcess p;
    p.start(tool, {"--alias", "Инструмент", "--user", "SYSDBA", "--password", Secret, "/nowhere/tool.fdb"});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    toolOut = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
  }

  // Settings and form state are saved next to the list.
  TSettings settings(GetAppDataPath() + "settings.xml", false);
  settings.SetDBIndex(1);
  settings.Save();
  QWidget form;
  form.setObjectName("fmMain");
  TFormStorage st;
  st.SetFileName(GetAppDataPath() + "state.xml");
  st.Save(&form);

  // A connection that fails: its message names the database, never the password.
  {
    TdmMain dm;
    dm.dbMain.DatabaseName = "127.0.0.1/1:/nowhere/other.fdb";
    dm.dbMain.UserName = "SYSDBA";
    dm.dbMain.PassWord = Secret.toUtf8();
    bool connected = true;
    try {
      connected = dm.Connect();
    } catch (const std::exception& e) {
      connected = false;
      g_messages << ExceptionText(e);
    }
    QVERIFY(!connected);
    dm.Reconnect(); // shows its box through the hook
  }
  qInstallMessageHandler(old);
  MessageBoxHook = nullptr;

  int files = 0;
  for (const QString& root : roots) {
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString name = it.next();
      QFile f(name);
      QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(name));
      const QStringList leaks = Leaks(f.readAll());
      QVERIFY2(leaks.isEmpty(), qPrintable(name + ": " + leaks.join(", ")));
      ++files;
    }
  }
  QVERIFY(files >= 4); // list, key, settings, form state at least
  QVERIFY(!boxes.isEmpty());
  for (const QString& text : g_messages + boxes + QStringList{toolOut}) {
    const QStringList leaks = Leaks(text.toUtf8()) + Leaks(QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
    QVERIFY2(leaks.isEmpty(), qPrintable(text));
  }
}

QTEST_MAIN(tst_RelSecrets)
#include "tst_rel_secrets.moc"
