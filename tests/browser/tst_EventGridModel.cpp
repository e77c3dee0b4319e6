// Sorting, update brackets and roles of the event grid model.
#include "app/core/ImageList.h"
#include "browser/TEventGridModel.h"
#include "RowFixture.h"

#include <QPixmap>
#include <QRandomGenerator>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

using namespace EvtGrid;

namespace {
// One millisecond as a fraction of a day: row dates count days, so 86,400,000 ms make 1.0 and `t +
// 2.0 / 24` is two hours after `t`.
constexpr double Ms = 1.0 / 86400000.0;

// Reads each row through `Row(r)` for `r` from 0 up, so the vector is the order the model
// presents, and tests compare it against expected LogID sequences.
std::vector<int> LogIds(const TEventGridModel& m) {
  std::vector<int> ids;
  for (int r = 0; r < m.RowCount(); ++r) ids.push_back(m.Row(r).LogID);
  return ids;
}

// The bracket makes the model sort once at `EndUpdate` instead of after each call, and report the
// whole refill as one reset (see updateBracketSortsOnceAtEnd).
void Fill(TEventGridModel& m, std::vector<TNodeEvtData> rows) {
  m.BeginUpdate();
  m.Clear();
  m.AppendRows(std::move(rows));
  m.EndUpdate();
}
} // namespace

class tst_EventGridModel : public QObject {
  Q_OBJECT
private slots:
  // The rows are 0 h, +2 h and +1 h for LogIDs 1, 2 and 3, so the newest-first default gives 2, 3,
  // 1.
  void startsByDateDescending() {
    TEventGridModel m;
    QCOMPARE(m.SortColumn(), int(colDate));
    QCOMPARE(m.SortDirection(), Qt::DescendingOrder);
    const double t = RowDate(2024, 1, 1, 12);
    Fill(m, {MakeRow(0, t, "a", "", "", 1), MakeRow(0, t + 2.0 / 24, "b", "", "", 2),
             MakeRow(0, t + 1.0 / 24, "c", "", "", 3)});
    QCOMPARE(LogIds(m), (std::vector<int>{2, 3, 1}));
  }

  // Clicking the current sort column flips its direction, and clicking another column sorts that
  // one ascending. Each of the six clicks emits `SortChanged` once, hence the count of 6.
  void headerClicks() {
    TEventGridModel m;
    QSignalSpy spy(&m, &TEventGridModel::SortChanged);
    struct Step { int click, column; Qt::SortOrder order; };
    const Step steps[] = {{1, 1, Qt::AscendingOrder}, {1, 1, Qt::DescendingOrder}, {2, 2, Qt::AscendingOrder},
                          {2, 2, Qt::DescendingOrder}, {0, 0, Qt::AscendingOrder}, {4, 4, Qt::AscendingOrder}};
    for (const Step& s : steps) {
      m.HeaderClick(s.click);
      QCOMPARE(m.SortColumn(), s.column);
      QCOMPARE(m.SortDirection(), s.order);
    }
    QCOMPARE(spy.count(), 6);
  }

  // `CompareRows` treats dates under a millisecond apart as equal, so the sort leaves such rows in
  // input order. Unswapped input gives 1, 2 and swapped input gives 2, 1 in either direction.
  void halfMillisecondApartKeepsOrder() {
    // Both input orders survive both directions: the two times compare equal.
    const double t = RowDate(2024, 2, 2, 8, 30);
    for (bool swapped : {false, true})
      for (Qt::SortOrder dir : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        TEventGridModel m;
        m.SetSort(colDate, dir);
        TNodeEvtData a = MakeRow(0, t, "", "", "", 1), b = MakeRow(0, t + 0.5 * Ms, "", "", "", 2);
        std::vector<TNodeEvtData> rows;
        if (swapped) rows = {std::move(b), std::move(a)};
        else rows = {std::move(a), std::move(b)};
        Fill(m, std::move(rows));
        QCOMPARE(LogIds(m), swapped ? (std::vector<int>{2, 1}) : (std::vector<int>{1, 2}));
      }
  }

  // The category column compares the signed picture index, so -1 comes first: ascending gives
  // 2(-1), 3(2), 4(2), 1(5). Descending reverses the groups but keeps 3 before 4.
  void catSortsByPictureIndex() {
    TEventGridModel m;
    m.SetSort(colCat, Qt::AscendingOrder);
    Fill(m, {MakeRow(5, 0, "", "", "", 1), MakeRow(-1, 0, "", "", "", 2), MakeRow(2, 0, "", "", "", 3),
             MakeRow(2, 0, "", "", "", 4)});
    QCOMPARE(LogIds(m), (std::vector<int>{2, 3, 4, 1}));
    m.HeaderClick(colCat); // descending, equal rows still in their order
    QCOMPARE(LogIds(m), (std::vector<int>{1, 3, 4, 2}));
  }

  // Random times packed within fractions of a millisecond (chains of "equal"
  // times, exact ties, NaN): the sort never crashes, is a permutation, never
  // puts a time a millisecond or more out of order, keeps exact ties in their
  // earlier order, and gives the same result for the same input.
  void dateSortUnderNonTransitiveEquality() {
    // A fixed seed keeps every round reproducible when a check fails.
    QRandomGenerator rng(20240515);
    for (int round = 0; round < 20; ++round) {
      const int n = 2000 + int(rng.bounded(3000));
      std::vector<TNodeEvtData> rows;
      const double base = RowDate(2023, 7, 1);
      for (int i = 0; i < n; ++i) {
        // Steps of 0.3 ms make chains such as 0, 0.3, 0.6, 0.9, 1.2 ms. Each neighbour is "equal"
        // to the next, yet 0 and 1.2 ms are ordered, so the equality is not transitive.
        double t = base + double(rng.bounded(4000)) * 0.3 * Ms; // many steps below 1 ms
        // About one row in 50 gets a NaN time.
        if (rng.bounded(50) == 0) t = std::numeric_limits<double>::quiet_NaN();
        // The LogID is the input index, so the ids reveal both lost rows and the order of ties.
        rows.push_back(MakeRow(0, t, "", "", "", i));
      }
      const Qt::SortOrder dir = round % 2 ? Qt::DescendingOrder : Qt::AscendingOrder;
      // `again` is sorted separately from the same rows, which checks that the result depends only
      // on the input.
      TEventGridModel m, again;
      m.SetSort(colDate, dir);
      again.SetSort(colDate, dir);
      Fill(m, rows);
      Fill(again, rows);
      QCOMPARE(LogIds(m), LogIds(again));

      std::vector<int> ids = LogIds(m);
      std::vector<int> sorted = ids;
      std::sort(sorted.begin(), sorted.end());
      // The sorted ids must be exactly 0..n-1, so every input row appears once.
      for (int i = 0; i < n; ++i) QCOMPARE(sorted[size_t(i)], i);

      // Multiplying by `sign` turns a descending order into an ascending one, so a single check
      // covers both directions.
      const double sign = dir == Qt::AscendingOrder ? 1 : -1;
      // `maxSoFar` is the largest signed time seen so far; a later row may lie below it by less
      // than 1 ms, never more. NaN rows are skipped, so their placement is not checked here.
      double maxSoFar = -std::numeric_limits<double>::infinity();
      for (int r = 0; r < n; ++r) {
        const double t = m.Row(r).EvtDate;
        if (std::isnan(t)) continue;
        QVERIFY2(maxSoFar - sign * t < Ms, "a later row is a millisecond or more before an earlier one");
        maxSoFar = std::max(maxSoFar, sign * t);
      }
      // Rows with bit-equal times came from the same random step and must keep ascending LogIDs.
      // NaN never equals NaN, so NaN neighbours are not checked.
      for (int r = 1; r < n; ++r) {
        const TNodeEvtData &p = m.Row(r - 1), &q = m.Row(r);
        if (p.EvtDate == q.EvtDate) QVERIFY(p.LogID < q.LogID);
      }
    }
  }

  void stringSortIsStableAndCaseBlind() {
    QRandomGenerator rng(7);
    const QStringList words = {"стрелка", "СТРЕЛКА", "Стрелка", "светофор", "Alpha", "alpha", "ALPHA", "", "_x", "Бета"};
    std::vector<TNodeEvtData> rows;
    for (int i = 0; i < 3000; ++i) {
      const QString w = words[int(rng.bounded(words.size()))];
      // The same word goes into the object, event and data texts, so all three text columns sort
      // the same mix of case variants.
      rows.push_back(MakeRow(0, 0, w, w, w, i));
    }
    for (int col : {colObj, colEvt, colData})
      for (Qt::SortOrder dir : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        TEventGridModel m;
        m.SetSort(col, dir);
        // Every model starts from input order, so neighbours that compare equal ignoring case must
        // keep ascending LogIDs, which shows the sort is stable.
        Fill(m, rows); // starts from the input order
        for (int r = 1; r < m.RowCount(); ++r) {
          int c = CompareRows(m.Row(r - 1), m.Row(r), col);
          // Negating for descending lets one `c <= 0` check serve both directions.
          if (dir == Qt::DescendingOrder) c = -c;
          QVERIFY(c <= 0);
          if (c == 0) QVERIFY(m.Row(r - 1).LogID < m.Row(r).LogID);
        }
      }
  }

  // The model's sorts take shortcuts by the shape of the data (shared texts
  // ranked once, counting and radix sorts); whatever the shape, the order must
  // be that of a stable sort by the column's comparison from the same start.
  void sortEqualsStableComparisonSort_data() {
    // `sharedTexts` picks texts from a small pool instead of building distinct ones, and
    // `catSpread` bounds categories to [-catSpread, catSpread].
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<bool>("sharedTexts");
    QTest::addColumn<int>("catSpread");
    QTest::newRow("small, shared") << 3000 << true << 5;
    QTest::newRow("large, shared") << 20000 << true << 7;
    QTest::newRow("large, distinct texts, wide categories") << 20000 << false << 2000000000;
    QTest::newRow("small, distinct texts") << 500 << false << 3;
  }
  void sortEqualsStableComparisonSort() {
    QFETCH(int, rowCount);
    QFETCH(bool, sharedTexts);
    QFETCH(int, catSpread);
    QRandomGenerator rng(11);
    // Case-only variants of a few stems, each sometimes in a buffer of its own.
    const QStringList stems = {"стрелка", "Alpha", "ё", "Ж-1", "", "a", "A b", "ÿ", "Ǆ", "Світлофор"};
    QStringList names;
    // Each stem yields four variants: as is, upper case, lower case, and first letter capitalised.
    for (const QString& s : stems) names << s << s.toUpper() << s.toLower() << (s.left(1).toUpper() + s.mid(1));
    auto text = [&]() {
      if (sharedTexts) {
        const QString& w = names[int(rng.bounded(names.size()))];
        // One in eight is an equal text in a buffer of its own.
        return rng.bounded(8) == 0 ? QString(w.constData(), w.size()) : w;
      }
      // Distinct texts are built from 0 to 5 first letters of the names.
      QString d;
      const int len = int(rng.bounded(6));
      for (int k = 0; k < len; ++k) d += names[int(rng.bounded(names.size()))].left(1);
      return d;
    };
    // Times on whole milliseconds, both zeros, negatives, NaN and infinities.
    const double times[] = {0.0, -0.0, 1.5, -2.25, 45000.5, 45000.5 + Ms, std::nan(""),
                            std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    std::vector<TNodeEvtData> rows;
    for (int i = 0; i < rowCount; ++i) {
      // The arithmetic is done in `quint64` because 2 * 2000000000 + 1 does not fit in an int.
      // With spread 5, `bounded(11)` gives 0..10, and subtracting 5 gives -5..5.
      const int cat = int(rng.bounded(2 * quint64(catSpread) + 1) - quint64(catSpread));
      rows.push_back(MakeRow(cat, times[rng.bounded(int(std::size(times)))], text(), text(), text(), i));
    }
    // A shuffled index permutation is the common start, so neither input order nor a sorted order
    // is assumed. Both `got` and `want` begin from it.
    std::vector<uint32_t> start(rows.size());
    for (uint32_t i = 0; i < start.size(); ++i) start[i] = i;
    std::shuffle(start.begin(), start.end(), std::mt19937(5));
    // The reference ranks NaN as minus infinity, i.e. tied with it and before every finite time.
    // Its plain `<` also ties 0.0 with -0.0.
    auto dateOf = [](double t) { return std::isnan(t) ? -std::numeric_limits<double>::infinity() : t; };
    for (int col = 0; col < ColumnCount; ++col)
      for (Qt::SortOrder dir : {Qt::AscendingOrder, Qt::DescendingOrder}) {
        std::vector<uint32_t> got = start, want = start;
        // `SortPermutation` reorders the index vector `got` in place; the rows themselves are not
        // moved.
        TEventGridModel::SortPermutation(rows, got, col, dir);
        std::stable_sort(want.begin(), want.end(), [&](uint32_t a, uint32_t b) {
          const TNodeEvtData &ra = rows[a], &rb = rows[b];
          if (col == colDate) {
            const double ta = dateOf(ra.EvtDate), tb = dateOf(rb.EvtDate);
            return dir == Qt::AscendingOrder ? ta < tb : tb < ta;
          }
          const int c = CompareRows(ra, rb, col);
          return dir == Qt::AscendingOrder ? c < 0 : c > 0;
        });
        QVERIFY2(got == want, qPrintable(QStringLiteral("column %1, direction %2").arg(col).arg(int(dir))));
      }
  }

  // Sorting by date descending gives 2(a), 3(B), 1(b). The object sort then keeps B before b
  // because they tie ignoring case, giving 2, 3, 1. Descending puts the b/B group first, still 3
  // before 1, giving 3, 1, 2.
  void resortStartsFromCurrentOrder() {
    // Rows equal in the new column keep the order the previous sort gave them.
    TEventGridModel m;
    const double t = RowDate(2024, 3, 3);
    Fill(m, {MakeRow(0, t + 1.0 / 24, "b", "", "", 1), MakeRow(0, t + 3.0 / 24, "a", "", "", 2),
             MakeRow(0, t + 2.0 / 24, "B", "", "", 3)});
    QCOMPARE(LogIds(m), (std::vector<int>{2, 3, 1}));
    m.HeaderClick(colObj);
    QCOMPARE(LogIds(m), (std::vector<int>{2, 3, 1}));
    m.HeaderClick(colObj);
    QCOMPARE(LogIds(m), (std::vector<int>{3, 1, 2}));
  }

  // With auto-sort off, appends stay in arrival order. The click flips the object sort to
  // descending without reordering, and turning auto-sort back on applies it: c(1), b(3), a(2).
  void autoSortOffAndOn() {
    TEventGridModel m;
    m.SetSort(colObj, Qt::AscendingOrder);
    m.SetAutoSort(false);
    m.AppendRows({MakeRow(0, 0, "c", "", "", 1), MakeRow(0, 0, "a", "", "", 2)});
    m.AppendRow(MakeRow(0, 0, "b", "", "", 3));
    QCOMPARE(LogIds(m), (std::vector<int>{1, 2, 3}));
    m.HeaderClick(colObj); // changes the sort only
    QCOMPARE(LogIds(m), (std::vector<int>{1, 2, 3}));
    m.SetAutoSort(true);
    QCOMPARE(LogIds(m), (std::vector<int>{1, 3, 2}));
    // With auto-sort on, an append outside a bracket sorts again.
    m.AppendRow(MakeRow(0, 0, "d", "", "", 4));
    QCOMPARE(LogIds(m), (std::vector<int>{4, 1, 3, 2}));
  }

  // Calls inside the bracket, including `SetAutoSort(true)`, leave rows as appended. The outermost
  // `EndUpdate` sorts by date descending, 2(3), 3(2), 1(1), and reports one reset with no layout
  // change.
  void updateBracketSortsOnceAtEnd() {
    TEventGridModel m;
    QSignalSpy resets(&m, &QAbstractItemModel::modelReset);
    QSignalSpy layouts(&m, &QAbstractItemModel::layoutChanged);
    m.BeginUpdate();
    m.Clear();
    m.SetAutoSort(false);
    m.AppendRows({MakeRow(0, 1, "", "", "", 1), MakeRow(0, 3, "", "", "", 2)});
    m.BeginUpdate(); // nested brackets end with the outermost one
    m.AppendRows({MakeRow(0, 2, "", "", "", 3)});
    m.EndUpdate();
    QCOMPARE(LogIds(m), (std::vector<int>{1, 2, 3}));
    m.SetAutoSort(true);
    QCOMPARE(LogIds(m), (std::vector<int>{1, 2, 3})); // still inside the update
    m.EndUpdate();
    QCOMPARE(LogIds(m), (std::vector<int>{2, 3, 1}));
    QCOMPARE(resets.count(), 1);
    QCOMPARE(layouts.count(), 0);
    m.Clear();
    QCOMPARE(m.rowCount(), 0);
    QVERIFY(!m.data(m.index(0, 1)).isValid());
  }

  // `AppendRows` takes each batch by move and leaves it empty. After 37,000 rows, neither the rows
  // nor the order may hold more than an eighth (4,625 rows) of spare capacity.
  void loadInBatchesKeepsLittleSpare() {
    TEventGridModel m;
    m.BeginUpdate();
    for (int b = 0; b < 37; ++b) {
      std::vector<TNodeEvtData> batch(1000);
      m.AppendRows(std::move(batch));
      QVERIFY(batch.empty());
    }
    m.EndUpdate();
    QCOMPARE(m.RowCount(), 37000);
    QVERIFY(m.Rows().capacity() <= 37000 + 37000 / 8);
    QVERIFY(m.Order().capacity() <= 37000 + 37000 / 8);
  }

  // The trailing -1 and 3 in `MakeRow` are the picture indexes the object and event cells show, as
  // the decoration checks below bear out. The category cell shows only a picture, no text.
  void rolesAndHeader() {
    TImageList images;
    QPixmap red(16, 16);
    red.fill(Qt::red);
    for (int i = 0; i < 4; ++i) images.Add(red);
    TEventGridModel m;
    m.SetImages(&images);
    Fill(m, {MakeRow(1, RowDate(2018, 3, 5, 7, 4, 9), "Obj", "Evt", "A\r\nB\r\n", 1, -1, 3)});
    auto cell = [&](int col, int role) { return m.data(m.index(0, col), role); };
    QVERIFY(!cell(colCat, Qt::DisplayRole).isValid());
    QCOMPARE(cell(colDate, Qt::DisplayRole).toString(), QString("05.03.2018 07:04:09"));
    QCOMPARE(cell(colObj, Qt::DisplayRole).toString(), QString("Obj"));
    QCOMPARE(cell(colEvt, Qt::DisplayRole).toString(), QString("Evt"));
    QCOMPARE(cell(colData, Qt::DisplayRole).toString(), QString("A. B."));
    QVERIFY(cell(colCat, Qt::DecorationRole).canConvert<QPixmap>());
    QVERIFY(!cell(colDate, Qt::DecorationRole).isValid());
    QVERIFY(!cell(colObj, Qt::DecorationRole).isValid()); // index -1: no picture
    QVERIFY(cell(colEvt, Qt::DecorationRole).canConvert<QPixmap>());
    QVERIFY(!cell(colData, Qt::DecorationRole).isValid());

    // Only the date and data headers are centred.
    const QStringList captions = {"*", "Дата", "Объект", "Событие", "Данные"};
    for (int c = 0; c < ColumnCount; ++c) {
      QCOMPARE(m.headerData(c, Qt::Horizontal).toString(), captions[c]);
      const auto align = m.headerData(c, Qt::Horizontal, Qt::TextAlignmentRole).value<Qt::Alignment>();
      QCOMPARE(bool(align & Qt::AlignHCenter), c == colDate || c == colData);
    }
  }
};

QTEST_MAIN(tst_EventGridModel)
#include "tst_EventGridModel.moc"
