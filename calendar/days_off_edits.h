#pragma once

#include <QDate>
#include <QString>

#include "calendar/calendar_rules.h"

namespace belvane {

/// Single changes to the declared days off, for callers that change one
/// thing at a time (the web page) rather than store a whole edited list as
/// the Holiday window does. Each reads the file afresh, changes it and
/// writes it through the same writers as that window, so that the two
/// never store different forms. False, with `error` in words for the user,
/// when nothing was changed.
bool addListedDate(const QString& programFolder, QDate date, QString* error);
bool removeListedDate(const QString& programFolder, QDate date, QString* error);
/// A range whose end lies before its start is refused; so is any change of
/// a damaged ranges file, which stays as it is for repair.
bool addRange(const QString& programFolder, NoBroadcastRange range, QString* error);
/// Removes the range equal to `range` (dates, every year and label).
bool removeRange(const QString& programFolder, const NoBroadcastRange& range, QString* error);

}  // namespace belvane
