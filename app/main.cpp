#include <QCoreApplication>
#include <QDir>
#include <QLoggingCategory>

#include "app/console_view.h"
#include "calendar/no_broadcast_day.h"
#include "core/scheduler.h"
#include "platform/gst_player.h"
#include "platform/second_ticker.h"
#include "platform/system_clock.h"

using namespace belvane;

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("Belvane"));
  QCoreApplication::setApplicationVersion(QStringLiteral("4.1"));

  // The folder Belvane starts in is its program folder.
  const QString programFolder = QDir::currentPath().trimmed();

  SystemClock clock;
  GstPlayer player;
  NoMixer mixer;
  ConsoleView view;
  Scheduler scheduler(clock, player, mixer, view, programFolder);
  QObject::connect(&player, &Player::noAudioOutput, &app,
                   [&view](const QString& message) { view.showPlayingProgram(message); });

  const QDate today = clock.now().date();
  scheduler.setNoBroadcastDecider(
      [programFolder](QDate day) { return isNoBroadcastDay(programFolder, day); });
  const bool noBroadcast = isNoBroadcastDay(programFolder, today);
  scheduler.setNoBroadcastToday(noBroadcast);
  mixer.MuteLine(kLineInMute);
  scheduler.SelectDayTable();
  if (noBroadcast) {
    view.showPlayingProgram(QStringLiteral("Today is a no-broadcast day: nothing will be played."));
  } else {
    scheduler.planFromNow();
  }
  scheduler.setDayWatchEnabled(true);

  SecondTicker ticker;
  QObject::connect(&ticker, &SecondTicker::tick, &scheduler, &Scheduler::tick);
  ticker.start();
  return app.exec();
}
