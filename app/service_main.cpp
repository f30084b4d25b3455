// belvane --headless: the broadcast as a systemd service, without any window.
// It links no widget library, so no display is needed and none is opened.

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QTimer>
#include <memory>

#include "app/folder_takeover.h"
#include "app/headless_broadcast.h"
#include "app/systemd_service.h"
#include "control/broadcast_bus.h"
#include "control/desktop_notifier.h"
#include "control/failure_reporter.h"
#include "core/broadcaster_lock.h"
#include "core/history_recorder.h"
#include "core/program_folder.h"
#include "core/start_options.h"
#include "core/text_table.h"
#include "platform/gst_player.h"
#include "platform/logind_power_control.h"
#include "platform/snapcast_outputs.h"
#include "platform/system_clock.h"
#include "protection/password_store.h"
#include "sound/alsa_mixer_backend.h"
#include "sound/mixer_module.h"
#include "sound/pulse_loopback_relay.h"
#include "web/web_page_host.h"

using namespace belvane;

namespace {

// Each retry of the folder lock also feeds the systemd watchdog, so waiting for a window to end
// does not count as a hang.
constexpr int kFolderRetryMs = 2000;

/// The broadcast's parts, made once the service holds the program folder.
struct ServiceBroadcast {
  // All members are built before this body runs, in declaration order; the body then joins them in
  // order: the scheduler exists before the history, bus and failure reporter that take it, and the
  // web page starts only after the broadcast and the report of missed bells.
  ServiceBroadcast(const QString& programFolder, SystemdService& systemd, bool onSystemBus)
      : player(
            localPlayer, clock, [programFolder] { return readZoneSettings(programFolder); },
            snapcastZoneOutputs()) {
    localPlayer.followOutputDeviceChoice(programFolder);
    HeadlessBroadcast::Parts parts;
    parts.clock = &clock;
    parts.player = &player;
    parts.mixer = &mixer;
    parts.power = &power;
    parts.programFolder = programFolder;
    // Both this and the bus's quit leave the event loop with 0, so main still reaches
    // notifyStopping.
    parts.endProgram = [] { QCoreApplication::exit(0); };
    // The watchdog is fed after each scheduler tick. The lambda keeps a reference to systemd,
    // which main declares before its broadcast, so it outlives this object.
    parts.afterTick = [&systemd] { systemd.feedWatchdog(); };
    broadcast = std::make_unique<HeadlessBroadcast>(parts);
    history = std::make_unique<HistoryRecorder>(broadcast->scheduler(), clock, programFolder);
    BroadcastBus::Host host;
    host.scheduler = &broadcast->scheduler();
    host.player = &player;
    host.mixer = &mixer;
    host.programFolder = programFolder;
    host.quit = [] { QCoreApplication::exit(0); };
    control = std::make_unique<BroadcastBus>(host);
    webBroadcast = std::make_unique<BusWebBroadcast>(*control, nullptr);
    WebPageHost::Parts page;
    page.programFolder = programFolder;
    page.passwordFile = PasswordStore::filePath(GetSysDir());
    page.clock = &clock;
    page.broadcast = webBroadcast.get();
    page.report = [](const QString& line) { qCWarning(lcService).noquote() << line; };
    webPage = std::make_unique<WebPageHost>(page);
    failures = std::make_unique<FailureReporter>(
        broadcast->scheduler(), player, notifier,
        [](const QString& line) { qCWarning(lcService).noquote() << line; });
    broadcast->start();
    failures->reportMissedSinceLastRun(programFolder, clock.now());
    webPage->start();
    QString busError;
    // The option chooses the bus. A failure here is only logged, so the constructor still
    // finishes.
    if (!control->publish(
            onSystemBus ? QDBusConnection::systemBus() : QDBusConnection::sessionBus(),
            &busError)) {
      // The bells ring all the same; only belvanectl and the window cannot reach them.
      qCWarning(lcService).noquote() << "no control interface on D-Bus:" << busError;
    }
  }

  // Declared before player, whose initializer uses them; in the same way soundCard and lineRelay
  // come before mixer.
  SystemClock clock;
  GstPlayer localPlayer;
  ZonedPlayer player;
  AlsaMixerBackend soundCard;
  PulseLoopbackRelay lineRelay;
  Module1 mixer{soundCard, &lineRelay};
  LogindPowerControl power;
  // Destruction runs in reverse order, so the failure reporter, web page and bus go before the
  // broadcast and players they point to.
  std::unique_ptr<HeadlessBroadcast> broadcast;
  std::unique_ptr<HistoryRecorder> history;
  std::unique_ptr<BroadcastBus> control;
  std::unique_ptr<BusWebBroadcast> webBroadcast;
  std::unique_ptr<WebPageHost> webPage;
  DesktopNotifier notifier{QDBusConnection::sessionBus()};
  std::unique_ptr<FailureReporter> failures;
};

// Logs the reason as critical and hands the code back, so main can write return refuse(...).
int refuse(int exitCode, const QString& why) {
  qCCritical(lcService).noquote() << why;
  return exitCode;
}

}  // namespace

int main(int argc, char* argv[]) {
  // Blocked before any thread exists, so that every thread inherits the mask
  // and the signals arrive only through the descriptor the event loop reads.
  sigset_t endSignals;
  sigemptyset(&endSignals);
  sigaddset(&endSignals, SIGTERM);
  sigaddset(&endSignals, SIGINT);
  sigprocmask(SIG_BLOCK, &endSignals, nullptr);

  // Started before QCoreApplication, so the logged time includes setting up the application.
  QElapsedTimer sinceStart;
  sinceStart.start();
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Belvane"));
  QCoreApplication::setApplicationVersion(QStringLiteral("4.1"));
  logToJournalWhenConnected();

  QCommandLineParser parser;
  StartOptions options;
  QString error;
  if (!parseStartOptions(parser, QCoreApplication::arguments(), &options, &error)) {
    return refuse(kRefusedStartExitCode, error);
  }
  // showHelp and showVersion print and end the process, so neither returns here.
  if (parser.isSet(QStringLiteral("help"))) parser.showHelp();
  if (parser.isSet(QStringLiteral("version"))) parser.showVersion();

  // A non-empty refusal means no usable folder was chosen, and the start is refused with
  // kRefusedStartExitCode.
  const FolderChoice choice =
      chooseProgramFolder(options, QDir::currentPath().trimmed(), perUserProgramFolder());
  if (!choice.refusal.isEmpty()) return refuse(kRefusedStartExitCode, choice.refusal);
  const QString programFolder = choice.folder;
  // Only the per-user folder is created here. If mkpath fails, the start is refused.
  if (choice.source == FolderChoice::Source::PerUser && !QDir().mkpath(programFolder)) {
    return refuse(kRefusedStartExitCode,
                  LoadText(21005).arg(QDir::toNativeSeparators(programFolder)));
  }

  SystemdService systemd;
  // Reads the signals blocked above. SFD_NONBLOCK keeps the slot's read from stalling the event
  // loop.
  const int signalFd = ::signalfd(-1, &endSignals, SFD_CLOEXEC | SFD_NONBLOCK);
  QSocketNotifier endRequested(signalFd, QSocketNotifier::Read);
  QObject::connect(&endRequested, &QSocketNotifier::activated, &app, [signalFd] {
    signalfd_siginfo info{};
    // A short read only drops the log line; the program ends on the signal either way.
    if (::read(signalFd, &info, sizeof info) == sizeof info) {
      qCInfo(lcService) << "ending on signal" << info.ssi_signo;
    }
    QCoreApplication::exit(0);
  });

  // Held through a pointer so that the retry timer can replace it with a fresh attempt.
  auto lock = std::make_unique<BroadcasterLock>(programFolder);
  std::unique_ptr<ServiceBroadcast> broadcast;
  auto begin = [&] {
    if (lock->state() == BroadcasterLock::State::Unavailable) {
      // Better a bell that might ring twice than no bell at all.
      qCWarning(lcService).noquote()
          << "cannot lock the program folder against a second copy:" << lock->error();
    }
    // Runs before ServiceBroadcast is built, so the broadcast starts on a folder already taken
    // over.
    takeOverProgramFolder(programFolder);
    broadcast = std::make_unique<ServiceBroadcast>(programFolder, systemd, options.systemBus);
    qCInfo(lcService).noquote() << "broadcasting from" << QDir::toNativeSeparators(programFolder)
                                << "without a window, planned" << sinceStart.elapsed()
                                << "ms after the start";
  };
  // A window started at login may hold the folder: rather than fail (and be
  // given up by systemd after a few restarts), the service waits and takes
  // the broadcast over the moment that window ends. Never both ring.
  QTimer waitForFolder;
  // While another copy holds the folder, readiness is still reported, with a waiting status.
  // systemd then treats the start as done and does not restart the service.
  if (lock->state() == BroadcasterLock::State::HeldElsewhere) {
    qCWarning(lcService).noquote() << LoadText(21015).arg(QDir::toNativeSeparators(programFolder));
    waitForFolder.setInterval(kFolderRetryMs);
    QObject::connect(&waitForFolder, &QTimer::timeout, &app, [&] {
      systemd.feedWatchdog();
      // Each try builds a new lock and drops the old one. A lock held elsewhere leaves the timer
      // running for the next try.
      lock = std::make_unique<BroadcasterLock>(programFolder);
      if (lock->state() == BroadcasterLock::State::HeldElsewhere) return;
      // Stopped before begin, so the broadcast is built once even if begin takes longer than the
      // interval.
      waitForFolder.stop();
      begin();
      systemd.notifyStatus(QStringLiteral("broadcasting"));
    });
    waitForFolder.start();
    systemd.notifyStatus(QStringLiteral("waiting: another Belvane broadcasts from this folder"));
    systemd.notifyReady();
  } else {
    begin();
    systemd.notifyReady();
  }

  const int exitCode = app.exec();
  // Sent after the event loop ends, whether by signal, endProgram or the bus's quit.
  systemd.notifyStopping();
  ::close(signalFd);
  return exitCode;
}
