#pragma once

#include <QAction>
#include <memory>

#include "core/program_folder.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_mixer.h"
#include "fakes/fake_player.h"
#include "main_window/main_window.h"
#include "support/temp_program_folder.h"

namespace belvane {

/// A main window over fakes in a freshly laid-out program folder, with its
/// own configuration folder; the watches run only when a test ticks them.
struct MainWindowFixture {
  explicit MainWindowFixture(const QDateTime& start, bool tray = true) : clock(start) {
    layOutProgramFolder(folder.path());
    services.clock = &clock;
    services.player = &player;
    services.mixer = &mixer;
    services.programFolder = folder.path();
    services.sysDir = sysDir.path();
    services.trayAvailable = tray;
    services.runTimers = false;
    services.quit = [] {};
  }
  form1& start() {
    window = std::make_unique<form1>(services);
    window->startUp();
    return *window;
  }
  QAction* action(const char* name) { return window->findChild<QAction*>(QLatin1String(name)); }
  void tick(int seconds) {
    for (int i = 0; i < seconds; ++i) {
      clock.advance(1);
      window->scheduler().tick();
    }
  }

  TempProgramFolder folder;
  TempProgramFolder sysDir;
  FakeClock clock;
  FakePlayer player;
  FakeMixer mixer;
  MainWindowServices services;
  std::unique_ptr<form1> window;
};

}  // namespace belvane
