#include <QApplication>
#include <QDir>
#include <QLoggingCategory>
#include <QSystemTrayIcon>

#include "app/no_mixer.h"
#include "calendar/no_broadcast_day.h"
#include "core/main_window.h"
#include "core/program_folder.h"
#include "platform/gst_player.h"
#include "platform/system_clock.h"

using namespace belvane;

Q_LOGGING_CATEGORY(lcApp, "belvane.app")

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Belvane"));
  QApplication::setApplicationVersion(QStringLiteral("4.1"));
  // Closing the main window hides it; the broadcast goes on.
  QApplication::setQuitOnLastWindowClosed(false);

  // The folder Belvane starts in is its program folder.
  const QString programFolder = QDir::currentPath().trimmed();
  layOutProgramFolder(programFolder);

  SystemClock clock;
  GstPlayer player;
  NoMixer mixer;

  MainWindowServices services;
  services.clock = &clock;
  services.player = &player;
  services.mixer = &mixer;
  services.programFolder = programFolder;
  services.sysDir = GetSysDir();
  services.trayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
  services.isNoBroadcastDay = [programFolder](QDate day) {
    return isNoBroadcastDay(programFolder, day);
  };
  services.showPlayFailure = [] { qCWarning(lcApp) << "the content of the item cannot be played"; };
  services.showShutdownCountdown = [] { qCWarning(lcApp) << "power-off requested"; };
  services.showExitCountdown = [] { qCWarning(lcApp) << "exit requested on a no-broadcast day"; };

  form1 window(services);
  QObject::connect(&player, &Player::noAudioOutput, &window,
                   [&window](const QString& message) { window.showPlayingProgram(message); });
  window.startUp();
  window.show();
  window.activateWindow();
  return app.exec();
}
