/*
 * Turns scheduler signals into broadcast history entries. The constructor opens today's history,
 * connects each signal to a lambda that maps it to an event kind, title, file and detail text, and
 * then records the program's start; the destructor records its end. record stamps each event with
 * the clock's time and does nothing when the history did not open, so a missing history costs only
 * one warning at start. Day-off notices are checked against today's entries first, so each one is
 * kept once.
 */
#include "core/history_recorder.h"

#include <QLoggingCategory>
#include <algorithm>

#include "core/clock.h"
#include "core/scheduler.h"

Q_LOGGING_CATEGORY(lcHistory, "belvane.history")

namespace belvane {
namespace {

// Gives the detail text for how an item ended; a value the switch does not name gives empty text.
QString endText(Scheduler::ItemEnd how) {
  switch (how) {
    case Scheduler::ItemEnd::OnTime:
      return QStringLiteral("on time");
    case Scheduler::ItemEnd::Stopped:
      return QStringLiteral("stopped by hand");
    case Scheduler::ItemEnd::Restarted:
      return QStringLiteral("the schedule was restarted");
  }
  return {};
}

// Puts the due time before the reason: a due time of 08:30:00 with the reason "file missing" gives
// "due at 08:30:00: file missing".
QString dueText(const QDateTime& due, const QString& why) {
  return QStringLiteral("due at %1: %2").arg(due.time().toString(QStringLiteral("HH:mm:ss")), why);
}

}  // namespace

HistoryRecorder::HistoryRecorder(Scheduler& scheduler, const Clock& clock,
                                 const QString& programFolder, QObject* parent)
    : QObject(parent), m_clock(clock) {
  QString error;
  // The history is opened for the clock's date at construction.
  m_history = BroadcastHistory(programFolder, clock.now().date(), &error);
  if (!m_history.isOpen()) {
    qCWarning(lcHistory).noquote() << "no broadcast history will be kept:" << error;
  }
  using Kind = HistoryEvent::Kind;
  connect(&scheduler, &Scheduler::itemStarted, this,
          [this](const QString& title, const QString& file) {
            // No file for the line input; an item none of whose files plays is
            // told by the failure that follows.
            record(Kind::ItemStarted, title, file);
          });
  connect(&scheduler, &Scheduler::itemEnded, this,
          [this](const QString& title, Scheduler::ItemEnd how) {
            record(Kind::ItemEnded, title, {}, endText(how));
          });
  connect(&scheduler, &Scheduler::itemFailed, this,
          [this](const QString& title, const QString& reason) {
            record(Kind::ItemFailed, title, {}, reason);
          });
  // An item that plays but cannot be heard is kept as a failure, with the scheduler's message as
  // its detail.
  connect(&scheduler, &Scheduler::itemUnheard, this,
          [this](const QString& title, const QString& message) {
            record(Kind::ItemFailed, title, {}, message);
          });
  connect(&scheduler, &Scheduler::itemOnDefaultOutput, this,
          [this](const QString& title, const QString& device) {
            record(Kind::DefaultOutput, title, {},
                   QStringLiteral("the output device %1 is missing").arg(device));
          });
  // Skipped items carry their due time and reason in the detail, as silenced ones do.
  connect(&scheduler, &Scheduler::itemSkipped, this,
          [this](const QString& title, const QDateTime& due, const QString& reason) {
            record(Kind::ItemSkipped, title, {}, dueText(due, reason));
          });
  connect(&scheduler, &Scheduler::itemSilenced, this,
          [this](const QString& title, const QDateTime& due, const QString& rule) {
            const QString detail = dueText(due, rule);
            // A day without broadcast tells its items at every start of the
            // program; the history keeps each once.
            if (!alreadyRecordedToday(Kind::DayOff, title, detail))
              record(Kind::DayOff, title, {}, detail);
          });
  connect(&scheduler, &Scheduler::ringStarted, this,
          [this](const QString& path) { record(Kind::Ring, {}, path); });
  connect(&scheduler, &Scheduler::stoppedByHand, this,
          [this](const QString& what) { record(Kind::Stop, what); });
  connect(&scheduler, &Scheduler::alarmStarted, this,
          [this](const QString& path) { record(Kind::AlarmStarted, {}, path); });
  connect(&scheduler, &Scheduler::alarmStopped, this, [this] { record(Kind::AlarmStopped); });
  record(Kind::ProgramStarted);
}

HistoryRecorder::~HistoryRecorder() { record(HistoryEvent::Kind::ProgramEnded); }

// Reads all of today's events and compares kind, title and detail, so its cost grows with the
// day's history.
bool HistoryRecorder::alreadyRecordedToday(HistoryEvent::Kind kind, const QString& title,
                                           const QString& detail) const {
  if (!m_history.isOpen()) return false;
  // Today is taken from the clock when the question is asked, not at construction.
  const QDate today = m_clock.now().date();
  const QList<HistoryEvent> events = m_history.events(today, today);
  return std::any_of(events.cbegin(), events.cend(), [&](const HistoryEvent& event) {
    return event.kind == kind && event.title == title && event.detail == detail;
  });
}

void HistoryRecorder::record(HistoryEvent::Kind kind, const QString& title, const QString& file,
                             const QString& detail) {
  if (!m_history.isOpen()) return;
  QString error;
  // A failed write is only logged; the event is lost and the broadcast goes on.
  if (!m_history.add({m_clock.now(), kind, title, file, detail}, &error))
    qCWarning(lcHistory).noquote() << "cannot write the broadcast history:" << error;
}

}  // namespace belvane
