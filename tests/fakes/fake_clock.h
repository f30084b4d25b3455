#pragma once

#include "core/clock.h"

namespace belvane {

/// A clock the test sets and moves. advance() moves both the wall clock and
/// the monotonic clock; jumpWall() moves only the wall clock, as a user or
/// a time service setting the clock does.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(QDateTime start) : m_wall(std::move(start)) {}
  QDateTime now() const override { return m_wall; }
  qint64 monotonicMs() const override { return m_monotonicMs; }

  void advanceMs(qint64 ms) {
    m_wall = m_wall.addMSecs(ms);
    m_monotonicMs += ms;
  }
  void advance(int seconds) { advanceMs(qint64(seconds) * 1000); }
  void jumpWall(const QDateTime& to) { m_wall = to; }

 private:
  QDateTime m_wall;
  qint64 m_monotonicMs = 1'000'000;
};

}  // namespace belvane
