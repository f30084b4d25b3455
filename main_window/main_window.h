#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>

#include "core/broadcast_view.h"
#include "core/scheduler.h"
#include "editing/editor_host.h"
#include "widgets/main_window_commands.h"
#include "widgets/window_order.h"

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QSystemTrayIcon;
class QTableView;
class QToolBar;

namespace belvane {

class Clock;
class Mixer;
class Player;
class ProgramTableModel;
class RingNowWindow;
class ScheduleControl;
class SecondTicker;

/// What the main window is given: the platform parts it drives and the
/// windows of other subsystems, which it only shows and never waits for.
struct MainWindowServices {
  Clock* clock = nullptr;
  Player* player = nullptr;
  Mixer* mixer = nullptr;
  QString programFolder;
  QString sysDir;
  /// Whether the desktop has a notification area to hide into.
  bool trayAvailable = true;
  /// Off in tests, which drive the scheduler's watches themselves.
  bool runTimers = true;
  /// What a date holds: its table, or no broadcast and why.
  DayResolver resolveDay;
  std::function<void()> showShutdownCountdown;
  std::function<void()> showExitCountdown;
  std::function<void()> showPlayFailure;
  std::function<void()> showMuteQuestion;
  std::function<void()> showAbout;
  /// The windows of the menus Holiday, System option, PassSet and bubaohu.
  std::function<void()> showHoliday;
  std::function<void()> showOptions;
  std::function<void()> showSetPassword;
  std::function<void()> showLogin;
  /// The menus JieMuBP (the arrangement window of the current cycle) and
  /// notice (the recorder).
  std::function<void()> showArrangement;
  std::function<void()> showRecorder;
  /// The broadcast history (Help › History).
  std::function<void()> showHistory;
  /// The school calendar, beside Holiday in the menu bar.
  std::function<void()> showCalendar;
  /// Opens the item editor on this window's table, for a new item or for
  /// the cursor's current row.
  std::function<void(EditorHost& host, bool forEdit)> openItemEditor;
  /// Ends the program at once.
  std::function<void()> quit;
  /// Set when a service broadcasts for the folder: the window is its client,
  /// asks it to re-plan after edits and shows its state; no scheduler runs here.
  ScheduleControl* remoteSchedule = nullptr;
};

/// The main window: the day's table in a grid, the toolbar, the menus, the
/// status bar and the notification-area icon. It owns the scheduler and the
/// one-second ticker that drives its watches.
class form1 : public QMainWindow,
              public BroadcastView,
              public EditorHost,
              public MainWindowCommands {
  Q_OBJECT
 public:
  explicit form1(MainWindowServices services, QWidget* parent = nullptr);
  ~form1() override;

  /// Everything that happens when the window loads, in its order.
  void startUp();

  /// The scheduler of this process; only while the window broadcasts itself.
  Scheduler& scheduler() { return *m_scheduler; }
  bool broadcastsItself() const { return bool(m_scheduler); }
  /// The cursor that the grid shows and the editor edits; the scheduler
  /// reads the same file through a copy of its own.
  TableCursor& table() { return m_table; }
  /// Shows the grid's snapshot of its table, as last read.
  void reloadGrid();
  /// Binds the grid to the table the schedule uses and shows it afresh.
  void showScheduleTable();

  /// Lays out the frame and the grid in the window's inner area.
  void ArrangeControls();
  /// What happens each time the window becomes the active window.
  void onActivated();
  void updateClockPanels();

  // MainWindowCommands
  QWidget* commandsOwner() override { return this; }
  QString boundTablePath() const override { return m_table.databaseName(); }
  void releaseTable() override;
  void bindTable(const QString& path) override;
  void selectDayTableAndReload() override;
  void restartSchedule() override;
  bool protectionOn() const override;
  /// Locks (or unlocks) the editing commands and shows the protection
  /// commands that undo it.
  void setProtection(bool on);
  /// The `baohu` command: locks and says so.
  void enableProtection();
  /// After the password was unlocked: editing and `baohu` available.
  void protectionDisabled();
  /// After a password was stored (true) or deleted (false).
  void passwordChanged(bool stored);
  /// Whether `baohu` is enabled: editing is not locked by a password.
  bool protectionCommandEnabled() const override;
  void enableEditingIfRows() override;
  void enableEditingIfAnyRow() override;
  void setMuteButtonDisabled(bool disabled) override;
  bool NoBroadcastToday() const;
  const QString& HolidayAction() const { return m_holidayAction; }
  int ShutdownMode() const { return 8; }
  bool DlgMuteHaveShow = false;

  // BroadcastView
  void showTableName(const QString& text) override;
  void showPlayingProgram(const QString& text) override;
  void showMuteQuestion() override;
  void showShutdownCountdown() override;
  void showPlayFailure() override;

  // EditorHost
  TableCursor& editorTable() override { return m_table; }
  QWidget* editorOwner() override { return this; }
  void editorChangedTable() override;
  void editorFinished() override;

  // Commands
  void addItem();
  void editSelectedItem();
  void deleteSelectedItem();
  void toggleMute();
  /// Ends what plays (the alarm first) at once, as its end would.
  void stopNow();
  RingNowWindow* openRingNow();
  /// Sounds the alarm after the user confirmed it, or stops it.
  void toggleAlarm();
  /// The tray icon's tooltip and the alarm's command, as the broadcast is.
  void showBroadcastState();
  /// Says what went wrong in the status bar and on the tray icon, until the
  /// next item starts.
  void showProblem(const QString& text) override;
  QSystemTrayIcon* trayIcon() const { return m_tray; }
  /// Shows the Mute button as muted (it then offers to switch the sound on)
  /// or as heard; the mixer is not touched.
  void setMuteButtonState(bool muted);
  void openHome();
  void openManual();
  void confirmExit();
  /// Ends the program at once, letting go of the open table first.
  void endProgram();
  void onGridDoubleClicked();
  void restoreFromTray();

 protected:
  void changeEvent(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void startLocalBroadcast();
  void buildControls();
  void setCaptions();
  void setEditingMenus(bool enabled);
  void showCurrentRowInFields();
  void syncCursorToSelection();
  /// Makes the grid's selected row current in the table as it is now;
  /// false when nothing is selected or the row is gone.
  bool moveToSelectedRow();
  void updateEditingButtons();
  void fixClockPanelSizes();

  MainWindowServices m_services;
  std::unique_ptr<Scheduler> m_scheduler;
  std::unique_ptr<ScheduleControl> m_localControl;
  ScheduleControl* m_control = nullptr;
  TableCursor m_table;
  std::unique_ptr<SecondTicker> m_ticker;
  ProgramTableModel* m_model = nullptr;
  QString m_holidayAction;
  bool m_exiting = false;

  QToolBar* m_toolBar = nullptr;
  QAction* m_add = nullptr;
  QAction* m_del = nullptr;
  QAction* m_edit = nullptr;
  QAction* m_mute = nullptr;
  QAction* m_home = nullptr;
  QAction* m_stopNow = nullptr;
  QAction* m_ringNow = nullptr;
  QAction* m_alarm = nullptr;
  QAction* m_showWindow = nullptr;
  QMenu* m_trayMenu = nullptr;
  SingleWindow<RingNowWindow> m_ringNowWindow;
  QString m_problem;
  QString m_lastPlaying;
  QFrame* m_frame = nullptr;
  QTableView* m_grid = nullptr;
  QLabel* m_tablePanel = nullptr;
  QLabel* m_playingPanel = nullptr;
  QLabel* m_datePanel = nullptr;
  QLabel* m_timePanel = nullptr;
  QList<QLineEdit*> m_fields;
  QSystemTrayIcon* m_tray = nullptr;
  QMenu* m_passwordMenu = nullptr;
  QMenu* m_helpMenu = nullptr;
  QAction* m_jieri = nullptr;
  QAction* m_calendar = nullptr;
  QAction* m_sysOption = nullptr;
  QAction* m_jieMuBP = nullptr;
  QAction* m_notice = nullptr;
  QAction* m_passSet = nullptr;
  QAction* m_baohu = nullptr;
  QAction* m_bubaohu = nullptr;
  QAction* m_sysm = nullptr;
  QAction* m_about = nullptr;
  QAction* m_history = nullptr;
  QAction* m_exitPro = nullptr;
};

}  // namespace belvane
