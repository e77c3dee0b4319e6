// The event grid view: columns, clipboard copy, overflow marker and event
// window, right click, the column dialog.
#include "app/core/ImageList.h"
#include "browser/TEventGrid.h"
#include "browser/TEventGridModel.h"
#include "browser/TfmColumnOptions.h"
#include "browser/TfmEvent.h"
#include "RowFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QListWidget>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace EvtGrid;

namespace {
// A fixed time, so copied dates can be compared as text; adding 1.0/24 moves it one hour and
// adding 1 moves it one day.
const double T0 = RowDate(2018, 3, 5, 7, 4, 9);

// Replaces all rows between BeginUpdate and EndUpdate.
void Fill(TEventGrid& g, std::vector<TNodeEvtData> rows) {
  g.BeginUpdate();
  g.Model()->Clear();
  g.Model()->AppendRows(std::move(rows));
  g.EndUpdate();
}

// Selects each listed row whole; an empty list only clears the selection.
void SelectRows(TEventGrid& g, std::initializer_list<int> rows) {
  g.clearSelection();
  for (int r : rows)
    g.selectionModel()->select(g.model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Runs `act` on the next modal dialog once it is shown.
void OnNextModal(std::function<void(QWidget*)> act) {
  // A zero timer fires only once the caller's modal loop runs, so by then the dialog is the active
  // modal widget; if there is none, act is not run.
  QTimer::singleShot(0, [act] {
    QWidget* w = QApplication::activeModalWidget();
    if (w) act(w);
  });
}
} // namespace

class tst_EventGrid : public QObject {
  Q_OBJECT
private slots:
  // The defaults: widths 35, 120, 180, 200 and 165, a fixed first column, a bold header, sorting
  // by date newest first, and whole-row extended selection.
  void columnsAndHeader() {
    TEventGrid g;
    QCOMPARE(g.objectName(), QString("vtEvent"));
    const int widths[] = {35, 120, 180, 200, 165};
    for (int c = 0; c < ColumnCount; ++c) QCOMPARE(g.columnWidth(c), widths[c]);
    QCOMPARE(g.horizontalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    QCOMPARE(g.horizontalHeader()->sectionResizeMode(1), QHeaderView::Interactive);
    QVERIFY(g.horizontalHeader()->font().bold());
    QCOMPARE(g.horizontalHeader()->sortIndicatorSection(), int(colDate));
    QCOMPARE(g.horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
    QCOMPARE(g.selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(g.selectionMode(), QAbstractItemView::ExtendedSelection);

    // Column 4 takes the width the others leave.
    g.resize(900, 300);
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    // The other four columns take 35+120+180+200 = 535 px, so the data column gets the viewport
    // width less 535; this is checked again after a resize.
    QCOMPARE(g.columnWidth(colData), g.viewport()->width() - (35 + 120 + 180 + 200));
    g.resize(1000, 300);
    QCOMPARE(g.columnWidth(colData), g.viewport()->width() - (35 + 120 + 180 + 200));
  }

  void headerClickSortsAndKeepsSelection() {
    TEventGrid g;
    g.resize(900, 300);
    // Objects b, c and a with LogIDs 1, 2 and 3, each one day later than the one before.
    Fill(g, {MakeRow(0, T0, "b", "", "", 1), MakeRow(0, T0 + 1, "c", "", "", 2), MakeRow(0, T0 + 2, "a", "", "", 3)});
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    SelectRows(g, {0}); // LogID 3 (newest first)
    QHeaderView* h = g.horizontalHeader();
    auto click = [&](int col) {
      QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                        QPoint(h->sectionViewportPosition(col) + h->sectionSize(col) / 2, h->height() / 2));
    };
    // Ascending by object (a, b, c) gives LogIDs 3, 1, 2.
    click(colObj); // another column: ascending
    QCOMPARE(h->sortIndicatorSection(), int(colObj));
    QCOMPARE(h->sortIndicatorOrder(), Qt::AscendingOrder);
    QCOMPARE(g.Model()->Row(0).LogID, 3);
    QCOMPARE(g.Model()->Row(2).LogID, 2);
    click(colObj); // the same column: reversed
    QCOMPARE(h->sortIndicatorOrder(), Qt::DescendingOrder);
    // The reversed order c, b, a gives LogIDs 2, 1, 3.
    QCOMPARE(g.Model()->Row(0).LogID, 2);
    QCOMPARE(g.SelectedRows(), std::vector<int>{2}); // the same record, now last
    click(colDate); // back to the date column: ascending, whatever it was before
    QCOMPARE(h->sortIndicatorSection(), int(colDate));
    QCOMPARE(h->sortIndicatorOrder(), Qt::AscendingOrder);
    // Ascending by date puts the oldest row, LogID 1, first.
    QCOMPARE(g.Model()->Row(0).LogID, 1);
  }

  // Copy writes a header of the visible captions, then the selected rows, tab-separated with CRLF;
  // with nothing selected the clipboard keeps its text.
  void copyText() {
    TEventGrid g;
    Fill(g, {MakeRow(0, T0, "Стрелка 1", "Перевод", "A\r\nB\r\n", 1),
             MakeRow(0, T0 + 1.0 / 24, "Объект\tс табом", "Событие", "x\ty", 2),
             MakeRow(0, T0 - 1.0 / 24, "z", "z", "z", 3)});
    QApplication::clipboard()->setText("before");
    SelectRows(g, {});
    QTest::keyClick(&g, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QString("before"));

    SelectRows(g, {1, 0}); // grid order decides, not selection order
    QTest::keyClick(&g, Qt::Key_C, Qt::ControlModifier);
    // The 08:04:09 row is grid row 0, because the grid sorts newest first. A tab in the object
    // puts the field in quotes, a tab in the data becomes a space, and the data's line breaks
    // become full stops with a space between lines.
    const QString expected = QStringLiteral(
        "*\tДата\tОбъект\tСобытие\tДанные\r\n"
        "\t05.03.2018 08:04:09\t\"Объект\tс табом\"\tСобытие\tx y\r\n"
        "\t05.03.2018 07:04:09\tСтрелка 1\tПеревод\tA. B.\r\n");
    QCOMPARE(QApplication::clipboard()->text(), expected);

    // Hidden columns drop out of both the header and the rows.
    g.setColumnHidden(colCat, true);
    g.setColumnHidden(colEvt, true);
    SelectRows(g, {2});
    QTest::keyClick(&g, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Дата\tОбъект\tДанные\r\n05.03.2018 06:04:09\tz\tz\r\n"));
  }

  // A right click on an unselected row replaces the selection with that row.
  void rightClickSelectsRow() {
    TEventGrid g;
    g.resize(800, 300);
    Fill(g, {MakeRow(0, T0, "a", "", "", 1), MakeRow(0, T0 + 1, "b", "", "", 2), MakeRow(0, T0 + 2, "c", "", "", 3)});
    g.show();
    QVERIFY(QTest::qWaitForWindowExposed(&g));
    SelectRows(g, {0});
    const QPoint cell2 = g.visualRect(g.model()->index(2, 2)).center();
    QTest::mouseClick(g.viewport(), Qt::RightButton, {}, cell2);
    QCOMPARE(g.SelectedRows(), std::vector<int>{2});
    // Inside a multi-selection the selection stays for the context menu.
    SelectRows(g, {0, 1});
    QTest::mouseClick(g.viewport(), Qt::RightButton, {}, g.visualRect(g.model()->index(1, 2)).center());
    QCOMPARE(g.SelectedRows(), (std::vector<int>{0, 1}));
  }

  // Twelve pictures with only MarkerImage red, so a red pixel where the marker goes shows it was
  // drawn.
  void overflowMarkerAndEventWindow() {
    QMainWindow main;
    main.resize(1000, 600);
    auto* g = new TEventGrid(&main);
    main.setCentralWidget(g);
    TImageList il;
    for (int i = 0; i < 12; ++i) {
      QPixmap pm(16, 16);
      pm.fill(i == TEventGridDelegate::MarkerImage ? Qt::red : Qt::white);
      il.Add(pm);
    }
    g->SetMainImages(&il);
    const QString longText = QString("Длинные данные события ").repeated(12) + "\r\nвторая строка";
    Fill(*g, {MakeRow(0, T0 + 1, "a", "b", longText, 1), MakeRow(0, T0, "a", "b", "коротко", 2)});
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // At 165 px the long first row overflows and the short second row does not.
    g->setColumnWidth(colData, 165);

    QVERIFY(g->DataOverflows(0));
    QVERIFY(!g->DataOverflows(1));
    // Picture 11 sits at the right of the overflowing cell, 2 pictures from its edge.
    const QRect cell = g->visualRect(g->model()->index(0, colData));
    QImage shot = g->viewport()->grab().toImage();
    // The marker's left edge is 32 px in from the cell's right edge; adding 8 to x and to top+1
    // samples its centre.
    QCOMPARE(QColor(shot.pixel(cell.x() + cell.width() - 32 + 8, cell.top() + 1 + 8)), QColor(Qt::red));
    const QRect fitting = g->visualRect(g->model()->index(1, colData));
    QVERIFY(QColor(shot.pixel(fitting.x() + fitting.width() - 32 + 8, fitting.top() + 1 + 8)) != QColor(Qt::red));

    QList<TfmEvent*> opened;
    connect(g, &TEventGrid::EventWindowOpened, this, [&opened](TfmEvent* w) { opened.append(w); });
    QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(0, colObj)).center());
    QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(1, colData)).center());
    // Double clicks on the object column and on a fitting data cell open no window.
    QCOMPARE(opened.count(), 0);
    QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, cell.center());
    QCOMPARE(opened.count(), 1);
    QPointer<TfmEvent> fm = opened.at(0);
    QVERIFY(fm);
    // The event window is parented to the grid's main window, not to the grid.
    QCOMPARE(fm->parentWidget(), &main);
    QCOMPARE(fm->windowTitle(), QString("Событие"));
    QCOMPARE(fm->size(), QSize(569, 331));
    QVERIFY(fm->mEvent->isReadOnly());
    QCOMPARE(fm->mEvent->toPlainText(), QString(longText).replace("\r\n", "\n"));
    QVERIFY(fm->isVisible() && !fm->isModal());
    fm->close();
    QTRY_VERIFY(fm.isNull()); // deleted on close

    // Wide enough: no marker, no window.
    g->setColumnWidth(colData, TEventGrid::DataTextWidth(longText, QFont()) + TEventGrid::DataTextWidth(longText, g->font()) + 10);
    QVERIFY(!g->DataOverflows(0));
    QVERIFY(!g->OpenEventWindow(g->model()->index(0, colData)));
  }

  // The dialog lists the five columns with their index under Qt::UserRole, each checked when
  // visible; ApplyColumns hides each column by its item's check.
  void columnDialog() {
    TEventGrid g;
    g.setColumnHidden(colData, true);
    TfmColumnOptions dlg;
    QCOMPARE(dlg.windowTitle(), QString("Видимость колонок"));
    QCOMPARE(dlg.size(), QSize(275, 252));
    QCOMPARE(dlg.btnOk->text(), QString("ОК"));
    QCOMPARE(dlg.btnCancel->text(), QString("Отмена"));
    dlg.LoadColumns(&g);
    QCOMPARE(dlg.ColumnsTree, &g);
    QCOMPARE(dlg.clbColumns->count(), 5);
    const QStringList captions = {"*", "Дата", "Объект", "Событие", "Данные"};
    for (int i = 0; i < 5; ++i) {
      QCOMPARE(dlg.clbColumns->item(i)->text(), captions[i]);
      QCOMPARE(dlg.clbColumns->item(i)->data(Qt::UserRole).toInt(), i);
      QCOMPARE(dlg.clbColumns->item(i)->checkState(), i == colData ? Qt::Unchecked : Qt::Checked);
    }
    dlg.clbColumns->item(colData)->setCheckState(Qt::Checked);
    dlg.clbColumns->item(colEvt)->setCheckState(Qt::Unchecked);
    dlg.ApplyColumns();
    QVERIFY(!g.isColumnHidden(colData));
    QVERIFY(g.isColumnHidden(colEvt));
    // VisibleColumnsByIndex lists the shown column indexes in order, here without 3.
    QCOMPARE(g.VisibleColumnsByIndex(), (std::vector<int>{0, 1, 2, 4}));
  }

  // actColumnsExecute shows the dialog modally and blocks, so each action is queued with
  // OnNextModal before the call.
  void columnActionOkAndCancel() {
    TEventGrid g;
    // Cancel after unchecking changes nothing.
    OnNextModal([](QWidget* w) {
      auto* d = qobject_cast<TfmColumnOptions*>(w);
      d->clbColumns->item(0)->setCheckState(Qt::Unchecked);
      d->btnCancel->click();
    });
    actColumnsExecute(nullptr, &g);
    QVERIFY(!g.isColumnHidden(0));
    // Escape too.
    OnNextModal([](QWidget* w) {
      auto* d = qobject_cast<TfmColumnOptions*>(w);
      d->clbColumns->item(0)->setCheckState(Qt::Unchecked);
      QTest::keyClick(d, Qt::Key_Escape);
    });
    actColumnsExecute(nullptr, &g);
    QVERIFY(!g.isColumnHidden(0));
    // OK with every item unchecked hides every column.
    OnNextModal([](QWidget* w) {
      auto* d = qobject_cast<TfmColumnOptions*>(w);
      for (int i = 0; i < d->clbColumns->count(); ++i) d->clbColumns->item(i)->setCheckState(Qt::Unchecked);
      d->btnOk->click();
    });
    actColumnsExecute(nullptr, &g);
    QVERIFY(g.VisibleColumnsByIndex().empty());
  }
};

QTEST_MAIN(tst_EventGrid)
#include "tst_EventGrid.moc"
