/*
 * Declares the adapter that drives a Scheduler it does not own through the ScheduleControl
 * interface; the scheduler must outlive it, and the program folder is kept only to find the alarm
 * sound.
 */
#pragma once

#include <QMetaObject>

#include "core/schedule_control.h"

namespace belvane {

class Scheduler;

/// The scheduler of this process, as the windows drive it.
class SchedulerControl final : public ScheduleControl {
 public:
  SchedulerControl(Scheduler& scheduler, QString programFolder);
  ~SchedulerControl() override;

  QString tablePath() const override;
  void useTable(const QString& path) override;
  void selectDayTable() override;
  void restartSchedule() override;
  void replanIfIdle() override;
  bool noBroadcastToday() const override;
  bool stopNow() override;
  QString ringNow(const QString& path) override;
  void startAlarm() override;
  State state() const override;
  void setStateListener(std::function<void()> listener) override;

 private:
  Scheduler& m_scheduler;
  QString m_programFolder;
  // The single stateChanged connection made by setStateListener; empty until that is first called.
  QMetaObject::Connection m_listening;
};

}  // namespace belvane
