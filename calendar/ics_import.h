#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include "calendar/calendar_rules.h"

namespace belvane {

/// What an iCalendar file offers as days without broadcast.
struct IcsHolidays {
  /// One range per whole-day event or occurrence that falls in the window
  /// asked for, each with an origin naming its event and occurrence, in
  /// date order.
  QList<NoBroadcastRange> ranges;
  /// Events left out and why ("Parents' evening: not a whole day"), for the
  /// preview.
  QStringList leftOut;
  /// Why the file cannot be imported at all (it does not parse, or holds
  /// nothing usable); empty when it can.
  QString error;
};

/// Reads the all-day and multi-day events of the .ics file at `path`,
/// recurrences expanded (with their exceptions) over `days` days from
/// `from`. Nothing is stored.
///
/// An all-day event covers DTSTART up to the day before DTEND. A timed event
/// counts when it lasts at least 24 hours, and covers the local dates from
/// its start to its end (an end at midnight leaving that day out); shorter
/// ones and cancelled ones are left out. An occurrence is offered when any of
/// its days falls in the window, and its origin is "ics:<UID>/<date it
/// starts, or the date of the occurrence it replaces>". The label is the
/// SUMMARY, made storable.
IcsHolidays readIcsHolidays(const QString& path, QDate from, int days = 400);

/// The ranges of `offered` that `existing` does not hold yet, compared by
/// origin: importing the same file twice adds nothing the second time.
QList<NoBroadcastRange> notYetImported(const QList<NoBroadcastRange>& existing,
                                       const QList<NoBroadcastRange>& offered);

}  // namespace belvane
