/*
 * Decides how one run's source selection becomes event query texts, and builds those texts.
 * PlanEventQueries picks a mode from the checked and unchecked source lists, then splits the ids
 * that mode sends into groups of SourceGroupSize. It asks BuildEventQueryText for one text per
 * group, or for one text covering all groups. Category and event lists are written as quoted
 * SPLITIDS literals, or named as parameters once their joined text passes MaxIdsLiteral;
 * LongIdParams reports those same parameters for binding.
 */
#include "database/query/EventQueryText.h"

// Both lists empty, or equal sizes, give Include because the size test fails. With 50 checked and
// 10 unchecked the mode is Exclude and the 10 unchecked ids are sent; with 10 checked and 50
// unchecked it is Include, sending the 10 checked ones.
TSourceMode ChooseSourceMode(const QStringList& checkedSources, const QStringList& uncheckedSources)
{
  if (!checkedSources.isEmpty() && uncheckedSources.isEmpty())
    return TSourceMode::All;
  if (checkedSources.size() > uncheckedSources.size())
    return TSourceMode::Exclude;
  return TSourceMode::Include;
}

const QStringList& SourceWorkingList(TSourceMode mode, const QStringList& checkedSources,
                                     const QStringList& uncheckedSources)
{
  return mode == TSourceMode::Exclude ? uncheckedSources : checkedSources;
}

QList<QStringList> SplitSourceGroups(const QStringList& ids, int size)
{
  QList<QStringList> groups;
  // A size of zero or less falls back to the default, so the loop always advances.
  if (size <= 0)
    size = SourceGroupSize;
  // mid stops at the end of the list, so 65 ids give runs of 30, 30 and 5.
  for (qsizetype i = 0; i < ids.size(); i += size)
    groups.append(ids.mid(i, size));
  return groups;
}

int SourceGroupCount(TSourceMode mode, qsizetype workingCount)
{
  if (mode == TSourceMode::All)
    return 1;
  // Rounds up: 65 ids give (65 + 29) / 30 = 3 groups; no ids give 0.
  return int((workingCount + SourceGroupSize - 1) / SourceGroupSize);
}

QString JoinIds(const QStringList& ids)
{
  return ids.join(QLatin1Char(','));
}

QString QuoteSqlString(const QString& text)
{
  QString out;
  out.reserve(text.size() + 2);
  out += QLatin1Char('\'');
  // Each quote is written twice, so O'Neil becomes 'O''Neil'.
  for (QChar c : text) {
    out += c;
    if (c == QLatin1Char('\''))
      out += c;
  }
  out += QLatin1Char('\'');
  return out;
}

namespace {
// The SPLITIDS argument of a category or event list: the quoted ids, or the
// parameter when they are too long for a literal.
QString IdsArgument(const QStringList& ids, const char* param)
{
  const QString joined = JoinIds(ids);
  // The limit and joined text must match those in LongIdParams, or a text would name a parameter
  // that is never bound.
  return joined.size() > MaxIdsLiteral ? QLatin1Char(':') + QLatin1String(param) : QuoteSqlString(joined);
}
} // namespace

QList<QPair<QByteArray, QString>> LongIdParams(const QStringList& categories, const QStringList& events)
{
  QList<QPair<QByteArray, QString>> params;
  const QString c = JoinIds(categories), e = JoinIds(events);
  if (c.size() > MaxIdsLiteral)
    params.append({QByteArray(CategoryIdsParam), c});
  if (e.size() > MaxIdsLiteral)
    params.append({QByteArray(EventIdsParam), e});
  return params;
}

QStringList EventQueryLines(const QString& includeIds, const QStringList& excludeGroups,
                            const QStringList& categories, const QStringList& events)
{
  QStringList lines{
    QStringLiteral("      SELECT"),
    QStringLiteral("          EL.ID as LOG_ID,"),
    QStringLiteral("          EL.EVT_DATE,"),
    QStringLiteral("          EL.DATA,"),
    QStringLiteral("          SC.DESCRIPTION,"),
    QStringLiteral("          EV.DESCRIPTION as EV_TYPE,"),
    QStringLiteral("          SCL.CLSID,"),
    QStringLiteral("          SC.GUID as SRC_GUID,"),
    QStringLiteral("          EVC.GUID as CAT_GUID,"),
    QStringLiteral("          EV.GUID as EV_GUID,"),
    QStringLiteral("          EVCL.CLSID as EVCLASS_GUID"),
    QStringLiteral("      FROM EVT_LOG EL"),
    QStringLiteral("         JOIN EVTS EV ON (EL.EVT = EV.ID)"),
    QStringLiteral("         JOIN EVT_CATEGORIES EVC ON (EV.CATEGORY = EVC.ID)"),
    QStringLiteral("         JOIN EVT_CLASSES EVCL ON (EV.CLASS = EVCL.ID)"),
    QStringLiteral("         JOIN SRCES SC ON (EL.SRC = SC.ID)"),
    QStringLiteral("         JOIN SRC_CLASSES SCL ON (SC.CLASS = SCL.ID)"),
  };
  // The source group is always sent as a literal, never as a parameter.
  if (!includeIds.isEmpty())
    lines << QStringLiteral("JOIN SPLITIDS(") + QuoteSqlString(includeIds)
                 + QStringLiteral(") SCID ON (SCID.ID = EL.SRC)");
  if (!categories.isEmpty())
    lines << QStringLiteral("JOIN SPLITIDS(") + IdsArgument(categories, CategoryIdsParam)
                 + QStringLiteral(") ECTID ON (ECTID.ID = EV.CATEGORY)");
  if (!events.isEmpty())
    lines << QStringLiteral("JOIN SPLITIDS(") + IdsArgument(events, EventIdsParam)
                 + QStringLiteral(") EVID ON (EVID.ID = EL.EVT)");
  lines << QStringLiteral("WHERE EL.EVT_DATE BETWEEN :START_DATE AND :END_DATE");
  // The joined ids go in unquoted, one NOT IN condition per group; START_DATE and END_DATE above
  // are bound by whoever runs the text.
  for (const QString& group : excludeGroups)
    lines << QStringLiteral("AND EL.SRC NOT IN (%1)").arg(group);
  return lines;
}

QString BuildEventQueryText(const QString& includeIds, const QStringList& excludeGroups,
                            const QStringList& categories, const QStringList& events)
{
  QString text;
  for (const QString& line : EventQueryLines(includeIds, excludeGroups, categories, events)) {
    text += line;
    text += QLatin1String("\r\n");
  }
  return text;
}

TEventQueryPlan PlanEventQueries(const QStringList& checkedSources, const QStringList& uncheckedSources,
                                 const QStringList& categories, const QStringList& events)
{
  TEventQueryPlan plan;
  plan.Mode = ChooseSourceMode(checkedSources, uncheckedSources);
  plan.WorkingList = SourceWorkingList(plan.Mode, checkedSources, uncheckedSources);
  // With nothing selected the plan keeps its mode and working list but has no texts, so the caller
  // runs nothing.
  if (plan.WorkingList.isEmpty() && categories.isEmpty() && events.isEmpty())
    return plan;
  plan.Params = LongIdParams(categories, events);
  // Mode All gets one empty group so the run loop still makes one pass. In mode Include with no
  // checked source but with categories or events, the working list is empty, so there are no
  // groups and no texts.
  if (plan.Mode == TSourceMode::All)
    plan.Groups.append(QStringList());
  else
    plan.Groups = SplitSourceGroups(plan.WorkingList);
  switch (plan.Mode) {
  case TSourceMode::All:
    plan.Texts << BuildEventQueryText(QString(), {}, categories, events);
    break;
  case TSourceMode::Include:
    for (const QStringList& g : plan.Groups)
      plan.Texts << BuildEventQueryText(JoinIds(g), {}, categories, events);
    break;
  // With 100 checked and 70 unchecked sources, the 70 ids form groups of 30, 30 and 10, which
  // become three NOT IN lines of a single text.
  case TSourceMode::Exclude: {
    QStringList joined;
    for (const QStringList& g : plan.Groups)
      joined << JoinIds(g);
    if (!joined.isEmpty())
      plan.Texts << BuildEventQueryText(QString(), joined, categories, events);
    break;
  }
  }
  return plan;
}
