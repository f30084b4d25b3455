#pragma once

#include <QString>

namespace belvane {

/// What the windows ask of the broadcast after they changed a table or an
/// option: the scheduler of this process, or the service that broadcasts for
/// the same folder when the windows are its client.
class ScheduleControl {
 public:
  virtual ~ScheduleControl() = default;
  /// The table the plan is read from.
  virtual QString tablePath() const = 0;
  /// Plans from `path` from the next planning pass on.
  virtual void useTable(const QString& path) = 0;
  /// Chooses today's table afresh and names it in the status bar.
  virtual void selectDayTable() = 0;
  /// Stops what plays and plans the day afresh from now.
  virtual void restartSchedule() = 0;
  /// Plans afresh from now unless an item plays.
  virtual void replanIfIdle() = 0;
  virtual bool noBroadcastToday() const = 0;
};

}  // namespace belvane
