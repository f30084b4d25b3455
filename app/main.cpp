#include <QApplication>
#include <QDir>
#include <QSystemTrayIcon>

#include "about/form_play_wrong.h"
#include "about/frm_about.h"
#include "arrangement/form_jiemubianpai.h"
#include "calendar/form_jieri.h"
#include "calendar/form_option.h"
#include "calendar/no_broadcast_day.h"
#include "core/main_window.h"
#include "core/program_folder.h"
#include "editing/form2.h"
#include "editing/form_test.h"
#include "editing/pending_edit.h"
#include "editing/picker_windows.h"
#include "platform/gst_duration_probe.h"
#include "platform/gst_player.h"
#include "platform/system_clock.h"
#include "protection/password_store.h"
#include "protection/password_windows.h"
#include "recording/form_rec.h"
#include "recording/gst_transport_control.h"
#include "sound/alsa_mixer_backend.h"
#include "sound/countdown_windows.h"
#include "sound/dlg_mute.h"
#include "sound/gst_line_relay.h"
#include "sound/logind_power_control.h"
#include "sound/mixer_module.h"
#include "sound/window_order.h"

using namespace belvane;

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Belvane"));
  QApplication::setApplicationVersion(QStringLiteral("4.1"));
  // Closing the main window hides it; the broadcast goes on.
  QApplication::setQuitOnLastWindowClosed(false);

  // The folder Belvane starts in is its program folder.
  const QString programFolder = QDir::currentPath().trimmed();
  layOutProgramFolder(programFolder);
  // An item that was out of its table for editing when Belvane last ended
  // goes back before any table is read.
  recoverPendingEdit(programFolder);

  SystemClock clock;
  GstPlayer player;
  AlsaMixerBackend soundCard;
  GstLineRelay lineRelay;
  Module1 mixer(soundCard, &lineRelay);
  LogindPowerControl power;

  form1* mainWindow = nullptr;
  SingleWindow<FormOff> shutdownCountdown([&power] { return new FormOff(power, ShutdownMode); });
  SingleWindow<FormExitDS> exitCountdown(
      [&mainWindow] { return new FormExitDS([&mainWindow] { mainWindow->endProgram(); }); });
  SingleWindow<FormPlayWrong> failureReport([&clock] { return new FormPlayWrong(clock); });
  SingleWindow<frmAbout> aboutBox([] { return new frmAbout; });
  SingleWindow<DlgMute> muteQuestion([&mixer, &mainWindow] {
    return new DlgMute(
        mixer, [&mainWindow] { mainWindow->setMuteButtonState(false); }, mainWindow);
  });

  const QString passwordFile = PasswordStore::filePath(GetSysDir());
  SingleWindow<FormSetPW> setPassword([&mainWindow, passwordFile] {
    return new FormSetPW(
        passwordFile, [&mainWindow](bool stored) { mainWindow->passwordChanged(stored); },
        mainWindow);
  });
  SingleWindow<FormLogin> login([&mainWindow, passwordFile] {
    return new FormLogin(
        passwordFile, [&mainWindow] { mainWindow->protectionDisabled(); }, mainWindow);
  });

  SingleWindow<FormJieRi> holiday([&mainWindow, &clock, programFolder] {
    return new FormJieRi(
        programFolder, [&clock] { return clock.now().date(); }, mainWindow);
  });
  SingleWindow<FormOption> options([&mainWindow, programFolder, passwordFile] {
    return new FormOption(programFolder, passwordFile, *mainWindow, mainWindow);
  });

  EditorContext editorContext;
  editorContext.scratchPath = joinPath(programFolder, QLatin1String(kScratchTableName));
  GstDurationProbe durationProbe;
  PickerWindows pickers(durationProbe, programFolder, [](const QString& file, QWidget* parent) {
    return new FormTest(file, parent);
  });
  editorContext.openPicker = [&pickers](Form2& editor, int row) { pickers.open(editor, row); };
  editorContext.closePickers = [&pickers] { pickers.closeAll(); };
  ItemEditor itemEditor(editorContext);
  // Made once the main window exists: the arrangement windows act on it.
  std::unique_ptr<ArrangementWindows> arrangement;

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
  services.showShutdownCountdown = [&shutdownCountdown] { shutdownCountdown.show(); };
  services.showExitCountdown = [&exitCountdown] { exitCountdown.show(); };
  services.showPlayFailure = [&failureReport] { failureReport.show(); };
  services.showAbout = [&aboutBox] { aboutBox.show(); };
  services.showMuteQuestion = [&muteQuestion] { muteQuestion.show(); };
  services.showSetPassword = [&setPassword] { setPassword.show(); };
  services.showLogin = [&login] { login.show(); };
  services.showHoliday = [&holiday] { holiday.show(); };
  services.showOptions = [&options] { options.show(); };
  SingleWindow<FormRec> recorder([&mixer, &mainWindow, programFolder] {
    return new FormRec(mixer, std::make_unique<GstTransportControl>(), programFolder, mainWindow);
  });
  services.showRecorder = [&recorder] { recorder.show(); };
  services.showArrangement = [&arrangement] {
    if (arrangement) arrangement->show();
  };
  services.openItemEditor = [&itemEditor](EditorHost& host, bool forEdit) {
    if (forEdit) {
      itemEditor.OpenItemForEdit(host);
    } else {
      itemEditor.OpenItemForAdd(host);
    }
  };

  form1 window(services);
  mainWindow = &window;
  ArrangementServices arrangementServices;
  arrangementServices.mainWindow = &window;
  arrangementServices.clock = &clock;
  arrangementServices.programFolder = programFolder;
  arrangementServices.openItemEditor = [&itemEditor](EditorHost& host, bool forEdit) {
    return forEdit ? itemEditor.OpenItemForEdit(host) : itemEditor.OpenItemForAdd(host);
  };
  arrangement = std::make_unique<ArrangementWindows>(arrangementServices);
  window.startUp();
  window.show();
  window.activateWindow();
  return app.exec();
}
