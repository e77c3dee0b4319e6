#pragma once
// The text of the event query and the way the selected sources are cut into it.
// Pure functions: no database, no widgets.
#include <QString>
#include <QStringList>
#include <QByteArray>
#include <QList>
#include <QPair>

// How the sources of one run restrict the query.
enum class TSourceMode {
  All,      // every source checked: no source condition at all
  Exclude,  // more checked than unchecked: "NOT IN" lines with the unchecked ids
  Include,  // otherwise: a SPLITIDS join with the checked ids, one query per group
};

// Sources sent to the server in one SPLITIDS call / one NOT IN line.
constexpr int SourceGroupSize = 30;

TSourceMode ChooseSourceMode(const QStringList& checkedSources, const QStringList& uncheckedSources);
// The list whose ids the mode sends: unchecked ones for Exclude, checked ones otherwise.
const QStringList& SourceWorkingList(TSourceMode mode, const QStringList& checkedSources,
                                     const QStringList& uncheckedSources);
// Runs of `size` consecutive ids, the last one holding the rest; none for an empty list.
QList<QStringList> SplitSourceGroups(const QStringList& ids, int size = SourceGroupSize);
// Number of groups of a run: one (without ids) in mode All, else ceil(count / 30).
int SourceGroupCount(TSourceMode mode, qsizetype workingCount);

// A category or event id list longer than this (in characters) is not written
// into the text but sent as a parameter: the server limits a string literal
// and a whole statement.
constexpr int MaxIdsLiteral = 8000;
// Parameter names of such lists.
inline constexpr char CategoryIdsParam[] = "CATEGORY_IDS";
inline constexpr char EventIdsParam[] = "EVENT_IDS";
// The parameters the text of these lists refers to: (name, ids joined).
QList<QPair<QByteArray, QString>> LongIdParams(const QStringList& categories, const QStringList& events);

// Ids joined with "," and no blanks.
QString JoinIds(const QStringList& ids);
// Text as an SQL string literal: enclosed in single quotes, inner quotes doubled.
QString QuoteSqlString(const QString& text);

// The lines of one event query. `includeIds` (mode Include: the current group joined
// with ",") gives the SCID join when not empty; `excludeGroups` (mode Exclude: every
// group joined with ",") gives one NOT IN line each.
QStringList EventQueryLines(const QString& includeIds, const QStringList& excludeGroups,
                            const QStringList& categories, const QStringList& events);
// The lines, each followed by CR LF (the last one too): the text handed to the worker.
QString BuildEventQueryText(const QString& includeIds, const QStringList& excludeGroups,
                            const QStringList& categories, const QStringList& events);

// Everything one run sends, decided from the four working lists of the filter tree.
struct TEventQueryPlan {
  TSourceMode Mode = TSourceMode::Include;
  QStringList WorkingList;       // the ids the mode sends (progress counts over these)
  QList<QStringList> Groups;     // mode All: one group without ids
  // Query texts in run order when nothing is cancelled: one per group in modes All
  // and Include, one for all groups in mode Exclude; none when nothing is selected.
  QStringList Texts;
  QList<QPair<QByteArray, QString>> Params; // bound in every text (see LongIdParams)
};
TEventQueryPlan PlanEventQueries(const QStringList& checkedSources, const QStringList& uncheckedSources,
                                 const QStringList& categories, const QStringList& events);
