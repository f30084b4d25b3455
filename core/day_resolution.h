#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "core/program_table.h"

namespace belvane {

/// Where the table that plays on a day comes from.
enum class DayTableKind { Date, Weekday, Default };

/// What a day holds: whether it broadcasts and why not, and which table it
/// plays and why that one. The scheduler takes it at every change of date;
/// the calendar and `belvane --plan` show the same answer.
struct DayResolution {
  QDate date;
  bool broadcasts = true;
  /// The rule that silences the day ("weekly day off (Saturday)"); empty
  /// when the day broadcasts.
  QString offRule;
  QString tablePath;
  /// The status bar's text naming the table.
  QString statusText;
  DayTableKind tableKind = DayTableKind::Default;
  /// Why this table and not another ("no date table for 2027-3-13").
  QString tableReason;
  /// Settings that could not be read and were taken as empty.
  QStringList problems;
};

using DayResolver = std::function<DayResolution(QDate)>;

/// The table a day plays by the cycle in BoFangZhouQi.txt ("1" by weekday,
/// anything else by date), with no day off declared: the date or weekday
/// table, or the default table when that one is missing or unusable.
DayResolution tableByCycle(const QString& programFolder, QDate date);

/// The table `name` of the folder for `date`, or the default table when it
/// is missing or unusable; `label` names it in the status bar and `reason`.
DayResolution tableNamed(const QString& programFolder, QDate date, const QString& name,
                         DayTableKind kind, const QString& label, const QString& reason);

/// One item as it falls on a day.
struct DayOccurrence {
  ProgramItem item;
  QDateTime start;
  QDateTime end;
};

/// The items of `rows` that start on `date`, in table order; an item whose
/// time of day the clock skips on that date (daylight saving begins) or
/// that has no usable time is left out, as the scheduler leaves it out.
QList<DayOccurrence> occurrencesOn(const QList<ProgramItem>& rows, QDate date);

/// The moment `item` starts on `date`; invalid when its time is not a time
/// or does not occur on that date.
QDateTime startMomentOn(const ProgramItem& item, QDate date);

}  // namespace belvane
