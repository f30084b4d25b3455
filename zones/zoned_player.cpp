/*
 * Plays each file on the local player, on Snapcast zone outputs, or on both, depending on the
 * zones an item names. A file ends once every place has finished or failed. The settings are read
 * again at each start, but the outputs are rebuilt only while no sound is in them. prepareAt can
 * arm an item that has a due moment: a timer hands its sound to the outputs early enough to be
 * heard on the second, and start claims it when the path, zones and moment match; if nothing
 * claims it, a deadline takes it back. `m_playing` and `m_armed` each carry an id, and the
 * outputs' events are matched against these ids.
 */
#include "zones/zoned_player.h"

#include <QLoggingCategory>
#include <QMetaObject>

#include "core/clock.h"

Q_DECLARE_LOGGING_CATEGORY(lcZones)

namespace belvane {

ZonedPlayer::ZonedPlayer(Player& local, const Clock& clock, ReadSettings readSettings,
                         MakeOutput makeOutput, QObject* parent)
    : Player(parent),
      m_local(local),
      m_clock(clock),
      m_readSettings(std::move(readSettings)),
      m_makeOutput(std::move(makeOutput)) {
  // A precise single-shot timer that calls armOrHandOver again; a long wait is cut into steps, and
  // each step measures anew.
  m_armTimer.setSingleShot(true);
  m_armTimer.setTimerType(Qt::PreciseTimer);
  connect(&m_armTimer, &QTimer::timeout, this, &ZonedPlayer::armOrHandOver);
  // Set when a sound is handed over; it fires when no start has claimed that sound by the end of
  // the claim window.
  m_claimDeadline.setSingleShot(true);
  connect(&m_claimDeadline, &QTimer::timeout, this, [this] {
    if (!m_armed) return;
    qCWarning(lcZones).noquote() << "the item due at" << m_armed->due.toString(Qt::ISODate)
                                 << "did not start: its sound is taken back from the zones";
    cancelArmed();
  });
  // Ends and errors pass through filters that check `m_playing.local`; the audio-output signals
  // are passed on as they are.
  connect(&m_local, &Player::endOfFile, this, &ZonedPlayer::onLocalEnd);
  connect(&m_local, &Player::playbackError, this, &ZonedPlayer::onLocalError);
  connect(&m_local, &Player::noAudioOutput, this, &Player::noAudioOutput);
  connect(&m_local, &Player::audioOutputBack, this, &Player::audioOutputBack);
  connect(&m_local, &Player::playingOnDefaultOutput, this, &Player::playingOnDefaultOutput);
  // The settings are read here so that the outputs exist before the first item.
  refreshSettings();
}

ZonedPlayer::~ZonedPlayer() = default;

void ZonedPlayer::refreshSettings() {
  ZoneSettings fresh = m_readSettings ? m_readSettings() : ZoneSettings();
  // A warning is logged only when the problem changes, so reading the settings at every start does
  // not repeat it.
  if (fresh.problem != m_reportedProblem) {
    m_reportedProblem = fresh.problem;
    if (!fresh.problem.isEmpty()) qCWarning(lcZones).noquote() << "no zones:" << fresh.problem;
  }
  // Unchanged settings keep their outputs. The one exception is configured settings that have no
  // outputs yet, which are built here.
  if (fresh == m_settings && (m_outputs.size() > 0 || !fresh.configured())) return;
  // Outputs carrying a sound are kept until it has been heard.
  if (!m_playing.zones.isEmpty() || (m_armed && m_armed->handedOver)) return;
  m_outputs.clear();
  m_settings = std::move(fresh);
  for (const Zone& zone : m_settings.zones) {
    if (zone.isLocal()) continue;
    std::unique_ptr<ZoneOutput> output = m_makeOutput(zone, m_settings.server);
    const QString name = zone.name;
    ZoneOutput* raw = output.get();
    connect(raw, &ZoneOutput::finished, this, [this, name](int id) { onZoneFinished(name, id); });
    connect(raw, &ZoneOutput::failed, this,
            [this, name](int id, const QString& why) { onZoneFailed(name, id, why); });
    connect(raw, &ZoneOutput::missed, this,
            [this, name](int id, const QString& why) { onZoneMissed(name, id, why); });
    // Only Snapcast zones get an output, keyed by zone name; local zones have none.
    m_outputs.emplace(name, std::move(output));
  }
  if (m_settings.configured())
    qCInfo(lcZones).noquote() << "zones:" << m_settings.zones.size() << "of which"
                              << m_outputs.size() << "on Snapcast";
}

// Without zones, everything is for the sound card, whatever an item names.
ZonedPlayer::Reach ZonedPlayer::reachOf(const QStringList& names) const {
  Reach reach;
  if (!m_settings.configured()) {
    reach.local = true;
    return reach;
  }
  // An item that names no zone plays everywhere: on the sound card and in every Snapcast zone.
  if (names.isEmpty()) {
    reach.local = true;
    for (const auto& [name, output] : m_outputs) reach.remote << name;
    return reach;
  }
  // For example, with "Hall" configured, ["Hall", "Nowhere", "hall"] gives remote [Hall] once and
  // unknown [Nowhere], because the stored spelling is used.
  for (const QString& name : names) {
    const Zone* zone = m_settings.zoneNamed(name);
    if (!zone)
      reach.unknown << name;
    else if (zone->isLocal())
      reach.local = true;
    else if (!reach.remote.contains(zone->name))
      reach.remote << zone->name;
  }
  return reach;
}

// Returns the first local zone's name, or a general name when no zone is local.
QString ZonedPlayer::localName() const {
  for (const Zone& zone : m_settings.zones) {
    if (zone.isLocal()) return zone.name;
  }
  return tr("this computer's sound card");
}

void ZonedPlayer::stopZones(int id, const QSet<QString>& zones) {
  for (const QString& zone : zones) {
    const auto output = m_outputs.find(zone);
    if (output != m_outputs.end()) output->second->stop(id);
  }
}

// The timers stop even when nothing is armed; a sound already handed over is stopped in its zones.
void ZonedPlayer::cancelArmed() {
  m_armTimer.stop();
  m_claimDeadline.stop();
  if (!m_armed) return;
  if (m_armed->handedOver) {
    stopZones(m_armed->id, QSet<QString>(m_armed->zones.begin(), m_armed->zones.end()));
  }
  m_armed.reset();
}

// A ring or the alarm, everywhere: what was handed over early for the next
// item must not sound over it.
void ZonedPlayer::setFileName(const QString& path) {
  // An empty path only stops, so it leaves an armed next item in place.
  if (!path.isEmpty()) cancelArmed();
  start(path, {});
}

// An item's sound: its first file, or one that follows in it. Only the
// item due now takes what was handed over early, and another file at its
// second takes it back; what follows in the item before, which ends by
// then, leaves it be.
void ZonedPlayer::playIn(const QString& path, const QStringList& zones) {
  // A different file started within kStartToleranceMs of the due moment replaces the armed sound;
  // a file started earlier leaves it alone.
  if (m_armed && !path.isEmpty() && m_armed->path != path &&
      m_clock.now().msecsTo(m_armed->due) <= kStartToleranceMs)
    cancelArmed();
  start(path, zones);
}

void ZonedPlayer::start(const QString& path, const QStringList& zones) {
  // Resetting `m_playing` makes late events for the old id miss every check below.
  stopZones(m_playing.id, m_playing.zones);
  m_playing = {};
  m_fileName = path;
  if (path.isEmpty()) {
    m_itemEnd = QDateTime();
    m_local.setFileName(QString());
    return;
  }
  refreshSettings();
  const Reach reach = reachOf(zones);
  bool overInZones = false;
  // A claim needs the same path, the same remote zones in the same order, and a start within
  // kClaimWindowMs on either side of the due moment.
  const bool claimed = m_armed && m_armed->handedOver && m_armed->path == path &&
                       m_armed->zones == reach.remote &&
                       qAbs(m_clock.now().msecsTo(m_armed->due)) <= kClaimWindowMs;
  m_playing.path = path;
  if (claimed) {
    m_playing.id = m_armed->id;
    // Zones that failed, or that already finished a short file, are not waited for.
    m_playing.zones = QSet<QString>(m_armed->zones.begin(), m_armed->zones.end()) - m_armed->failed;
    // A file shorter than the buffer has been sent whole before its second.
    m_playing.zones -= m_armed->finished;
    // A zone that finished counts as heard, so an item whose zones are all done ends with
    // endOfFile instead of an error.
    m_playing.anyHeard = !m_armed->finished.isEmpty();
    for (const QString& zone : m_armed->failed) m_playing.failures << tr("%1 missed it").arg(zone);
    m_itemEnd = m_armed->end;
    m_armTimer.stop();
    m_claimDeadline.stop();
    m_armed.reset();
  } else {
    m_playing.id = m_nextId++;
    const SteadyClock::time_point now = SteadyClock::now();
    const SteadyClock::time_point cut = steadyAt(m_itemEnd);
    for (const QString& zone : reach.remote) {
      ZoneOutput& output = *m_outputs.at(zone);
      // Sent now, none of it would be heard before the item's end: the
      // item is over there, and ends by the clock.
      if (cut != SteadyClock::time_point::max() &&
          cut - std::chrono::milliseconds(output.bufferMs()) <= now) {
        overInZones = true;
        continue;
      }
      m_playing.zones.insert(zone);
      output.play(m_playing.id, path, now, cut);
    }
  }
  for (const QString& name : reach.unknown)
    Q_EMIT zoneMissed(name, tr("there is no zone of that name in the options"));
  // `withLocal` stays set for the whole file, so endIfHeard leaves the end to the sound card;
  // `local` is cleared once the sound card reports.
  m_playing.withLocal = m_playing.local = reach.local;
  m_local.setFileName(reach.local ? path : QString());
  // While something still plays, its events end the file later. A file that is over in its zones
  // ends by the clock, without an event from here.
  if (reach.local || !m_playing.zones.isEmpty() || overInZones) return;
  const int id = m_playing.id;
  if (m_playing.anyHeard) {
    // The signal is queued so that it arrives after the caller has returned; the id and path check
    // drops it if another file has started in between.
    QMetaObject::invokeMethod(
        this,
        [this, id] {
          if (m_playing.id != id || m_playing.path.isEmpty()) return;
          m_playing.path.clear();
          Q_EMIT endOfFile();
        },
        Qt::QueuedConnection);
    return;
  }
  const QString why =
      !m_playing.failures.isEmpty()
          ? m_playing.failures.join(QLatin1String("; "))
          : tr("it names no zone of the options (%1)").arg(zones.join(QLatin1String(", ")));
  // Queued like the end above, and dropped if another file has started.
  QMetaObject::invokeMethod(
      this,
      [this, id, path, why] {
        if (m_playing.id == id) Q_EMIT playbackError(path, why);
      },
      Qt::QueuedConnection);
}

void ZonedPlayer::prepare(const QString& path) { m_local.prepare(path); }

void ZonedPlayer::prepareAt(const QString& path, const QStringList& zones, const QDateTime& start,
                            const QDateTime& end) {
  refreshSettings();
  const Reach reach = reachOf(zones);
  if (reach.local) m_local.prepare(path);
  // Planned again as it was (the table was read again): nothing changes.
  if (m_armed && m_armed->path == path && m_armed->due == start && m_armed->end == end &&
      m_armed->zones == reach.remote)
    return;
  cancelArmed();
  if (reach.remote.isEmpty() || !start.isValid()) return;
  // The id is taken now so that the outputs' events can be matched before any start claims it.
  m_armed = Armed{m_nextId++, path, reach.remote, start, end};
  armOrHandOver();
}

void ZonedPlayer::armOrHandOver() {
  if (!m_armed || m_armed->handedOver) return;
  int lead = 0;
  // The largest lead among the zones decides when to hand over, so that the slowest zone is still
  // on time.
  for (const QString& zone : m_armed->zones) lead = std::max(lead, m_outputs.at(zone)->leadMs());
  // For example, with the item due in 5000 ms and a lead of 150 ms, the wait is 4850 ms, cut down
  // to kLongestArmWaitMs and measured again when the timer fires.
  const qint64 wait = m_clock.now().msecsTo(m_armed->due) - lead;
  if (wait > 0) {
    m_armTimer.start(int(std::min<qint64>(wait, kLongestArmWaitMs)));
    return;
  }
  handOver();
}

void ZonedPlayer::handOver() {
  const qint64 untilDue = m_clock.now().msecsTo(m_armed->due);
  // The armed sound is dropped without telling the outputs, because they have been given nothing
  // yet.
  if (untilDue < -kClaimWindowMs) {
    // Too late to be on the second: the item plays the usual way, if at all.
    m_armed.reset();
    return;
  }
  // The wall-clock distance to the due moment is placed on the steady clock; when the hand-over is
  // late, the moment is already past, and the output starts the sound at once.
  const SteadyClock::time_point heardAt = SteadyClock::now() + std::chrono::milliseconds(untilDue);
  const SteadyClock::time_point cut = steadyAt(m_armed->end);
  for (const QString& zone : m_armed->zones)
    m_outputs.at(zone)->play(m_armed->id, m_armed->path, heardAt, cut);
  m_armed->handedOver = true;
  // The deadline ends where the claim window ends: the due moment plus the window, or now plus the
  // window when the hand-over is late.
  m_claimDeadline.start(int(std::max<qint64>(untilDue, 0) + kClaimWindowMs));
  qCInfo(lcZones).noquote() << "sent" << m_armed->path << "to"
                            << m_armed->zones.join(QLatin1String(", ")) << "to be heard in"
                            << untilDue << "ms";
}

// An invalid moment means no cut. Otherwise the offset from now is fixed on the steady clock, so
// later jumps of the wall clock do not move it.
ZonedPlayer::SteadyClock::time_point ZonedPlayer::steadyAt(const QDateTime& moment) const {
  if (!moment.isValid()) return SteadyClock::time_point::max();
  return SteadyClock::now() + std::chrono::milliseconds(m_clock.now().msecsTo(moment));
}

void ZonedPlayer::onLocalEnd() {
  if (!m_playing.local) return;
  m_playing.local = false;
  m_playing.path.clear();
  Q_EMIT endOfFile();
}

// The sound card's own report, as a player without zones gives it: the
// zones have the same file, and go on with what the item plays next.
void ZonedPlayer::onLocalError(const QString& path, const QString& message) {
  if (!m_playing.local) return;
  m_playing.local = false;
  m_playing.path.clear();
  Q_EMIT playbackError(path, message);
}

void ZonedPlayer::onZoneFinished(const QString& zone, int id) {
  // A finish is recorded for the armed sound too, so that a later claim does not wait for that
  // zone.
  if (m_armed && m_armed->id == id) m_armed->finished.insert(zone);
  // remove is false for a zone that is not pending, so repeated or stale finishes are ignored.
  if (id != m_playing.id || !m_playing.zones.remove(zone)) return;
  m_playing.anyHeard = true;
  endIfHeard();
}

void ZonedPlayer::onZoneFailed(const QString& zone, int id, const QString& why) {
  const bool playing = id == m_playing.id && m_playing.zones.contains(zone);
  const bool waiting = m_armed && m_armed->id == id && m_armed->zones.contains(zone) &&
                       !m_armed->failed.contains(zone);
  if (!playing && !waiting) return;
  qCWarning(lcZones).noquote() << "zone" << zone << "misses"
                               << (playing ? m_playing.path : m_armed->path) << ":" << why;
  Q_EMIT zoneMissed(zone, why);
  // A failure of the armed sound is only recorded; it shows up as "missed it" when the sound is
  // claimed.
  if (waiting) {
    m_armed->failed.insert(zone);
    return;
  }
  m_playing.zones.remove(zone);
  m_playing.failures << tr("%1: %2").arg(zone, why);
  endIfHeard();
}

void ZonedPlayer::onZoneMissed(const QString& zone, int id, const QString& why) {
  // A missed zone is only reported; it changes neither sound's state.
  if (id != m_playing.id && !(m_armed && m_armed->id == id)) return;
  qCWarning(lcZones).noquote() << "zone" << zone << ":" << why;
  Q_EMIT zoneMissed(zone, why);
}

void ZonedPlayer::endIfHeard() {
  // Clearing the path with exchange means a second call emits nothing more.
  if (m_playing.withLocal || !m_playing.zones.isEmpty() || m_playing.path.isEmpty()) return;
  const QString path = std::exchange(m_playing.path, QString());
  if (m_playing.anyHeard) {
    Q_EMIT endOfFile();
  } else {
    Q_EMIT playbackError(path, m_playing.failures.join(QLatin1String("; ")));
  }
}

}  // namespace belvane
