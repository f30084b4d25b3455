#pragma once

#include <QDate>
#include <QString>

namespace belvane {

/// Whether `date` is a declared no-broadcast day by the settings files of
/// `programFolder`: a listed date (matched on month and day alone unless the
/// every-year flag is "0"), or a weekly day off. Missing files declare
/// nothing; entries that are not dates are ignored.
bool isNoBroadcastDay(const QString& programFolder, QDate date);

/// A listed date as stored (" 2004-05-01"); invalid when it is not a date.
QDate parseListedDate(const QString& text);

}  // namespace belvane
