// The registered-databases dialog and the entry editor, driven with values
// injected in place of the modal editor and boxes.
#include "databases/BaseList.h"
#include "databases/ComputerChooser.h"
#include "databases/PasswordProtect.h"
#include "databases/TBaseListModel.h"
#include "databases/TfmBase.h"
#include "databases/TfmBaseEdit.h"

#include "app/core/TSettings.h"
#include "app/core/UFunc.h"
#include "database/FbAccess.h"
#include "database/FbRoot.h"
#include "database/TdmMain.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <memory>

namespace {

// One editor answer, in the order the editor's fields are read and written by Feed.
struct TEntry {
  QString server, port, user, password, path, alias;
};

// The parameter order differs from the helper in the list tests: here the path comes before the
// optional user and password.
TBaseRec MakeRec(const QString& alias, const QString& server, quint16 port, const QString& path,
                 const QString& user = QString(), const QString& password = QString()) {
  TBaseRec r = NewBaseRec();
  PutFieldText(r.Server, server);
  r.Port = port;
  PutFieldText(r.User, user);
  PutFieldText(r.Password, password);
  PutFieldText(r.Path, path);
  PutFieldText(r.Alias, alias);
  return r;
}

// Reads the cells in the model's current display order, so it reflects sorting and newly placed
// entries.
QStringList Column(const TfmBase& fm, int column) {
  QStringList out;
  for (const TBaseRec& r : fm.Model().Items()) out << TBaseListModel::CellText(r, column);
  return out;
}

// Creates an empty local database with SYSDBA and an empty password, detached at once so the
// dialog can attach to it later.
void CreateEmptyDb(const QString& file) {
  TFbDatabase create;
  create.Create(QFile::encodeName(file), "SYSDBA", "");
  create.Detach();
}

QByteArray ReadAll(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TstFmBase : public QObject {
  Q_OBJECT
  QTemporaryDir m_dir;
  // Boxes never block: MessageBoxHook only records their texts here.
  QStringList m_boxes;                 // texts of the boxes shown
  std::function<void()> m_afterBox;    // runs once after the next box
  QString m_listFile;

  // Every editor run answers with the next of these (nullopt = cancel).
  std::vector<std::optional<TEntry>> m_answers;
  std::vector<TEntry> m_proposed;      // what the editor held when shown

  void Feed(TfmBase& fm) {
    // Replaces the modal run of the editor. It records the fields as shown, then applies the next
    // queued answer and returns 1. A nullopt answer or an empty queue returns 2, the same value
    // the dialogs give when cancelled.
    fm.EditorExec = [this](TfmBaseEdit& ed) {
      m_proposed.push_back({ed.edServer->text(), ed.edPort->text(), ed.edUser->text(), ed.edPassword->text(),
                            ed.edPath->text(), ed.edAlias->text()});
      if (m_answers.empty()) return 2;
      const std::optional<TEntry> a = m_answers.front();
      m_answers.erase(m_answers.begin());
      if (!a) return 2;
      ed.edServer->setText(a->server);
      ed.edPort->setText(a->port);
      ed.edUser->setText(a->user);
      ed.edPassword->setText(a->password);
      ed.edPath->setText(a->path);
      ed.edAlias->setText(a->alias);
      return 1;
    };
  }

  // -1 means no entry selected.
  void WriteList(const std::vector<TBaseRec>& list) { SaveBaseFile(m_listFile, list, -1); }

private slots:
  void initTestCase() {
    QVERIFY(m_dir.isValid());
    if (qEnvironmentVariableIsEmpty("EVT_APPDATA_DIR")) {
      // These variables must be set before BaseFileName and CommonBaseFileName are read, so both
      // list files land in the temporary folder. An existing EVT_APPDATA_DIR is kept.
      qputenv("EVT_APPDATA_DIR", QFile::encodeName(m_dir.filePath("app")));
      qputenv("EVT_COMMON_APPDATA_DIR", QFile::encodeName(m_dir.filePath("common")));
    }
    // This value becomes the editor's default password, checked in addEditDelete and
    // editorDefaultsAndEscape.
    qputenv("EVT_DEFAULT_DB_PASSWORD", "configured-pw");
    FbUseClassicRoot();
    m_listFile = BaseFileName();
    MessageBoxHook = [this](const QString&, const QString& text) {
      m_boxes << text;
      // std::exchange empties m_afterBox, so it runs once. The zero-delay timer lets it run from
      // the event loop after the box returns, for example while a dialog is running modally.
      if (auto f = std::exchange(m_afterBox, nullptr)) QTimer::singleShot(0, f);
      return int(QMessageBox::Ok);
    };
    // dmMain is the global data module the dialog fills in. It is created once here and deleted in
    // cleanupTestCase.
    dmMain = new TdmMain;
  }

  void cleanupTestCase() {
    delete dmMain;
    dmMain = nullptr;
    MessageBoxHook = nullptr;
  }

  void init() {
    // Each test starts with no list files, a fresh settings object whose file has been removed,
    // empty queues and no connection.
    QFile::remove(m_listFile);
    QFile::remove(CommonBaseFileName());
    delete Settings;
    Settings = new TSettings(m_dir.filePath("settings.xml"), false);
    QFile::remove(Settings->FileName());
    m_boxes.clear();
    m_answers.clear();
    m_proposed.clear();
    CurrentBaseAlias.clear();
    if (dmMain->dbMain.Connected()) dmMain->Disconnect();
  }

  void emptyListEnabling() {
    TfmBase fm;
    QCOMPARE(fm.windowTitle(), QStringLiteral("Выбор БД"));
    QCOMPARE(fm.BaseCount(), 0);
    QVERIFY(fm.cbShowDialog->isChecked());
    QVERIFY(fm.actAddBase->isEnabled());
    QVERIFY(fm.actClose->isEnabled());
    QVERIFY(!fm.actEditBase->isEnabled());
    QVERIFY(!fm.actDelBase->isEnabled());
    QVERIFY(!fm.actSelectBase->isEnabled());
    QCOMPARE(fm.vtBases->model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("База Данных"));
    QCOMPARE(fm.vtBases->header()->sectionSize(0), 120);
    // Closing an empty list writes the 36-byte image.
    fm.show();
    fm.actClose->trigger();
    QCOMPARE(fm.result(), 2);
    // Closing writes the list even when it is empty, giving the 36-byte image of an empty list.
    QCOMPARE(ReadAll(m_listFile).size(), 36);
  }

  void addEditDelete() {
    TfmBase fm;
    Feed(fm);
    // The port text 70000 is stored as 4464, the value modulo 65536.
    m_answers = {TEntry{"db-host", "70000", "SYSDBA", "pw1", "/data/a.fdb", "Alpha"}};
    fm.actAddBase->trigger();
    // The editor came up with the computer's name and the configured defaults.
    QCOMPARE(m_proposed.size(), size_t(1));
    QCOMPARE(m_proposed[0].server, QSysInfo::machineHostName());
    QCOMPARE(m_proposed[0].port, QStringLiteral("3050"));
    QCOMPARE(m_proposed[0].user, QStringLiteral("SYSDBA"));
    QCOMPARE(m_proposed[0].password, QStringLiteral("configured-pw"));
    QCOMPARE(fm.BaseCount(), 1);
    QCOMPARE(fm.SelectedIndex(), 0);
    QVERIFY(fm.actEditBase->isEnabled() && fm.actDelBase->isEnabled() && fm.actSelectBase->isEnabled());
    QCOMPARE(Column(fm, 2), QStringList{"4464"});

    // Edit: the fields come from the record; a blank port keeps the old one.
    m_answers = {TEntry{"h2", "  ", "u2", "pw2", "/data/b.fdb", "Beta"}};
    fm.actEditBase->trigger();
    // For an edit, the editor shows the record's port and its password as plain text.
    QCOMPARE(m_proposed[1].port, QStringLiteral("4464"));
    QCOMPARE(m_proposed[1].password, QStringLiteral("pw1"));
    const TBaseRec* r = fm.FindBaseByIndex(0);
    QCOMPARE(GetFieldText(r->Alias), QStringLiteral("Beta"));
    QCOMPARE(GetFieldText(r->User), QStringLiteral("u2"));
    QCOMPARE(GetFieldText(r->Password), QStringLiteral("pw2"));
    QCOMPARE(r->Port, quint16(4464));
    // The text "-1" wraps to 65535.
    m_answers = {TEntry{"h2", "-1", "u2", "pw2", "/data/b.fdb", "Beta"}};
    fm.actEditBase->trigger();
    QCOMPARE(fm.FindBaseByIndex(0)->Port, quint16(65535));
    // Cancel changes nothing.
    m_answers = {std::nullopt};
    fm.actEditBase->trigger();
    QCOMPARE(GetFieldText(fm.FindBaseByIndex(0)->Alias), QStringLiteral("Beta"));
    QVERIFY(fm.FindBaseByIndex(1) == nullptr);

    // Delete: removed at once, nothing selected afterwards.
    fm.actDelBase->trigger();
    QCOMPARE(fm.BaseCount(), 0);
    QVERIFY(!fm.actSelectBase->isEnabled());
  }

  void portThatIsNotANumber() {
    TfmBase fm;
    Feed(fm);
    m_answers = {TEntry{"s", "30x", "u", "p", "/x.fdb", "X"}};
    // The error goes to the box; the entry stays with its texts and port 0.
    fm.actAddBase->trigger();
    // The action catches the port error and shows it in a box. The entry is still added, with port
    // 0.
    QCOMPARE(m_boxes.size(), 1);
    QVERIFY(m_boxes[0].contains("30x"));
    QCOMPARE(fm.BaseCount(), 1);
    QCOMPARE(GetFieldText(fm.FindBaseByIndex(0)->Alias), QStringLiteral("X"));
    QCOMPARE(fm.FindBaseByIndex(0)->Port, quint16(0));
    // Editing with a bad port: texts updated, port kept.
    fm.SelectIndex(0);
    m_answers = {TEntry{"s", "3050", "u", "p", "/x.fdb", "X"}};
    fm.actEditBase->trigger();
    m_answers = {TEntry{"s2", "bad", "u", "p", "/x.fdb", "Y"}};
    // Called directly rather than through the action, the handler lets the EAppError reach the
    // test. Its texts are already stored at that point.
    QVERIFY_THROWS_EXCEPTION(EAppError, fm.actEditBaseExecute());
    QCOMPARE(GetFieldText(fm.FindBaseByIndex(0)->Alias), QStringLiteral("Y"));
    QCOMPARE(fm.FindBaseByIndex(0)->Port, quint16(3050));
  }

  void passwordTooLong() {
    TfmBase fm;
    Feed(fm);
    // The editor comes back after the message; then the user cancels.
    m_answers = {TEntry{"s", "3050", "u", QString(200, u'p'), "/x.fdb", "X"}, std::nullopt};
    // After the length message the editor opens again with the rejected text, and the cancel that
    // follows adds nothing.
    fm.actAddBase->trigger();
    QCOMPARE(m_boxes.size(), 1);
    QVERIFY(m_boxes[0].startsWith(PasswordTooLongText()));
    QCOMPARE(m_proposed.size(), size_t(2));
    QCOMPARE(m_proposed[1].password, QString(200, u'p'));
    QCOMPARE(fm.BaseCount(), 0);
  }

  void sortingAndSelection() {
    WriteList({MakeRec("b", "s2", 200, "/1"), MakeRec("a", "s3", 100, "/2"), MakeRec("c", "s1", 300, "/3")});
    // Column 1 (server), direction 1 (descending), and DBIndex 0 select the first row in display
    // order. That row is "a", whose server is s3.
    Settings->SetSortColumn(1);
    Settings->SetSortDirection(1);
    Settings->SetDBIndex(0);
    TfmBase fm;
    QCOMPARE(Column(fm, 1), (QStringList{"s3", "s2", "s1"}));
    QCOMPARE(fm.SelectedIndex(), 0);
    QCOMPARE(fm.vtBases->header()->sortIndicatorSection(), 1);
    QCOMPARE(fm.vtBases->header()->sortIndicatorOrder(), Qt::DescendingOrder);
    // Header clicks: a new column sorts ascending, the same one again reverses.
    fm.vtBasesHeaderClick(0);
    QCOMPARE(Column(fm, 0), (QStringList{"a", "b", "c"}));
    QCOMPARE(fm.SelectedIndex(), 0);  // the selection follows its entry ("a")
    fm.vtBasesHeaderClick(0);
    QCOMPARE(Column(fm, 0), (QStringList{"c", "b", "a"}));
    QCOMPARE(fm.SelectedIndex(), 2);
    fm.vtBasesHeaderClick(3);
    QCOMPARE(Column(fm, 0), (QStringList{"c", "b", "a"}));
    fm.vtBasesHeaderClick(3);
    QCOMPARE(Column(fm, 0), (QStringList{"c", "b", "a"}));
    // A new entry is placed by the sort and selected.
    fm.vtBasesHeaderClick(2);
    Feed(fm);
    m_answers = {TEntry{"s", "150", "u", "p", "/4", "d"}};
    fm.actAddBase->trigger();
    QCOMPARE(Column(fm, 0), (QStringList{"a", "d", "b", "c"}));
    QCOMPARE(fm.SelectedIndex(), 1);
    // Closing stores the sort and the list.
    fm.show();
    fm.actClose->trigger();
    // Closing stores column 2 and direction 0, which stands for ascending here.
    QCOMPARE(Settings->SortColumn(), 2);
    QCOMPARE(Settings->SortDirection(), 0);
    QVERIFY(QFile::exists(Settings->FileName()));
    std::vector<TBaseRec> saved;
    QCOMPARE(LoadBaseFile(m_listFile, nullptr, saved), TBaseLoad::Ok);
    QCOMPARE(GetFieldText(saved[1].Alias), QStringLiteral("d"));
  }

  void restoresChoiceAndCheckBox() {
    WriteList({MakeRec("a", "", 0, "/1"), MakeRec("b", "", 0, "/2")});
    Settings->SetDBIndex(1);
    Settings->SetShowDBDialog(false);
    {
      TfmBase fm;
      QCOMPARE(fm.SelectedIndex(), 1);
      QVERIFY(!fm.cbShowDialog->isChecked());
      // The checkbox writes its setting at once, without waiting for the dialog to close.
      fm.cbShowDialog->click();
      QVERIFY(Settings->ShowDBDialog());
    }
    Settings->SetDBIndex(-1);
    TfmBase fm;
    // DBIndex -1 selects nothing.
    QCOMPARE(fm.SelectedIndex(), -1);
  }

  void damagedFileKeptUntilClose() {
    WriteList({MakeRec("a", "", 0, "/1")});
    QByteArray bytes = ReadAll(m_listFile);
    // One bit flips without a new checksum, so the file reads as Damaged.
    bytes[40] = char(bytes[40] ^ 0x10);
    {
      QFile f(m_listFile);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(bytes);
    }
    Settings->SetShowDBDialog(false);
    TfmBase fm;
    // A damaged list opens empty and silently, with the checkbox forced on. The file stays as it
    // was until closing writes a valid list over it.
    QCOMPARE(fm.BaseCount(), 0);
    QVERIFY(fm.cbShowDialog->isChecked());  // the file was not read
    QVERIFY(m_boxes.isEmpty());
    QCOMPARE(ReadAll(m_listFile), bytes);
    fm.show();
    fm.actClose->trigger();
    std::vector<TBaseRec> out;
    QCOMPARE(LoadBaseFile(m_listFile, nullptr, out), TBaseLoad::Ok);
  }

  void otherVersionDeleted() {
    QByteArray plain = BuildBaseImage({MakeRec("a", "", 0, "/1")}, -1);
    plain[4] = 3;
    plain[plain.size() - 1] = char(Crc8(QByteArrayView(plain).chopped(1)));
    ScrambleBaseImage(plain);
    {
      QFile f(m_listFile);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(plain);
    }
    TfmBase fm;
    QCOMPARE(fm.BaseCount(), 0);
    // A file of another version is deleted on opening, and no box is shown.
    QVERIFY(!QFile::exists(m_listFile));
  }

  void unreadableStructureIsReported() {
    QByteArray plain = BuildBaseImage({MakeRec("a", "", 0, "/1")}, -1);
    plain[19 + 12] = 9;  // nine nodes in a block that holds one
    plain[plain.size() - 1] = char(Crc8(QByteArrayView(plain).chopped(1)));
    ScrambleBaseImage(plain);
    {
      QFile f(m_listFile);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write(plain);
    }
    Settings->SetShowDBDialog(false);
    TfmBase fm;
    // A layout error, unlike a bad checksum, is reported in a box that names the file. The
    // checkbox is again forced on.
    QCOMPARE(m_boxes.size(), 1);
    QVERIFY(m_boxes[0].contains(m_listFile));
    QCOMPARE(fm.BaseCount(), 0);
    QVERIFY(fm.cbShowDialog->isChecked());
  }

  void allUsersFallback() {
    SaveBaseFile(CommonBaseFileName(), {MakeRec("shared", "", 0, "/s")}, -1);
    TfmBase fm;
    QCOMPARE(Column(fm, 0), QStringList{"shared"});
    fm.show();
    fm.actClose->trigger();
    // Written to the per-user file only.
    QVERIFY(QFile::exists(m_listFile));
    std::vector<TBaseRec> out;
    QCOMPARE(LoadBaseFile(CommonBaseFileName(), nullptr, out), TBaseLoad::Ok);
  }

  void chooseWithOwner() {
    WriteList({MakeRec("Склад", "srv", 3050, "/data/Склад.fdb", "Пётр", "пароль")});
    Settings->SetDBIndex(0);
    QWidget owner;
    // With an owner, choosing only sets the connection parameters and hides the dialog. Without
    // one, choosing also connects, as the tests below show.
    TfmBase fm(&owner);
    fm.show();
    fm.actSelectBase->trigger();
    QCOMPARE(fm.result(), 1);
    QVERIFY(!fm.isVisible());
    // Server, port and path join as server/port:path. The user name and password are passed as
    // UTF-8.
    QCOMPARE(dmMain->dbMain.DatabaseName, QStringLiteral("srv/3050:/data/Склад.fdb").toUtf8());
    QCOMPARE(dmMain->dbMain.UserName, QStringLiteral("Пётр").toUtf8());
    QCOMPARE(dmMain->dbMain.PassWord, QStringLiteral("пароль").toUtf8());
    QVERIFY(!dmMain->dbMain.Connected());  // only the parameters are set
    QCOMPARE(CurrentBaseAlias, QStringLiteral("Склад"));
    QCOMPARE(Settings->DBIndex(), 0);
    QVERIFY(m_boxes.isEmpty());
  }

  void chooseAtStartupFails() {
    const QString missing = m_dir.filePath("missing.fdb");
    WriteList({MakeRec("x", "", 3050, "/nope/a.fdb"), MakeRec("y", "", 3050, missing)});
    Settings->SetDBIndex(1);
    TfmBase fm;
    fm.show();
    fm.actSelectBase->trigger();
    // Entry y has no server, so its connection string is the path alone, and the box names that
    // path.
    QCOMPARE(m_boxes, QStringList{QStringLiteral("Невозможно подключиться к базе данных: \"%1\"\r\n"
                                                 "Проверьте настройки подключения").arg(missing)});
    QVERIFY(fm.isVisible());  // stays for another choice
    QCOMPARE(fm.result(), 0);
    QCOMPARE(Settings->DBIndex(), 1);
    QVERIFY(CurrentBaseAlias.isEmpty());
    fm.actClose->trigger();
  }

  void chooseUnseenFailsShowsDialog() {
    WriteList({MakeRec("x", "", 3050, m_dir.filePath("missing.fdb"))});
    Settings->SetDBIndex(0);
    TfmBase fm;
    bool shownAfterBox = false;
    // The dialog was never shown, so a failed connection shows it. The queued callback runs once
    // the dialog is up, records that it is visible and closes it so the test can continue.
    m_afterBox = [&] {
      shownAfterBox = fm.isVisible();
      fm.actClose->trigger();
    };
    fm.actSelectBase->trigger();
    QCOMPARE(m_boxes.size(), 1);
    QVERIFY(shownAfterBox);
    QCOMPARE(fm.result(), 2);
    QVERIFY(QFile::exists(Settings->FileName()));  // it was shown, so its closing saved
  }

  void chooseUnseenConnects() {
    const QString db = m_dir.filePath("evt.fdb");
    CreateEmptyDb(db);
    WriteList({MakeRec("Demo", "", 3050, db, "SYSDBA", "x")});
    const QByteArray before = ReadAll(m_listFile);
    Settings->SetDBIndex(0);
    {
      TfmBase fm;
      fm.actSelectBase->trigger();
      QCOMPARE(fm.result(), 1);
      QVERIFY(m_boxes.isEmpty());
      QVERIFY(dmMain->dbMain.Connected());
      QCOMPARE(dmMain->dbMain.DatabaseName, QFile::encodeName(db));
      QCOMPARE(CurrentBaseAlias, QStringLiteral("Demo"));
    }
    // Never shown, so never closed: neither the list nor the settings were written.
    QCOMPARE(ReadAll(m_listFile), before);
    QVERIFY(!QFile::exists(Settings->FileName()));
    dmMain->Disconnect();
  }

  void startupGateUnseen() {
    const QString db = m_dir.filePath("gate.fdb");
    CreateEmptyDb(db);
    WriteList({MakeRec("Demo", "", 3050, db, "SYSDBA", "x")});
    Settings->SetDBIndex(0);
    Settings->SetShowDBDialog(false);
    // With the dialog turned off in settings, the startup gate connects to the stored choice
    // directly and returns 1.
    QCOMPARE(RunStartupGate(), 1);
    QVERIFY(dmMain->dbMain.Connected());
    dmMain->Disconnect();
  }

  // ---- editor ----

  void editorDefaultsAndEscape() {
    TfmBaseEdit ed;
    QCOMPARE(ed.windowTitle(), QStringLiteral("Редактирование информации"));
    QCOMPARE(ed.edPort->text(), QStringLiteral("3050"));
    QCOMPARE(ed.edUser->text(), QStringLiteral("SYSDBA"));
    QCOMPARE(ed.edPassword->text(), QStringLiteral("configured-pw"));
    QCOMPARE(ed.edPassword->echoMode(), QLineEdit::Password);
    QVERIFY(ed.edServer->text().isEmpty());
    QTimer::singleShot(0, &ed, [&] { QTest::keyClick(&ed, Qt::Key_Escape); });
    // Escape rejects the editor, which returns 2.
    QCOMPARE(ed.exec(), 2);
  }

  void editorFileChooser() {
    TfmBaseEdit ed;
    QString proposed;
    int answer = QDialog::Rejected;
    // Replaces the file dialog's run. It records the file the dialog proposes and chooses
    // chosen.FDB only when the answer is Accepted.
    ed.SelectFileExec = [&](QFileDialog& d) {
      proposed = d.selectedFiles().value(0);
      if (answer == QDialog::Accepted) d.selectFile(m_dir.filePath("chosen.FDB"));
      return answer;
    };
    QCOMPARE(ed.odSelectBase->windowTitle(), QStringLiteral("Укажите расположение Базы данных"));
    QCOMPARE(ed.odSelectBase->nameFilters().value(0), QStringLiteral("Файл Базы Данных (*.FDB)"));
    ed.edPath->setText(m_dir.filePath("given.fdb"));
    ed.btnSelectClick();
    QCOMPARE(proposed, m_dir.filePath("given.fdb"));
    QCOMPARE(ed.edPath->text(), m_dir.filePath("given.fdb"));  // cancelled: unchanged
    answer = QDialog::Accepted;
    ed.edPath->setText(QStringLiteral("  "));
    ed.btnSelectClick();
    // A blank path gives no new proposal, so the dialog keeps the file from the previous call. The
    // accepted choice then goes into the path field.
    QCOMPARE(proposed, m_dir.filePath("given.fdb"));  // blank path: the old proposal stays
    QCOMPARE(ed.edPath->text(), m_dir.filePath("chosen.FDB"));
  }

  void editorComputerChooser() {
    TfmBaseEdit ed;
    ed.edServer->setText(QStringLiteral("old"));
    QString prompt;
    ed.ChooseComputer = [&](QWidget*, const QString& p, QString&) -> bool {
      prompt = p;
      throw EAppError(QStringLiteral("no daemon"));
    };
    // An exception from the chooser becomes a fixed message box. Refusing or failing leaves the
    // server field unchanged; only a true result writes the chosen name.
    ed.btnSelectServerClick();
    QCOMPARE(prompt, QStringLiteral("Укажите компьютер на котором расположена база данных"));
    QCOMPARE(m_boxes, QStringList{QStringLiteral("Не удалось создать список компьютеров сети")});
    QCOMPARE(ed.edServer->text(), QStringLiteral("old"));
    ed.ChooseComputer = [](QWidget*, const QString&, QString&) { return false; };
    ed.btnSelectServerClick();
    QCOMPARE(ed.edServer->text(), QStringLiteral("old"));
    ed.ChooseComputer = [](QWidget*, const QString&, QString& name) {
      name = QStringLiteral("host.local");
      return true;
    };
    ed.btnSelectServerClick();
    QCOMPARE(ed.edServer->text(), QStringLiteral("host.local"));
  }

  void avahiOutput() {
    const QByteArray out =
        "+;eth0;IPv4;printer;_ipp._tcp;local\n"
        "=;eth0;IPv4;db\\032server;_ssh._tcp;local;dbserver.local;192.168.1.5;22;\n"
        "=;eth0;IPv6;db\\032server;_ssh._tcp;local;dbserver.local;fe80::1;22;\n"
        "=;eth0;IPv4;x;_http._tcp;local;my\\.host.local;192.168.1.6;80;\n";
    // Only resolved lines, those starting with "=", are used. The seventh field is the host name,
    // backslash escapes in it are undone, and the IPv4 and IPv6 lines for one host give one name.
    QCOMPARE(ParseAvahiHosts(out), (QStringList{"dbserver.local", "my.host.local"}));
    // EVT_AVAHI_BROWSE overrides the browser program. A program that cannot be run makes the
    // listing throw EAppError.
    qputenv("EVT_AVAHI_BROWSE", "/nonexistent/avahi-browse");
    QVERIFY_THROWS_EXCEPTION(EAppError, ListNetworkComputers());
    qunsetenv("EVT_AVAHI_BROWSE");
  }
};

QTEST_MAIN(TstFmBase)
#include "tst_fmbase.moc"
