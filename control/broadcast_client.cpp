/*
 * Reaches the broadcaster from another process through its well-known bus name. find polls the bus
 * until that name is registered and, when a folder is given, reads the ProgramFolder property to
 * make sure it is the right broadcaster. status fetches every property in one GetAll call. Both go
 * through call, which builds a blocking method call to the fixed service and path.
 */
#include "control/broadcast_client.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

#include "control/broadcast_bus.h"

namespace belvane {
namespace {

// Each blocking call waits at most five seconds, so a hung broadcaster stalls the caller no longer
// than that.
constexpr int kCallTimeoutMs = 5000;

}  // namespace

bool BroadcastClient::find(const QString& programFolder, int waitMs, QString* error) {
  if (!m_bus.isConnected()) {
    *error = QStringLiteral("no D-Bus: %1").arg(m_bus.lastError().message());
    return false;
  }
  // The name is polled every 100 ms. With waitMs 0 the deadline has already expired, so the name
  // is checked a single time.
  const QDeadlineTimer deadline(waitMs);
  while (!m_bus.interface()->isServiceRegistered(QLatin1String(kBusService))) {
    if (deadline.hasExpired()) {
      *error = QStringLiteral("no Belvane is broadcasting");
      return false;
    }
    QThread::msleep(100);
  }
  if (programFolder.isEmpty()) return true;
  const QDBusMessage reply = call(QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                                  {QLatin1String(kBusInterface), QStringLiteral("ProgramFolder")});
  const QString folder = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                             ? reply.arguments().first().value<QDBusVariant>().variant().toString()
                             : QString();
  // The argument is made canonical first, so "/srv/bells/" or a link to it still matches the
  // folder as the broadcaster reports it.
  if (folder != canonicalFolder(programFolder)) {
    *error = folder.isEmpty() ? reply.errorMessage()
                              : QStringLiteral("the Belvane on this bus broadcasts from %1")
                                    .arg(QDir::toNativeSeparators(folder));
    return false;
  }
  return true;
}

QVariantMap BroadcastClient::status(QString* error) const {
  const QDBusMessage reply = call(QStringLiteral("org.freedesktop.DBus.Properties.GetAll"),
                                  {QLatin1String(kBusInterface)});
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    *error = reply.errorMessage();
    return {};
  }
  return qdbus_cast<QVariantMap>(reply.arguments().first());
}

QDBusMessage BroadcastClient::call(const QString& method, const QVariantList& arguments) const {
  QString interface = QLatin1String(kBusInterface);
  QString member = method;
  // The method is split at its last dot. "org.freedesktop.DBus.Properties.Get" becomes that
  // interface with member Get, while a bare "StopNow" goes to the broadcaster's own interface.
  const qsizetype dot = method.lastIndexOf(QLatin1Char('.'));
  if (dot >= 0) {
    interface = method.left(dot);
    member = method.mid(dot + 1);
  }
  QDBusMessage message = QDBusMessage::createMethodCall(QLatin1String(kBusService),
                                                        QLatin1String(kBusPath), interface, member);
  message.setArguments(arguments);
  return m_bus.call(message, QDBus::Block, kCallTimeoutMs);
}

}  // namespace belvane
