#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include "calendar/no_broadcast_settings.h"

namespace belvane {

inline constexpr const char* kRangesFile = "nobroadcastranges.txt";
inline constexpr const char* kMakeUpDaysFile = "makeupdays.txt";

/// A span of days without broadcast, both ends included: a break declared
/// by hand, or a holiday imported from a calendar file.
struct NoBroadcastRange {
  QDate from;
  QDate to;
  /// Only month and day count, so that a range may run across New Year.
  bool everyYear = false;
  QString label;
  /// Empty when declared by hand; for an imported holiday, the event it
  /// came from, so that importing the same file again adds nothing twice.
  QString origin;

  bool contains(QDate date) const;
  bool isImported() const { return !origin.isEmpty(); }
  bool operator==(const NoBroadcastRange&) const = default;
};

/// A day that broadcasts whatever else is declared of it, with the table of
/// a weekday (Monday's for a Saturday taught like a Monday) or of a date.
struct MakeUpDay {
  QDate date;
  int weekday = 0;  ///< 1 = Sunday ... 7 = Saturday; 0 when a date's table is used
  QDate tableDate;
  QString label;

  bool operator==(const MakeUpDay&) const = default;
};

/// Everything declared about which days broadcast, read once.
struct CalendarRules {
  NoBroadcastSettings days;
  /// Listed dates recur every year: any flag but "0" says so.
  bool datesEveryYear = false;
  QList<NoBroadcastRange> ranges;
  QList<MakeUpDay> makeUpDays;
  /// Files of the calendar that were damaged and read as empty.
  QStringList problems;
};

CalendarRules readCalendarRules(const QString& programFolder);

/// The ranges of nobroadcastranges.txt; a damaged file reads as none, and
/// `problem` says so.
QList<NoBroadcastRange> readRanges(const QString& programFolder, QString* problem = nullptr);
bool writeRanges(const QString& programFolder, const QList<NoBroadcastRange>& ranges,
                 QString* error = nullptr);

QList<MakeUpDay> readMakeUpDays(const QString& programFolder, QString* problem = nullptr);
bool writeMakeUpDays(const QString& programFolder, const QList<MakeUpDay>& days,
                     QString* error = nullptr);

}  // namespace belvane
