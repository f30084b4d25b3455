/*
 * Reads and writes the no-broadcast settings files of a program folder, and reads the system
 * options, all through SettingsFile. Each value sits in a file's first item: the weekday flags as
 * one digit per character, the every-year flag as one digit, and each option as a number checked
 * against its range.
 */
#include "calendar/no_broadcast_settings.h"

#include "core/program_table.h"
#include "core/settings_file.h"

namespace belvane {
namespace {

QString fileIn(const QString& folder, const char* name) {
  return joinPath(folder, QLatin1String(name));
}

// A position past the end, or a character that is not a digit, reads as 0, so a short text such as
// "10" gives 1 for Sunday and 0 for the six days after it.
int digitAt(const QString& text, int index) {
  if (index >= text.size() || !text.at(index).isDigit()) return 0;
  return text.at(index).digitValue();
}

int numberIn(const QString& folder, const char* name, int low, int high, int fallback) {
  bool ok = false;
  const int value = SettingsFile::readFirstItem(fileIn(folder, name)).trimmed().toInt(&ok);
  // A text that does not parse, or a value outside low to high, gives the fallback; an action of 4
  // reads as the default 3.
  return ok && value >= low && value <= high ? value : fallback;
}

}  // namespace

QString listedDateText(QDate date) {
  return QLatin1Char(' ') + date.toString(QStringLiteral("yyyy-MM-dd"));
}

NoBroadcastSettings readNoBroadcastSettings(const QString& folder) {
  NoBroadcastSettings settings;
  // A dates file that cannot be read gives an empty list rather than an error.
  settings.dates =
      SettingsFile::readItems(fileIn(folder, kHolidayDatesFile)).value_or(QStringList());
  const QString weekdays = SettingsFile::readFirstItem(fileIn(folder, kWeeklyDaysOffFile));
  for (int day = 0; day < 7; ++day) settings.weekdays[day] = digitAt(weekdays, day);
  settings.everyYear = digitAt(SettingsFile::readFirstItem(fileIn(folder, kEveryYearFile)), 0);
  return settings;
}

bool writeNoBroadcastSettings(const QString& folder, const NoBroadcastSettings& settings,
                              QString* error) {
  QList<SettingsItem> dates;
  for (const QString& date : settings.dates) dates.append(date);
  QString weekdays;
  // Each flag is written as its decimal number, in Sunday-first order, so {0,0,0,0,0,0,1} is
  // stored as "0000001".
  for (int value : settings.weekdays) weekdays.append(QString::number(value));
  return SettingsFile::write(fileIn(folder, kHolidayDatesFile), dates, error) &&
         SettingsFile::write(fileIn(folder, kWeeklyDaysOffFile), {weekdays}, error) &&
         SettingsFile::write(fileIn(folder, kEveryYearFile), {QString::number(settings.everyYear)},
                             error);
}

SystemOptions readSystemOptions(const QString& folder) {
  SystemOptions options;
  options.action = numberIn(folder, kHolidayActionFile, 1, 3, options.action);
  options.cycle = numberIn(folder, kCycleFileName, 1, 2, options.cycle);
  // The fallback is 0, so only a stored 1 turns the Mute button off; a missing file or any other
  // value leaves it on.
  options.disableMute = numberIn(folder, kDisableMuteFile, 0, 1, 0) == 1;
  return options;
}

}  // namespace belvane
