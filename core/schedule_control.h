#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

namespace belvane {

/// What the windows ask of the broadcast: the scheduler of this process, or
/// the service that broadcasts for the same folder when the windows are its
/// client.
class ScheduleControl {
 public:
  /// What the windows show of the broadcast beyond the status bar.
  struct State {
    QString playing;  // the title of the item or the ring that plays
    QString nextTitle;
    QDateTime nextStart;  // invalid when nothing more is due today
    QString alarm;        // the alarm sound while the alarm sounds
  };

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

  /// Ends what plays (the alarm first) as its end would; false when nothing
  /// played.
  virtual bool stopNow() = 0;
  /// Rings `path` at once; empty when it rings, else why not, for the user.
  virtual QString ringNow(const QString& path) = 0;
  virtual void startAlarm() = 0;
  virtual State state() const = 0;
  /// `listener` is called whenever state() may have changed.
  virtual void setStateListener(std::function<void()> listener) = 0;
};

}  // namespace belvane
