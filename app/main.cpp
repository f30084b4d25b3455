#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QLoggingCategory>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/belvane_app.h"
#include "calendar/day_resolver.h"
#include "control/broadcast_client.h"
#include "control/remote_schedule.h"
#include "core/broadcaster_lock.h"
#include "core/program_table.h"
#include "core/start_options.h"
#include "core/text_table.h"
#include "main_window/main_window.h"
#include "widgets/message_box.h"

using namespace belvane;

namespace {

bool hasScreen() {
  const QString platform = QGuiApplication::platformName();
  return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

/// A second copy on a folder must not ring every bell again: it says so,
/// brings the broadcasting copy's window up where it answers, and ends.
int refuseSecondCopy(const QString& programFolder, const BroadcastClient* running) {
  const QString message = LoadText(21001).arg(QDir::toNativeSeparators(programFolder));
  std::fprintf(stderr, "belvane: %s\n", qPrintable(message));
  const bool raised =
      running && running->call(QStringLiteral("Activate")).type() == QDBusMessage::ReplyMessage;
  if (hasScreen()) MessageBox::information(nullptr, message);
  if (!raised) qInfo("the broadcasting copy did not answer on the session bus");
  return 1;
}

/// The windows on a folder that a service broadcasts for: they edit its
/// tables and show its state, and the service alone rings.
int runAsClientOfService(const QString& programFolder, BelvaneApp::Showing showing) {
  qInfo().noquote() << LoadText(21013);
  RemoteSchedule remote(QDBusConnection::sessionBus());
  BelvaneApp belvane(programFolder, &remote);
  belvane.start(showing);
  remote.showIn(belvane.mainWindow());
  return QApplication::exec();
}

int refuseStart(const QString& why) {
  std::fprintf(stderr, "belvane: %s\n", qPrintable(why));
  return kRefusedStartExitCode;
}

/// The service is a program of its own, beside this one, that never loads
/// the widget libraries: this process becomes it (same process id, which
/// systemd watches) before any window library is initialised.
int becomeService(int argc, char* argv[]) {
  std::error_code failed;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", failed);
  const std::string service = (self.parent_path() / "belvane-service").string();
  std::vector<char*> arguments{const_cast<char*>(service.c_str())};
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--headless") != 0) arguments.push_back(argv[i]);
  }
  arguments.push_back(nullptr);
  ::execv(service.c_str(), arguments.data());
  std::fprintf(stderr, "belvane: cannot start %s: %s\n", service.c_str(), std::strerror(errno));
  return 1;
}

/// `belvane --plan DATE [DAYS]`: what each day will play, printed without a
/// window and without touching the program folder.
int printPlan(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  StartOptions options;
  QString error;
  if (!parseStartOptions(parser, QCoreApplication::arguments(), &options, &error))
    return refuseStart(error);
  const FolderChoice choice =
      chooseProgramFolder(options, QDir::currentPath().trimmed(), perUserProgramFolder());
  if (!choice.refusal.isEmpty()) return refuseStart(choice.refusal);
  if (!isProgramFolder(choice.folder))
    return refuseStart(LoadText(21040).arg(QDir::toNativeSeparators(choice.folder)));
  const CalendarRules rules = readCalendarRules(choice.folder);
  for (int offset = 0; offset < options.planDays; ++offset) {
    const DayResolution day = resolveDay(rules, choice.folder, options.planFrom.addDays(offset));
    QString tableError;
    const QList<DayOccurrence> items = itemsOfDay(day, &tableError);
    std::fputs(qUtf8Printable(planText(day, items, tableError)), stdout);
  }
  return rules.problems.isEmpty() ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--headless") == 0) return becomeService(argc, argv);
    if (std::strcmp(argv[i], "--plan") == 0 || std::strncmp(argv[i], "--plan=", 7) == 0)
      return printPlan(argc, argv);
  }
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Belvane"));
  QApplication::setApplicationVersion(QStringLiteral("4.1"));
  // Closing the main window hides it; the broadcast goes on.
  QApplication::setQuitOnLastWindowClosed(false);

  QCommandLineParser parser;
  StartOptions options;
  QString error;
  if (!parseStartOptions(parser, QApplication::arguments(), &options, &error)) {
    return refuseStart(error);
  }
  if (parser.isSet(QStringLiteral("help"))) parser.showHelp();
  if (parser.isSet(QStringLiteral("version"))) parser.showVersion();

  // Decided before anything is made, so that a refused start leaves no trace.
  const FolderChoice choice =
      chooseProgramFolder(options, QDir::currentPath().trimmed(), perUserProgramFolder());
  if (!choice.refusal.isEmpty()) return refuseStart(choice.refusal);
  const QString programFolder = choice.folder;
  if (choice.source == FolderChoice::Source::PerUser && !QDir().mkpath(programFolder)) {
    return refuseStart(LoadText(21005).arg(QDir::toNativeSeparators(programFolder)));
  }

  const BelvaneApp::Showing showing =
      options.inTray ? BelvaneApp::Showing::InTray : BelvaneApp::Showing::Window;
  const BroadcasterLock lock(programFolder);
  if (lock.state() == BroadcasterLock::State::HeldElsewhere) {
    // The copy that holds the folder may still be starting: it appears on
    // the bus within seconds.
    constexpr int kStartingCopyWaitMs = 10000;
    BroadcastClient running(QDBusConnection::sessionBus());
    QString busError;
    const bool answers = running.find(programFolder, kStartingCopyWaitMs, &busError);
    const QVariantMap status = answers ? running.status(&busError) : QVariantMap();
    // A service has no window to bring up: this window becomes its client.
    if (!status.isEmpty() && !status.value(QStringLiteral("Windowed")).toBool())
      return runAsClientOfService(programFolder, showing);
    return refuseSecondCopy(programFolder, answers ? &running : nullptr);
  }
  if (lock.state() == BroadcasterLock::State::Unavailable) {
    // Better a bell that might ring twice than no bell at all.
    qWarning().noquote() << "cannot lock the program folder against a second copy:" << lock.error();
  }

  BelvaneApp belvane(programFolder);
  belvane.start(showing);
  QString busError;
  if (!belvane.publishControl(QDBusConnection::sessionBus(), &busError)) {
    qInfo().noquote() << "belvanectl and a copy started later cannot reach this one:" << busError;
  }
  return app.exec();
}
