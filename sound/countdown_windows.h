#pragma once

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <functional>

#include "core/broadcast_start.h"

class QLabel;
class QPushButton;

namespace belvane {

class PowerControl;

/// Thirty seconds for the user to object before Belvane acts on its own: a
/// bar fills in one-second steps, `CmdOff` acts at once, `CmdNotOff` or the
/// title bar's close button cancels. The countdown starts when the window is
/// made; a window that has acted stays until the user closes it.
class CountdownWindow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kSeconds = kCountdownSeconds;
  static constexpr std::chrono::milliseconds kTick = std::chrono::seconds(1);
  /// The bar picture's colour.
  static const QColor kBarColor;

  /// Seconds counted since the window was made.
  float elapsed() const { return m_elapsed; }
  /// Width in pixels of one second on the bar.
  float stepWidth() const { return m_stepWidth; }
  /// The value the bar shows, 0 to kSeconds.
  float lastDrawn() const { return m_lastDrawn; }
  bool isCounting() const { return m_state == State::Counting; }

  /// Draws the bar as after `value` seconds: the left value/30 dark blue, the
  /// rest white. Values outside 0..30 draw as the nearer end.
  void SetProBar(float value);

 public Q_SLOTS:
  /// One second of the countdown; the window's timer calls it.
  void step();

 protected:
  CountdownWindow(int captionText, int messageText, Qt::WindowType type,
                  std::chrono::milliseconds tick, QWidget* parent);
  /// What the window does when the count ends or `CmdOff` is pressed.
  virtual void act() = 0;
  void closeEvent(QCloseEvent* event) override;

 private:
  enum class State { Counting, Acted, Closed };
  class BarArea;

  void InitData();
  void actNow();

  QLabel* m_label = nullptr;
  BarArea* m_bar = nullptr;
  QPushButton* m_cmdOff = nullptr;
  QPushButton* m_cmdNotOff = nullptr;
  QTimer m_timer;
  State m_state = State::Counting;
  float m_elapsed = 0;
  float m_stepWidth = 0;
  float m_lastDrawn = 0;
};

/// Counts down to shutting the computer down with `shutdownMode`.
class FormOff final : public CountdownWindow {
  Q_OBJECT
 public:
  FormOff(PowerControl& power, int shutdownMode, QWidget* parent = nullptr,
          std::chrono::milliseconds tick = kTick);

 protected:
  void act() override;

 private:
  PowerControl& m_power;
  int m_shutdownMode;
};

/// Counts down to ending Belvane on a no-broadcast day.
class FormExitDS final : public CountdownWindow {
  Q_OBJECT
 public:
  /// `endProgram` closes the main window and ends the process.
  explicit FormExitDS(
      std::function<void()> endProgram = [] { QCoreApplication::exit(0); },
      QWidget* parent = nullptr, std::chrono::milliseconds tick = kTick);

 protected:
  void act() override;

 private:
  std::function<void()> m_endProgram;
};

}  // namespace belvane
