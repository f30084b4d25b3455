#include "control/desktop_notifier.h"

#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

namespace belvane {

void DesktopNotifier::notify(const QString& summary, const QString& body, bool urgent) {
  if (!m_bus.isConnected()) return;
  QDBusMessage call = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.Notifications"),
      QStringLiteral("/org/freedesktop/Notifications"),
      QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
  // Critical notifications stay until the user has seen them.
  const QVariantMap hints{
      {QStringLiteral("urgency"), QVariant::fromValue(uchar(urgent ? 2 : 1))},
      {QStringLiteral("desktop-entry"), QStringLiteral("org.example.belvane.Belvane")}};
  call << QStringLiteral("Belvane") << uint(0) << QStringLiteral("org.example.belvane.Belvane")
       << summary << body << QStringList() << hints << int(-1);
  // Sent without waiting for the reply: a slow notification server must not
  // hold a bell.
  m_bus.send(call);
}

}  // namespace belvane
