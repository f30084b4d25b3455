#pragma once

#include <QDateTime>

namespace belvane {

/// The scheduler's only source of time.
class Clock {
 public:
  virtual ~Clock() = default;
  /// Local wall-clock date and time. May jump in either direction.
  virtual QDateTime now() const = 0;
  /// Milliseconds on a clock that never jumps; only differences mean anything.
  virtual qint64 monotonicMs() const = 0;
};

}  // namespace belvane
