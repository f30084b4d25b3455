#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <functional>

#include "calendar/calendar_rules.h"
#include "calendar/ics_import.h"

namespace belvane {

/// What importing a calendar file would add to `existing`: the holidays it
/// offers from `from` on, less those `existing` holds already, which are
/// listed as left out. Nothing is stored.
using HolidayFileReader = std::function<IcsHolidays(const QString& path, QDate from,
                                                    const QList<NoBroadcastRange>& existing)>;

/// The reader of the real program: readIcsHolidays, then notYetImported.
IcsHolidays holidaysToImport(const QString& path, QDate from,
                             const QList<NoBroadcastRange>& existing);

}  // namespace belvane
