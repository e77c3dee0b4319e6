// Query texts for the selections the filter tree can yield: mode, groups and the
// exact text handed to the worker.
#include <QtTest>
#include "database/query/EventQueryText.h"

namespace {

// The fixed select-and-join block that every expected text starts with. Every line ends in CRLF,
// so an expected text matches the planner only if both use CRLF endings.
const char* const Head =
  "      SELECT\r\n"
  "          EL.ID as LOG_ID,\r\n"
  "          EL.EVT_DATE,\r\n"
  "          EL.DATA,\r\n"
  "          SC.DESCRIPTION,\r\n"
  "          EV.DESCRIPTION as EV_TYPE,\r\n"
  "          SCL.CLSID,\r\n"
  "          SC.GUID as SRC_GUID,\r\n"
  "          EVC.GUID as CAT_GUID,\r\n"
  "          EV.GUID as EV_GUID,\r\n"
  "          EVCL.CLSID as EVCLASS_GUID\r\n"
  "      FROM EVT_LOG EL\r\n"
  "         JOIN EVTS EV ON (EL.EVT = EV.ID)\r\n"
  "         JOIN EVT_CATEGORIES EVC ON (EV.CATEGORY = EVC.ID)\r\n"
  "         JOIN EVT_CLASSES EVCL ON (EV.CLASS = EVCL.ID)\r\n"
  "         JOIN SRCES SC ON (EL.SRC = SC.ID)\r\n"
  "         JOIN SRC_CLASSES SCL ON (SC.CLASS = SCL.ID)\r\n";
// The date-range condition. In expected texts it comes after any SPLITIDS joins and before any
// "AND EL.SRC NOT IN" lines.
const char* const Where = "WHERE EL.EVT_DATE BETWEEN :START_DATE AND :END_DATE\r\n";

// Ids first, first+1, ... as decimal texts.
QStringList Ids(int count, int first)
{
  // Ids(3, 101) gives {"101","102","103"}, and a count of 0 gives an empty list.
  QStringList l;
  for (int i = 0; i < count; ++i)
    l << QString::number(first + i);
  return l;
}

QString Text(const QString& middle, const QString& tail = QString())
{
  // Builds the expected layout: Head, then the joins in middle, then Where, then the AND
  // conditions in tail. For example, Text(Scid(x)) puts the source join before WHERE.
  return QString::fromUtf8(Head) + middle + QString::fromUtf8(Where) + tail;
}

QString Scid(const QStringList& ids)
{
  // Include form: the ids are joined with bare commas inside one quoted literal.
  return "JOIN SPLITIDS('" + ids.join(',') + "') SCID ON (SCID.ID = EL.SRC)\r\n";
}

QString NotIn(const QStringList& ids)
{
  // Exclude form: the ids are unquoted and the line goes after WHERE.
  return "AND EL.SRC NOT IN (" + ids.join(',') + ")\r\n";
}

} // namespace

// Needed so that TSourceMode can serve as a QTest column and be read with QFETCH.
Q_DECLARE_METATYPE(TSourceMode)

class TstEventQueryText : public QObject {
  Q_OBJECT
private slots:
  void plan_data();
  void plan();
  void quoting_data();
  void quoting();
  void longIdLists();
};

void TstEventQueryText::plan_data()
{
  QTest::addColumn<QStringList>("checked");
  QTest::addColumn<QStringList>("unchecked");
  QTest::addColumn<QStringList>("categories");
  QTest::addColumn<QStringList>("events");
  QTest::addColumn<TSourceMode>("mode");
  QTest::addColumn<QList<int>>("groupSizes");
  QTest::addColumn<QStringList>("texts");

  const QStringList none;
  // If no source is checked, there are no groups and no texts, even when categories and events are
  // set.
  QTest::newRow("no source checked, categories and events checked")
    << none << Ids(5, 1) << QStringList{"2"} << QStringList{"7"} << TSourceMode::Include
    << QList<int>{} << QStringList{};
  QTest::newRow("nothing selected at all")
    << none << none << none << none << TSourceMode::Include << QList<int>{} << QStringList{};
  // Every source checked gives mode All, one group of size 0 and one text with no source
  // condition.
  QTest::newRow("all checked, none unchecked")
    << Ids(50, 1) << none << none << none << TSourceMode::All << QList<int>{0}
    << QStringList{Text(QString())};
  // More sources are checked than unchecked, so the plan excludes the 10 unchecked ones.
  QTest::newRow("40 checked, 10 unchecked")
    << Ids(40, 1) << Ids(10, 101) << none << none << TSourceMode::Exclude << QList<int>{10}
    << QStringList{Text(QString(), NotIn(Ids(10, 101)))};
  // Groups hold at most 30 ids, so 45 unchecked ids split into 30 (201–230) and 15 (231–245). Both
  // NOT IN lines go into a single text, because every exclusion must hold at once.
  QTest::newRow("100 checked, 45 unchecked")
    << Ids(100, 1) << Ids(45, 201) << none << none << TSourceMode::Exclude << QList<int>{30, 15}
    << QStringList{Text(QString(), NotIn(Ids(30, 201)) + NotIn(Ids(15, 231)))};
  // Fewer sources are checked than unchecked, so the plan includes the checked list.
  QTest::newRow("10 checked, 40 unchecked")
    << Ids(10, 1) << Ids(40, 101) << none << none << TSourceMode::Include << QList<int>{10}
    << QStringList{Text(Scid(Ids(10, 1)))};
  // A 20/20 tie still gives Include.
  QTest::newRow("20 checked, 20 unchecked")
    << Ids(20, 1) << Ids(20, 101) << none << none << TSourceMode::Include << QList<int>{20}
    << QStringList{Text(Scid(Ids(20, 1)))};
  // In Include mode each group becomes its own query: 95 ids split into 30, 30, 30 and 5, covering
  // ids 1–30, 31–60, 61–90 and 91–95.
  QTest::newRow("95 checked, 100 unchecked")
    << Ids(95, 1) << Ids(100, 1001) << none << none << TSourceMode::Include
    << QList<int>{30, 30, 30, 5}
    << QStringList{Text(Scid(Ids(30, 1))), Text(Scid(Ids(30, 31))), Text(Scid(Ids(30, 61))),
                   Text(Scid(Ids(5, 91)))};
  // Written out by hand to pin the join order: the source join first, then the category join, then
  // WHERE.
  QTest::newRow("sources 5,7 of 5,7,8,9 and category 2")
    << QStringList{"5", "7"} << QStringList{"8", "9"} << QStringList{"2"} << none
    << TSourceMode::Include << QList<int>{2}
    << QStringList{QString::fromUtf8(Head)
                   + "JOIN SPLITIDS('5,7') SCID ON (SCID.ID = EL.SRC)\r\n"
                     "JOIN SPLITIDS('2') ECTID ON (ECTID.ID = EV.CATEGORY)\r\n"
                     "WHERE EL.EVT_DATE BETWEEN :START_DATE AND :END_DATE\r\n"};
  // One checked source and none unchecked gives All. The event join appears alone, with no ECTID
  // line.
  QTest::newRow("events only, no category line")
    << QStringList{"3"} << none << none << QStringList{"11", "12"} << TSourceMode::All
    << QList<int>{0}
    << QStringList{Text("JOIN SPLITIDS('11,12') EVID ON (EVID.ID = EL.EVT)\r\n")};
  // In Exclude mode the category join and then the event join go before WHERE, and the NOT IN line
  // goes after it.
  QTest::newRow("every line at once, exclude mode")
    << Ids(3, 1) << QStringList{"9"} << QStringList{"1", "2"} << QStringList{"4"}
    << TSourceMode::Exclude << QList<int>{1}
    << QStringList{Text("JOIN SPLITIDS('1,2') ECTID ON (ECTID.ID = EV.CATEGORY)\r\n"
                        "JOIN SPLITIDS('4') EVID ON (EVID.ID = EL.EVT)\r\n",
                        "AND EL.SRC NOT IN (9)\r\n")};
  // Only unchecked sources and no other list yields nothing to query.
  QTest::newRow("no source checked but some unchecked, no other list")
    << none << Ids(3, 1) << none << none << TSourceMode::Include << QList<int>{} << QStringList{};
}

void TstEventQueryText::plan()
{
  QFETCH(QStringList, checked);
  QFETCH(QStringList, unchecked);
  QFETCH(QStringList, categories);
  QFETCH(QStringList, events);
  QFETCH(TSourceMode, mode);
  QFETCH(QList<int>, groupSizes);
  QFETCH(QStringList, texts);

  const TEventQueryPlan p = PlanEventQueries(checked, unchecked, categories, events);
  QCOMPARE(p.Mode, mode);
  QList<int> sizes;
  for (const QStringList& g : p.Groups)
    sizes << int(g.size());
  QCOMPARE(sizes, groupSizes);
  QCOMPARE(p.Texts.size(), texts.size());
  // Texts are compared one at a time, so a failure names the text that differs.
  for (int i = 0; i < texts.size(); ++i)
    QCOMPARE(p.Texts.at(i), texts.at(i));
  // The groups are the working list cut in order.
  QStringList flat;
  for (const QStringList& g : p.Groups)
    flat += g;
  // In All mode the single empty group is not cut from the working list, so this check runs only
  // in Include or Exclude mode with groups present.
  if (p.Mode != TSourceMode::All && !p.Groups.isEmpty())
    QCOMPARE(flat, p.WorkingList);
}

void TstEventQueryText::quoting_data()
{
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("literal");
  QTest::newRow("plain") << "5,7" << "'5,7'";
  QTest::newRow("empty") << "" << "''";
  // Quotes inside the text are doubled and the whole is wrapped in single quotes, so "1','2"
  // becomes '1'',''2'.
  QTest::newRow("inner quotes doubled") << "1','2" << "'1'',''2'";
  QTest::newRow("only a quote") << "'" << "''''";
}

void TstEventQueryText::quoting()
{
  QFETCH(QString, text);
  QFETCH(QString, literal);
  QCOMPARE(QuoteSqlString(text), literal);
  if (text.isEmpty())
    return;
  // A quote in an id cannot end the literal of a SPLITIDS argument.
  const QString line = EventQueryLines(text, {}, {}, {}).at(17);
  // Index 17 is the first line after Head's 17 lines (SELECT, ten columns, FROM, five joins). The
  // lines come without CRLF.
  QCOMPARE(line, "JOIN SPLITIDS(" + literal + ") SCID ON (SCID.ID = EL.SRC)");
}

// Category and event lists too long for a literal go as parameters; a list
// just within the limit stays in the text.
void TstEventQueryText::longIdLists()
{
  QStringList exact; // "1000,1001,...": five characters an id, the last without comma
  // Keeps the largest k four-digit ids whose joined length 5k−1 does not exceed MaxIdsLiteral. For
  // a limit of 100, k is 20 and the length is 99.
  while ((exact.size() + 1) * 5 - 1 <= MaxIdsLiteral)
    exact << QString::number(1000 + exact.size());
  // Checks the same bound in closed form: for a limit of 100, the expected length is 100 − (101 %
  // 5) = 99. This holds only while the ids stay four digits long.
  QCOMPARE(exact.join(',').size(), MaxIdsLiteral - (MaxIdsLiteral + 1) % 5);
  QStringList longer = exact;
  // Adds ids until the joined text passes the limit, so this list is just too long for a literal.
  while (longer.join(',').size() <= MaxIdsLiteral)
    longer << QString::number(5000 + longer.size());

  // One checked source and no unchecked gives All, with no source line. The categories fit as a
  // literal, while the events go as :EVENT_IDS with their joined list as the value.
  TEventQueryPlan p = PlanEventQueries({"1"}, {}, exact, longer); // every source: no source condition
  QCOMPARE(p.Texts.size(), 1);
  QCOMPARE(p.Texts.first(), Text("JOIN SPLITIDS('" + exact.join(',') + "') ECTID ON (ECTID.ID = EV.CATEGORY)\r\n"
                                 "JOIN SPLITIDS(:EVENT_IDS) EVID ON (EVID.ID = EL.EVT)\r\n"));
  QCOMPARE(p.Params.size(), 1);
  QCOMPARE(p.Params.first().first, QByteArray("EVENT_IDS"));
  QCOMPARE(p.Params.first().second, longer.join(','));

  // Both long, with source groups: every text refers to both parameters.
  p = PlanEventQueries(Ids(40, 1), Ids(50, 100), longer, longer);
  QCOMPARE(p.Texts.size(), 2);
  for (const QString& t : p.Texts)
    QVERIFY(t.contains("JOIN SPLITIDS(:CATEGORY_IDS) ECTID ON (ECTID.ID = EV.CATEGORY)\r\n"
                       "JOIN SPLITIDS(:EVENT_IDS) EVID ON (EVID.ID = EL.EVT)\r\n"));
  QCOMPARE(p.Params.size(), 2);
  QCOMPARE(p.Params.at(0).first, QByteArray("CATEGORY_IDS"));
  QCOMPARE(p.Params.at(1).first, QByteArray("EVENT_IDS"));
  // Lists within the limit produce no parameters.
  QVERIFY(PlanEventQueries(Ids(40, 1), {}, exact, exact).Params.isEmpty());
}

QTEST_GUILESS_MAIN(TstEventQueryText)
#include "tst_EventQueryText.moc"
