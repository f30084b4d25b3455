/*
 * Decides which program table a day plays and lays a table's items out on that day. tableByCycle
 * reads the cycle setting and passes a weekday or date table name to tableNamed. tableNamed falls
 * back to the default table when that file is missing or is not a program table, and records why.
 * occurrencesOn turns each item's time of day into start and end moments on a date and drops items
 * with no valid moment.
 */
#include "core/day_resolution.h"

#include <QLoggingCategory>

#include "core/settings_file.h"
#include "core/table_storage.h"
#include "core/text_table.h"

Q_DECLARE_LOGGING_CATEGORY(lcTables)

namespace belvane {

DayResolution tableNamed(const QString& programFolder, QDate date, const QString& name,
                         DayTableKind kind, const QString& label, const QString& reason) {
  DayResolution day;
  day.date = date;
  const QString candidate = joinPath(programFolder, name);
  if (FileExist(candidate) && TableCursor::isProgramTable(candidate)) {
    day.tablePath = candidate;
    day.tableKind = kind;
    day.tableReason = reason;
    day.statusText = LoadText(1047) + label;
    return day;
  }
  // Only a file that exists but fails the table check is logged; a missing table just falls back.
  if (FileExist(candidate)) {
    qCWarning(lcTables) << candidate
                        << "is not a readable program table; the default table is used";
    day.tableReason = QStringLiteral("%1 is not a readable program table").arg(name);
  } else {
    day.tableReason = QStringLiteral("there is no table %1").arg(name);
  }
  // The default table is taken without the check the named table had to pass.
  day.tablePath = joinPath(programFolder, QLatin1String(kDefaultTableName));
  day.tableKind = DayTableKind::Default;
  day.statusText = LoadText(1047) + LoadText(1013);
  return day;
}

DayResolution tableByCycle(const QString& programFolder, QDate date) {
  const QString cycle =
      SettingsFile::readFirstItem(joinPath(programFolder, QLatin1String(kCycleFileName)));
  // Only "1" selects weekday tables; any other value, empty included, selects date tables.
  if (cycle == QLatin1String("1")) {
    return tableNamed(programFolder, date, weekdayTableName(weekdayNumber(date)),
                      DayTableKind::Weekday, GetWeekdayName(date) + LoadText(1012),
                      QStringLiteral("the weekday table of %1").arg(GetWeekdayName(date)));
  }
  return tableNamed(programFolder, date, dateTableName(date), DayTableKind::Date,
                    dateKey(date) + LoadText(1014) + LoadText(1012),
                    QStringLiteral("the date table of %1").arg(dateKey(date)));
}

QDateTime startMomentOn(const ProgramItem& item, QDate date) {
  const std::optional<QTime> start = item.startTime();
  if (!start) return {};
  // Invalid when the clock skips this time of day on that date.
  return QDateTime(date, *start);
}

QList<DayOccurrence> occurrencesOn(const QList<ProgramItem>& rows, QDate date) {
  QList<DayOccurrence> occurrences;
  for (const ProgramItem& row : rows) {
    const QDateTime start = startMomentOn(row, date);
    // Dropped items leave no gap, so the list keeps table order.
    if (!start.isValid()) continue;
    // The end is the start plus the item's duration, so an item at 23:59:00 lasting 120 s ends at
    // 00:01:00 on the next date.
    occurrences.append({row, start, start.addSecs(row.durationSeconds())});
  }
  return occurrences;
}

}  // namespace belvane
