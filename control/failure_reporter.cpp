/*
 * Turns trouble from the scheduler and the player into a status line and a desktop notification.
 * The constructor wires each failure signal to report, with its own summary and urgency. report
 * always shows the line but holds back a repeat notification of the same text within a minute.
 * reportMissedSinceLastRun compares today's table rows with today's recorded history to name the
 * items lost while nothing ran.
 */
#include "control/failure_reporter.h"

#include "core/broadcast_history.h"
#include "core/missed_bells.h"
#include "core/notifier.h"
#include "core/player.h"
#include "core/scheduler.h"
#include "core/table_storage.h"

namespace belvane {
namespace {

constexpr qint64 kRepeatAfterMs = 60'000;

}  // namespace

FailureReporter::FailureReporter(Scheduler& scheduler, Player& player, Notifier& notifier,
                                 ShowLine showLine, QObject* parent)
    : QObject(parent),
      m_scheduler(scheduler),
      m_notifier(notifier),
      m_showLine(std::move(showLine)) {
  // A monotonic clock for the repeat limit, unaffected by changes to the wall clock.
  m_since.start();
  connect(&scheduler, &Scheduler::missedBells, this, [this](const QString& summary) {
    report(QStringLiteral("Bells did not play"), summary, true);
  });
  connect(&scheduler, &Scheduler::calendarProblem, this, [this](const QString& problem) {
    report(QStringLiteral("The school calendar is damaged"), problem, false);
  });
  connect(&scheduler, &Scheduler::itemFailed, this,
          [this](const QString& title, const QString& reason) {
            report(QStringLiteral("%1 could not be played").arg(title), reason, true);
          });
  connect(&scheduler, &Scheduler::itemOnDefaultOutput, this,
          [this](const QString& title, const QString& device) {
            report(QStringLiteral("%1 plays on the default output").arg(title),
                   QStringLiteral("the output device %1 is missing").arg(device), false);
          });
  // The player is used only for this connection and is not kept.
  connect(&player, &Player::noAudioOutput, this, [this](const QString& message) {
    report(QStringLiteral("Nothing can be heard"), message, true);
  });
}

void FailureReporter::reportMissedSinceLastRun(const QString& programFolder, const QDateTime& now) {
  // Nothing was due on a day without broadcast.
  if (m_scheduler.noBroadcastToday()) return;
  QString error;
  const BroadcastHistory history = BroadcastHistory::readOnly(programFolder, &error);
  // Read errors from the history or the table only land in error, which is not looked at
  // afterwards. A missing table yields no rows.
  const QList<HistoryEvent> today = history.events(now.date(), now.date(), &error);
  const QList<ProgramItem> rows =
      TableCursor::readRows(m_scheduler.tablePath(), &error).value_or(QList<ProgramItem>());
  const QList<MissedItem> missed = missedWhileNotRunning(rows, today, now);
  if (missed.isEmpty()) return;
  report(QStringLiteral("Bells did not play"),
         missedBellsText(missed, QStringLiteral("Belvane or the computer was not running")), true);
}

void FailureReporter::report(const QString& summary, const QString& body, bool urgent) {
  const QString line = body.isEmpty() ? summary : summary + QStringLiteral(": ") + body;
  if (m_showLine) m_showLine(line);
  const qint64 now = m_since.elapsed();
  const auto told = m_lastTold.constFind(line);
  // Example: a line told at 10 s and again at 50 s is only shown the second time, and at 75 s it
  // is notified again. Entries are never removed, so the map grows with each distinct line.
  if (told != m_lastTold.constEnd() && now - *told < kRepeatAfterMs) return;
  m_lastTold.insert(line, now);
  m_notifier.notify(summary, body, urgent);
}

}  // namespace belvane
