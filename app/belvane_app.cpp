/*
 * Builds and wires a whole program on one folder. BelvaneApp first tidies the folder and then
 * makes Parts, which holds the platform objects, a factory-made window for each dialog, and the
 * main window, whose services are lambdas reaching back into Parts. Members of Parts are declared
 * so that each is constructed after what it uses, and those that need the main window are filled
 * in the constructor body once it exists. start shows the window and reports missed items, and
 * publishControl adds the bus interface and the web page. The destructor removes open windows,
 * then the parts in reverse order, then restores a pending edit.
 */
#include "app/belvane_app.h"

#include <QApplication>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>

#include "about/form_play_wrong.h"
#include "about/frm_about.h"
#include "app/folder_takeover.h"
#include "arrangement/form_jiemubianpai.h"
#include "calendar/calendar_window.h"
#include "calendar/day_resolver.h"
#include "calendar/form_jieri.h"
#include "calendar/form_option.h"
#include "calendar/holiday_import.h"
#include "control/broadcast_bus.h"
#include "control/desktop_notifier.h"
#include "control/failure_reporter.h"
#include "core/history_recorder.h"
#include "core/program_folder.h"
#include "editing/form2.h"
#include "editing/form_test.h"
#include "editing/pending_edit.h"
#include "editing/picker_windows.h"
#include "history/history_window.h"
#include "main_window/main_window.h"
#include "platform/gst_duration_probe.h"
#include "platform/gst_output_devices.h"
#include "platform/gst_player.h"
#include "platform/logind_power_control.h"
#include "platform/snapcast_outputs.h"
#include "platform/system_clock.h"
#include "protection/password_store.h"
#include "protection/password_windows.h"
#include "recording/form_rec.h"
#include "recording/gst_transport_control.h"
#include "sound/alsa_mixer_backend.h"
#include "sound/countdown_windows.h"
#include "sound/dlg_mute.h"
#include "sound/mixer_module.h"
#include "sound/pulse_loopback_relay.h"
#include "web/web_page_host.h"
#include "widgets/window_order.h"

namespace belvane {

// Declared in the order of their lives: what a window uses is made before it
// and outlives it.
struct BelvaneApp::Parts {
  Parts(const QString& folder, ScheduleControl* remoteSchedule);

  QString programFolder;
  // Asked once, when the parts are made; start later decides from this whether to show the window
  // minimised.
  bool trayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
  SystemClock clock;
  GstPlayer localPlayer;
  // The lambda reads zone settings from the folder each time the player calls it, through this, so
  // programFolder must already be set by then.
  ZonedPlayer player{localPlayer, clock, [this] { return readZoneSettings(programFolder); },
                     snapcastZoneOutputs()};
  AlsaMixerBackend soundCard;
  PulseLoopbackRelay lineRelay;
  Module1 mixer{soundCard, &lineRelay};
  LogindPowerControl power;
  GstOutputDevices outputDevices;
  QString passwordFile = PasswordStore::filePath(GetSysDir());
  // Null until the constructor body sets it; the factories below dereference it, so none of them
  // may run before the main window exists.
  form1* window = nullptr;

  // Each factory makes a new window from the parts it captures through this; the dialogs further
  // down take the main window as their parent.
  SingleWindow<FormOff> shutdownCountdown{[this] { return new FormOff(power, ShutdownMode); }};
  SingleWindow<FormExitDS> exitCountdown{
      [this] { return new FormExitDS([this] { window->endProgram(); }); }};
  SingleWindow<FormPlayWrong> failureReport{[this] { return new FormPlayWrong(clock); }};
  SingleWindow<frmAbout> aboutBox{[] { return new frmAbout; }};
  SingleWindow<DlgMute> muteQuestion{[this] {
    return new DlgMute(
        mixer, [this] { window->setMuteButtonState(false); }, window);
  }};
  SingleWindow<FormSetPW> setPassword{[this] {
    return new FormSetPW(
        passwordFile, [this](bool stored) { window->passwordChanged(stored); }, window);
  }};
  SingleWindow<FormLogin> login{[this] {
    return new FormLogin(
        passwordFile, [this] { window->protectionDisabled(); }, window);
  }};
  SingleWindow<CalendarWindow> calendarWindow{[this] {
    return new CalendarWindow(
        programFolder, [this] { return clock.now().date(); }, window);
  }};
  SingleWindow<FormJieRi> holiday{[this] {
    auto* form = new FormJieRi(
        programFolder, [this] { return clock.now().date(); }, window, &holidaysToImport);
    // The calendar shows what was just declared.
    QObject::connect(form, &FormJieRi::saved, form, [this] {
      if (CalendarWindow* calendar = calendarWindow.window()) calendar->refresh();
    });
    return form;
  }};
  SingleWindow<FormOption> options{[this] {
    return new FormOption(programFolder, passwordFile, *window, window, &outputDevices);
  }};
  SingleWindow<HistoryWindow> historyWindow{[this] {
    return new HistoryWindow(
        programFolder, [this] { return clock.now().date(); }, window);
  }};
  SingleWindow<FormRec> recorder{[this] {
    return new FormRec(mixer, std::make_unique<GstTransportControl>(), programFolder, window);
  }};

  GstDurationProbe durationProbe;
  // durationProbe is declared just above because pickers takes it, and members are constructed in
  // declaration order.
  PickerWindows pickers{durationProbe, programFolder, [](const QString& file, QWidget* parent) {
                          return new FormTest(file, parent);
                        }};
  // These are filled in the constructor body in dependency order: itemEditor comes before
  // mainWindow, whose services call it.
  std::unique_ptr<ItemEditor> itemEditor;
  std::unique_ptr<form1> mainWindow;
  std::unique_ptr<ArrangementWindows> arrangement;
  std::unique_ptr<BroadcastBus> control;
  std::unique_ptr<BusWebBroadcast> webBroadcast;
  std::unique_ptr<WebPageHost> webPage;
  std::unique_ptr<HistoryRecorder> history;
  DesktopNotifier notifier{QDBusConnection::sessionBus()};
  std::unique_ptr<FailureReporter> failures;
};

BelvaneApp::Parts::Parts(const QString& folder, ScheduleControl* remoteSchedule)
    : programFolder(folder) {
  localPlayer.followOutputDeviceChoice(programFolder);
  EditorContext editorContext;
  editorContext.scratchPath = joinPath(programFolder, QLatin1String(kScratchTableName));
  editorContext.openPicker = [this](Form2& editor, int row) { pickers.open(editor, row); };
  editorContext.closePickers = [this] { pickers.closeAll(); };
  itemEditor = std::make_unique<ItemEditor>(editorContext);

  MainWindowServices services;
  services.clock = &clock;
  services.player = &player;
  services.mixer = &mixer;
  services.programFolder = programFolder;
  services.sysDir = GetSysDir();
  services.trayAvailable = trayAvailable;
  services.resolveDay = [this](QDate day) { return resolveDay(programFolder, day); };
  services.showShutdownCountdown = [this] { shutdownCountdown.show(); };
  services.showExitCountdown = [this] { exitCountdown.show(); };
  services.showPlayFailure = [this] { failureReport.show(); };
  services.showAbout = [this] { aboutBox.show(); };
  services.showMuteQuestion = [this] { muteQuestion.show(); };
  services.showSetPassword = [this] { setPassword.show(); };
  services.showLogin = [this] { login.show(); };
  services.showHoliday = [this] { holiday.show(); };
  services.showOptions = [this] { options.show(); };
  services.showRecorder = [this] { recorder.show(); };
  services.showHistory = [this] { historyWindow.show(); };
  services.showCalendar = [this] { calendarWindow.show(); };
  services.showArrangement = [this] {
    // The arrangement is made after the main window, so a call while form1 is still being built
    // finds it null and does nothing.
    if (arrangement) arrangement->show();
  };
  // Here the editor's result is dropped; the arrangement's version below returns it.
  services.openItemEditor = [this](EditorHost& host, bool forEdit) {
    if (forEdit) {
      itemEditor->OpenItemForEdit(host);
    } else {
      itemEditor->OpenItemForAdd(host);
    }
  };
  // Leaves the event loop whatever is open: asking each window to close
  // would let any one of them (an editor holding an item, a password being
  // hashed) keep the program, and the broadcast, alive.
  services.quit = [] { QCoreApplication::exit(0); };
  services.remoteSchedule = remoteSchedule;

  mainWindow = std::make_unique<form1>(services);
  // Set only after construction, so the dialog factories and callbacks that use window must not
  // run during form1's constructor.
  window = mainWindow.get();
  // A window that is a service's client records nothing: the service does.
  if (window->broadcastsItself()) {
    history = std::make_unique<HistoryRecorder>(window->scheduler(), clock, programFolder);
    failures = std::make_unique<FailureReporter>(
        window->scheduler(), player, notifier,
        [this](const QString& line) { window->showProblem(line); });
  }
  ArrangementServices arrangementServices;
  arrangementServices.mainWindow = window;
  arrangementServices.clock = &clock;
  arrangementServices.programFolder = programFolder;
  arrangementServices.openItemEditor = [this](EditorHost& host, bool forEdit) {
    return forEdit ? itemEditor->OpenItemForEdit(host) : itemEditor->OpenItemForAdd(host);
  };
  arrangement = std::make_unique<ArrangementWindows>(arrangementServices);
}

BelvaneApp::BelvaneApp(const QString& programFolder, ScheduleControl* remoteSchedule) {
  // Done before Parts, so no table is read until the copies of cut-short saves are removed and a
  // pending edit is back in its table.
  takeOverProgramFolder(programFolder);
  m_parts = std::make_unique<Parts>(programFolder, remoteSchedule);
}

BelvaneApp::~BelvaneApp() {
  // Windows of their own (countdowns, reports) are deleted when closed;
  // those still open go now, before the parts they use.
  QList<QPointer<QWidget>> open;
  // Only parentless top-level windows that delete themselves on close are taken, and never the
  // main window, which Parts owns.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget != m_parts->mainWindow.get() && !widget->parentWidget() &&
        widget->testAttribute(Qt::WA_DeleteOnClose))
      open.append(widget);
  }
  // A QPointer becomes null if deleting one window already deleted another, and deleting null does
  // nothing.
  for (const QPointer<QWidget>& widget : open) delete widget.data();
  // Copied because Parts, which holds it, is gone before the recovery below.
  const QString folder = m_parts->programFolder;
  // Reset in the reverse of their making: the page uses webBroadcast, which is built on control,
  // and failures and history go before the main window whose scheduler they were given.
  m_parts->webPage.reset();
  m_parts->webBroadcast.reset();
  m_parts->control.reset();
  m_parts->failures.reset();
  m_parts->history.reset();
  m_parts.reset();
  // The editor keeps the item it holds in the scratch table until OK or
  // Cancel; with the windows gone it goes back as Cancel would have put it.
  recoverPendingEdit(folder);
}

void BelvaneApp::start(Showing showing) {
  form1& window = *m_parts->mainWindow;
  window.startUp();
  // Null when the window is a service's client, which reports nothing itself.
  if (m_parts->failures)
    m_parts->failures->reportMissedSinceLastRun(m_parts->programFolder, m_parts->clock.now());
  if (showing == Showing::Window) {
    window.show();
    window.activateWindow();
  } else if (!m_parts->trayAvailable) {
    window.showMinimized();
  }
}

form1& BelvaneApp::mainWindow() { return *m_parts->mainWindow; }

bool BelvaneApp::publishControl(QDBusConnection bus, QString* error) {
  form1& window = *m_parts->mainWindow;
  // A window that is a service's client refuses, naming the service as the one that offers
  // control.
  if (!window.broadcastsItself()) {
    *error = QStringLiteral("the service broadcasting this folder offers it");
    return false;
  }
  BroadcastBus::Host host;
  host.scheduler = &window.scheduler();
  host.player = &m_parts->player;
  host.mixer = &m_parts->mixer;
  host.programFolder = m_parts->programFolder;
  // These lambdas capture window by reference; it lives in Parts, which the destructor removes
  // only after resetting control.
  host.activate = [&window] { window.restoreFromTray(); };
  host.quit = [&window] { window.endProgram(); };
  m_parts->control = std::make_unique<BroadcastBus>(host);
  Parts& parts = *m_parts;
  // The callback refreshes the calendar and holiday windows only when they are open.
  parts.webBroadcast = std::make_unique<BusWebBroadcast>(*parts.control, [&parts] {
    if (CalendarWindow* calendar = parts.calendarWindow.window()) calendar->refresh();
    if (FormJieRi* holiday = parts.holiday.window()) holiday->reloadUnchanged();
  });
  WebPageHost::Parts page;
  page.programFolder = parts.programFolder;
  page.passwordFile = parts.passwordFile;
  page.clock = &parts.clock;
  page.broadcast = parts.webBroadcast.get();
  page.report = [&window](const QString& line) { window.showProblem(line); };
  parts.webPage = std::make_unique<WebPageHost>(page);
  // The page is started before publishing, and it stays up even if publish then fails and false is
  // returned.
  parts.webPage->start();
  return parts.control->publish(bus, error);
}

}  // namespace belvane
