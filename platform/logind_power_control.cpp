#include "platform/logind_power_control.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>

namespace belvane {

LogindPowerControl::LogindPowerControl(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)) {}

void LogindPowerControl::ExitWin(int flags) {
  const QString method =
      (flags & kPowerOffFlag) ? QStringLiteral("PowerOff") : QStringLiteral("Halt");
  if (!m_bus.isConnected()) {
    const QString reason = QStringLiteral("no system bus: ") + m_bus.lastError().message();
    qCWarning(lcPower).noquote() << "cannot ask logind to" << method << "-" << reason;
    // Qt hands out no pending call on a dead connection; answer the same way
    // as logind would, later.
    QTimer::singleShot(0, this, [this, reason] { Q_EMIT answered(false, reason); });
    return;
  }

  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
      QStringLiteral("org.freedesktop.login1.Manager"), method);
  // Not interactive: nobody may be at the computer when an item ends, and a
  // password prompt would leave the shutdown hanging.
  call << false;
  qCInfo(lcPower).noquote() << "asking logind to" << method;
  auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, method](QDBusPendingCallWatcher* finished) {
            finished->deleteLater();
            const QDBusPendingReply<> reply = *finished;
            if (reply.isError()) {
              const QDBusError error = reply.error();
              qCWarning(lcPower).noquote()
                  << "logind refused" << method << "-" << error.name() << error.message();
              Q_EMIT answered(false, error.message());
              return;
            }
            Q_EMIT answered(true, {});
          });
}

}  // namespace belvane
