/*
 * Makes single changes to the declared days off, one entry at a time. Each call reads the current
 * file, checks the change, applies it to one entry and writes the whole list back through the
 * shared writers. Listed dates are matched by their parsed date. Range edits go through
 * rangesToChange, which refuses to work on a damaged ranges file. Every refusal leaves the file
 * untouched and sets `error`, which must therefore not be null.
 */
#include "calendar/days_off_edits.h"

#include <optional>

#include "calendar/no_broadcast_day.h"
#include "calendar/no_broadcast_settings.h"
#include "core/settings_file.h"

namespace belvane {
namespace {

// Compares parsed dates, so entries written in different text forms still match the same day.
int indexOfListedDate(const NoBroadcastSettings& settings, QDate date) {
  for (int i = 0; i < settings.dates.size(); ++i) {
    if (parseListedDate(settings.dates[i]) == date) return i;
  }
  return -1;
}

std::optional<QList<NoBroadcastRange>> rangesToChange(const QString& programFolder,
                                                      QString* error) {
  QString problem;
  // readRanges returns an empty list for a damaged file, so writing after it would drop every
  // declared range; refusing here keeps the file for repair.
  QList<NoBroadcastRange> ranges = readRanges(programFolder, &problem);
  if (!problem.isEmpty()) {
    *error = QStringLiteral("%1; repair it in the Holiday window first").arg(problem);
    return std::nullopt;
  }
  return ranges;
}

}  // namespace

bool addListedDate(const QString& programFolder, QDate date, QString* error) {
  if (!date.isValid()) {
    *error = QStringLiteral("not a date");
    return false;
  }
  NoBroadcastSettings settings = readNoBroadcastSettings(programFolder);
  // A date that is already listed is refused instead of being added twice.
  if (indexOfListedDate(settings, date) >= 0) {
    *error =
        QStringLiteral("%1 is already a day without broadcast").arg(date.toString(Qt::ISODate));
    return false;
  }
  settings.dates.append(listedDateText(date));
  return writeNoBroadcastSettings(programFolder, settings, error);
}

bool removeListedDate(const QString& programFolder, QDate date, QString* error) {
  NoBroadcastSettings settings = readNoBroadcastSettings(programFolder);
  const int index = indexOfListedDate(settings, date);
  if (index < 0) {
    *error = QStringLiteral("%1 is not listed").arg(date.toString(Qt::ISODate));
    return false;
  }
  settings.dates.removeAt(index);
  return writeNoBroadcastSettings(programFolder, settings, error);
}

bool addRange(const QString& programFolder, NoBroadcastRange range, QString* error) {
  if (!range.from.isValid() || !range.to.isValid() || range.to < range.from) {
    *error = QStringLiteral("a range must end on or after its first day");
    return false;
  }
  std::optional<QList<NoBroadcastRange>> ranges = rangesToChange(programFolder, error);
  if (!ranges) return false;
  // The label is trimmed and made storable before the duplicate check, so the comparison sees the
  // stored form. Clearing origin makes the range count as hand-declared, and an imported range
  // with the same dates is not a duplicate because == also compares origin.
  range.label = SettingsFile::storableText(range.label.trimmed());
  range.origin.clear();
  if (ranges->contains(range)) {
    *error = QStringLiteral("this range is already declared");
    return false;
  }
  ranges->append(range);
  return writeRanges(programFolder, *ranges, error);
}

bool removeRange(const QString& programFolder, const NoBroadcastRange& range, QString* error) {
  std::optional<QList<NoBroadcastRange>> ranges = rangesToChange(programFolder, error);
  if (!ranges) return false;
  for (int i = 0; i < ranges->size(); ++i) {
    const NoBroadcastRange& declared = ranges->at(i);
    // Origin is not compared, so this can also remove an imported range with the same dates, flag
    // and label; only the first match is removed.
    if (declared.from == range.from && declared.to == range.to &&
        declared.everyYear == range.everyYear && declared.label == range.label) {
      ranges->removeAt(i);
      return writeRanges(programFolder, *ranges, error);
    }
  }
  *error = QStringLiteral("no such range is declared");
  return false;
}

}  // namespace belvane
