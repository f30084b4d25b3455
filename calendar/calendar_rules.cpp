/*
 * Reads and writes the ranges file and the make-up days file as SettingsFile records, and rebuilds
 * each record into a struct. The first record that fails its checks makes the whole file read as
 * empty, with a problem text naming the file and record. readCalendarRules gathers both lists
 * together with the no-broadcast settings and the every-year flag into one CalendarRules, and
 * collects any problem texts in it.
 */
#include "calendar/calendar_rules.h"

#include "calendar/no_broadcast_day.h"
#include "core/program_table.h"
#include "core/settings_file.h"

namespace belvane {
namespace {

// Encodes month and day as one number that orders dates within a year, so 24 Dec is 1224 and 2 Jan
// is 102.
int monthDay(QDate date) { return date.month() * 100 + date.day(); }

QString damaged(const QString& file, int line) {
  return QStringLiteral("%1 is damaged (line %2) and was read as empty").arg(file).arg(line);
}

}  // namespace

bool NoBroadcastRange::contains(QDate date) const {
  if (!everyYear) return from <= date && date <= to;
  // A span of 365 days or more covers every month and day, so any date matches.
  if (from.daysTo(to) >= 365) return true;
  const int first = monthDay(from);
  const int last = monthDay(to);
  const int day = monthDay(date);
  // When first is greater than last, the range wraps New Year. For 20 Dec to 5 Jan (1220 and 105),
  // 3 Jan gives 103 ≤ 105 and matches.
  return first <= last ? first <= day && day <= last : day >= first || day <= last;
}

QList<NoBroadcastRange> readRanges(const QString& programFolder, QString* problem) {
  const SettingsFile::Records file =
      SettingsFile::readRecords(joinPath(programFolder, QLatin1String(kRangesFile)), 3);
  // The file's own problem comes first and is overwritten if a record turns out bad.
  if (problem) *problem = file.problem;
  QList<NoBroadcastRange> ranges;
  int line = 0;
  for (const QStringList& record : file.records) {
    // The line number counts records from 1.
    ++line;
    NoBroadcastRange range;
    range.from = parseListedDate(record[0]);
    range.to = parseListedDate(record[1]);
    range.everyYear = record[2] == QLatin1String("1");
    // Fields 0 to 2 are indexed directly, while label and origin go through value() and read as
    // empty when absent.
    range.label = record.value(3);
    range.origin = record.value(4);
    if (!range.from.isValid() || !range.to.isValid() || range.to < range.from ||
        (record[2] != QLatin1String("0") && !range.everyYear)) {
      if (problem) *problem = damaged(QLatin1String(kRangesFile), line);
      return {};
    }
    ranges.append(range);
  }
  return ranges;
}

bool writeRanges(const QString& programFolder, const QList<NoBroadcastRange>& ranges,
                 QString* error) {
  QList<QStringList> records;
  for (const NoBroadcastRange& range : ranges) {
    // Writes the flag as "1" or "0", the only two values the reader accepts.
    records.append({listedDateText(range.from), listedDateText(range.to),
                    range.everyYear ? QStringLiteral("1") : QStringLiteral("0"),
                    SettingsFile::storableText(range.label),
                    SettingsFile::storableText(range.origin)});
  }
  return SettingsFile::writeRecords(joinPath(programFolder, QLatin1String(kRangesFile)), records,
                                    error);
}

QList<MakeUpDay> readMakeUpDays(const QString& programFolder, QString* problem) {
  const SettingsFile::Records file =
      SettingsFile::readRecords(joinPath(programFolder, QLatin1String(kMakeUpDaysFile)), 2);
  if (problem) *problem = file.problem;
  QList<MakeUpDay> days;
  int line = 0;
  for (const QStringList& record : file.records) {
    ++line;
    MakeUpDay day;
    day.date = parseListedDate(record[0]);
    const QString table = record[1].trimmed();
    // A single digit from 1 to 7 names a weekday table; anything else is parsed as the date of a
    // date table.
    if (table.size() == 1 && table[0] >= QLatin1Char('1') && table[0] <= QLatin1Char('7')) {
      day.weekday = table.toInt();
    } else {
      day.tableDate = parseListedDate(table);
    }
    day.label = record.value(2);
    // A record is damaged when its date is bad or when it names neither a weekday nor a valid
    // table date.
    if (!day.date.isValid() || (day.weekday == 0 && !day.tableDate.isValid())) {
      if (problem) *problem = damaged(QLatin1String(kMakeUpDaysFile), line);
      return {};
    }
    days.append(day);
  }
  return days;
}

bool writeMakeUpDays(const QString& programFolder, const QList<MakeUpDay>& days, QString* error) {
  QList<QStringList> records;
  for (const MakeUpDay& day : days) {
    records.append({listedDateText(day.date),
                    day.weekday != 0 ? QString::number(day.weekday) : listedDateText(day.tableDate),
                    SettingsFile::storableText(day.label)});
  }
  return SettingsFile::writeRecords(joinPath(programFolder, QLatin1String(kMakeUpDaysFile)),
                                    records, error);
}

CalendarRules readCalendarRules(const QString& programFolder) {
  CalendarRules rules;
  rules.days = readNoBroadcastSettings(programFolder);
  // Unchecked "valid each year" is what a fresh installation holds.
  rules.datesEveryYear =
      SettingsFile::readFirstItem(joinPath(programFolder, QLatin1String(kEveryYearFile)),
                                  QStringLiteral("0")) != QLatin1String("0");
  QString problem;
  // The same `problem` can be reused for both reads because each reader overwrites it first, so a
  // ranges problem is not reported twice.
  rules.ranges = readRanges(programFolder, &problem);
  if (!problem.isEmpty()) rules.problems.append(problem);
  rules.makeUpDays = readMakeUpDays(programFolder, &problem);
  if (!problem.isEmpty()) rules.problems.append(problem);
  return rules;
}

}  // namespace belvane
