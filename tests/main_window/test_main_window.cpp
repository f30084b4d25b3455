/*
 * Drives the main window, form1, over a fake clock, mixer and player and a resolver of declared
 * days off, in a temporary program folder. Each test writes the table and settings files first,
 * calls the fixture's start, then moves time with tick or triggers named actions and compares what
 * the fakes recorded. The checks cover control names and captions, the password and mute settings,
 * days without broadcast, deleting and replanning, the tray icon and menu, Ring now, exit, desktop
 * links, layout, and the first laying out of a program folder.
 */
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTest>
#include <memory>

#include "core/manual_sounds.h"
#include "core/program_folder.h"
#include "fakes/days_off.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_mixer.h"
#include "fakes/fake_player.h"
#include "main_window/main_window.h"
#include "main_window/ring_now_window.h"
#include "support/main_window_fixture.h"
#include "support/temp_program_folder.h"
#include "widgets/message_box.h"

using namespace belvane;

// Serves as a QDesktopServices URL handler, so the test sees which links the window would open and
// no browser starts.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public Q_SLOTS:
  void open(const QUrl& url) { urls.append(url); }
};

namespace {

// Just under a second before the 08:00:00 items; the Time label shows whole seconds only,
// 07:59:59.
const QDateTime kMondayMorning(QDate(2026, 12, 14), QTime(7, 59, 59, 3));

/// A main window over fakes in a prepared program folder; counts what it shows.
struct Fixture : MainWindowFixture {
  // Every fixture starts with the line input muted and routes the window's dialogs and quit into
  // the shown list and the quit counter instead of real windows.
  explicit Fixture(bool tray = true) : MainWindowFixture(kMondayMorning, tray) {
    mixer.muted[kLineInMute] = true;
    // The resolver is built again on each call, so dates put into noBroadcastDays after
    // construction but before start still count.
    services.resolveDay = [this](QDate day) {
      return daysOff(folder.path(),
                     QSet<QDate>(noBroadcastDays.begin(), noBroadcastDays.end()))(day);
    };
    services.showShutdownCountdown = [this] { shown.append("FormOff"); };
    services.showExitCountdown = [this] { shown.append("FormExitDS"); };
    services.showPlayFailure = [this] { shown.append("FormPlayWrong"); };
    services.showMuteQuestion = [this] { shown.append("DlgMute"); };
    services.quit = [this] { ++quits; };
  }
  // Looks up a named child of the window and records a test failure naming the control when none
  // exists.
  template <typename T>
  T* child(const char* name) {
    T* found = window->findChild<T*>(QLatin1String(name));
    if (!found)
      QTest::qFail(qPrintable(QStringLiteral("no control %1").arg(name)), __FILE__, __LINE__);
    return found;
  }
  QAction* action(const char* name) { return child<QAction>(name); }

  // Dates the resolver silences; set them before start so the first plan sees them.
  QList<QDate> noBroadcastDays;
  // Dialog names, in the order the window asked for them.
  QStringList shown;
  int quits = 0;
};

}  // namespace

class TestMainWindow : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void controlsCarryTheirNamesAndCaptions() {
    Fixture f;
    f.folder.writeTable("list.mdb", {makeItem("08:00:00", 5, "Bell")});
    form1& window = f.start();
    QCOMPARE(window.windowTitle(), QString("Belvane"));
    // Each of these must exist as an object name, the handle the other tests use to reach the
    // actions.
    for (const char* name : {"Add", "Del", "Edit", "Mute", "Home", "jieri", "SysOption", "JieMuBP",
                             "notice", "PassSet", "baohu", "bubaohu", "sysm", "about", "ExitPro"}) {
      QVERIFY2(f.action(name), name);
    }
    QCOMPARE(f.action("Add")->text(), QString("Add"));
    QCOMPARE(f.action("Del")->toolTip(), QString("Remove one program item"));
    QCOMPARE(f.action("ExitPro")->text(), QString("Exit"));
    QCOMPARE(f.child<QLabel>("ZBJieMu")->text(), QString("The playing program:none"));
    QCOMPARE(f.child<QLabel>("JiMuBiao")->text(),
             QString("The program table using:the default program table"));
    QCOMPARE(f.child<QLabel>("Time")->text(), QString("07:59:59"));
    QTableView* grid = f.child<QTableView>("DBGrid1");
    QStringList visible, hidden;
    // Walks the columns in visual order, so the lists compare in the order the user sees, and
    // files each heading by whether its logical column is hidden.
    for (int visual = 0; visual < grid->model()->columnCount(); ++visual) {
      const int logical = grid->horizontalHeader()->logicalIndex(visual);
      (grid->isColumnHidden(logical) ? hidden : visible)
          .append(grid->model()->headerData(logical, Qt::Horizontal).toString());
    }
    QCOMPARE(visible, (QStringList{"Title", "Start time", "Duration", "File1", "File2", "File3",
                                   "File4", "Directory", "program source"}));
    // A screen reader reads the hidden columns' headings too: whole words.
    QCOMPARE(hidden, (QStringList{"Shut down after the program is over",
                                  "Play until the current file is over", "Playing sequence"}));
    QCOMPARE(f.child<QLineEdit>("Text2")->accessibleName(), QString("Title"));
    QCOMPARE(grid->model()->rowCount(), 1);
    QCOMPARE(f.child<QLineEdit>("Text2")->text(), QString("Bell"));
    QCOMPARE(f.child<QLineEdit>("text1")->text(), QString("08:00:00"));
  }

  // The rows are a missing file, a file whose first quoted item is empty, and one with a stored
  // value; only the last locks editing.
  void passwordFileLocksEditing_data() {
    QTest::addColumn<QByteArray>("passwordFile");  // empty: no file
    QTest::addColumn<bool>("locked");
    QTest::newRow("no password file") << QByteArray() << false;
    QTest::newRow("empty first item") << QByteArray("\"\"\r\n") << false;
    QTest::newRow("a password") << QByteArray("\"stored\"\r\n") << true;
  }
  void passwordFileLocksEditing() {
    QFETCH(QByteArray, passwordFile);
    QFETCH(bool, locked);
    Fixture f;
    f.folder.writeTable("list.mdb", {makeItem("08:00:00", 5)});
    if (!passwordFile.isEmpty()) f.sysDir.writeRaw("mspw.dll", passwordFile);
    QStringList opened;
    f.services.showCalendar = [&opened] { opened.append("CalendarWindow"); };
    f.start();
    for (const char* name : {"Add", "Edit", "Del", "jieri", "SysOption", "JieMuBP", "notice"}) {
      QVERIFY2(f.action(name)->isEnabled() == !locked, name);
    }
    // bubaohu is enabled exactly when locked, while baohu stays disabled in all three cases.
    QCOMPARE(f.action("bubaohu")->isEnabled(), locked);
    QVERIFY(!f.action("baohu")->isEnabled());
    // The calendar only shows what is declared: a lock leaves it open.
    QAction* calendar = f.action("Calendar");
    QCOMPARE(calendar->text(), QString("Calendar"));
    QVERIFY(calendar->isEnabled());
    calendar->trigger();
    QCOMPARE(opened, QStringList{"CalendarWindow"});
    // PassSet, sysm, ExitPro and Home are not among the actions a lock disables.
    QVERIFY(f.action("PassSet")->isEnabled());
    QVERIFY(f.action("sysm")->isEnabled() && f.action("ExitPro")->isEnabled() &&
            f.action("Home")->isEnabled());
  }

  // Only the exact value 1 disables the Mute action.
  void disableMuteFile_data() {
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("1 disables") << "1" << false;
    QTest::newRow("0 enables") << "0" << true;
    QTest::newRow("anything else enables") << "yes" << true;
  }
  void disableMuteFile() {
    QFETCH(QString, value);
    Fixture f;
    f.folder.writeSettings("disablemute.txt", {value});
    f.mixer.muted[kMasterMute] = true;
    f.start();
    f.window->onActivated();
    QTEST(f.action("Mute")->isEnabled(), "enabled");
    QCOMPARE(f.action("Mute")->text(), QString("Sound"));  // the state's caption either way
    QCOMPARE(f.mixer.calls.first(), QString("mute 8"));    // the line input is silenced first
  }

  // The jierichuli.txt value picks what a day without broadcast does: 1 and 2 show a countdown,
  // and anything else shows nothing.
  void noBroadcastDayActions_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("1 shows the shutdown countdown") << "1" << QStringList{"FormOff"};
    QTest::newRow("2 shows the exit countdown") << "2" << QStringList{"FormExitDS"};
    QTest::newRow("3 stays silent") << "3" << QStringList{};
    QTest::newRow("anything else stays silent") << "9" << QStringList{};
  }
  void noBroadcastDayActions() {
    QFETCH(QString, action);
    Fixture f;
    f.noBroadcastDays = {kMondayMorning.date()};
    f.folder.writeSettings("jierichuli.txt", {action.toLongLong()});
    f.folder.writeTable("list.mdb", {makeItem("08:00:00", 5)});
    f.start();
    QTEST(f.shown, "shown");
    QCOMPARE(f.child<QTableView>("DBGrid1")->model()->rowCount(), 1);  // the day's table is shown
    // Ten seconds from 07:59:59 passes the 08:00:00 item, which must not start on a day off.
    f.tick(10);
    QVERIFY(f.player.started().isEmpty());
  }

  // Bringing the window to the front never restarts the item that plays.
  void activationDoesNotRestartAPlayingItem() {
    Fixture f;
    f.folder.touch("bell.wav");
    ProgramItem item = makeItem("08:00:00", 10, "Bell");
    item.file1 = f.folder.file("bell.wav");
    f.folder.writeTable("list.mdb", {item});
    f.start();
    // Three seconds in, the bell has started; an activation and three more seconds must not add a
    // second start.
    f.tick(3);
    QCOMPARE(f.player.started().size(), 1);
    f.window->onActivated();
    f.tick(3);
    QCOMPARE(f.player.started().size(), 1);
    QCOMPARE(f.child<QLabel>("ZBJieMu")->text(), QString("The playing program:Bell"));

    // A bell that nobody can hear must not look like one that rings.
    Q_EMIT f.player.noAudioOutput("No audio output: no sound card");
    QCOMPARE(f.child<QLabel>("ZBJieMu")->text(), QString("No audio output: no sound card"));
  }

  // Activation asks the mute question only the first time in a run, even though the master is
  // still muted at the second activation.
  void muteQuestionOncePerRunAndTheButtonFollowsItsCaption() {
    Fixture f;
    f.mixer.muted[kMasterMute] = true;
    f.start();
    f.window->onActivated();
    f.window->onActivated();
    QCOMPARE(f.shown, QStringList{"DlgMute"});
    QAction* mute = f.action("Mute");
    QCOMPARE(mute->text(), QString("Sound"));
    QCOMPARE(mute->toolTip(), QString("Click to enable the soundcard"));
    // Triggering acts by the caption, not by reading the mixer: "Sound" unmutes, and the caption
    // then turns to "Mute".
    mute->trigger();
    QVERIFY(!f.mixer.muted[kMasterMute]);
    QCOMPARE(mute->text(), QString("Mute"));
    QCOMPARE(mute->toolTip(), QString("Click to disable the soundcard"));
    f.mixer.muted[kMasterMute] = true;  // muted by another program meanwhile
    mute->trigger();                    // the caption still says "Mute", so it mutes
    QCOMPARE(f.mixer.calls.last(), QString("mute 7"));
    QCOMPARE(mute->text(), QString("Sound"));
  }

  void deleteEmptiesTheTableAndReplansWhenIdle() {
    Fixture f;
    f.folder.touch("a.wav");
    ProgramItem first = makeItem("08:00:00", 5, "First");
    first.file1 = f.folder.file("a.wav");
    ProgramItem second = first;
    second.time = "09:00:00";
    second.title = "Second";
    ProgramItem third = first;
    third.time = "10:00:00";
    third.title = "Third";
    f.folder.writeTable("list.mdb", {first, second, third});
    f.start();
    // With the clock at 07:59:59, the 08:00:00 item is the one planned.
    QCOMPARE(f.window->scheduler().planned().title, QString("First"));
    QTableView* grid = f.child<QTableView>("DBGrid1");
    // The user selects Third; a replan must not move that selection, so Del removes Third and not
    // the planned First.
    grid->selectRow(2);
    f.window->scheduler().replanIfIdle();  // re-reads the table, as every planning pass does
    f.action("Del")->trigger();            // deletes the row the user selected
    QCOMPARE(TableCursor::readRows(f.folder.file("list.mdb"))->last().title, QString("Second"));
    // Deleting the planned First replans to Second, the only row left.
    grid->selectRow(0);
    f.action("Del")->trigger();
    QCOMPARE(f.window->scheduler().planned().title, QString("Second"));
    QCOMPARE(f.child<QTableView>("DBGrid1")->model()->rowCount(), 1);
    QVERIFY(f.action("Del")->isEnabled());
    // Deleting the last row empties the table, disables Del and Edit and stops the start watch, so
    // nothing plays as time passes.
    f.action("Del")->trigger();
    QCOMPARE(TableCursor::readRows(f.folder.file("list.mdb"))->size(), 0);
    QVERIFY(!f.action("Del")->isEnabled());
    QVERIFY(!f.action("Edit")->isEnabled());
    QVERIFY(!f.window->scheduler().startWatchEnabled());
    f.tick(5);
    QVERIFY(f.player.started().isEmpty());
  }

  // The scheduler reads the table for each plan through its own copy: an item
  // that starts and ends, and the next one planned, leave the user's row be.
  void planningNeverMovesTheRowTheUserSelected() {
    Fixture f;
    f.folder.touch("a.wav");
    QList<ProgramItem> rows;
    for (const char* time : {"08:00:00", "08:00:10", "09:00:00"}) {
      ProgramItem item = makeItem(time, 3, QString("at ") + time);
      item.file1 = f.folder.file("a.wav");
      rows << item;
    }
    f.folder.writeTable("list.mdb", rows);
    f.start();
    QTableView* grid = f.child<QTableView>("DBGrid1");
    grid->selectRow(2);
    // The items at 08:00:00 and 08:00:10 last three seconds each; twenty seconds from 07:59:59
    // plays both and plans 09:00:00, while row 2 stays selected throughout.
    f.tick(20);
    QCOMPARE(f.player.started(), QStringList({f.folder.file("a.wav"), f.folder.file("a.wav")}));
    QCOMPARE(f.window->scheduler().planned().title, QString("at 09:00:00"));
    QCOMPARE(grid->currentIndex().row(), 2);
    // The row selected before anything played is still the table's current row and still fills the
    // title field.
    QCOMPARE(f.window->table().current().title, QString("at 09:00:00"));
    QCOMPARE(f.child<QLineEdit>("Text2")->text(), QString("at 09:00:00"));
  }

  void closeHidesIntoTheTrayOrMinimises_data() {
    QTest::addColumn<bool>("tray");
    QTest::newRow("with a notification area") << true;
    QTest::newRow("without one") << false;
  }
  void closeHidesIntoTheTrayOrMinimises() {
    QFETCH(bool, tray);
    Fixture f(tray);
    form1& window = f.start();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // With a tray, closing hides the window; without one it stays visible but minimised; neither
    // case quits.
    window.close();
    QCOMPARE(window.isVisible(), !tray);
    QVERIFY(window.isMinimized() || !window.isVisible());
    QCOMPARE(f.quits, 0);
    // restoreFromTray brings the window back visible and not minimised in both cases.
    window.restoreFromTray();
    QVERIFY(window.isVisible());
    QVERIFY(!window.isMinimized());
  }

  // The tray menu holds what a caretaker reaches for, each entry the very
  // command of the window: stop what plays, sound and stop the alarm, exit.
  void trayMenuCommandsActOnTheBroadcast() {
    Fixture f;
    f.folder.touch("bell.wav");
    ProgramItem bell = makeItem("08:00:00", 10, "Bell");
    bell.file1 = f.folder.file("bell.wav");
    // Bell carries the off flag, so the empty shown list after StopNow shows that a stop by hand
    // raises no countdown.
    bell.off = "1";
    ProgramItem gong = makeItem("08:00:20", 2, "Gong");
    gong.file1 = f.folder.file("bell.wav");
    f.folder.writeTable("list.mdb", {bell, gong});
    f.start();
    QMenu* menu = f.child<QMenu>("TrayMenu");
    QStringList captions;
    for (QAction* action : menu->actions()) {
      if (!action->isSeparator()) captions << action->text();
    }
    QCOMPARE(captions,
             (QStringList{"Show Belvane", "Ring now", "Stop now", "Mute", "Alarm", "Exit"}));
    QCOMPARE(f.window->trayIcon()->contextMenu(), menu);
    QVERIFY(f.window->trayIcon()->toolTip().contains("Next: Bell at 08:00:00"));

    // Two seconds in, Bell plays, and the tooltip names both it and Gong as next.
    f.tick(2);
    QVERIFY(f.window->trayIcon()->toolTip().contains("Playing: Bell"));
    QVERIFY(f.window->trayIcon()->toolTip().contains("Next: Gong at 08:00:20"));
    f.action("StopNow")->trigger();
    QCOMPARE(f.player.fileName(), QString());
    QCOMPARE(f.child<QLabel>("ZBJieMu")->text(), QString("The playing program:none"));
    QCOMPARE(f.shown, QStringList{});  // no power-off countdown for a stop by hand
    QVERIFY(!f.mixer.muted[kMasterMute]);

    // The alarm asks first: No leaves the player stopped, while Yes plays alarm.wav from the
    // program folder and turns the action into its stop.
    QAction* alarm = f.action("Alarm");
    MessageBox::setNextAnswer(QMessageBox::No);
    alarm->trigger();
    QCOMPARE(f.player.fileName(), QString());
    MessageBox::setNextAnswer(QMessageBox::Yes);
    alarm->trigger();
    QCOMPARE(f.player.fileName(), f.folder.file("alarm.wav"));
    QCOMPARE(alarm->text(), QString("Stop the alarm"));
    QVERIFY(f.child<QLabel>("ZBJieMu")->text().startsWith("ALARM"));
    QVERIFY(f.window->trayIcon()->toolTip().contains("ALARM"));
    f.tick(25);  // Gong comes due and is held back
    QCOMPARE(f.player.fileName(), f.folder.file("alarm.wav"));
    // Stopping the alarm clears the player, the caption and the alarm mark in the tooltip.
    alarm->trigger();
    QCOMPARE(f.player.fileName(), QString());
    QCOMPARE(alarm->text(), QString("Alarm"));
    QVERIFY(!f.window->trayIcon()->toolTip().contains("ALARM"));
  }

  // A failure or a silent output shows on the tray icon until the next item
  // starts: the one thing on screen all day.
  void theTrayIconShowsAProblemUntilTheNextItem() {
    Fixture f;
    ProgramItem broken = makeItem("08:00:00", 2, "Broken");
    // missing.wav is never created, so the first item fails when it comes due.
    broken.file1 = f.folder.file("missing.wav");
    ProgramItem bell = makeItem("08:00:05", 2, "Bell");
    bell.file1 = f.folder.touch("bell.wav");
    f.folder.writeTable("list.mdb", {broken, bell});
    f.start();
    // Taken before anything plays; checked only at the end, to show that the quiet tooltip named
    // the first item as next.
    const QString calm = f.window->trayIcon()->icon().name() + f.window->trayIcon()->toolTip();
    f.tick(2);
    QVERIFY(f.window->trayIcon()->toolTip().contains("could not be played"));
    Q_EMIT f.player.noAudioOutput("No audio output: no sound card");
    QVERIFY(f.window->trayIcon()->toolTip().contains("No audio output: no sound card"));
    // audioOutputBack takes the no-output text off; showPlayFailure then raises the failure again
    // just before Bell is due.
    Q_EMIT f.player.audioOutputBack();
    QVERIFY(!f.window->trayIcon()->toolTip().contains("No audio output"));
    f.window->showPlayFailure();
    f.tick(5);  // Bell starts
    QVERIFY(!f.window->trayIcon()->toolTip().contains("could not be played"));
    QVERIFY(f.window->trayIcon()->toolTip().contains("Playing: Bell"));
    QVERIFY(calm.contains("Next: Broken"));
  }

  void ringNowOffersTodaysSoundsAndTheUsersList() {
    Fixture f;
    ProgramItem bell = makeItem("09:00:00", 3, "Bell");
    bell.file1 = f.folder.touch("bell.wav");
    bell.file2 = f.folder.touch("gong.mp3");
    f.folder.writeTable("list.mdb", {bell});
    // A sound outside today's table, meant for the user's own list.
    const QString own = f.folder.touch("mine/fanfare.mp3");
    f.start();
    f.action("RingNow")->trigger();
    RingNowWindow* ringNow = f.window->findChild<RingNowWindow*>("RingNow");
    QVERIFY(ringNow);
    auto entries = [ringNow] {
      QStringList texts;
      for (int row = 0; row < ringNow->choices()->count(); ++row)
        texts << ringNow->choices()->item(row)->text();
      return texts;
    };
    // Today's entries come from the table item, one per file, as title and file name; the user's
    // list follows them.
    QCOMPARE(entries(), (QStringList{"Bell — bell.wav", "Bell — gong.mp3"}));
    ringNow->addToList(own);
    QCOMPARE(entries(), (QStringList{"Bell — bell.wav", "Bell — gong.mp3", "fanfare.mp3"}));
    // addToList saves the list under the program folder, where ringNowList reads it back.
    QCOMPARE(ringNowList(f.folder.path()), QStringList{own});
    // ringChosen plays the selected entry, here the one just added.
    QVERIFY(ringNow->ringChosen());
    QCOMPARE(f.player.fileName(), own);

    // Removing a table entry is refused, so the count stays at three.
    ringNow->choices()->setCurrentRow(0);
    ringNow->removeChosenFromList();  // today's sounds belong to the table
    QCOMPARE(entries().size(), 3);
    ringNow->choices()->setCurrentRow(2);
    ringNow->removeChosenFromList();
    QCOMPARE(ringNowList(f.folder.path()), QStringList{});

    // With gong.mp3 deleted, ringing its entry fails and explains why in a message box, answered
    // with Ok.
    QFile::remove(f.folder.file("gong.mp3"));
    ringNow->choices()->setCurrentRow(1);
    MessageBox::setNextAnswer(QMessageBox::Ok);
    QVERIFY(!ringNow->ringChosen());
    QVERIFY(MessageBox::lastText().contains("there is no file"));
  }

  void exitAsksFirst() {
    Fixture f;
    f.start();
    MessageBox::setNextAnswer(QMessageBox::No);
    // No keeps the program running; only Yes calls quit.
    f.action("ExitPro")->trigger();
    QCOMPARE(MessageBox::lastText(), QString("Do you really want to end the broadcast?"));
    QCOMPARE(f.quits, 0);
    MessageBox::setNextAnswer(QMessageBox::Yes);
    f.action("ExitPro")->trigger();
    QCOMPARE(f.quits, 1);
  }

  void homeAndManualOpenThroughTheDesktop() {
    Fixture f;
    f.start();
    UrlCatcher catcher;
    // Handlers for https and file catch Home and sysm in that order, and they are removed before
    // the checks.
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    f.action("Home")->trigger();
    f.action("sysm")->trigger();
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("file");
    QCOMPARE(catcher.urls.size(), 2);
    QCOMPARE(catcher.urls[0].scheme(), QString("https"));
    QCOMPARE(catcher.urls[1], QUrl::fromLocalFile(f.folder.file("readme.htm")));
    QVERIFY(QFileInfo(f.folder.file("readme.htm")).size() > 1000);  // the manual is installed
  }

  void doubleClickUnderProtectionExplains() {
    Fixture f;
    f.sysDir.writeRaw("mspw.dll", "\"stored\"\r\n");
    f.folder.writeTable("list.mdb", {makeItem("08:00:00", 5)});
    f.start();
    MessageBox::setNextAnswer(QMessageBox::Ok);
    // With a stored password, a double-click on the grid explains the lock in a message box.
    f.window->onGridDoubleClicked();
    QCOMPARE(MessageBox::lastText(), QString("Please disable the password protection first!"));
  }

  void arrangeControlsNeverGoesNegative() {
    Fixture f;
    form1& window = f.start();
    // A window too small for its margins must still leave the table frame with a size of zero or
    // more.
    window.resize(20, 20);
    window.ArrangeControls();
    const QFrame* frame = f.child<QFrame>("FrameBiao");
    QVERIFY(frame->width() >= 0 && frame->height() >= 0);
    window.resize(800, 600);
    window.ArrangeControls();
    QCOMPARE(frame->x(), 80 / 15);
    // At 800 pixels wide the frame spans more than 700 of them.
    QVERIFY(frame->width() > 700);
  }

  void firstStartLaysOutTheProgramFolderWithoutTouchingFiles() {
    TempProgramFolder folder;
    // jierichuli.txt is written before setup; its first item still reads 1 afterwards, so setup
    // adds the missing files without overwriting this one.
    folder.writeSettings("jierichuli.txt", {qint64(1)});
    QVERIFY(layOutProgramFolder(folder.path()).isEmpty());
    for (const char* name :
         {"list.mdb", "listjmmod.mdb", "listtemp.mdb", "BoFangZhouQi.txt", "jieri.txt",
          "xingqi.txt", "nnyx.txt", "disablemute.txt", "mod.wav", "alarm.wav", "readme.htm"}) {
      QVERIFY2(QFileInfo::exists(folder.file(name)), name);
    }
    // listjmmod.mdb must be a readable program table, while jieri.txt is created empty.
    QVERIFY(TableCursor::isProgramTable(folder.file("listjmmod.mdb")));
    QCOMPARE(SettingsFile::readFirstItem(folder.file("jierichuli.txt")), QString("1"));
    QCOMPARE(QFileInfo(folder.file("jieri.txt")).size(), 0);
    QCOMPARE(QFileInfo(folder.file("mod.wav")).size(), 44 + 8820);
    QCOMPARE(QFileInfo(folder.file("alarm.wav")).size(), 44 + 2 * 44100 * 2);
  }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
