/*
 * Turns a stored listed date into a QDate, and answers whether a date is off from the broadcast
 * flag that resolveDay works out for it.
 */
#include "calendar/no_broadcast_day.h"

#include <QRegularExpression>

#include "calendar/day_resolver.h"

namespace belvane {

QDate parseListedDate(const QString& text) {
  static const QRegularExpression pattern(QStringLiteral(R"(^\s*(\d{4})-(\d{1,2})-(\d{1,2})\s*$)"));
  const QRegularExpressionMatch match = pattern.match(text);
  if (!match.hasMatch()) return {};
  // A text that matches but names no real day, such as 2004-02-30, still yields an invalid date.
  return QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
}

bool isNoBroadcastDay(const QString& programFolder, QDate date) {
  return !resolveDay(programFolder, date).broadcasts;
}

}  // namespace belvane
