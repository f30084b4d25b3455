#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include "calendar/calendar_rules.h"
#include "core/day_resolution.h"

namespace belvane {

/// What `date` holds by the rules of `programFolder`, in this order:
/// a make-up day broadcasts with its table whatever else is declared of it;
/// otherwise a listed date, a range, an imported holiday or a weekly day
/// off silences the day; otherwise the table of the cycle plays. This is
/// what the scheduler acts on at every change of date.
DayResolution resolveDay(const CalendarRules& rules, const QString& programFolder, QDate date);
/// The same, reading the rules afresh.
DayResolution resolveDay(const QString& programFolder, QDate date);

/// The items the day's table holds for the day, as the scheduler would
/// plan them. A table that cannot be read gives none, and `error` says why.
QList<DayOccurrence> itemsOfDay(const DayResolution& day, QString* error = nullptr);

/// The day as `belvane --plan` prints it: a heading line with the date, the
/// table or the rule that silences it, and why; then one line per item.
QString planText(const DayResolution& day, const QList<DayOccurrence>& items,
                 const QString& tableError = {});

}  // namespace belvane
