// Renders each window in a realistic state into a PNG named after it, for
// the manual and the README.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTextStream>

#include "about/form_play_wrong.h"
#include "about/frm_about.h"
#include "app/no_mixer.h"
#include "arrangement/form_jiemubianpai.h"
#include "calendar/calendar_rules.h"
#include "calendar/calendar_window.h"
#include "calendar/form_jieri.h"
#include "calendar/form_option.h"
#include "calendar/ics_import_preview.h"
#include "core/broadcast_history.h"
#include "core/manual_sounds.h"
#include "core/output_devices.h"
#include "core/player.h"
#include "core/power_control.h"
#include "core/program_folder.h"
#include "core/table_storage.h"
#include "editing/form2.h"
#include "editing/form3.h"
#include "editing/form_dir.h"
#include "editing/form_test.h"
#include "history/history_window.h"
#include "main_window/main_window.h"
#include "main_window/ring_now_window.h"
#include "platform/gst_duration_probe.h"
#include "platform/system_clock.h"
#include "protection/password_windows.h"
#include "recording/form_rec.h"
#include "recording/form_save_file.h"
#include "recording/transport_control.h"
#include "sound/countdown_windows.h"
#include "sound/dlg_mute.h"
#include "zones/zone_settings.h"

using namespace belvane;

namespace {

/// Never reached: the pictures are taken long before a countdown ends.
class NoPowerControl final : public PowerControl {
 public:
  void ExitWin(int) override {}
};

/// The main window's player: the alarm and the items are shown sounding, and
/// nothing is heard while the pictures are taken.
class QuietPlayer final : public Player {
 public:
  void setFileName(const QString& path) override { m_file = path; }
  QString fileName() const override { return m_file; }

 private:
  QString m_file;
};

/// The outputs of a computer with its own speakers and an amplifier on USB.
class PictureOutputDevices final : public OutputDevices {
 public:
  QList<OutputDevice> list() const override {
    return {{QStringLiteral("alsa_output.pci-0000_00_1f.3.analog-stereo"),
             QStringLiteral("Built-in Audio Analog Stereo")},
            {QStringLiteral("alsa_output.usb-PA_Amplifier-00.analog-stereo"),
             QStringLiteral("PA Amplifier Analog Stereo")}};
  }
};

/// A recorder seven seconds into an announcement, without a microphone.
class PictureTransport final : public TransportControl {
 public:
  bool open(const QString&) override { return true; }
  void close() override {}
  bool save() override { return true; }
  void record() override {}
  void play() override {}
  void pause() override {}
  void stop() override {}
  Mode mode() const override { return Mode::Recording; }
  bool pausedRecording() const override { return false; }
  qint64 positionMs() const override { return 7400; }
  qint64 lengthMs() const override { return 7400; }
  double level() const override { return 0.3; }
};

ProgramItem demoItem(const char* time, const char* title, int seconds, const QString& file) {
  ProgramItem item;
  item.time = QLatin1String(time);
  item.title = QLatin1String(title);
  item.long_ = QString::number(seconds);
  item.off = QStringLiteral("0");
  item.file1 = file;
  item.FileOrDir = QStringLiteral("0");
  item.WaitToEnd = QStringLiteral("0");
  item.BFSX = QStringLiteral("1");
  return item;
}

/// A morning as the history keeps it: the computer slept through one bell
/// and the announcement's file had gone missing, so that the window shows
/// both kinds of bells that were not heard.
bool writeSampleHistory(const QString& folder, QDate day, const QString& bells, QString* error) {
  BroadcastHistory history(folder, day, error);
  if (!history.isOpen()) return false;
  using Kind = HistoryEvent::Kind;
  const QString bell = bells + QStringLiteral("bell.wav");
  const QString drill = bells + QStringLiteral("fire drill.wav");
  const struct {
    const char* time;
    Kind kind;
    QString title;
    QString file;
    const char* detail;
  } events[] = {
      {"07:30:02", Kind::ProgramStarted, {}, {}, ""},
      {"07:55:00", Kind::ItemStarted, "Morning music", bells + QStringLiteral("morning.mp3"), ""},
      {"08:00:00", Kind::ItemEnded, "Morning music", {}, "on time"},
      {"08:00:00", Kind::ItemStarted, "First lesson", bell, ""},
      {"08:00:08", Kind::ItemEnded, "First lesson", {}, "on time"},
      {"08:50:04",
       Kind::ItemSkipped,
       "Break",
       {},
       "due at 08:45:00: the computer was asleep or its clock was set forward"},
      {"08:55:00", Kind::ItemStarted, "Second lesson", bell, ""},
      {"08:55:08", Kind::ItemEnded, "Second lesson", {}, "on time"},
      {"10:12:31", Kind::Ring, {}, drill, ""},
      {"10:12:40", Kind::Stop, drill, {}, ""},
      {"12:00:00", Kind::ItemStarted, "Lunch announcement", {}, "nothing of it could be played"},
      {"12:00:00", Kind::ItemFailed, "Lunch announcement", {}, "none of its files can be played"},
      {"12:00:40", Kind::ItemEnded, "Lunch announcement", {}, "on time"},
  };
  for (const auto& event : events) {
    const QDateTime at(day, QTime::fromString(QLatin1String(event.time), Qt::ISODate));
    if (!history.add({at, event.kind, event.title, event.file, QLatin1String(event.detail)}, error))
      return false;
  }
  return true;
}

/// A school's year as the calendar pictures show it: weekends off, the
/// founder's day, an autumn break by hand, Christmas imported from the school
/// board's calendar, May Day every year, and a Saturday taught with
/// Monday's table.
bool writeSampleCalendar(const QString& folder, QString* error) {
  NoBroadcastSettings days;
  days.weekdays = {1, 0, 0, 0, 0, 0, 1};
  days.dates = {listedDateText(QDate(2026, 12, 8))};
  const QString board = QStringLiteral("school-board-2026-27.ics/");
  return writeNoBroadcastSettings(folder, days, error) &&
         writeRanges(folder,
                     {{QDate(2026, 10, 26), QDate(2026, 10, 30), false, "Autumn break", {}},
                      {QDate(2026, 12, 23), QDate(2027, 1, 6), false, "Christmas holidays",
                       board + QStringLiteral("christmas/20261223")},
                      {QDate(2026, 5, 1), QDate(2026, 5, 1), true, "May Day", {}}},
                     error) &&
         writeMakeUpDays(folder, {{QDate(2026, 12, 19), 2, {}, "Open day"}}, error);
}

/// What the school board's calendar offers once Christmas is imported.
IcsHolidays sampleImport() {
  const QString board = QStringLiteral("school-board-2026-27.ics/");
  return {{{QDate(2027, 2, 15), QDate(2027, 2, 19), false, "Winter holidays",
            board + QStringLiteral("winter/20270215")},
           {QDate(2027, 3, 29), QDate(2027, 4, 9), false, "Easter holidays",
            board + QStringLiteral("easter/20270329")},
           {QDate(2027, 5, 18), QDate(2027, 5, 21), false, "Whitsun holidays",
            board + QStringLiteral("whitsun/20270518")}},
          {QStringLiteral("Parents' evening: not a whole day"),
           QStringLiteral("Christmas holidays: imported before")},
          {}};
}

/// Writes `window` as DIR/NAME.png; NAME is the window's object name unless
/// one window is shown in two states.
bool save(QWidget& window, const QString& dir, QTextStream& err, const QString& name = {}) {
  const QString path =
      QDir(dir).filePath((name.isEmpty() ? window.objectName() : name) + QStringLiteral(".png"));
  if (!window.grab().save(path)) {
    err << "cannot write " << path << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Belvane"));
  QTextStream err(stderr);
  if (argc < 2) {
    err << "usage: belvane_screenshots DIR\n";
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  QDir().mkpath(out);

  QTemporaryDir folder;
  layOutProgramFolder(folder.path());
  const QString bells = QStringLiteral("/srv/bells/");
  TableCursor::appendRows(
      folder.filePath(QStringLiteral("list.mdb")),
      {demoItem("07:55:00", "Morning music", 300, bells + QStringLiteral("morning.mp3")),
       demoItem("08:00:00", "First lesson", 8, bells + QStringLiteral("bell.wav")),
       demoItem("08:45:00", "Break", 8, bells + QStringLiteral("bell.wav")),
       demoItem("08:55:00", "Second lesson", 8, bells + QStringLiteral("bell.wav")),
       demoItem("12:00:00", "Lunch announcement", 40, bells + QStringLiteral("lunch.wav"))});
  // A ring-now list of one entry beside today's items' sounds, and an alarm
  // sound of the user's own choice in the options.
  QString error;
  // Two buildings on Snapcast and this computer's own speakers, so that the
  // editor and the options show their zones.
  ZoneSettings zones;
  zones.zones = {{QStringLiteral("North building"), QStringLiteral("North"),
                  QStringLiteral("/tmp/snapfifo-north")},
                 {QStringLiteral("South building"), QStringLiteral("South"),
                  QStringLiteral("/tmp/snapfifo-south")},
                 {QStringLiteral("Office"), {}, {}}};
  if (!setRingNowList(folder.path(), {bells + QStringLiteral("fire drill.wav")}, &error) ||
      !setAlarmSound(folder.path(), bells + QStringLiteral("siren.wav"), &error) ||
      !storeZoneSettings(folder.path(), zones, &error)) {
    err << error << "\n";
    return 1;
  }

  SystemClock clock;
  QuietPlayer player;
  NoMixer mixer;
  QTemporaryDir sysDir;
  MainWindowServices services;
  services.clock = &clock;
  services.player = &player;
  services.mixer = &mixer;
  services.programFolder = folder.path();
  services.sysDir = sysDir.path();
  // For the icon's menu; offscreen there is no notification area to show it in.
  services.trayAvailable = true;
  services.runTimers = false;
  form1 window(services);
  window.startUp();
  // Wider than its first size, as on a bell computer's screen, so that the
  // status bar's panels (the alarm's above all) are read whole.
  window.resize(1000, window.height());
  window.show();
  window.onActivated();
  app.processEvents();

  bool ok = save(window, out, err);

  if (QSystemTrayIcon* tray = window.trayIcon()) {
    QMenu* trayMenu = tray->contextMenu();
    trayMenu->popup(QPoint(0, 0));
    app.processEvents();
    ok = save(*trayMenu, out, err) && ok;
    trayMenu->hide();
  }

  // The list's own entry chosen, so that it can be removed.
  if (RingNowWindow* ringNow = window.openRingNow()) {
    QListWidget* choices = ringNow->choices();
    choices->setCurrentRow(choices->count() - 1);
    app.processEvents();
    ok = save(*ringNow, out, err) && ok;
    ringNow->close();
  }

  window.scheduler().startAlarm(alarmSoundToPlay(folder.path()));
  app.processEvents();
  ok = save(window, out, err, QStringLiteral("form1_alarm")) && ok;
  window.stopNow();
  app.processEvents();

  NoPowerControl power;
  FormOff shutdown(power, ShutdownMode);
  FormExitDS exitCountdown([] {});
  for (CountdownWindow* countdown :
       std::initializer_list<CountdownWindow*>{&shutdown, &exitCountdown}) {
    for (int i = 0; i < 12; ++i) countdown->step();
    countdown->show();
    app.processEvents();
    ok = save(*countdown, out, err) && ok;
  }
  frmAbout about;
  about.show();
  FormPlayWrong failure(clock);
  failure.show();
  app.processEvents();
  ok = save(about, out, err) && ok;
  ok = save(failure, out, err) && ok;

  DlgMute muteQuestion(
      mixer, [] {}, &window);
  muteQuestion.show();
  app.processEvents();
  ok = save(muteQuestion, out, err) && ok;

  EditorContext editorContext;
  editorContext.scratchPath = folder.filePath(QStringLiteral("listtemp.mdb"));
  ItemEditor editor(editorContext);
  if (Form2* form2 = editor.OpenItemForAdd(window)) {
    app.processEvents();
    ok = save(*form2, out, err) && ok;
    GstDurationProbe probe;
    Form3 filePicker(*form2, probe, folder.path());
    filePicker.show();
    FormDir folderPicker(*form2, probe, folder.path());
    folderPicker.show();
    FormTest preview(folder.filePath(QStringLiteral("mod.wav")));
    preview.show();
    app.processEvents();
    ok = save(filePicker, out, err) && ok;
    ok = save(folderPicker, out, err) && ok;
    ok = save(preview, out, err) && ok;
    form2->cancel();
  }

  for (const char* name : {"Record/assembly.wav", "Record/fire drill.wav"}) {
    QDir().mkpath(folder.filePath(QStringLiteral("Record")));
    QFile::copy(folder.filePath(QStringLiteral("mod.wav")), folder.filePath(QLatin1String(name)));
  }
  FormRec recorder(mixer, std::make_unique<PictureTransport>(), folder.path(), &window);
  recorder.show();
  recorder.cmdSave();
  app.processEvents();
  ok = save(recorder, out, err) && ok;
  if (FormSaveFile* saveFile = recorder.saveWindow()) {
    saveFile->textFile()->setText(saveFile->textFile()->text() + QStringLiteral("morning.wav"));
    app.processEvents();
    ok = save(*saveFile, out, err) && ok;
  }

  // A fixed day, so that the pictures are the same whenever they are taken.
  const QDate calendarDay(2026, 12, 11);
  if (!writeSampleCalendar(folder.path(), &error)) {
    err << "cannot write the sample calendar: " << error << "\n";
    return 1;
  }
  FormJieRi holidays(
      folder.path(), [calendarDay] { return calendarDay; }, nullptr,
      [](const QString&, QDate, const QList<NoBroadcastRange>&) { return sampleImport(); });
  holidays.show();
  FormRili calendar(QDate::currentDate());
  calendar.show();
  // A school's outputs: the amplifier on USB is the one chosen.
  const PictureOutputDevices outputs;
  QString outputError;
  storeOutputDevice(folder.path(), outputs.list().at(1), &outputError);
  FormOption options(folder.path(), sysDir.filePath(QStringLiteral("mspw.dll")), window, &window,
                     &outputs);
  options.show();
  FormSetPW setPassword(sysDir.filePath(QStringLiteral("mspw.dll")), [](bool) {});
  setPassword.show();
  FormLogin login(sysDir.filePath(QStringLiteral("mspw.dll")), [] {});
  login.show();
  app.processEvents();
  for (QWidget* shown :
       std::initializer_list<QWidget*>{&holidays, &calendar, &options, &setPassword, &login}) {
    ok = save(*shown, out, err) && ok;
  }

  // Fridays have an assembly table of their own, and Monday's table serves
  // the Saturday taught like a Monday.
  const QString defaultTable = folder.filePath(QStringLiteral("list.mdb"));
  for (const QDate friday : {QDate(2026, 12, 11), QDate(2026, 12, 18)})
    replaceTableFile(folder.filePath(dateTableName(friday)), defaultTable);
  const QString monday = folder.filePath(weekdayTableName(2));
  TableCursor::createProgramTable(monday);
  TableCursor::appendRows(
      monday, {demoItem("07:45:00", "Open doors", 10, bells + QStringLiteral("gong.wav")),
               demoItem("08:00:00", "First lesson", 8, bells + QStringLiteral("bell.wav")),
               demoItem("08:45:00", "Break", 8, bells + QStringLiteral("bell.wav")),
               demoItem("08:55:00", "Second lesson", 8, bells + QStringLiteral("bell.wav"))});
  CalendarWindow calendarWindow(folder.path(), [calendarDay] { return calendarDay; });
  calendarWindow.show();
  calendarWindow.showDate(QDate(2026, 12, 23));
  IcsImportPreview preview(sampleImport(),
                           QStringLiteral("/home/office/Downloads/school-board-2026-27.ics"));
  preview.show();
  app.processEvents();
  ok = save(calendarWindow, out, err) && ok;
  ok = save(preview, out, err) && ok;

  // Today's date and weekday have tables of their own, made from the default.
  const QDate today = QDate::currentDate();
  replaceTableFile(folder.filePath(dateTableName(today)), defaultTable);
  replaceTableFile(folder.filePath(weekdayTableName(weekdayNumber(today))), defaultTable);
  ArrangementServices arrangementServices;
  arrangementServices.mainWindow = &window;
  arrangementServices.clock = &clock;
  arrangementServices.programFolder = folder.path();
  FormJieMuBianPai byDate(arrangementServices);
  byDate.show();
  app.processEvents();
  ok = save(byDate, out, err) && ok;
  byDate.close();
  FormJieMuBianPaiXQ byWeekday(arrangementServices);
  byWeekday.show();
  app.processEvents();
  ok = save(byWeekday, out, err) && ok;

  // A fixed day, so that the picture is the same whenever it is taken.
  const QDate historyDay(2026, 12, 11);
  if (!writeSampleHistory(folder.path(), historyDay, bells, &error)) {
    err << "cannot write the sample history: " << error << "\n";
    return 1;
  }
  HistoryWindow history(folder.path(), [historyDay] { return historyDay; });
  history.show();
  // Enlarged, as one would to read the whole morning and its longest reason.
  history.resize(1000, 540);
  history.setFocus();
  app.processEvents();
  ok = save(history, out, err) && ok;
  return ok ? 0 : 1;
}
