#pragma once

#include <QString>

namespace belvane {

/// The claim of one process to broadcast from a program folder: an exclusive
/// lock on a file in the folder, which the kernel drops when the holder ends
/// in any way, so a crashed copy never keeps the next one from ringing.
class BroadcasterLock {
 public:
  enum class State { Held, HeldElsewhere, Unavailable };

  static constexpr const char* kFileName = "belvane.lock";

  explicit BroadcasterLock(const QString& programFolder);
  ~BroadcasterLock();
  BroadcasterLock(const BroadcasterLock&) = delete;
  BroadcasterLock& operator=(const BroadcasterLock&) = delete;

  State state() const { return m_state; }
  /// Why the lock is Unavailable (the folder cannot hold a lock file).
  const QString& error() const { return m_error; }

 private:
  int m_fd = -1;
  State m_state = State::Unavailable;
  QString m_error;
};

}  // namespace belvane
