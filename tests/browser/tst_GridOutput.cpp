// CSV export bytes, the export and blob-save action flows.
#include "app/core/UFunc.h"
#include "browser/GridActions.h"
#include "browser/GridOutput.h"
#include "browser/TEventGrid.h"
#include "browser/TEventGridModel.h"
#include "RowFixture.h"

#include <QBuffer>
#include <cmath>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

using namespace EvtGrid;

namespace {
const double T0 = RowDate(2018, 3, 5, 7, 4, 9);

void Fill(TEventGrid& g, std::vector<TNodeEvtData> rows) {
  g.BeginUpdate();
  g.Model()->Clear();
  g.Model()->AppendRows(std::move(rows));
  g.EndUpdate();
}

void SelectRows(TEventGrid& g, std::initializer_list<int> rows) {
  g.clearSelection();
  for (int r : rows)
    g.selectionModel()->select(g.model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

QByteArray ReadAll(const QString& file) {
  QFile f(file);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Records what the action flows show instead of opening windows.
struct TUiLog {
  QString answer; // file name the dialog "returns"
  QStringList dialogs, infos, errors;
  TGridActionUi Ui() {
    TGridActionUi ui;
    ui.AskFileName = [this](QWidget*, const TSaveDialogParams& s) {
      dialogs << s.Name + "|" + s.Title + "|" + s.Filter + "|" + s.DefaultSuffix + "|" + s.StartFolder;
      return answer;
    };
    ui.Info = [this](const QString& t, QWidget*) { infos << t; };
    ui.Error = [this](const QString& t, QWidget*) { errors << t; };
    return ui;
  }
};

// A device that takes `room` bytes and then refuses.
class TFullDevice : public QIODevice {
public:
  explicit TFullDevice(qint64 room) : m_room(room) { open(QIODevice::WriteOnly); }
protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char*, qint64 len) override {
    if (len > m_room) return -1;
    m_room -= len;
    return len;
  }
private:
  qint64 m_room;
};
} // namespace

class tst_GridOutput : public QObject {
  Q_OBJECT
private slots:
  void csvBytes() {
    TEventGrid g;
    Fill(g, {MakeRow(0, T0, "Стрелка \"1\"", "a;b", "x\ty\r\nz", 1),
             MakeRow(0, T0 - 1.0 / 24, QString::fromUtf16(u"звезда \u2605 и \U0001F600"), "", "  ", 2)});
    g.setColumnHidden(colEvt, true);
    QTemporaryDir dir;
    const QString file = dir.filePath("out.csv");
    ExportCsv(g, file);
    const QByteArray expected =
        "\"*\";\"\xc4\xe0\xf2\xe0\";\"\xce\xe1\xfa\xe5\xea\xf2\";\"\xc4\xe0\xed\xed\xfb\xe5\"\r\n"
        "\" \";\"05.03.2018 07:04:09\";\"\xd1\xf2\xf0\xe5\xeb\xea\xe0 \"\"1\"\"\";\"x y. z\"\r\n"
        "\" \";\"05.03.2018 06:04:09\";\"\xe7\xe2\xe5\xe7\xe4\xe0 ? \xe8 ?\";\" \"\r\n";
    QCOMPARE(ReadAll(file), expected);

    // Without the first column each line starts with the date field.
    g.setColumnHidden(colCat, true);
    g.setColumnHidden(colEvt, false);
    ExportCsv(g, file);
    QVERIFY(ReadAll(file).startsWith("\"\xc4\xe0\xf2\xe0\";\"\xce\xe1\xfa\xe5\xea\xf2\";\"\xd1\xee\xe1\xfb\xf2\xe8\xe5\";"));
    QVERIFY(ReadAll(file).contains("\r\n\"05.03.2018 07:04:09\";\"\xd1\xf2\xf0\xe5\xeb\xea\xe0 \"\"1\"\"\";\"a;b\";\"x y. z\"\r\n"));
  }

  // The export cleans data texts in its own single pass; it must give the cell
  // text of the grid for any mix of line breaks, tabs, blanks and quotes.
  void csvDataFieldMatchesCellText() {
    // Line breaks, blanks, quotes, surrogates, and the characters on either side
    // of the runs converted eight at a time (ASCII, basic Cyrillic).
    const char16_t alphabet[] = {u'a', u'\r', u'\n', u'\t', u' ', u'"', u'\x01', u'Я', u';', 0xD83D, 0xDE00,
                                 0x1F, u'!', u'#', 0x7F, 0x80, 0x40F, 0x410, 0x44F, 0x450, u'Ё', u'ё', u'б', u'z'};
    QRandomGenerator rng(99);
    TEventGridModel m;
    m.SetAutoSort(false);
    QByteArray expected = "\"\xc4\xe0\xed\xed\xfb\xe5\"\r\n";
    for (int i = 0; i < 3000; ++i) {
      QString s;
      const int len = int(rng.bounded(30));
      for (int k = 0; k < len; ++k) s += QChar(alphabet[rng.bounded(int(std::size(alphabet)))]);
      m.AppendRow(MakeRow(0, 0, "", "", s));
      QString cell = CleanDataText(s);
      if (cell.isEmpty()) cell = " ";
      expected += "\"" + ToAnsi(cell.replace("\"", "\"\"")) + "\"\r\n";
    }
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    WriteCsv(m, {colData}, buf);
    QCOMPARE(buf.data(), expected);
  }

  // Several megabytes: chunks written by the second thread must arrive whole
  // and in order; names converted once per shared text and dates once per
  // second must still give every row's own bytes.
  void csvLargeExportRowByRow() {
    const QStringList names = {"Стрелка 1", "стрелка 1", "Signal \"A\"", ""};
    TEventGridModel m;
    m.SetAutoSort(false);
    std::vector<TNodeEvtData> rows;
    QByteArray expected = "\"\xc4\xe0\xf2\xe0\";\"\xce\xe1\xfa\xe5\xea\xf2\";\"\xd1\xee\xe1\xfb\xf2\xe8\xe5\";\"\xc4\xe0\xed\xed\xfb\xe5\"\r\n";
    auto field = [](const QString& s) { return "\"" + (s.isEmpty() ? QByteArray(" ") : ToAnsi(QString(s).replace("\"", "\"\""))) + "\""; };
    for (int i = 0; i < 100000; ++i) {
      // Mostly 0.4 s apart (a second repeats); now and then before 1899 or no date.
      double t = T0 + i * 0.4 / 86400;
      if (i % 997 == 3) t = -700.25 - i / 86400.0;
      if (i % 1009 == 5) t = std::nan("");
      const QString obj = i % 5 == 0 ? QStringLiteral("Объект %1").arg(i) : names[i % names.size()];
      const QString evt = i % 7 == 0 ? QString(names[1].constData(), names[1].size()) : names[(i / 3) % names.size()];
      const QString data = QStringLiteral("данные %1").arg(i);
      rows.push_back(MakeRow(0, t, obj, evt, data));
      const QString date = FormatEvtDate(t);
      expected += field(date) + ";" + field(obj) + ";" + field(evt) + ";" + field(data) + "\r\n";
    }
    m.AppendRows(std::move(rows));
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    WriteCsv(m, {colDate, colObj, colEvt, colData}, buf);
    QVERIFY(expected.size() > 3 * 1024 * 1024); // several chunks
    QCOMPARE(buf.data().size(), expected.size());
    QVERIFY(buf.data() == expected);
  }

  // An older file is replaced whole and keeps its permissions; a link is
  // followed; nothing but the file is left in the folder.
  void exportReplacesFile() {
    TEventGridModel m;
    m.AppendRows({MakeRow(0, T0, "a", "b", "c")});
    QTemporaryDir dir;
    const QString file = dir.filePath("out.csv");
    QFile old(file);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(QByteArray(100000, 'x'));
    old.close();
    const auto perms = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup;
    QVERIFY(QFile::setPermissions(file, perms));
    ExportCsv(m, {colObj}, file);
    QCOMPARE(ReadAll(file), QByteArray("\"\xce\xe1\xfa\xe5\xea\xf2\"\r\n\"a\"\r\n"));
    QCOMPARE(QFile::permissions(file) & 0x7077, perms); // owner, group, others
    QVERIFY(QFile::link(file, dir.filePath("link.csv")));
    ExportCsv(m, {colEvt}, dir.filePath("link.csv"));
    QVERIFY(QFileInfo(dir.filePath("link.csv")).isSymLink());
    QVERIFY(ReadAll(file).endsWith("\"b\"\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden), (QStringList{"link.csv", "out.csv"}));
    // A folder by the name: refused, left as it was.
    QVERIFY(QDir(dir.path()).mkdir("folder.csv"));
    QVERIFY_THROWS_EXCEPTION(EAppError, ExportCsv(m, {colObj}, dir.filePath("folder.csv")));
    QVERIFY(QFileInfo(dir.filePath("folder.csv")).isDir());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden), (QStringList{"link.csv", "out.csv"}));
  }

  void csvEdgeGrids() {
    TEventGridModel m;
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    WriteCsv(m, {0, 1, 2, 3, 4}, buf);
    QCOMPARE(buf.data(), QByteArray("\"*\";\"\xc4\xe0\xf2\xe0\";\"\xce\xe1\xfa\xe5\xea\xf2\";\"\xd1\xee\xe1\xfb\xf2\xe8\xe5\";\"\xc4\xe0\xed\xed\xfb\xe5\"\r\n"));
    m.AppendRows({MakeRow(0, 0, "a", "b", "c"), MakeRow(0, 0, "a", "b", "c")});
    QBuffer none;
    none.open(QIODevice::WriteOnly);
    WriteCsv(m, {}, none); // every column hidden: empty lines
    QCOMPARE(none.data(), QByteArray("\r\n\r\n\r\n"));
  }

  void csvFailures() {
    TEventGridModel m;
    std::vector<TNodeEvtData> rows;
    for (int i = 0; i < 20000; ++i) rows.push_back(MakeRow(1, T0, "Объект", "Событие", "Данные события"));
    m.AppendRows(std::move(rows));
    TFullDevice full(1000);
    QVERIFY_THROWS_EXCEPTION(EAppError, WriteCsv(m, {0, 1, 2, 3, 4}, full));

    QTemporaryDir dir;
    QVERIFY_THROWS_EXCEPTION(EAppError, ExportCsv(m, {0, 1}, dir.filePath("missing/out.csv")));
    QVERIFY(!QFileInfo::exists(dir.filePath("missing/out.csv")));
  }

  void exportAction() {
    TEventGrid g;
    Fill(g, {MakeRow(0, T0, "a", "b", "c")});
    QTemporaryDir dir;
    TUiLog log;
    log.answer = "";
    actExportExecute(nullptr, g, log.Ui()); // cancelled: nothing else happens
    QCOMPARE(log.dialogs, QStringList{"sdExport|Сохранение файла|Excel (*.csv)|csv|" + GetDocumentsPath()});
    QVERIFY(log.infos.isEmpty() && log.errors.isEmpty());

    log.answer = dir.filePath("ok.csv");
    actExportExecute(nullptr, g, log.Ui());
    QCOMPARE(log.infos, QStringList{"Данные сохранены в файл: \"" + log.answer + "\""});
    QVERIFY(ReadAll(log.answer).endsWith("\"c\"\r\n"));

    log.answer = dir.filePath("no/such/folder.csv");
    actExportExecute(nullptr, g, log.Ui());
    QCOMPARE(log.errors, QStringList{"Ошибка при выгрузке в файл: \"" + log.answer + "\""});
  }

  void saveBlobRule() {
    TEventGrid g;
    // Shown newest first: LogID 3 (blank text), 2, 1.
    Fill(g, {MakeRow(0, T0, "", "", "данные", 1), MakeRow(0, T0 + 1, "", "", "AB01", 2),
             MakeRow(0, T0 + 2, "", "", " \r\n\t", 3)});
    SelectRows(g, {});
    QVERIFY(!actSaveBlobUpdate(g));
    SelectRows(g, {0});
    QVERIFY(!actSaveBlobUpdate(g)); // blank data text
    SelectRows(g, {2, 1});
    QVERIFY(actSaveBlobUpdate(g));

    QList<QPair<qint32, QString>> calls;
    bool result = true;
    auto save = [&](qint32 id, const QString& f) {
      calls.append({id, f});
      return result;
    };
    TUiLog log;
    log.answer = "";
    actSaveBlobExecute(nullptr, g, save, log.Ui());
    QCOMPARE(log.dialogs, QStringList{"sdBlobData|Сохранить данные|Binary Datal (*.dat)|dat|"});
    QVERIFY(calls.isEmpty());

    log.answer = "/tmp/x.dat";
    actSaveBlobExecute(nullptr, g, save, log.Ui()); // first selected row in grid order: LogID 2
    QCOMPARE(calls, (QList<QPair<qint32, QString>>{{2, "/tmp/x.dat"}}));
    QVERIFY(log.errors.isEmpty());

    result = false;
    actSaveBlobExecute(nullptr, g, save, log.Ui());
    QCOMPARE(log.errors, QStringList{"Ошибка при выгрузке в файл: \"/tmp/x.dat\""});

    SelectRows(g, {});
    calls.clear();
    actSaveBlobExecute(nullptr, g, save, log.Ui());
    QVERIFY(calls.isEmpty());
    QCOMPARE(log.errors.size(), 2);

    // Errors raised by the save go on to the caller.
    SelectRows(g, {1});
    QVERIFY_THROWS_EXCEPTION(EAppError, actSaveBlobExecute(nullptr, g,
        [](qint32, const QString&) -> bool { throw EAppError("query failed"); }, log.Ui()));
  }
};

QTEST_MAIN(tst_GridOutput)
#include "tst_GridOutput.moc"
