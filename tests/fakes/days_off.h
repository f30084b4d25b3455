#pragma once

#include <QDate>
#include <QSet>
#include <QString>

#include "core/day_resolution.h"

namespace belvane {

/// A day resolver that silences the given dates and otherwise plays the
/// table of the cycle, for tests of what a day off does rather than of which
/// rule makes one.
inline DayResolver daysOff(const QString& programFolder, QSet<QDate> dates) {
  return [programFolder, dates](QDate date) {
    DayResolution day = tableByCycle(programFolder, date);
    if (dates.contains(date)) {
      day.broadcasts = false;
      day.offRule = QStringLiteral("declared day off");
    }
    return day;
  };
}

}  // namespace belvane
