#include "control/remote_schedule.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include "control/broadcast_bus.h"
#include "core/broadcast_view.h"
#include "core/text_table.h"

Q_LOGGING_CATEGORY(lcRemote, "belvane.control")

namespace belvane {

RemoteSchedule::RemoteSchedule(QDBusConnection bus, QObject* parent)
    : QObject(parent),
      m_client(bus),
      m_watcher(
          QLatin1String(kBusService), bus,
          QDBusServiceWatcher::WatchForRegistration | QDBusServiceWatcher::WatchForUnregistration) {
  bus.connect(QLatin1String(kBusService), QLatin1String(kBusPath),
              QStringLiteral("org.freedesktop.DBus.Properties"),
              QStringLiteral("PropertiesChanged"), this,
              SLOT(onPropertiesChanged(QString, QVariantMap, QStringList)));
  bus.connect(QLatin1String(kBusService), QLatin1String(kBusPath), QLatin1String(kBusInterface),
              QStringLiteral("Failure"), this, SLOT(onFailure(QString, QString)));
  connect(&m_watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
    qCWarning(lcRemote) << "the service broadcasting this folder has stopped";
    m_serviceGone = true;
    showState();
  });
  connect(&m_watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
    qCInfo(lcRemote) << "the service broadcasting this folder is back";
    m_serviceGone = false;
    refresh();
  });
  refresh();
}

void RemoteSchedule::showIn(BroadcastView& view) {
  m_view = &view;
  showState();
}

void RemoteSchedule::refresh() {
  QString error;
  const QVariantMap state = m_client.status(&error);
  if (state.isEmpty()) {
    qCWarning(lcRemote).noquote() << "cannot read the service's state:" << error;
    return;
  }
  m_state = state;
  showState();
}

void RemoteSchedule::onPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                         const QStringList&) {
  if (interface != QLatin1String(kBusInterface)) return;
  for (auto it = changed.begin(); it != changed.end(); ++it) m_state.insert(it.key(), it.value());
  showState();
}

void RemoteSchedule::onFailure(const QString& title, const QString& reason) {
  qCWarning(lcRemote).noquote() << "the service reports:" << title << reason;
  if (m_view) m_view->showPlayFailure();
}

void RemoteSchedule::showState() {
  if (!m_view) return;
  QString shown;
  if (m_serviceGone) {
    shown = LoadText(21012);
  } else {
    m_view->showTableName(m_state.value(QStringLiteral("TableInUse")).toString());
    const QString output = m_state.value(QStringLiteral("OutputState")).toString();
    const QString playing = m_state.value(QStringLiteral("PlayingItem")).toString();
    const QString ringing = m_state.value(QStringLiteral("Ringing")).toString();
    if (output.startsWith(QLatin1String("missing"))) {
      shown = output.section(QLatin1String(": "), 1);
    } else if (!playing.isEmpty()) {
      shown = LoadText(1046) + playing;
    } else if (!ringing.isEmpty()) {
      shown = LoadText(1046) + QFileInfo(ringing).fileName();
    } else {
      shown = LoadText(1033);
    }
  }
  if (shown == m_shown) return;
  m_shown = shown;
  qCInfo(lcRemote).noquote() << "the service's state:" << shown;
  m_view->showPlayingProgram(shown);
}

void RemoteSchedule::callService(const QString& method, const QVariantList& arguments) {
  const QDBusMessage reply = m_client.call(method, arguments);
  if (reply.type() == QDBusMessage::ErrorMessage) {
    qCWarning(lcRemote).noquote() << "the service did not" << method << ":" << reply.errorMessage();
  }
}

QString RemoteSchedule::tablePath() const {
  return m_state.value(QStringLiteral("TablePath")).toString();
}

void RemoteSchedule::useTable(const QString& path) {
  callService(QStringLiteral("UseTable"), {path});
  m_state.insert(QStringLiteral("TablePath"), path);
}

void RemoteSchedule::selectDayTable() {
  callService(QStringLiteral("SelectDayTable"));
  refresh();
}

void RemoteSchedule::restartSchedule() { callService(QStringLiteral("RestartSchedule")); }

void RemoteSchedule::replanIfIdle() { callService(QStringLiteral("Replan")); }

bool RemoteSchedule::noBroadcastToday() const {
  return m_state.value(QStringLiteral("NoBroadcastToday")).toBool();
}

}  // namespace belvane
