#pragma once

#include <QDBusConnection>
#include <QObject>

#include "core/power_control.h"

namespace belvane {

/// Shuts down through systemd-logind's Manager on the system bus: PowerOff
/// for kPowerOffFlag, Halt otherwise, never asking the user for a password.
class LogindPowerControl final : public QObject, public PowerControl {
  Q_OBJECT
 public:
  explicit LogindPowerControl(QDBusConnection bus = QDBusConnection::systemBus(),
                              QObject* parent = nullptr);

  void ExitWin(int flags) override;

 Q_SIGNALS:
  /// logind's answer to one ExitWin: accepted, or refused with its reason.
  /// Emitted later from the event loop, never from inside ExitWin.
  void answered(bool accepted, const QString& error);

 private:
  QDBusConnection m_bus;
};

}  // namespace belvane
