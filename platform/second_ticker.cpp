#include "platform/second_ticker.h"

#include <QDateTime>

namespace belvane {

SecondTicker::SecondTicker(QObject* parent) : QObject(parent) {
  m_timer.setSingleShot(true);
  m_timer.setTimerType(Qt::PreciseTimer);
  connect(&m_timer, &QTimer::timeout, this, &SecondTicker::onTimeout);
}

void SecondTicker::start() { aimAtNextSecond(false); }

void SecondTicker::stop() { m_timer.stop(); }

void SecondTicker::aimAtNextSecond(bool justTicked) {
  const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
  qint64 wait = 1000 - nowMs % 1000 + kOffsetMs;
  // Before this second's offset: aim at it, unless this second already had its tick.
  if (wait > 1000 && !justTicked) wait -= 1000;
  m_timer.start(static_cast<int>(wait));
}

void SecondTicker::onTimeout() {
  const bool early = QDateTime::currentMSecsSinceEpoch() % 1000 >= 500;
  // Re-aim first: a slow slot must not push the following tick late.
  aimAtNextSecond(!early);
  // A timer that fired before the boundary would tick twice in one second.
  if (!early) Q_EMIT tick();
}

}  // namespace belvane
