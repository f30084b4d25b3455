/*
 * Exercises the two arrangement windows, by date and by weekday, through their widgets on top of
 * ArrangementFixture, which runs the main window over fakes. Buttons are pressed by object name,
 * with the next message box answered Ok. The checks cover captions and grid columns, the buttons
 * each table state enables, how day keys become file names, when the working copy listjm.mdb is
 * loaded, and how saves and deletes reach the main window's table and schedule. They also cover
 * what a failed save leaves behind, how the item editor locks the window, the layout under
 * resizing, and how ArrangementWindows picks a window from the cycle file.
 */
#include <QAccessible>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>

#include "arrangement_fixture.h"
#include "core/sqlite_handle.h"

using namespace belvane;

namespace {

/// The two windows as rows of a data table.
void bothCycles() {
  // Shared _data function: each test that uses it runs once for each window.
  QTest::addColumn<bool>("weekly");
  QTest::newRow("by date") << false;
  QTest::newRow("by weekday") << true;
}

// Expected enabled state of New, Delete, Save, Save as templet and Add; the last flag covers both
// the item delete and the Edit buttons.
struct Enabled {
  bool newTable, deleteTable, save, saveAsTemplet, add, items;
};

}  // namespace

// Registered so the struct can serve as a QTest data column.
Q_DECLARE_METATYPE(Enabled)

class TestArrangementWindows : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Set before each test function, so a message raised before any press() is answered as well.
  void init() { MessageBox::setNextAnswer(QMessageBox::Ok); }

  void opensWithCaptionsAndTheGridColumnsInOrder() {
    ArrangementFixture f;
    ArrangementWindow& form = f.open();
    QCOMPARE(form.windowTitle(), QString("Program arrangement"));
    // The window must report the Window accessible role.
    QCOMPARE(QAccessible::queryAccessibleInterface(&form)->role(), QAccessible::Window);
    QCOMPARE(f.control<QGroupBox>("Frame1")->title(), QString("Program table"));
    QCOMPARE(f.control<QGroupBox>("Frame2")->title(), QString("Program item"));
    // Label1's buddy is the date picker, so the label's mnemonic moves focus there.
    QCOMPARE(f.control<QLabel>("Label1")->buddy(), f.control<QWidget>("DTPicker1"));
    QCOMPARE(f.control<QPushButton>("CmdSaveAsMod")->text(), QString("Save as templet"));
    QCOMPARE(f.control<QPushButton>("CmdMoRenJM")->text(), QString("Default program table"));
    QCOMPARE(f.control<QPushButton>("CmdModJM")->text(), QString("Edit"));
    QVERIFY(f.control<QDateEdit>("DTPicker1")->calendarPopup());
    QCOMPARE(f.control<QDateEdit>("DTPicker1")->date(), kToday);
    auto* grid = f.control<QTableView>("DBGrid1");
    QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
    QStringList headings;
    // Headings are read in visual order through logicalIndex, so a column moved in the header
    // counts at its shown position.
    for (int visual = 0; visual < 12; ++visual) {
      const int logical = grid->horizontalHeader()->logicalIndex(visual);
      headings.append(grid->model()->headerData(logical, Qt::Horizontal).toString());
    }
    QCOMPARE(headings,
             (QStringList{"Title", "Start time", "Duration", "off", "program source", "File1",
                          "File2", "File3", "File4", "Directory", "WaitToEnd", "BFSX"}));
    // These text fields exist but must stay hidden.
    for (const char* field : {"text1", "Text2", "Text12"}) QVERIFY(!f.control(field)->isVisible());
  }

  void statesShowTheirButtons_data() {
    QTest::addColumn<bool>("weekly");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<bool>("gridShown");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<Enabled>("enabled");
    // With no table only New is enabled. A day table with rows enables everything but New, and an
    // empty day table loses only the item commands. The default table also keeps Delete off.
    const Enabled noTable{true, false, false, false, false, false};
    const Enabled dayWithRows{false, true, true, true, true, true};
    const Enabled emptyDay{false, true, true, true, true, false};
    const Enabled defaultWithRows{false, false, true, true, true, true};
    // Every state is checked in both cycles; only the day name in notices changes with the cycle.
    for (bool weekly : {false, true}) {
      const QString day = weekly ? "Monday" : "14 Dec 2026";
      const char* cycle = weekly ? "by weekday: " : "by date: ";
      QTest::addRow("%sno table", cycle)
          << weekly << "" << false << day + "'s program table does not exist" << noTable;
      QTest::addRow("%stable with rows", cycle) << weekly << "rows" << true << "" << dayWithRows;
      QTest::addRow("%sempty table", cycle) << weekly << "empty" << true << "" << emptyDay;
      // A table with rows, then the default table, then an empty day table: this checks that the
      // item buttons turn off again when coming back from the default state.
      QTest::addRow("%sempty table after one with rows", cycle)
          << weekly << "rows,default,empty" << true << "" << emptyDay;
      QTest::addRow("%sdefault table", cycle)
          << weekly << "default" << true << "" << defaultWithRows;
      QTest::addRow("%snew from an empty template", cycle)
          << weekly << "new" << true << "" << emptyDay;
      // Deleting a table with rows must give the deleted notice and the no-table buttons.
      QTest::addRow("%sdeleted", cycle) << weekly << "rows,delete" << false
                                        << day + "'s program table has been deleted" << noTable;
    }
  }
  void statesShowTheirButtons() {
    QFETCH(bool, weekly);
    QFETCH(QString, steps);
    QFETCH(bool, gridShown);
    QFETCH(QString, notice);
    QFETCH(Enabled, enabled);
    ArrangementFixture f(weekly);
    // A default table with a row is always present, so the default step has something to show.
    f.folder.writeTable("list.mdb", {makeItem("09:00:00", 5, "Default")});
    f.open();
    for (const QString& step : steps.split(',', Qt::SkipEmptyParts)) {
      // Both steps rewrite today's table on disk, then leave today and come back, so the window
      // reads the file again.
      if (step == "rows" || step == "empty") {
        QList<ProgramItem> rows;
        if (step == "rows") rows = {makeItem("10:00:00", 5, "Today")};
        f.folder.writeTable(f.todaysTable(), rows);
        // Coming back to today through another day makes the window look again.
        f.chooseTomorrow();
        if (weekly) {
          // Weekday 2 is Monday, today's entry in the weekday list.
          f.chooseWeekday(2);
        } else {
          f.chooseDate(kToday);
        }
      } else if (step == "default") {
        f.press("CmdMoRenJM");
      } else if (step == "new") {
        f.press("CmdAddJMD");
      } else if (step == "delete") {
        f.press("CmdDelJMD");
      }
    }
    // After all steps the test checks the grid's visibility, the notice when no grid shows, and
    // each button against the row's flags. The default-table button and the day chooser stay
    // enabled in every state.
    QCOMPARE(f.control<QTableView>("DBGrid1")->isVisible(), gridShown);
    if (!gridShown) QCOMPARE(f.control<QLabel>("Label2")->text(), notice);
    QCOMPARE(f.control<QPushButton>("CmdAddJMD")->isEnabled(), enabled.newTable);
    QCOMPARE(f.control<QPushButton>("CmdDelJMD")->isEnabled(), enabled.deleteTable);
    QCOMPARE(f.control<QPushButton>("CmdSaveJMD")->isEnabled(), enabled.save);
    QCOMPARE(f.control<QPushButton>("CmdSaveAsMod")->isEnabled(), enabled.saveAsTemplet);
    QCOMPARE(f.control<QPushButton>("CmdAddJM")->isEnabled(), enabled.add);
    QCOMPARE(f.control<QPushButton>("CmdDelJM")->isEnabled(), enabled.items);
    QCOMPARE(f.control<QPushButton>("CmdModJM")->isEnabled(), enabled.items);
    QVERIFY(f.control<QPushButton>("CmdMoRenJM")->isEnabled());
    QVERIFY(f.control(weekly ? "Combo1" : "DTPicker1")->isEnabled());
  }

  // Each row pairs the expected file name with a decoy that uses padded or undashed digits and
  // must never be picked.
  void dateKeysHaveNoLeadingZeros_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("decoy");
    QTest::newRow("1 May 2004") << QDate(2004, 5, 1) << "listjm2004-5-1.mdb"
                                << "listjm2004-05-01.mdb";
    QTest::newRow("9 January") << QDate(2027, 1, 9) << "listjm2027-1-9.mdb"
                               << "listjm2027-01-09.mdb";
    // Two-digit parts still keep their dashes.
    QTest::newRow("two-digit month and day") << QDate(2026, 12, 31) << "listjm2026-12-31.mdb"
                                             << "listjm20261231.mdb";
  }
  void dateKeysHaveNoLeadingZeros() {
    QFETCH(QDate, date);
    QFETCH(QString, file);
    QFETCH(QString, decoy);
    ArrangementFixture f;
    f.folder.writeTable(file, {makeItem("09:00:00", 5, "Found")});
    f.folder.writeTable(decoy, {makeItem("09:00:00", 5, "Decoy")});
    f.open();
    f.chooseDate(date);
    QVERIFY(f.control<QTableView>("DBGrid1")->isVisible());
    QCOMPARE(f.gridTitles(), QStringList{"Found"});
    // Choosing a date also copies that day's table into the working copy listjm.mdb.
    QCOMPARE(titlesIn(f.folder.file("listjm.mdb")), QStringList{"Found"});
    // mid(6) drops the six letters of "listjm", so the key plus ".mdb" must equal the rest of the
    // file name.
    QCOMPARE(f.form->tables().tableKey() + ".mdb", file.mid(6));
  }

  void weekdayKeysRunFromSundayToSaturday_data() {
    QTest::addColumn<int>("weekday");
    QTest::addColumn<QString>("name");
    const char* names[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                           "Thursday", "Friday", "Saturday"};
    // Weekday numbers 1 to 7 name the days from Sunday, and the combo index is the number minus
    // one.
    for (int weekday = 1; weekday <= 7; ++weekday)
      QTest::addRow("%s", names[weekday - 1]) << weekday << QString(names[weekday - 1]);
  }
  void weekdayKeysRunFromSundayToSaturday() {
    QFETCH(int, weekday);
    QFETCH(QString, name);
    // 13 December 2026 is a Sunday.
    ArrangementFixture f(true, QDateTime(QDate(2026, 12, 12 + weekday), QTime(7, 0)));
    // Each weekday file holds one item named after its number, so the grid shows which file was
    // loaded.
    for (int day = 1; day <= 7; ++day)
      f.folder.writeTable(QString("listjm%1.mdb").arg(day),
                          {makeItem("09:00:00", 5, QString("day %1").arg(day))});
    f.open();
    auto& form = static_cast<FormJieMuBianPaiXQ&>(*f.form);
    auto* combo = f.control<QComboBox>("Combo1");
    QCOMPARE(combo->currentText(), name);
    QCOMPARE(combo->currentIndex(), weekday - 1);
    QCOMPARE(form.ChosenDayName(), name);
    QCOMPARE(f.gridTitles(), QStringList{QString("day %1").arg(weekday)});
    // The main window's status names today's weekday table.
    QCOMPARE(f.statusText(), "The program table using:" + name + "'s program table");

    // Saturday's entry is the last, whatever today is.
    f.chooseWeekday(7);
    QCOMPARE(f.gridTitles(), QStringList{"day 7"});
    QCOMPARE(form.ChosenDayName(), QString("Saturday"));
  }

  void choosingFromTheListLoadsAndTypingDoesNot() {
    ArrangementFixture f(true);
    f.folder.writeTable("listjm4.mdb", {makeItem("09:00:00", 5, "Wednesday bell")});
    f.open();
    auto* combo = f.control<QComboBox>("Combo1");
    // Keyboard choice in the list, as a user makes it.
    combo->setFocus();
    // Down from Monday lands on Tuesday, which has no file, so the notice shows instead of the
    // grid.
    QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(combo->currentText(), QString("Tuesday"));
    QCOMPARE(f.control<QLabel>("Label2")->text(),
             QString("Tuesday's program table does not exist"));
    // A second Down reaches Wednesday, weekday 4, whose table fills both the grid and the working
    // copy.
    QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(f.gridTitles(), QStringList{"Wednesday bell"});
    QCOMPARE(titlesIn(f.folder.file("listjm.mdb")), QStringList{"Wednesday bell"});

    // Typing a name into the editable line chooses nothing: the key stays 4 and the grid stays
    // shown.
    combo->lineEdit()->setText("Friday");
    QCOMPARE(f.form->tables().tableKey(), QString("4"));
    QVERIFY(f.control<QTableView>("DBGrid1")->isVisible());
  }

  void defaultStateReturnsToTheShownDayOnAPressOrTheOpenedList_data() { bothCycles(); }
  void defaultStateReturnsToTheShownDayOnAPressOrTheOpenedList() {
    QFETCH(bool, weekly);
    ArrangementFixture f(weekly);
    f.folder.writeTable("list.mdb", {makeItem("09:00:00", 5, "Default")});
    f.folder.writeTable(f.todaysTable(), {makeItem("10:00:00", 5, "Old")});
    f.open();
    QWidget* chooser = f.control(weekly ? "Combo1" : "DTPicker1");
    // Touches the chooser without picking a new day, either by opening and closing the list or by
    // clicking the date's text.
    auto poke = [&] {
      if (weekly) {
        auto* combo = static_cast<QComboBox*>(chooser);
        combo->showPopup();
        combo->hidePopup();
      } else {
        // A press on the date's text, which opens no calendar.
        auto* text = chooser->findChild<QLineEdit*>();
        QTest::mouseClick(text, Qt::LeftButton, {}, QPoint(5, 5));
      }
    };
    f.folder.writeTable(f.todaysTable(), {makeItem("10:00:00", 5, "Changed on disk")});
    poke();
    QCOMPARE(f.gridTitles(), QStringList{"Old"});  // outside the default table a poke does nothing

    // The default button switches to list.mdb, whose key is 0.
    f.press("CmdMoRenJM");
    QCOMPARE(f.gridTitles(), QStringList{"Default"});
    QCOMPARE(f.form->tables().tableKey(), QString("0"));
    poke();
    // From the default state, a poke reloads the shown day from its file as it is now and brings
    // back the day's buttons.
    QCOMPARE(f.gridTitles(), QStringList{"Changed on disk"});
    QVERIFY(f.control<QPushButton>("CmdDelJMD")->isEnabled());
    QVERIFY(f.control<QTableView>("DBGrid1")->isVisible());
    // The date picker still shows today after returning.
    if (!weekly) QCOMPARE(f.control<QDateEdit>("DTPicker1")->date(), kToday);
  }

  void newThenSaveCreatesTheDaysTableFromTheTemplate_data() { bothCycles(); }
  void newThenSaveCreatesTheDaysTableFromTheTemplate() {
    QFETCH(bool, weekly);
    ArrangementFixture f(weekly);
    const QList<ProgramItem> templet{makeItem("08:00:00", 5, "Bell"),
                                     makeItem("08:45:00", 5, "Break")};
    f.folder.writeTable("listjmmod.mdb", templet);
    f.open();
    // Read first, so the test can show that saving another day leaves the main window's status
    // unchanged.
    const QString status = f.statusText();
    const QString file = f.chooseTomorrow();
    f.press("CmdAddJMD");
    QCOMPARE(f.gridTitles(), (QStringList{"Bell", "Break"}));
    // New only fills the working copy from the templet; the day's file appears only on Save.
    QVERIFY(!QFile::exists(f.folder.file(file)));
    f.press("CmdSaveJMD");
    // The saved rows must equal the templet's rows field for field, not just by title.
    QCOMPARE(TableCursor::readRows(f.folder.file(file)).value_or(QList<ProgramItem>{}), templet);
    QCOMPARE(f.statusText(), status);
  }

  void newWithoutATemplateStartsEmptyAndSaysSo() {
    ArrangementFixture f;
    // With no templet file, New warns and still opens an empty table that can take items and be
    // saved.
    QFile::remove(f.folder.file("listjmmod.mdb"));
    f.open();
    f.chooseTomorrow();
    f.press("CmdAddJMD");
    QVERIFY(MessageBox::lastText().startsWith(
        "The template cannot be read, so the new table starts empty"));
    QVERIFY(f.control<QTableView>("DBGrid1")->isVisible());
    QCOMPARE(f.gridTitles(), QStringList{});
    QVERIFY(f.control<QPushButton>("CmdAddJM")->isEnabled());
    f.press("CmdSaveJMD");
    // Saving then creates the day's file with no rows.
    QCOMPARE(titlesIn(f.folder.file("listjm2026-12-15.mdb")), QStringList{});
  }

  void savingTodaysTableReplansTheMainWindow_data() { bothCycles(); }
  void savingTodaysTableReplansTheMainWindow() {
    QFETCH(bool, weekly);
    ArrangementFixture f(weekly);
    f.folder.writeTable(f.todaysTable(),
                        {makeItem("09:00:00", 5, "Nine"), makeItem("10:00:00", 5, "Ten")});
    f.open();
    // Opening the arrangement window leaves the main window planning Nine, its first item.
    QCOMPARE(f.window->scheduler().planned().title, QString("Nine"));
    f.selectGridRow(0);
    f.press("CmdDelJM");
    QCOMPARE(f.gridTitles(), QStringList{"Ten"});
    QCOMPARE(f.window->scheduler().planned().title, QString("Nine"));  // not before Save
    f.press("CmdSaveJMD");
    QCOMPARE(titlesIn(f.folder.file(f.todaysTable())), QStringList{"Ten"});
    QCOMPARE(f.statusText(), f.todaysStatus());
    // Saving today's table rebinds the main window, so its plan moves to Ten and its own grid
    // shows one row.
    QCOMPARE(f.window->scheduler().planned().title, QString("Ten"));
    QCOMPARE(f.window->findChild<QTableView*>("DBGrid1")->model()->rowCount(), 1);
  }

  void savingAnotherDayLeavesThePlayingItemAlone_data() { bothCycles(); }
  void savingAnotherDayLeavesThePlayingItemAlone() {
    QFETCH(bool, weekly);
    ArrangementFixture f(weekly);
    // A 60-second item with an existing sound file; once f.tick(4) has run, the stop watch must be
    // running, which shows it is playing.
    ProgramItem playing = makeItem("08:00:00", 60, "Playing");
    playing.file1 = f.folder.touch("bell.wav");
    f.folder.writeTable(f.todaysTable(), {playing});
    // The templet gets an item, so New has a row to save.
    TableCursor::appendRows(f.folder.file("listjmmod.mdb"), {makeItem("08:00:00", 5, "Other")});
    f.start();
    f.tick(4);
    QVERIFY(f.window->scheduler().stopWatchEnabled());
    const QString status = f.statusText();
    // The player calls and status are kept here; any change after saving and deleting another
    // day's table would mean the playing item was disturbed.
    const QStringList calls = f.player.calls;
    f.open();
    const QString file = f.chooseTomorrow();
    f.press("CmdAddJMD");
    f.press("CmdSaveJMD");
    QVERIFY(QFile::exists(f.folder.file(file)));
    f.press("CmdDelJMD");
    QVERIFY(!QFile::exists(f.folder.file(file)));
    QVERIFY(f.window->scheduler().stopWatchEnabled());
    QCOMPARE(f.window->scheduler().planned().title, QString("Playing"));
    QCOMPARE(f.player.calls, calls);
    QCOMPARE(f.statusText(), status);
  }

  void deletingTodaysTableFallsBackToTheDefaultWithTheLineMuted_data() { bothCycles(); }
  void deletingTodaysTableFallsBackToTheDefaultWithTheLineMuted() {
    QFETCH(bool, weekly);
    ArrangementFixture f(weekly);
    f.folder.writeTable("list.mdb", {makeItem("10:00:00", 5, "Default")});
    f.folder.writeTable(f.todaysTable(), {makeItem("09:00:00", 5, "Today")});
    f.open();
    QCOMPARE(f.window->scheduler().planned().title, QString("Today"));
    // The line input is unmuted first and the mixer log cleared, so the test can see that deleting
    // leaves it muted without any unmute call.
    f.mixer.UnmuteLine(kLineInMute);
    f.mixer.calls.clear();
    f.press("CmdDelJMD");
    QVERIFY(!QFile::exists(f.folder.file(f.todaysTable())));
    QCOMPARE(f.statusText(), QString("The program table using:the default program table"));
    QCOMPARE(f.window->scheduler().planned().title, QString("Default"));
    QVERIFY(f.mixer.IsLineMuted(kLineInMute));
    QVERIFY2(!f.mixer.calls.contains("unmute 8"), qPrintable(f.mixer.calls.join(", ")));
  }

  void savingTheDefaultTableOnlyWritesListMdb_data() {
    QTest::addColumn<bool>("todayHasTable");
    QTest::addColumn<QString>("plannedAfter");
    // Whether today has a date table decides what the main window plans after the default table is
    // saved.
    QTest::newRow("a date table in use") << true << "Today";
    // With no date table the main window runs on list.mdb, so deleting First moves its plan to
    // Second.
    QTest::newRow("the default table in use") << false << "Second";
  }
  void savingTheDefaultTableOnlyWritesListMdb() {
    QFETCH(bool, todayHasTable);
    QFETCH(QString, plannedAfter);
    ArrangementFixture f;
    f.folder.writeTable("list.mdb",
                        {makeItem("08:30:00", 5, "First"), makeItem("11:00:00", 5, "Second")});
    if (todayHasTable) f.folder.writeTable(f.todaysTable(), {makeItem("09:00:00", 5, "Today")});
    f.open();
    const QString status = f.statusText();
    // Raw bytes of today's file, or a missing marker, so the test can prove the default save
    // leaves it byte for byte.
    const QByteArray today = bytesOf(f.folder.file(f.todaysTable()));
    f.press("CmdMoRenJM");
    f.selectGridRow(0);
    f.press("CmdDelJM");
    f.press("CmdSaveJMD");
    QCOMPARE(titlesIn(f.folder.file("list.mdb")), QStringList{"Second"});
    QCOMPARE(bytesOf(f.folder.file(f.todaysTable())), today);
    QCOMPARE(f.statusText(), status);
    QCOMPARE(f.window->scheduler().planned().title, plannedAfter);
  }

  void saveAsTempletWritesTheWorkingCopyAsItIs() {
    ArrangementFixture f;
    f.folder.writeTable(f.todaysTable(),
                        {makeItem("09:00:00", 5, "A"), makeItem("10:00:00", 5, "B")});
    f.open();
    const QByteArray today = bytesOf(f.folder.file(f.todaysTable()));
    f.selectGridRow(1);
    f.press("CmdDelJM");
    // Save as templet writes the working copy, already without B, to listjmmod.mdb and leaves
    // today's file unchanged.
    f.press("CmdSaveAsMod");
    QCOMPARE(titlesIn(f.folder.file("listjmmod.mdb")), QStringList{"A"});
    QCOMPARE(bytesOf(f.folder.file(f.todaysTable())), today);
  }

  void failedSaveSaysSoAndLeavesBothTablesWhole_data() {
    QTest::addColumn<QString>("fault");
    QTest::newRow("working copy locked by another writer") << "locked";
    QTest::newRow("folder not writable") << "read-only folder";
  }
  void failedSaveSaysSoAndLeavesBothTablesWhole() {
    QFETCH(QString, fault);
    ArrangementFixture f;
    f.folder.writeTable(f.todaysTable(),
                        {makeItem("09:00:00", 5, "Nine"), makeItem("10:00:00", 5, "Ten")});
    f.open();
    f.selectGridRow(0);
    f.press("CmdDelJM");
    const QByteArray target = bytesOf(f.folder.file(f.todaysTable()));
    // Either an exclusive SQLite transaction held on the working copy or a read-only program
    // folder makes the save fail.
    sql::Database lock;
    QFile folder(f.folder.path());
    const auto permissions = folder.permissions();
    if (fault == "locked") {
      QString error;
      lock = sql::open(f.folder.file("listjm.mdb"), false, &error);
      QVERIFY2(lock && sql::exec(lock.get(), "BEGIN EXCLUSIVE", &error), qPrintable(error));
    } else {
      // Only read and search stay for the owner. If a probe file can still be created, permissions
      // are restored and the row is skipped.
      QVERIFY(folder.setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner));
      QFile probe(f.folder.file("probe"));
      if (probe.open(QIODevice::WriteOnly)) {
        probe.remove();
        folder.setPermissions(permissions);
        QSKIP("a read-only folder stays writable for this user");
      }
    }
    f.press("CmdSaveJMD");
    // The lock and the permissions are released before any check, so a failing check leaves no
    // locked file or read-only folder behind.
    if (lock) sql::exec(lock.get(), "ROLLBACK", nullptr);
    lock.reset();
    folder.setPermissions(permissions);
    QVERIFY2(MessageBox::lastText().startsWith("The program table has not been saved:"),
             qPrintable(MessageBox::lastText()));
    // The day's file keeps its bytes and the working copy keeps the unsaved deletion.
    QCOMPARE(bytesOf(f.folder.file(f.todaysTable())), target);
    QCOMPARE(titlesIn(f.folder.file("listjm.mdb")), QStringList{"Ten"});
    // The main window has its table back and nothing was re-planned.
    QCOMPARE(f.window->table().databaseName(), f.folder.file(f.todaysTable()));
    QCOMPARE(f.window->scheduler().planned().title, QString("Nine"));
    QCOMPARE(f.statusText(), f.todaysStatus());
  }

  void itemEditorWorksOnTheWorkingCopyAndLocksTheTableCommands() {
    ArrangementFixture f;
    f.folder.writeTable("listjm2026-12-15.mdb", {makeItem("09:00:00", 5, "Nine")});
    f.open();
    f.chooseTomorrow();
    const QByteArray saved = bytesOf(f.folder.file("listjm2026-12-15.mdb"));
    f.press("CmdAddJM");
    Form2* editor = f.editor->window();
    QVERIFY(editor && editor->isVisible());
    // Add opens the item editor, whose hour field starts at 9.
    QCOMPARE(editor->findChild<QLineEdit*>("TextHour")->text(), QString("9"));
    // While the editor is open, Save and the date chooser are disabled and the window refuses to
    // close.
    QVERIFY(!f.control<QPushButton>("CmdSaveJMD")->isEnabled());
    QVERIFY(!f.control("DTPicker1")->isEnabled());
    QVERIFY(!f.form->close());  // the editor's host stays while it is open
    editor->findChild<QLineEdit*>("TextTitle")->setText("Eight");
    editor->findChild<QLineEdit*>("TextHour")->setText("8");
    editor->findChild<QLineEdit*>("TextMinute")->setText("0");
    editor->findChild<QLineEdit*>("TextSecond")->setText("0");
    editor->findChild<QLineEdit*>("TextLong")->setText("5");
    // ok() closes the editor and adds the item; the grid then lists Eight before Nine, and Save
    // and Edit are enabled again.
    editor->ok();
    QVERIFY(!editor->isVisible());
    QCOMPARE(f.gridTitles(), (QStringList{"Eight", "Nine"}));
    QVERIFY(f.control<QPushButton>("CmdSaveJMD")->isEnabled());
    QVERIFY(f.control<QPushButton>("CmdModJM")->isEnabled());

    // A double-click edits the row under it; Cancel puts it back unchanged.
    auto* grid = f.control<QTableView>("DBGrid1");
    f.selectGridRow(1);
    // The double-click signal is emitted straight on row 1's title cell; the row being edited
    // leaves the grid while the editor is open.
    Q_EMIT grid->doubleClicked(grid->model()->index(1, 1));
    editor = f.editor->window();
    QVERIFY(editor);
    QCOMPARE(editor->openedItem().title, QString("Nine"));
    QCOMPARE(f.gridTitles(), QStringList{"Eight"});
    editor->cancel();
    QCOMPARE(f.gridTitles(), (QStringList{"Eight", "Nine"}));

    // Closing without Save leaves the day's table as it was.
    QVERIFY(f.form->close());
    QCOMPARE(bytesOf(f.folder.file("listjm2026-12-15.mdb")), saved);
  }

  void layoutPutsTheItemCommandsUnderTheGridAndNeverFails() {
    ArrangementFixture f;
    f.folder.writeTable(f.todaysTable(), {makeItem("09:00:00", 5, "Nine")});
    ArrangementWindow& form = f.open();
    QCOMPARE(form.size(), QSize(572, 383));  // 8700 x 6195 twips with the border and caption
    auto* grid = f.control<QTableView>("DBGrid1");
    auto* items = f.control("Frame2");
    auto* tables = f.control("Frame1");
    QCOMPARE(grid->geometry().topLeft(), QPoint(24, 16));
    // The grid leaves 45 pixels of the window's width as margin.
    QCOMPARE(grid->width(), 572 - 45);
    QVERIFY(grid->geometry().bottom() < items->geometry().top());
    QVERIFY(items->geometry().bottom() < tables->geometry().top());
    QVERIFY(tables->geometry().bottom() < form.height());
    QCOMPARE(items->width(), grid->width());
    QCOMPARE(tables->width(), grid->width());
    QCOMPARE(f.control("Label2")->geometry().left(), grid->geometry().left());
    // Sizes down to 1 x 1 must give no negative grid size and must keep the item frame above the
    // table frame.
    for (const QSize& size : {QSize(1, 1), QSize(40, 900), QSize(900, 40), QSize(1200, 900)}) {
      form.resize(size);
      QVERIFY(grid->width() >= 0 && grid->height() >= 0);
      QVERIFY(items->geometry().top() <= tables->geometry().top());
    }
  }

  void programArrangementOpensTheWindowOfTheCycleAndClosesTheOther() {
    ArrangementFixture f(true);
    f.start();
    ArrangementWindows windows(f.arrangementServices());
    // The fixture wrote 1 into the cycle file, so show opens the weekday window.
    ArrangementWindow* weekly = windows.show();
    QCOMPARE(weekly, windows.byWeekday());
    QCOMPARE(weekly->objectName(), QString("FormJieMuBianPaiXQ"));
    QCOMPARE(windows.show(), weekly);  // only brought forward
    // With 2 in the cycle file, the next show opens the date window and drops the weekday one.
    f.folder.writeRaw("BoFangZhouQi.txt", "2\r\n");
    ArrangementWindow* daily = windows.show();
    QCOMPARE(daily->objectName(), QString("FormJieMuBianPai"));
    QVERIFY(!windows.byWeekday());
    QCOMPARE(windows.byDate(), daily);
    // Closing the date window clears the byDate pointer.
    daily->close();
    QVERIFY(!windows.byDate());
  }
};

QTEST_MAIN(TestArrangementWindows)
#include "test_arrangement_windows.moc"
