#pragma once

#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>

#include "core/broadcast_view.h"
#include "core/scheduler.h"

Q_DECLARE_LOGGING_CATEGORY(lcService)

namespace belvane {

class Clock;
class Mixer;
class Player;
class PowerControl;
class SecondTicker;

/// The broadcast of one program folder with no window: the scheduler driven
/// by the one-second ticker, what a window would show written to the log,
/// and a no-broadcast day's countdowns run out with nobody to cancel them.
class HeadlessBroadcast final : public QObject, public BroadcastView {
  Q_OBJECT
 public:
  struct Parts {
    Clock* clock = nullptr;
    Player* player = nullptr;
    Mixer* mixer = nullptr;
    PowerControl* power = nullptr;
    QString programFolder;
    /// Ends the program, as the exit countdown does when it runs out.
    std::function<void()> endProgram;
    /// Called after each second's watches have run.
    std::function<void()> afterTick;
  };

  explicit HeadlessBroadcast(Parts parts, QObject* parent = nullptr);
  ~HeadlessBroadcast() override;

  /// Plans the day as the window does on loading and starts the ticker.
  void start();
  Scheduler& scheduler() { return *m_scheduler; }

  // BroadcastView
  void showTableName(const QString& text) override;
  void showPlayingProgram(const QString& text) override;
  void showMuteQuestion() override;
  void showShutdownCountdown() override;
  void showPlayFailure() override;

 private:
  void showExitCountdown();

  Parts m_parts;
  std::unique_ptr<Scheduler> m_scheduler;
  std::unique_ptr<SecondTicker> m_ticker;
  QTimer m_shutdownCountdown;
  QTimer m_exitCountdown;
};

}  // namespace belvane
