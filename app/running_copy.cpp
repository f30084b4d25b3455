#include "app/running_copy.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QThread>

Q_LOGGING_CATEGORY(lcRunningCopy, "belvane.app")

namespace belvane {
namespace {

constexpr int kStartingCopyWaitMs = 10000;

// Broadcasters compare folders as the file system sees them, so that
// "/srv/bells" and "/srv/bells/" or a symbolic link name one folder.
QString canonicalFolder(const QString& folder) {
  const QString canonical = QFileInfo(folder).canonicalFilePath();
  return canonical.isEmpty() ? folder : canonical;
}

}  // namespace

RunningCopy::RunningCopy(QString programFolder, std::function<void()> activate, QObject* parent)
    : QObject(parent),
      m_programFolder(canonicalFolder(programFolder)),
      m_activate(std::move(activate)) {}

bool RunningCopy::publish(QString* error) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    *error = bus.lastError().message();
    return false;
  }
  if (!bus.registerObject(QLatin1String(kBusPath), this,
                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties)) {
    *error = bus.lastError().message();
    return false;
  }
  if (!bus.registerService(QLatin1String(kBusService))) {
    *error = bus.lastError().message();
    bus.unregisterObject(QLatin1String(kBusPath));
    return false;
  }
  return true;
}

void RunningCopy::Activate() {
  qCInfo(lcRunningCopy) << "another copy was started on this folder: showing the window";
  if (m_activate) m_activate();
}

bool activateRunningCopy(const QString& programFolder) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  // The copy holding the folder may still be starting (a double-click at
  // login): it appears on the bus only once its window exists.
  const QDeadlineTimer deadline(kStartingCopyWaitMs);
  while (!bus.interface()->isServiceRegistered(QLatin1String(kBusService)) &&
         !deadline.hasExpired()) {
    QThread::msleep(100);
  }
  QDBusInterface running(QLatin1String(kBusService), QLatin1String(kBusPath),
                         QLatin1String(kBusInterface), bus);
  if (!running.isValid()) return false;
  running.setTimeout(3000);
  if (running.property("ProgramFolder").toString() != canonicalFolder(programFolder)) return false;
  const QDBusMessage reply = running.call(QStringLiteral("Activate"));
  return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace belvane
