#pragma once

#include <QObject>
#include <QTimer>

namespace belvane {

/// Emits tick() just after each wall-clock second begins, so that work due
/// "in the second after 08:00:00" happens at 08:00:01 and a few milliseconds
/// rather than anywhere inside that second. Re-aims at every tick, so a clock
/// that jumps or a late event loop never makes it drift.
class SecondTicker : public QObject {
  Q_OBJECT
 public:
  explicit SecondTicker(QObject* parent = nullptr);
  void start();
  void stop();

  /// How long after the second's start the tick is aimed for.
  static constexpr int kOffsetMs = 2;

 Q_SIGNALS:
  void tick();

 private:
  void aimAtNextSecond(bool justTicked);
  void onTimeout();

  QTimer m_timer;
};

}  // namespace belvane
