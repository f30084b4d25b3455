#include "calendar/no_broadcast_day.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include "core/program_table.h"
#include "core/settings_file.h"

Q_LOGGING_CATEGORY(lcCalendar, "belvane.calendar")

namespace belvane {

QDate parseListedDate(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral(R"(^\s*(\d{4})-(\d{1,2})-(\d{1,2})\s*$)"));
  const QRegularExpressionMatch match = pattern.match(text);
  if (!match.hasMatch()) return {};
  return QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
}

bool isNoBroadcastDay(const QString& programFolder, QDate date) {
  // Unchecked "valid each year" is what a fresh installation holds.
  const QString everyYearFlag = SettingsFile::readFirstItem(
      joinPath(programFolder, QLatin1String(kEveryYearFile)), QStringLiteral("0"));
  const bool everyYear = everyYearFlag != QLatin1String("0");
  const QStringList entries =
      SettingsFile::readItems(joinPath(programFolder, QLatin1String(kHolidayDatesFile)))
          .value_or(QStringList());
  for (const QString& entry : entries) {
    const QDate listed = parseListedDate(entry);
    if (!listed.isValid()) {
      qCWarning(lcCalendar) << "ignoring" << entry << "in" << kHolidayDatesFile << ": not a date";
      continue;
    }
    if (everyYear ? (listed.month() == date.month() && listed.day() == date.day())
                  : listed == date) {
      return true;
    }
  }
  const QString weekly =
      SettingsFile::readFirstItem(joinPath(programFolder, QLatin1String(kWeeklyDaysOffFile)));
  const int weekday = weekdayNumber(date);
  return weekly.size() >= weekday && weekly[weekday - 1] == QLatin1Char('1');
}

}  // namespace belvane
