/*
 * The main window shows the current program table in a grid, the broadcast state in a status bar
 * and tray icon, and the commands that edit the table or control the broadcast. It either runs its
 * own Scheduler, wrapped in a SchedulerControl, or shows a remote schedule. Commands and state
 * queries go through m_control, while ticking and start-up use the local scheduler when there is
 * one. The constructor builds the controls, and startUp() must follow to fill captions, read
 * settings, load the table and start the ticker. Dialogs open through optional callbacks in
 * MainWindowServices, and closing only hides the window until endProgram().
 */
#include "main_window/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include "core/broadcast_start.h"
#include "core/clock.h"
#include "core/mixer.h"
#include "core/player.h"
#include "core/program_folder.h"
#include "core/program_table_model.h"
#include "core/scheduler_control.h"
#include "core/settings_file.h"
#include "core/text_table.h"
#include "main_window/ring_now_window.h"
#include "platform/second_ticker.h"
#include "widgets/message_box.h"

Q_LOGGING_CATEGORY(lcMainWindow, "belvane.mainwindow")

namespace belvane {
namespace {

// The status bar's panels share its width 3:3:1:1.
constexpr int kStatusBarShares = 8;

// Sizes below are given in twips and turned into pixels at 15 twips each; for example, 900 twips
// are 60 pixels.
constexpr int kTwipsPerPixel = 15;
// Twelve field slots, 0 to 11; each gets one hidden line edit.
constexpr int kFieldSlots[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

QIcon themedIcon(const QWidget* widget, const char* themeName, QStyle::StandardPixmap fallback) {
  // Uses the desktop theme's icon when the theme has one, otherwise the style's standard icon.
  return QIcon::fromTheme(QLatin1String(themeName), widget->style()->standardIcon(fallback));
}

}  // namespace

form1::form1(MainWindowServices services, QWidget* parent)
    : QMainWindow(parent), m_services(std::move(services)) {
  setObjectName(QStringLiteral("form1"));
  // With a remote schedule no Scheduler is made and m_scheduler stays null; startUp and the ticker
  // tell the two modes apart by that.
  if (m_services.remoteSchedule) {
    m_control = m_services.remoteSchedule;
  } else {
    m_scheduler =
        std::make_unique<Scheduler>(*m_services.clock, *m_services.player, *m_services.mixer, *this,
                                    m_services.programFolder, this);
    if (m_services.resolveDay) m_scheduler->setDayResolver(m_services.resolveDay);
    m_localControl = std::make_unique<SchedulerControl>(*m_scheduler, m_services.programFolder);
    m_control = m_localControl.get();
  }
  // quit() would ask every window to close, and any one of them may refuse.
  if (!m_services.quit) m_services.quit = [] { QCoreApplication::exit(0); };
  // The message shows in the playing panel and stays in m_problem until audio returns or a new
  // item starts.
  connect(m_services.player, &Player::noAudioOutput, this, [this](const QString& message) {
    showPlayingProgram(message);
    m_problem = message;
    showBroadcastState();
  });
  connect(m_services.player, &Player::audioOutputBack, this, [this] {
    m_problem.clear();
    showBroadcastState();
  });
  buildControls();
  // Set after buildControls, because showBroadcastState uses the actions and panels made there.
  m_control->setStateListener([this] { showBroadcastState(); });
  // 10050 / 15 = 670 pixels wide and 7230 / 15 = 482 pixels high.
  resize(10050 / kTwipsPerPixel, 7230 / kTwipsPerPixel);
}

form1::~form1() = default;

bool form1::NoBroadcastToday() const { return m_control->noBroadcastToday(); }

void form1::buildControls() {
  setWindowIcon(themedIcon(this, "audio-volume-high", QStyle::SP_MediaVolume));

  m_toolBar = addToolBar(QString());
  m_toolBar->setObjectName(QStringLiteral("TB"));
  m_toolBar->setMovable(false);
  m_toolBar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  // Tools are made without text; setCaptions or the lines just below give their captions.
  auto addTool = [this](const char* key, const char* theme, QStyle::StandardPixmap fallback) {
    QAction* action = m_toolBar->addAction(themedIcon(this, theme, fallback), QString());
    action->setObjectName(QLatin1String(key));
    return action;
  };
  m_add = addTool("Add", "list-add", QStyle::SP_FileDialogNewFolder);
  m_del = addTool("Del", "list-remove", QStyle::SP_TrashIcon);
  m_edit = addTool("Edit", "document-edit", QStyle::SP_FileDialogDetailedView);
  m_mute = addTool("Mute", "media-playback-stop", QStyle::SP_MediaStop);
  m_home = addTool("Home", "go-home", QStyle::SP_DirHomeIcon);
  m_stopNow = addTool("StopNow", "process-stop", QStyle::SP_BrowserStop);
  m_ringNow = addTool("RingNow", "audio-volume-high", QStyle::SP_MediaVolume);
  m_alarm = addTool("Alarm", "dialog-warning", QStyle::SP_MessageBoxWarning);
  m_stopNow->setText(LoadText(21020));
  m_stopNow->setToolTip(LoadText(21021));
  m_ringNow->setText(LoadText(21022));
  m_ringNow->setToolTip(LoadText(21023));
  connect(m_stopNow, &QAction::triggered, this, &form1::stopNow);
  connect(m_ringNow, &QAction::triggered, this, &form1::openRingNow);
  connect(m_alarm, &QAction::triggered, this, &form1::toggleAlarm);
  connect(m_add, &QAction::triggered, this, &form1::addItem);
  connect(m_edit, &QAction::triggered, this, &form1::editSelectedItem);
  connect(m_del, &QAction::triggered, this, &form1::deleteSelectedItem);
  connect(m_mute, &QAction::triggered, this, &form1::toggleMute);
  connect(m_home, &QAction::triggered, this, &form1::openHome);

  QMenuBar* bar = menuBar();
  // Most menu-bar entries are plain actions; only the password and help entries are menus.
  auto addMenuAction = [this](QWidget* menu, const char* name) {
    auto* action = new QAction(this);
    action->setObjectName(QLatin1String(name));
    menu->addAction(action);
    return action;
  };
  m_jieri = addMenuAction(bar, "jieri");
  // It only shows what is declared, so a password lock leaves it open.
  m_calendar = addMenuAction(bar, "Calendar");
  m_calendar->setText(LoadText(24001));
  m_sysOption = addMenuAction(bar, "SysOption");
  m_jieMuBP = addMenuAction(bar, "JieMuBP");
  m_notice = addMenuAction(bar, "notice");
  m_passwordMenu = bar->addMenu(QString());
  m_passwordMenu->setObjectName(QStringLiteral("PassWord"));
  m_passSet = addMenuAction(m_passwordMenu, "PassSet");
  m_baohu = addMenuAction(m_passwordMenu, "baohu");
  m_bubaohu = addMenuAction(m_passwordMenu, "bubaohu");
  m_helpMenu = bar->addMenu(QString());
  m_helpMenu->setObjectName(QStringLiteral("help"));
  m_sysm = addMenuAction(m_helpMenu, "sysm");
  m_history = addMenuAction(m_helpMenu, "history");
  m_history->setText(LoadText(23001));
  m_about = addMenuAction(m_helpMenu, "about");
  m_exitPro = addMenuAction(bar, "ExitPro");
  connect(m_sysm, &QAction::triggered, this, &form1::openManual);
  connect(m_about, &QAction::triggered, this, [this] {
    if (m_services.showAbout) m_services.showAbout();
  });
  connect(m_exitPro, &QAction::triggered, this, &form1::confirmExit);
  // Takes a pointer to a member of MainWindowServices. The callback is looked up when the action
  // fires, so an unset one is skipped then.
  auto forward = [this](QAction* action, std::function<void()> MainWindowServices::*show) {
    connect(action, &QAction::triggered, this, [this, show] {
      if (m_services.*show) (m_services.*show)();
    });
  };
  forward(m_jieri, &MainWindowServices::showHoliday);
  forward(m_sysOption, &MainWindowServices::showOptions);
  forward(m_passSet, &MainWindowServices::showSetPassword);
  forward(m_bubaohu, &MainWindowServices::showLogin);
  forward(m_jieMuBP, &MainWindowServices::showArrangement);
  forward(m_notice, &MainWindowServices::showRecorder);
  forward(m_history, &MainWindowServices::showHistory);
  forward(m_calendar, &MainWindowServices::showCalendar);
  connect(m_baohu, &QAction::triggered, this, &form1::enableProtection);

  auto* central = new QWidget(this);
  setCentralWidget(central);
  m_frame = new QFrame(central);
  m_frame->setObjectName(QStringLiteral("FrameBiao"));
  m_frame->setFrameShape(QFrame::StyledPanel);
  m_grid = new QTableView(m_frame);
  m_grid->setObjectName(QStringLiteral("DBGrid1"));
  m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
  // The model is built over m_table, the same table whose cursor the window moves and edits.
  m_model = new ProgramTableModel(m_table, this);
  m_grid->setModel(m_model);
  m_grid->horizontalHeader()->moveSection(1, 0);  // the title comes first
  for (int hidden : {3, 10, 11}) m_grid->setColumnHidden(hidden, true);
  connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          &form1::syncCursorToSelection);
  connect(m_grid, &QTableView::doubleClicked, this, &form1::onGridDoubleClicked);

  // The bound fields of the current row, which other windows read and write.
  for (int slot : kFieldSlots) {
    auto* field = new QLineEdit(central);
    // Slot 0 is named text1, and slot n is named Text(n+1) otherwise; for example, slot 1 gives
    // Text2.
    field->setObjectName(slot == 0 ? QStringLiteral("text1")
                                   : QStringLiteral("Text%1").arg(slot + 1));
    field->setAccessibleName(ProgramTableModel::heading(slot));
    // Hidden: they only carry the current row's values for other windows.
    field->hide();
    m_fields.append(field);
  }

  // The stretches 3, 3, 1 and 1 below make the shares that add up to kStatusBarShares.
  auto addPanel = [this](const char* key, int stretch) {
    auto* panel = new QLabel(this);
    panel->setObjectName(QLatin1String(key));
    statusBar()->addWidget(panel, stretch);
    return panel;
  };
  m_tablePanel = addPanel("JiMuBiao", 3);
  m_playingPanel = addPanel("ZBJieMu", 3);
  m_datePanel = addPanel("Date", 1);
  m_timePanel = addPanel("Time", 1);
  statusBar()->setObjectName(QStringLiteral("SBar"));

  if (m_services.trayAvailable) {
    m_tray = new QSystemTrayIcon(windowIcon(), this);
    m_tray->setObjectName(QStringLiteral("cSysTray"));
    connect(m_tray, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
              // A single or double click restores the window; the context click opens the tray
              // menu instead.
              if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                restoreFromTray();
            });
    m_trayMenu = new QMenu(this);
    m_trayMenu->setObjectName(QStringLiteral("TrayMenu"));
    m_showWindow = new QAction(LoadText(21028), this);
    m_showWindow->setObjectName(QStringLiteral("ShowWindow"));
    connect(m_showWindow, &QAction::triggered, this, &form1::restoreFromTray);
    // These are the same action objects as on the toolbar, so text, icon and enabled state match
    // in both places.
    for (QAction* action : {m_showWindow, m_ringNow, m_stopNow, m_mute, m_alarm}) {
      m_trayMenu->addAction(action);
    }
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(m_exitPro);
    m_tray->setContextMenu(m_trayMenu);
  }
}

void form1::setCaptions() {
  setWindowTitle(LoadText(1001));
  if (m_tray) m_tray->setToolTip(LoadText(1001));
  m_jieri->setText(LoadText(1018));
  m_sysOption->setText(LoadText(1019));
  m_jieMuBP->setText(LoadText(1020));
  m_notice->setText(LoadText(1021));
  m_passwordMenu->setTitle(LoadText(1022));
  m_passSet->setText(LoadText(1023));
  m_baohu->setText(LoadText(1024));
  m_bubaohu->setText(LoadText(1025));
  m_helpMenu->setTitle(LoadText(1029));
  m_sysm->setText(LoadText(1030));
  m_about->setText(LoadText(1031));
  m_exitPro->setText(LoadText(1032));
  m_add->setText(LoadText(1034));
  m_del->setText(LoadText(1035));
  m_edit->setText(LoadText(1036));
  m_home->setText(LoadText(1037));
  m_add->setToolTip(LoadText(1038));
  m_del->setToolTip(LoadText(1039));
  m_edit->setToolTip(LoadText(1040));
  m_home->setToolTip(LoadText(1041));
}

void form1::startUp() {
  setCaptions();
  ArrangeControls();
  m_playingPanel->setText(LoadText(1033));
  const QString folder = m_services.programFolder;
  // Mute is offered unless the file's first item is exactly "1".
  m_mute->setEnabled(SettingsFile::readFirstItem(
                         joinPath(folder, QLatin1String(kDisableMuteFile))) != QLatin1String("1"));
  const QString passwordFile = joinPath(m_services.sysDir, QLatin1String(kPasswordFileName));
  // Any stored password turns protection on at start.
  setProtection(!SettingsFile::readFirstItem(passwordFile).isEmpty());
  // Without a password, neither the protect nor the unprotect command is offered.
  if (!protectionOn()) {
    m_baohu->setEnabled(false);
    m_bubaohu->setEnabled(false);
  }
  if (m_scheduler) {
    startLocalBroadcast();
  } else {
    // The service broadcasts; this window only shows its table and state.
    m_holidayAction = SettingsFile::readFirstItem(
        joinPath(folder, QLatin1String(kHolidayActionFile)), QStringLiteral("3"));
    m_table.setDatabaseName(m_control->tablePath());
    m_table.refresh();
    reloadGrid();
  }
  updateClockPanels();
  // The tray menu offers it before the window was ever shown.
  setMuteButtonState(m_services.mixer->IsLineMuted(kMasterMute));
  showBroadcastState();
  if (m_tray) m_tray->show();
  // Without runTimers nothing ticks: no scheduling, no clock and no watch for a new table.
  if (m_services.runTimers) {
    m_ticker = std::make_unique<SecondTicker>();
    connect(m_ticker.get(), &SecondTicker::tick, this, [this] {
      if (m_scheduler) m_scheduler->tick();
      // Nobody sees the clock of a window hidden in the notification area or
      // minimised; painting it every second would be most of what the idle
      // program costs. It is brought up to date when the window comes back.
      if (isVisible() && !isMinimized()) updateClockPanels();
      // A new day may bring another table.
      if (m_control->tablePath() != m_table.databaseName()) showScheduleTable();
    });
    m_ticker->start();
    // As soon as the event loop runs: an item under way is heard at once.
    if (m_scheduler) QTimer::singleShot(0, this, [this] { m_scheduler->joinItemUnderWay(); });
  }
}

void form1::startLocalBroadcast() {
  // The result carries the holiday action and what to do on a day without broadcast, which picks a
  // countdown below.
  const BroadcastStart start =
      startBroadcast(*m_scheduler, *m_services.mixer, m_services.programFolder);
  m_holidayAction = start.holidayAction;
  m_table.setDatabaseName(m_scheduler->tablePath());
  m_table.refresh();
  if (start.action == NoBroadcastAction::Shutdown && m_services.showShutdownCountdown) {
    m_services.showShutdownCountdown();
  } else if (start.action == NoBroadcastAction::Exit && m_services.showExitCountdown) {
    m_services.showExitCountdown();
  }
  reloadGrid();
  // The day watch is switched on last, after the grid shows the first table.
  m_scheduler->setDayWatchEnabled(true);
}

void form1::showScheduleTable() {
  m_table.setDatabaseName(m_control->tablePath());
  m_table.refresh();
  reloadGrid();
}

void form1::bindTable(const QString& path) {
  m_control->useTable(path);
  showScheduleTable();
}

void form1::releaseTable() { m_table.close(); }

void form1::restartSchedule() { m_control->restartSchedule(); }

void form1::reloadGrid() {
  m_model->reload();
  // Selecting row 0 moves m_table's cursor through currentRowChanged; the fields are filled below
  // in any case, also for an empty table.
  if (m_model->rowCount() > 0) m_grid->selectRow(0);
  showCurrentRowInFields();
}

void form1::ArrangeControls() {
  // The window's inner area holds the toolbar at its top and the status
  // bar at its bottom; the frame sits between them.
  QWidget* central = centralWidget();
  if (!central) return;
  const int innerWidth = width();
  const int innerHeight = height() - (menuBar()->isVisible() ? menuBar()->height() : 0);
  // For example, a 40-pixel toolbar gives 60 - 40 = 20; a taller toolbar gives a negative top,
  // which is clamped to 0 below.
  const int top = 900 / kTwipsPerPixel - m_toolBar->height();
  const int frameWidth = std::max(0, innerWidth - 160 / kTwipsPerPixel);
  // Leaves 1300 twips (86 pixels) of the inner height for the bars, and never reaches past the
  // central widget; both results are clamped at 0.
  const int frameHeight = std::max(
      0, std::min(innerHeight - 1300 / kTwipsPerPixel, central->height() - std::max(0, top)));
  m_frame->setGeometry(80 / kTwipsPerPixel, std::max(0, top), frameWidth, frameHeight);
  m_grid->setGeometry(30 / kTwipsPerPixel, 120 / kTwipsPerPixel,
                      std::max(0, frameWidth - 60 / kTwipsPerPixel),
                      std::max(0, frameHeight - 200 / kTwipsPerPixel));
}

void form1::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  // A minimised window has no useful size; the layout waits until it is restored.
  if (isMinimized()) return;
  ArrangeControls();
  fixClockPanelSizes();
}

void form1::fixClockPanelSizes() {
  // A label of fixed size changes its text without laying the window out
  // again, which the clock does every second. The two clock panels keep
  // their share of the status bar (one eighth each) from resize to resize.
  const int width = statusBar()->width() / kStatusBarShares;
  for (QLabel* panel : {m_datePanel, m_timePanel}) {
    panel->setFixedSize(width, panel->sizeHint().height());
  }
}

void form1::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::WindowStateChange && isMinimized() && m_tray) {
    // Without a notification area the window stays on the task bar, so that
    // it can always be reached.
    hide();
  } else if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
    onActivated();
  }
  // Brings the clock up to date after a restore, because the ticker skips it while the window is
  // minimised.
  if (event->type() == QEvent::WindowStateChange && !isMinimized()) updateClockPanels();
}

void form1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  updateClockPanels();
}

void form1::closeEvent(QCloseEvent* event) {
  // m_exiting is set only by endProgram; only then is the table closed and the window really
  // closed.
  if (m_exiting) {
    m_table.close();
    event->accept();
    return;
  }
  // Any other close, such as the title bar button, minimises the window and hides it when there is
  // a tray icon; the broadcast goes on.
  event->ignore();
  showMinimized();
  if (m_tray) hide();
}

void form1::onActivated() {
  // Bringing the window to the front never restarts the item that plays.
  updateEditingButtons();
  if (m_services.mixer->IsLineMuted(kMasterMute)) {
    setMuteButtonState(true);
    // The flag keeps the mute question from coming back on each later activation.
    if (!DlgMuteHaveShow) {
      showMuteQuestion();
      DlgMuteHaveShow = true;
    }
  } else {
    setMuteButtonState(false);
  }
}

void form1::updateEditingButtons() {
  // Only disables; the enable helpers turn the commands back on.
  if (m_table.RecordCount() == 0) {
    m_edit->setEnabled(false);
    m_del->setEnabled(false);
  }
}

void form1::setMuteButtonState(bool muted) {
  m_mute->setText(LoadText(muted ? 1042 : 1044));
  m_mute->setToolTip(LoadText(muted ? 1043 : 1045));
  m_mute->setIcon(muted ? themedIcon(this, "media-playback-start", QStyle::SP_MediaPlay)
                        : themedIcon(this, "media-playback-stop", QStyle::SP_MediaStop));
}

void form1::setProtection(bool on) {
  for (QAction* action :
       {m_jieri, m_sysOption, m_jieMuBP, m_notice, m_baohu, m_add, m_edit, m_del}) {
    action->setEnabled(!on);
  }
  m_bubaohu->setEnabled(on);
}

// Protection is read off the unprotect action: enabled means on.
bool form1::protectionOn() const { return m_bubaohu->isEnabled(); }

void form1::setEditingMenus(bool enabled) {
  for (QAction* action : {m_jieri, m_sysOption, m_jieMuBP, m_notice, m_add}) {
    action->setEnabled(enabled);
  }
}

void form1::enableProtection() {
  setProtection(true);
  MessageBox::information(this, LoadText(1011));
}

void form1::protectionDisabled() {
  setEditingMenus(true);
  m_baohu->setEnabled(true);
  m_bubaohu->setEnabled(false);
  enableEditingIfRows();
}

void form1::passwordChanged(bool stored) {
  // A stored password only offers protection; it does not switch it on.
  if (stored) {
    m_baohu->setEnabled(true);
    return;
  }
  m_baohu->setEnabled(false);
  m_bubaohu->setEnabled(false);
  setEditingMenus(true);
  enableEditingIfRows();
}

bool form1::protectionCommandEnabled() const { return m_baohu->isEnabled(); }

void form1::enableEditingIfRows() {
  // Edit and delete follow whether the cursor stands on a row, that is, whether the position is in
  // [0, RecordCount).
  const bool current = m_table.position() >= 0 && m_table.position() < m_table.RecordCount();
  m_del->setEnabled(current);
  m_edit->setEnabled(current);
}

void form1::enableEditingIfAnyRow() {
  if (m_table.RecordCount() > 0) {
    m_del->setEnabled(true);
    m_edit->setEnabled(true);
  }
}

void form1::setMuteButtonDisabled(bool disabled) { m_mute->setEnabled(!disabled); }

void form1::selectDayTableAndReload() {
  m_control->selectDayTable();
  showScheduleTable();
}

void form1::updateClockPanels() {
  const QDateTime now = m_services.clock->now();
  // The date is in the locale's short format; the time is always 24-hour HH:mm:ss.
  m_datePanel->setText(QLocale().toString(now.date(), QLocale::ShortFormat));
  m_timePanel->setText(now.time().toString(QStringLiteral("HH:mm:ss")));
}

void form1::showTableName(const QString& text) { m_tablePanel->setText(text); }

void form1::showPlayingProgram(const QString& text) { m_playingPanel->setText(text); }

void form1::showMuteQuestion() {
  if (m_services.showMuteQuestion) m_services.showMuteQuestion();
}

void form1::showShutdownCountdown() {
  if (m_services.showShutdownCountdown) m_services.showShutdownCountdown();
}

void form1::showProblem(const QString& text) {
  showPlayingProgram(text);
  m_problem = text;
  showBroadcastState();
}

void form1::showPlayFailure() {
  if (m_services.showPlayFailure) m_services.showPlayFailure();
  m_problem = LoadText(23018);
  showBroadcastState();
}

void form1::syncCursorToSelection() {
  const QModelIndex current = m_grid->currentIndex();
  // With no current index the cursor moves to -1, off every row.
  m_table.moveTo(current.isValid() ? current.row() : -1);
  showCurrentRowInFields();
}

void form1::showCurrentRowInFields() {
  const ProgramItem row = m_table.current();
  for (int slot : kFieldSlots) m_fields[slot]->setText(row.field(slot));
}

bool form1::moveToSelectedRow() {
  const QModelIndex selected = m_grid->currentIndex();
  // moveTo runs only for a valid index, so an empty selection leaves the cursor where it was.
  return selected.isValid() && m_table.moveTo(selected.row());
}

void form1::deleteSelectedItem() {
  if (!moveToSelectedRow()) return;
  if (!m_table.Delete()) {
    qCWarning(lcMainWindow).noquote() << "delete failed:" << m_table.lastError();
  }
  m_table.refresh();
  reloadGrid();
  if (m_table.RecordCount() == 0) {
    m_del->setEnabled(false);
    m_edit->setEnabled(false);
  }
  // A deleted item that was planned next must not ring.
  m_control->replanIfIdle();
}

void form1::toggleMute() {
  // Compares against the caption that setMuteButtonState(true) sets: any other text means not
  // muted, so this mutes.
  if (m_mute->text() != LoadText(1042)) {
    m_services.mixer->MuteLine(kMasterMute);
    setMuteButtonState(true);
  } else {
    m_services.mixer->UnmuteLine(kMasterMute);
    setMuteButtonState(false);
  }
}

void form1::stopNow() { m_control->stopNow(); }

RingNowWindow* form1::openRingNow() {
  return m_ringNowWindow.show(
      [this] { return new RingNowWindow(*m_control, m_services.programFolder, this); });
}

void form1::toggleAlarm() {
  // A sounding alarm is stopped without a question; starting one needs a yes.
  if (!m_control->state().alarm.isEmpty()) {
    m_control->stopNow();
    return;
  }
  if (MessageBox::askYesNo(this, LoadText(21027))) m_control->startAlarm();
}

void form1::showBroadcastState() {
  const ScheduleControl::State state = m_control->state();
  // A problem is shown until the next item starts.
  if (!state.playing.isEmpty() && state.playing != m_lastPlaying) m_problem.clear();
  // Remembered so that the next call can tell a new item from the same one still playing.
  m_lastPlaying = state.playing;
  const bool alarm = !state.alarm.isEmpty();
  m_alarm->setText(LoadText(alarm ? 21026 : 21024));
  m_alarm->setToolTip(LoadText(alarm ? 21026 : 21025));
  // Plain to see from across the room while it sounds.
  m_playingPanel->setStyleSheet(alarm ? QStringLiteral("color: white; background: #c00000; "
                                                       "font-weight: bold;")
                                      : QString());
  // Without a tray icon, only the toolbar and the playing panel show the state.
  if (!m_tray) return;
  QStringList lines{LoadText(1001)};
  if (alarm) {
    lines << LoadText(21016);
  } else {
    if (!state.playing.isEmpty()) lines << LoadText(21017).arg(state.playing);
    // Shows the next item's title and start time, or the 21019 text when there is no valid next
    // start.
    lines << (state.nextStart.isValid()
                  ? LoadText(21018).arg(state.nextTitle,
                                        state.nextStart.toString(QStringLiteral("HH:mm:ss")))
                  : LoadText(21019));
  }
  if (!m_problem.isEmpty()) lines << m_problem;
  m_tray->setToolTip(lines.join(QLatin1Char('\n')));
  // A warning icon while an alarm sounds or a problem stands.
  m_tray->setIcon(alarm || !m_problem.isEmpty()
                      ? style()->standardIcon(QStyle::SP_MessageBoxWarning)
                      : windowIcon());
}

void form1::openHome() { QDesktopServices::openUrl(QUrl(QLatin1String(kWebSite))); }

void form1::openManual() {
  QDesktopServices::openUrl(
      QUrl::fromLocalFile(joinPath(m_services.programFolder, QLatin1String(kManualFileName))));
}

void form1::confirmExit() {
  if (MessageBox::askYesNo(this, LoadText(1017))) endProgram();
}

void form1::endProgram() {
  // Set before quit, so that any closeEvent from here on accepts instead of minimising.
  m_exiting = true;
  m_table.close();
  m_services.quit();
}

void form1::onGridDoubleClicked() {
  // With no current row there is nothing to edit.
  if (m_table.position() < 0) return;
  if (protectionOn()) {
    MessageBox::information(this, LoadText(1010));
    return;
  }
  editSelectedItem();
}

void form1::addItem() {
  // false here; editSelectedItem passes true once the cursor is on the selected row.
  if (m_services.openItemEditor) m_services.openItemEditor(*this, false);
}

void form1::editSelectedItem() {
  if (!m_services.openItemEditor || !moveToSelectedRow()) return;
  m_services.openItemEditor(*this, true);
}

void form1::editorChangedTable() {
  m_table.refresh();
  reloadGrid();
  // Edit and delete come back only when rows exist and protection is off; updateEditingButtons
  // then disables them for an empty table.
  if (m_table.RecordCount() > 0 && !protectionOn()) {
    m_edit->setEnabled(true);
    m_del->setEnabled(true);
  }
  updateEditingButtons();
}

void form1::editorFinished() {
  // Re-planned whatever the edit was, so that a moved or deleted item does
  // not ring at its old time from the scheduler's copy.
  m_control->replanIfIdle();
}

void form1::restoreFromTray() {
  // showNormal undoes both hiding and minimising before the window is raised.
  showNormal();
  raise();
  activateWindow();
}

}  // namespace belvane
