/*
 * Finds program items that should have finished while Belvane was not running, and words them for
 * the user. itemsOverBetween lists items that start at or after a time and whose whole run ends by
 * a moment. missedWhileNotRunning keeps only those whose title today's history never shows as
 * started, skipped or failed.
 */
#include "core/missed_bells.h"

#include <QSet>
#include <algorithm>

namespace belvane {

QList<MissedItem> itemsOverBetween(const QList<ProgramItem>& rows, QDate day, QTime from,
                                   const QDateTime& to) {
  QList<MissedItem> missed;
  for (const ProgramItem& row : rows) {
    const std::optional<QTime> start = row.startTime();
    if (!start || *start < from) continue;
    const QDateTime due(day, *start);
    // An item must be over, not just begun: at 10:00, an item due at 09:58 lasting 180 s ends at
    // 10:01 and is left out.
    if (!due.isValid() || due >= to || due.addSecs(row.durationSeconds()) > to) continue;
    missed.append({row.title, due});
  }
  std::stable_sort(missed.begin(), missed.end(),
                   [](const MissedItem& a, const MissedItem& b) { return a.due < b.due; });
  return missed;
}

QList<MissedItem> missedWhileNotRunning(const QList<ProgramItem>& rows,
                                        const QList<HistoryEvent>& today, const QDateTime& now) {
  // Matching goes by title, so one history entry covers every item with the same title.
  QSet<QString> started;
  for (const HistoryEvent& event : today) {
    if (event.kind == HistoryEvent::Kind::ItemStarted ||
        event.kind == HistoryEvent::Kind::ItemSkipped ||
        event.kind == HistoryEvent::Kind::ItemFailed)
      started.insert(event.title);
  }
  QList<MissedItem> missed;
  for (const MissedItem& item : itemsOverBetween(rows, now.date(), QTime(0, 0), now)) {
    if (!started.contains(item.title)) missed.append(item);
  }
  return missed;
}

QString missedBellsText(const QList<MissedItem>& missed, const QString& why) {
  if (missed.isEmpty()) return {};
  const QString time = QStringLiteral("HH:mm");
  if (missed.size() == 1) {
    return QStringLiteral("%1 at %2 did not play: %3")
        .arg(missed.first().title, missed.first().due.toString(time), why);
  }
  // The items are sorted by due time, so the first and last give the span.
  return QStringLiteral("%1 items between %2 and %3 did not play: %4")
      .arg(missed.size())
      .arg(missed.first().due.toString(time), missed.last().due.toString(time), why);
}

}  // namespace belvane
