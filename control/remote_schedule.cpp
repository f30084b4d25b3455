/*
 * Mirrors the broadcaster's state in a window process and forwards its commands over the bus. The
 * constructor subscribes to PropertiesChanged and Failure on the fixed path and watches the
 * service name. refresh fills m_state from GetAll, onPropertiesChanged merges updates into it, and
 * showState turns it into the status text of the view given by showIn. The ScheduleControl methods
 * read from m_state or call the service through callService, which logs errors.
 */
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
  // When the service goes away, the last known state is kept, but showState shows only the
  // service-gone text. When it returns, a full refresh replaces the state, since changes made
  // during the gap were never signalled.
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
  // A failed read leaves the previous state and the view untouched.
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
  // Only changed values are merged. Names listed as invalidated are ignored, so their old values
  // remain.
  for (auto it = changed.begin(); it != changed.end(); ++it) m_state.insert(it.key(), it.value());
  showState();
}

void RemoteSchedule::onFailure(const QString& title, const QString& reason) {
  qCWarning(lcRemote).noquote() << "the service reports:" << title << reason;
  if (m_view) m_view->showPlayFailure();
}

void RemoteSchedule::showState() {
  // The listener fires on every call, even when the shown text ends up unchanged.
  if (m_stateListener) m_stateListener();
  if (!m_view) return;
  QString shown;
  if (m_serviceGone) {
    shown = LoadText(21012);
  } else {
    m_view->showTableName(m_state.value(QStringLiteral("TableInUse")).toString());
    const QString output = m_state.value(QStringLiteral("OutputState")).toString();
    const QString playing = m_state.value(QStringLiteral("PlayingItem")).toString();
    const QString ringing = m_state.value(QStringLiteral("Ringing")).toString();
    const QString alarm = m_state.value(QStringLiteral("Alarm")).toString();
    // Order of precedence: a sounding alarm, then a missing output, then the playing item, then a
    // ringing file by its file name, and otherwise the idle text.
    if (!alarm.isEmpty()) {
      shown = LoadText(21016);
    } else if (output.startsWith(QLatin1String("missing"))) {
      // Everything after the first ": " is kept, so "missing: no device: x" gives "no device: x".
      shown = output.section(QLatin1String(": "), 1);
    } else if (!playing.isEmpty()) {
      shown = LoadText(1046) + playing;
    } else if (!ringing.isEmpty()) {
      shown = LoadText(1046) + QFileInfo(ringing).fileName();
    } else {
      shown = LoadText(1033);
    }
  }
  // The view and the log are touched only when the text changes, so repeated property updates do
  // not flood the log.
  if (shown == m_shown) return;
  m_shown = shown;
  qCInfo(lcRemote).noquote() << "the service's state:" << shown;
  m_view->showPlayingProgram(shown);
}

QDBusMessage RemoteSchedule::callService(const QString& method, const QVariantList& arguments) {
  const QDBusMessage reply = m_client.call(method, arguments);
  if (reply.type() == QDBusMessage::ErrorMessage) {
    qCWarning(lcRemote).noquote() << "the service did not" << method << ":" << reply.errorMessage();
  }
  return reply;
}

bool RemoteSchedule::stopNow() {
  const QDBusMessage reply = callService(QStringLiteral("StopNow"));
  // Returns false both when the call failed and when the service answered that nothing played.
  return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
}

QString RemoteSchedule::ringNow(const QString& path) {
  const QDBusMessage reply = callService(QStringLiteral("RingFile"), {path});
  // Empty on success; otherwise the service's error text, for the user.
  return reply.type() == QDBusMessage::ReplyMessage ? QString() : reply.errorMessage();
}

void RemoteSchedule::startAlarm() { callService(QStringLiteral("StartAlarm")); }

ScheduleControl::State RemoteSchedule::state() const {
  State state;
  state.playing = m_state.value(QStringLiteral("PlayingItem")).toString();
  if (state.playing.isEmpty())
    state.playing = QFileInfo(m_state.value(QStringLiteral("Ringing")).toString()).fileName();
  state.nextTitle = m_state.value(QStringLiteral("NextItem")).toString();
  // An empty NextItemTime gives an invalid QDateTime, meaning nothing more is due today.
  state.nextStart =
      QDateTime::fromString(m_state.value(QStringLiteral("NextItemTime")).toString(), Qt::ISODate);
  state.alarm = m_state.value(QStringLiteral("Alarm")).toString();
  return state;
}

void RemoteSchedule::setStateListener(std::function<void()> listener) {
  m_stateListener = std::move(listener);
}

QString RemoteSchedule::tablePath() const {
  return m_state.value(QStringLiteral("TablePath")).toString();
}

void RemoteSchedule::useTable(const QString& path) {
  callService(QStringLiteral("UseTable"), {path});
  // The path is set locally at once, whatever the reply was, so tablePath() returns it before any
  // PropertiesChanged arrives.
  m_state.insert(QStringLiteral("TablePath"), path);
}

void RemoteSchedule::selectDayTable() {
  callService(QStringLiteral("SelectDayTable"));
  // The chosen path that the call returns is dropped. The new TablePath and TableInUse come from a
  // full refresh instead.
  refresh();
}

void RemoteSchedule::restartSchedule() { callService(QStringLiteral("RestartSchedule")); }

void RemoteSchedule::replanIfIdle() { callService(QStringLiteral("Replan")); }

bool RemoteSchedule::noBroadcastToday() const {
  return m_state.value(QStringLiteral("NoBroadcastToday")).toBool();
}

}  // namespace belvane
