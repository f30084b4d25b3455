#pragma once

#include <QDate>
#include <QString>

namespace belvane {

/// Whether `date` is a declared no-broadcast day by the settings files of
/// `programFolder` (see resolveDay). Missing files declare nothing; entries
/// that are not dates are ignored.
bool isNoBroadcastDay(const QString& programFolder, QDate date);

/// A listed date as stored (" 2004-05-01"); invalid when it is not a date.
QDate parseListedDate(const QString& text);

}  // namespace belvane
