#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPower)

namespace belvane {

/// Flags for ExitWin: shut the system down and stop there, or shut down and
/// switch the power off.
inline constexpr int kShutdownFlag = 1;
inline constexpr int kPowerOffFlag = 8;

/// The flags Belvane shuts down with, chosen once at start-up. Every system
/// Belvane runs on can switch its power off, so this is always kPowerOffFlag;
/// a platform outside that family would stop at kShutdownFlag.
constexpr int shutdownModeFor(bool canPowerOff) {
  return canPowerOff ? kPowerOffFlag : kShutdownFlag;
}
inline constexpr int ShutdownMode = shutdownModeFor(true);

/// Shuts the computer down.
class PowerControl {
 public:
  virtual ~PowerControl() = default;
  /// Asks the system to shut down, switching the power off when `flags` holds
  /// kPowerOffFlag. Returns at once without waiting for the answer; nothing
  /// is forced, so other programs may still refuse, and a refusal is only
  /// written to the log.
  virtual void ExitWin(int flags) = 0;
};

}  // namespace belvane
