/*
 * Publishes a running broadcaster on D-Bus. It offers properties read from the scheduler, player
 * and mixer, signals relayed from the scheduler and player, and methods that re-plan, switch
 * tables, stop, ring, sound the alarm or quit. Changes are gathered through a zero-interval
 * single-shot timer and sent as one PropertiesChanged signal. That signal holds only the keys
 * whose values differ from the last snapshot. Requests are checked before they reach the
 * scheduler, and refusals are logged and, for bus calls, answered with standard D-Bus error names.
 * Announcements need the connection kept by publish.
 */
#include "control/broadcast_bus.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include "control/caller_access.h"
#include "core/manual_sounds.h"
#include "core/mixer.h"
#include "core/player.h"
#include "core/scheduler.h"

Q_LOGGING_CATEGORY(lcControl, "belvane.control")

namespace belvane {
namespace {

const QLatin1String kInvalidArgs("org.freedesktop.DBus.Error.InvalidArgs");
const QLatin1String kFileNotFound("org.freedesktop.DBus.Error.FileNotFound");
const QLatin1String kAccessDenied("org.freedesktop.DBus.Error.AccessDenied");
const QLatin1String kNotSupported("org.freedesktop.DBus.Error.NotSupported");
const QLatin1String kFailed("org.freedesktop.DBus.Error.Failed");
// Moments as callers read them: local time, to the second.
constexpr const char* kMomentFormat = "yyyy-MM-ddTHH:mm:ss";

// Returns an empty string for a value outside the three known ends.
QString endText(Scheduler::ItemEnd how) {
  switch (how) {
    case Scheduler::ItemEnd::OnTime:
      return QStringLiteral("on time");
    case Scheduler::ItemEnd::Stopped:
      return QStringLiteral("stopped");
    case Scheduler::ItemEnd::Restarted:
      return QStringLiteral("restarted");
  }
  return {};
}

}  // namespace

// canonicalFilePath() is empty for a path that does not exist, and then the folder is returned
// unchanged. For an existing folder, symbolic links and ".." are resolved, so two spellings of the
// same folder compare equal.
QString canonicalFolder(const QString& folder) {
  const QString canonical = QFileInfo(folder).canonicalFilePath();
  return canonical.isEmpty() ? folder : canonical;
}

BroadcastBus::BroadcastBus(Host host, QObject* parent)
    : QObject(parent), m_host(std::move(host)), m_folder(canonicalFolder(m_host.programFolder)) {
  // A second's worth of changes (an item ends, the next is planned) goes
  // out as one announcement.
  m_announce.setSingleShot(true);
  // Repeated start() calls before control returns to the event loop only restart the same pending
  // timer, so a burst of changes runs announceChanges once.
  m_announce.setInterval(0);
  connect(&m_announce, &QTimer::timeout, this, &BroadcastBus::announceChanges);
  Scheduler* scheduler = m_host.scheduler;
  connect(scheduler, &Scheduler::stateChanged, &m_announce, qOverload<>(&QTimer::start));
  connect(scheduler, &Scheduler::itemStarted, this, &BroadcastBus::ItemStarted);
  connect(scheduler, &Scheduler::itemEnded, this,
          [this](const QString& title, Scheduler::ItemEnd how) {
            Q_EMIT ItemEnded(title, endText(how));
          });
  connect(scheduler, &Scheduler::itemFailed, this, &BroadcastBus::Failure);
  connect(scheduler, &Scheduler::itemSkipped, this,
          [this](const QString& title, const QDateTime& due, const QString& reason) {
            Q_EMIT ItemSkipped(title, due.toString(QLatin1String(kMomentFormat)), reason);
          });
  // The lost output is recorded for OutputState, reported as a Failure with the title now playing,
  // and announced.
  connect(m_host.player, &Player::noAudioOutput, this, [this](const QString& message) {
    m_outputState = QStringLiteral("missing: ") + message;
    Q_EMIT Failure(playingItem(), message);
    m_announce.start();
  });
  connect(m_host.player, &Player::audioOutputBack, this, [this] {
    m_outputState = QStringLiteral("available");
    m_announce.start();
  });
  // The initial snapshot is the baseline, so the first announcement carries only what changed
  // after construction.
  m_announced = currentProperties();
}

// The object is registered before the service name, and it is unregistered again when the name
// cannot be had, so a failure leaves nothing half published. m_bus is set only after both steps
// succeed.
bool BroadcastBus::publish(QDBusConnection bus, QString* error) {
  if (!bus.isConnected()) {
    *error = bus.lastError().message();
    return false;
  }
  if (!bus.registerObject(QLatin1String(kBusPath), this,
                          QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                              QDBusConnection::ExportAllProperties)) {
    *error = bus.lastError().message();
    return false;
  }
  if (!bus.registerService(QLatin1String(kBusService))) {
    *error = bus.lastError().message();
    bus.unregisterObject(QLatin1String(kBusPath));
    return false;
  }
  m_bus = bus;
  return true;
}

QString BroadcastBus::tableInUse() const { return m_host.scheduler->tableStatus(); }

QString BroadcastBus::tablePath() const { return m_host.scheduler->tablePath(); }

QString BroadcastBus::playingItem() const {
  if (const std::optional<ProgramItem> item = m_host.scheduler->playingItem()) return item->title;
  return {};
}

// A ringing sound takes precedence over the table item. The player's file is reported only while a
// table item plays.
QString BroadcastBus::playingFile() const {
  if (!m_host.scheduler->ringing().isEmpty()) return m_host.scheduler->ringing();
  return m_host.scheduler->playingItem() ? m_host.player->fileName() : QString();
}

QString BroadcastBus::nextItem() const {
  const std::optional<Scheduler::Upcoming> next = m_host.scheduler->upcoming();
  return next ? next->item.title : QString();
}

QString BroadcastBus::nextItemTime() const {
  const std::optional<Scheduler::Upcoming> next = m_host.scheduler->upcoming();
  return next ? next->start.toString(QLatin1String(kMomentFormat)) : QString();
}

bool BroadcastBus::noBroadcastToday() const { return m_host.scheduler->noBroadcastToday(); }

bool BroadcastBus::muted() const { return m_host.mixer->IsLineMuted(kMasterMute); }

QString BroadcastBus::ringing() const { return m_host.scheduler->ringing(); }

QString BroadcastBus::alarm() const { return m_host.scheduler->alarm(); }

// upcoming() is asked only once here, so NextItem and NextItemTime come from the same answer. The
// separate getters each ask again.
QVariantMap BroadcastBus::currentProperties() const {
  // Muted is left out: the mixer is read when asked, not watched.
  const std::optional<Scheduler::Upcoming> next = m_host.scheduler->upcoming();
  return {
      {QStringLiteral("TableInUse"), tableInUse()},
      {QStringLiteral("TablePath"), tablePath()},
      {QStringLiteral("PlayingItem"), playingItem()},
      {QStringLiteral("PlayingFile"), playingFile()},
      {QStringLiteral("NextItem"), next ? next->item.title : QString()},
      {QStringLiteral("NextItemTime"),
       next ? next->start.toString(QLatin1String(kMomentFormat)) : QString()},
      {QStringLiteral("NoBroadcastToday"), noBroadcastToday()},
      {QStringLiteral("OutputState"), outputState()},
      {QStringLiteral("Ringing"), ringing()},
      {QStringLiteral("Alarm"), alarm()},
  };
}

// The snapshot advances even when nothing is sent, so changes made while the bus is not connected
// are never announced later. A key absent from the old snapshot reads as an invalid QVariant and
// so counts as changed.
void BroadcastBus::announceChanges() {
  const QVariantMap now = currentProperties();
  QVariantMap changed;
  for (auto it = now.begin(); it != now.end(); ++it) {
    if (m_announced.value(it.key()) != it.value()) changed.insert(it.key(), it.value());
  }
  m_announced = now;
  if (changed.isEmpty() || !m_bus.isConnected()) return;
  QDBusMessage signal = QDBusMessage::createSignal(
      QLatin1String(kBusPath), QStringLiteral("org.freedesktop.DBus.Properties"),
      QStringLiteral("PropertiesChanged"));
  // The arguments follow the PropertiesChanged layout: the interface name, the changed values,
  // then an empty list of invalidated names.
  signal << QLatin1String(kBusInterface) << changed << QStringList();
  m_bus.send(signal);
}

// Always returns false. An error reply is sent only when the call came over D-Bus; a call from
// inside the process only gets the log line.
bool BroadcastBus::refuse(const QString& errorName, const QString& text) {
  qCWarning(lcControl).noquote() << "refused:" << text;
  if (calledFromDBus()) sendErrorReply(errorName, text);
  return false;
}

// Refused when the host has no activate callback.
void BroadcastBus::Activate() {
  if (!m_host.activate) {
    refuse(kNotSupported, QStringLiteral("this Belvane has no window"));
    return;
  }
  qCInfo(lcControl) << "another copy was started on this folder: showing the window";
  m_host.activate();
}

void BroadcastBus::RestartSchedule() {
  qCInfo(lcControl) << "restarting the schedule on request";
  m_host.scheduler->RestartSchedule();
}

void BroadcastBus::Replan() { m_host.scheduler->replanIfIdle(); }

// Announces straight away because the chosen table may differ, and returns the path now in use.
QString BroadcastBus::SelectDayTable() {
  m_host.scheduler->SelectDayTable();
  m_announce.start();
  return m_host.scheduler->tablePath();
}

// Every condition must hold: an absolute path, the exact lower-case suffix "mdb", and a directory
// that resolves to the program folder. For example, a table named with the suffix "MDB" is
// refused, because the suffix comparison is case-sensitive.
void BroadcastBus::UseTable(const QString& path) {
  const QFileInfo table(path);
  // Only a table of this folder: the bus must not point the broadcast at
  // whatever file a caller names.
  if (!table.isAbsolute() || table.suffix() != QLatin1String("mdb") ||
      canonicalFolder(table.absolutePath()) != m_folder) {
    refuse(kInvalidArgs, QStringLiteral("%1 is not a table of the program folder %2")
                             .arg(path, QDir::toNativeSeparators(m_folder)));
    return;
  }
  m_host.scheduler->setTablePath(path);
  m_announce.start();
}

bool BroadcastBus::StopNow() {
  qCInfo(lcControl) << "stopping what plays on request";
  return m_host.scheduler->stopNow();
}

void BroadcastBus::RingFile(const QString& path) { ring(path); }

// Returns an empty string when the ring began, otherwise the text of the refusal. RingFile drops
// this text because the error reply already carries it.
QString BroadcastBus::ring(const QString& path) {
  // cleanPath turns "/a/b/../c.wav" into "/a/c.wav", so the checks and the access test see the
  // path that will actually be played.
  const QString clean = path.isEmpty() ? path : QDir::cleanPath(path);
  const RingCheck check = checkRingable(clean);
  // Each problem from checkRingable is mapped to a D-Bus error name: a missing file becomes
  // FileNotFound, a target that is not answering becomes Failed, and a bad path or type becomes
  // InvalidArgs.
  switch (check.problem) {
    case RingCheck::Problem::None:
      break;
    case RingCheck::Problem::Missing:
      refuse(kFileNotFound, check.text);
      return check.text;
    case RingCheck::Problem::NotAnswering:
      refuse(kFailed, check.text);
      return check.text;
    case RingCheck::Problem::NotAbsolute:
    case RingCheck::Problem::NotAFile:
    case RingCheck::Problem::NotASound:
      refuse(kInvalidArgs, check.text);
      return check.text;
  }
  // The broadcaster may read more than its caller (a service on the system
  // bus): it plays only what the caller could have read themselves.
  if (calledFromDBus()) {
    // The bus daemon is asked for the user id of the sending connection. A reply that cannot be
    // had is refused the same way as a path that the caller may not read.
    const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
    if (!uid.isValid() || !callerMayRead(Caller::ofUser(uid.value()), clean)) {
      const QString text = QStringLiteral("you may not read %1").arg(clean);
      refuse(kAccessDenied, text);
      return text;
    }
  }
  qCInfo(lcControl) << "ringing" << clean << "on request";
  // ringNow returns false while the alarm sounds.
  if (!m_host.scheduler->ringNow(clean)) {
    const QString text = QStringLiteral("the alarm is sounding; stop it first");
    refuse(kFailed, text);
    return text;
  }
  return {};
}

void BroadcastBus::StartAlarm() {
  qCWarning(lcControl) << "alarm on request";
  // The alarm sound is chosen from the canonical program folder.
  m_host.scheduler->startAlarm(alarmSoundToPlay(m_folder));
}

bool BroadcastBus::StopAlarm() {
  qCInfo(lcControl) << "stopping the alarm on request";
  return m_host.scheduler->stopAlarm();
}

// m_host.quit runs on a later pass of the event loop. Because the timer is bound to this object,
// it is dropped if the bus object is destroyed first.
void BroadcastBus::Quit() {
  qCInfo(lcControl) << "ending on request";
  // After the reply has gone out.
  QTimer::singleShot(0, this, [this] { m_host.quit(); });
}

}  // namespace belvane
