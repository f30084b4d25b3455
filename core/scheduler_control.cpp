/*
 * Adapts the process's Scheduler to the ScheduleControl interface the windows use: each call
 * forwards to the referenced scheduler, and the adapter itself holds only the program folder and
 * one signal connection. ringNow first runs checkRingable and turns a refused check or a busy
 * alarm into a message, returning an empty text on success. state() assembles one snapshot from
 * several scheduler queries, and setStateListener keeps at most one stateChanged listener at a
 * time, which the destructor disconnects.
 */
#include "core/scheduler_control.h"

#include <QFileInfo>

#include "core/manual_sounds.h"
#include "core/scheduler.h"

namespace belvane {

SchedulerControl::SchedulerControl(Scheduler& scheduler, QString programFolder)
    : m_scheduler(scheduler), m_programFolder(std::move(programFolder)) {}

// Disconnecting here stops the scheduler from calling a listener after this adapter is gone.
SchedulerControl::~SchedulerControl() { QObject::disconnect(m_listening); }

QString SchedulerControl::tablePath() const { return m_scheduler.tablePath(); }

void SchedulerControl::useTable(const QString& path) { m_scheduler.setTablePath(path); }

void SchedulerControl::selectDayTable() { m_scheduler.SelectDayTable(); }

void SchedulerControl::restartSchedule() { m_scheduler.RestartSchedule(); }

void SchedulerControl::replanIfIdle() { m_scheduler.replanIfIdle(); }

bool SchedulerControl::noBroadcastToday() const { return m_scheduler.noBroadcastToday(); }

bool SchedulerControl::stopNow() { return m_scheduler.stopNow(); }

QString SchedulerControl::ringNow(const QString& path) {
  const RingCheck check = checkRingable(path);
  if (!check.ok()) return check.text;
  // The path has already passed the check, so a false from the scheduler is reported as the alarm
  // blocking the ring.
  if (!m_scheduler.ringNow(path)) return QStringLiteral("the alarm is sounding; stop it first");
  return {};
}

void SchedulerControl::startAlarm() { m_scheduler.startAlarm(alarmSoundToPlay(m_programFolder)); }

ScheduleControl::State SchedulerControl::state() const {
  State state;
  if (const std::optional<ProgramItem> item = m_scheduler.playingItem()) {
    state.playing = item->title;
  } else {
    // With no program item playing, the file name of whatever is ringing is shown; an empty
    // ringing path gives an empty name.
    state.playing = QFileInfo(m_scheduler.ringing()).fileName();
  }
  if (const std::optional<Scheduler::Upcoming> next = m_scheduler.upcoming()) {
    state.nextTitle = next->item.title;
    state.nextStart = next->start;
  }
  state.alarm = m_scheduler.alarm();
  return state;
}

void SchedulerControl::setStateListener(std::function<void()> listener) {
  // The previous listener is dropped first, so repeated calls never stack listeners on the
  // scheduler.
  QObject::disconnect(m_listening);
  m_listening = QObject::connect(&m_scheduler, &Scheduler::stateChanged, std::move(listener));
}

}  // namespace belvane
