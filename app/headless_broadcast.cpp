/*
 * Runs one folder's broadcast without windows. The constructor makes a scheduler that reports to
 * this object as its view and arms two single-shot countdown timers. start plans the day, starts
 * any countdown the day asks for, and then drives the scheduler every second from a ticker. The
 * view methods write to the log, and a countdown, once started, powers off or ends the program
 * unless the process stops first.
 */
#include "app/headless_broadcast.h"

#include <QLoggingCategory>
#include <chrono>

#include "calendar/day_resolver.h"
#include "core/broadcast_start.h"
#include "core/power_control.h"
#include "platform/second_ticker.h"

Q_LOGGING_CATEGORY(lcService, "belvane.service")

namespace belvane {

HeadlessBroadcast::HeadlessBroadcast(Parts parts, QObject* parent)
    : QObject(parent), m_parts(std::move(parts)) {
  m_scheduler = std::make_unique<Scheduler>(*m_parts.clock, *m_parts.player, *m_parts.mixer, *this,
                                            m_parts.programFolder, this);
  const QString folder = m_parts.programFolder;
  m_scheduler->setDayResolver([folder](QDate day) { return resolveDay(folder, day); });
  for (QTimer* countdown : {&m_shutdownCountdown, &m_exitCountdown}) {
    countdown->setSingleShot(true);
    // Both countdowns share the kCountdownSeconds interval and fire once.
    countdown->setInterval(std::chrono::seconds(kCountdownSeconds));
  }
  connect(&m_shutdownCountdown, &QTimer::timeout, this, [this] {
    qCInfo(lcPower) << "shutdown countdown ended";
    m_parts.power->ExitWin(ShutdownMode);
  });
  connect(&m_exitCountdown, &QTimer::timeout, this, [this] {
    qCInfo(lcService) << "exit countdown ended";
    m_parts.endProgram();
  });
}

HeadlessBroadcast::~HeadlessBroadcast() = default;

void HeadlessBroadcast::start() {
  const BroadcastStart started =
      startBroadcast(*m_scheduler, *m_parts.mixer, m_parts.programFolder);
  if (started.action == NoBroadcastAction::Shutdown) {
    showShutdownCountdown();
  } else if (started.action == NoBroadcastAction::Exit) {
    showExitCountdown();
  }
  // The scheduler names a planned item itself.
  if (started.noBroadcastToday) {
    qCInfo(lcService) << "today is a no-broadcast day";
  } else if (!m_scheduler->startWatchEnabled()) {
    qCInfo(lcService) << "nothing more to play today";
  }
  m_scheduler->setDayWatchEnabled(true);
  // Made only here, so no tick reaches the scheduler before the day is planned and day watching is
  // on.
  m_ticker = std::make_unique<SecondTicker>();
  connect(m_ticker.get(), &SecondTicker::tick, this, [this] {
    m_scheduler->tick();
    // afterTick is optional, and an empty one is skipped.
    if (m_parts.afterTick) m_parts.afterTick();
  });
  m_ticker->start();
  // Queued with zero delay, so joining an item under way waits until the event loop runs, after
  // start has returned.
  QTimer::singleShot(0, this, [this] { m_scheduler->joinItemUnderWay(); });
}

void HeadlessBroadcast::showTableName(const QString& text) {
  qCInfo(lcService).noquote() << "table:" << text;
}

void HeadlessBroadcast::showPlayingProgram(const QString& text) {
  qCInfo(lcService).noquote() << "playing:" << text;
}

void HeadlessBroadcast::showMuteQuestion() {
  qCWarning(lcService) << "the speakers are muted in the sound card's mixer: nothing is heard";
}

void HeadlessBroadcast::showShutdownCountdown() {
  // A second request while the countdown is running leaves the first deadline in place instead of
  // restarting it.
  if (m_shutdownCountdown.isActive()) return;
  qCInfo(lcPower) << "shutting the computer down in" << kCountdownSeconds
                  << "seconds; stop the service to prevent it";
  m_shutdownCountdown.start();
}

void HeadlessBroadcast::showExitCountdown() {
  if (m_exitCountdown.isActive()) return;
  qCInfo(lcService) << "no broadcast today: ending in" << kCountdownSeconds << "seconds";
  m_exitCountdown.start();
}

void HeadlessBroadcast::showPlayFailure() {
  qCWarning(lcService) << "an item's sound could not be found or played";
}

}  // namespace belvane
