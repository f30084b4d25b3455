#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include "core/broadcast_history.h"
#include "core/program_table.h"

namespace belvane {

/// An item whose time passed without it being heard.
struct MissedItem {
  QString title;
  QDateTime due;
  bool operator==(const MissedItem&) const = default;
};

/// The items of `rows` due on `day` from `from` (included) to `to`
/// (excluded), whose span was over by `to`, in the order of their times.
QList<MissedItem> itemsOverBetween(const QList<ProgramItem>& rows, QDate day, QTime from,
                                   const QDateTime& to);

/// Of today's items that were over by `now`, those the history does not
/// show as started today: what a computer that was off, or a Belvane that
/// was not running, left unplayed.
QList<MissedItem> missedWhileNotRunning(const QList<ProgramItem>& rows,
                                        const QList<HistoryEvent>& today, const QDateTime& now);

/// One line for the status bar and a notification: "3 items between 10:00
/// and 10:45 did not play: the computer was asleep".
QString missedBellsText(const QList<MissedItem>& missed, const QString& why);

}  // namespace belvane
