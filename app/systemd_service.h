#pragma once

#include <QString>
#include <chrono>

namespace belvane {

/// The service's side of systemd's notification protocol. Every call does
/// nothing when no service manager listens (NOTIFY_SOCKET unset).
class SystemdService {
 public:
  SystemdService();

  /// The broadcast runs: the unit counts as started.
  void notifyReady();
  /// A line for `systemctl status`.
  void notifyStatus(const QString& status);
  /// The service is ending on purpose, not stalling.
  void notifyStopping();
  /// Tells the watchdog the event loop still turns; nothing when the unit
  /// has no watchdog or it watches another process.
  void feedWatchdog();
  bool watchdogEnabled() const { return m_watchdog.count() > 0; }

 private:
  std::chrono::microseconds m_watchdog{0};
};

/// Sends every log line to the journal, with its category and priority, when
/// standard error is the journal's stream (JOURNAL_STREAM names it);
/// otherwise leaves Qt's own output to standard error in place.
void logToJournalWhenConnected();

}  // namespace belvane
