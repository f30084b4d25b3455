/*
 * Clock backed by the system: wall time is the current local date and time, and monotonic time
 * counts milliseconds since this object was built.
 */
#pragma once

#include <QElapsedTimer>

#include "core/clock.h"

namespace belvane {

class SystemClock final : public Clock {
 public:
  SystemClock() { m_monotonic.start(); }
  QDateTime now() const override { return QDateTime::currentDateTime(); }
  qint64 monotonicMs() const override { return m_monotonic.elapsed(); }

 private:
  QElapsedTimer m_monotonic;
};

}  // namespace belvane
