/*
 * Decides what a date holds. A matching make-up day takes the result of tableNamed for its weekday
 * or date table, and no off rule is checked for it. Any other date takes its table from
 * tableByCycle and is silenced by the first rule that offRule finds, and it broadcasts only when
 * no rule matches. itemsOfDay reads the chosen table's rows for the date, and planText renders the
 * resolution and items as plain lines.
 */
#include "calendar/day_resolver.h"

#include <QFileInfo>
#include <QLocale>

#include "calendar/no_broadcast_day.h"
#include "core/table_storage.h"
#include "core/text_table.h"

namespace belvane {
namespace {

QString dayText(QDate date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

// The C locale keeps month names independent of the user's locale, giving for example "1 Jul to 31
// Aug, every year", with the label in front when there is one.
QString rangeText(const NoBroadcastRange& range) {
  const QString format = range.everyYear ? QStringLiteral("d MMM") : QStringLiteral("d MMM yyyy");
  QString text =
      QStringLiteral("%1 to %2")
          .arg(QLocale::c().toString(range.from, format), QLocale::c().toString(range.to, format));
  if (range.everyYear) text += QStringLiteral(", every year");
  return range.label.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(range.label, text);
}

/// The rule that silences `date`, or an empty text when none does.
QString offRule(const CalendarRules& rules, QDate date) {
  // The checks run in a fixed order: listed dates, then hand-declared breaks, then imported
  // holidays, then weekly days off. The first match wins, so a listed date inside a break reports
  // the listed date.
  const bool datesEveryYear = rules.datesEveryYear;
  for (const QString& entry : rules.days.dates) {
    const QDate listed = parseListedDate(entry);
    // An entry that does not parse is skipped instead of silencing anything.
    if (!listed.isValid()) continue;
    // When the flag is set, only month and day are compared, so an entry from any year matches
    // that day every year.
    if (datesEveryYear ? listed.month() == date.month() && listed.day() == date.day()
                       : listed == date)
      return datesEveryYear ? QStringLiteral("listed date %1, every year").arg(dayText(listed))
                            : QStringLiteral("listed date %1").arg(dayText(listed));
  }
  for (const NoBroadcastRange& range : rules.ranges) {
    if (!range.isImported() && range.contains(date))
      return QStringLiteral("break %1").arg(rangeText(range));
  }
  for (const NoBroadcastRange& range : rules.ranges) {
    if (range.isImported() && range.contains(date))
      return QStringLiteral("imported holiday %1").arg(rangeText(range));
  }
  const int weekday = weekdayNumber(date);
  // The weekly flags are indexed from 0, while the weekday number starts at 1.
  if (rules.days.weekdays[weekday - 1] == 1)
    return QStringLiteral("weekly day off (%1)").arg(GetWeekdayName(date));
  return {};
}

}  // namespace

DayResolution resolveDay(const CalendarRules& rules, const QString& programFolder, QDate date) {
  // Only the first make-up day with a matching date is used; later entries for the same date are
  // ignored.
  for (const MakeUpDay& makeUp : rules.makeUpDays) {
    if (makeUp.date != date) continue;
    const QString why = makeUp.label.isEmpty()
                            ? QStringLiteral("make-up day")
                            : QStringLiteral("make-up day (%1)").arg(makeUp.label);
    DayResolution day;
    if (makeUp.weekday != 0) {
      const QString weekdayName = LoadText(6002 + makeUp.weekday);
      day = tableNamed(programFolder, date, weekdayTableName(makeUp.weekday), DayTableKind::Weekday,
                       weekdayName + LoadText(1012),
                       QStringLiteral("%1 with the weekday table of %2").arg(why, weekdayName));
    } else {
      day = tableNamed(
          programFolder, date, dateTableName(makeUp.tableDate), DayTableKind::Date,
          dateKey(makeUp.tableDate) + LoadText(1014) + LoadText(1012),
          QStringLiteral("%1 with the date table of %2").arg(why, dateKey(makeUp.tableDate)));
    }
    // When the named table gives DayTableKind::Default, the make-up reason stays in front of the
    // reason given for that fallback.
    if (day.tableKind == DayTableKind::Default)
      day.tableReason = QStringLiteral("%1, but %2").arg(why, day.tableReason);
    // Problems are copied on both paths, so every resolved day carries the files that were
    // damaged.
    day.problems = rules.problems;
    return day;
  }
  DayResolution day = tableByCycle(programFolder, date);
  day.problems = rules.problems;
  day.offRule = offRule(rules, date);
  // The day broadcasts exactly when no off rule applies.
  day.broadcasts = day.offRule.isEmpty();
  return day;
}

DayResolution resolveDay(const QString& programFolder, QDate date) {
  return resolveDay(readCalendarRules(programFolder), programFolder, date);
}

QList<DayOccurrence> itemsOfDay(const DayResolution& day, QString* error) {
  QString readError;
  const QList<ProgramItem> rows =
      TableCursor::readRows(day.tablePath, &readError).value_or(QList<ProgramItem>());
  if (error) *error = readError;
  return occurrencesOn(rows, day.date);
}

QString planText(const DayResolution& day, const QList<DayOccurrence>& items,
                 const QString& tableError) {
  const QString table = QFileInfo(day.tablePath).fileName();
  QString text = QStringLiteral("%1 %2  ").arg(
      dayText(day.date), QLocale::c().toString(day.date, QStringLiteral("ddd")));
  if (day.broadcasts) {
    text += QStringLiteral("plays %1: %2\n").arg(table, day.tableReason);
  } else {
    text += QStringLiteral("no broadcast: %1 (the table would be %2)\n").arg(day.offRule, table);
  }
  for (const QString& problem : day.problems) text += QStringLiteral("  ! %1\n").arg(problem);
  if (!tableError.isEmpty()) text += QStringLiteral("  ! %1\n").arg(tableError);
  for (const DayOccurrence& occurrence : items) {
    QString end = occurrence.end.time().toString(QStringLiteral("HH:mm:ss"));
    const qint64 days = occurrence.start.date().daysTo(occurrence.end.date());
    // An end on a later date gets a day count, so 23:30 to 00:15 the next day prints "00:15:00
    // +1d".
    if (days > 0) end += QStringLiteral(" +%1d").arg(days);
    text +=
        QStringLiteral("  %1-%2  %3%4\n")
            .arg(occurrence.start.time().toString(QStringLiteral("HH:mm:ss")), end,
                 occurrence.item.title, day.broadcasts ? QString() : QStringLiteral(" (silent)"));
  }
  return text;
}

}  // namespace belvane
