/*
 * Tests FormJieRi, the window that edits a program folder's listed dates, weekly days off,
 * every-year flag, ranges without broadcasting and make-up days. Each test opens the window on a
 * temporary folder, with today fixed to kToday, and works its controls by object name as a user
 * would. It then checks the exact bytes or the records of the files written on Ok, and that Cancel
 * writes nothing. Messages go through MessageBox, whose next answer is set in advance and whose
 * last text is read back. Holiday import goes through a reader function handed to the constructor,
 * and its preview must be confirmed before anything joins the list.
 */
#include <QAbstractItemView>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "calendar/calendar_rules.h"
#include "calendar/days_off_edits.h"
#include "calendar/form_jieri.h"
#include "calendar/ics_import_preview.h"
#include "calendar/no_broadcast_day.h"
#include "support/temp_program_folder.h"
#include "widgets/message_box.h"

using namespace belvane;

namespace {

// A Monday, taken as today by every window here.
const QDate kToday(2026, 12, 14);

QByteArray bytesOf(const QString& path) {
  QFile file(path);
  // A file that cannot be opened gives "<missing>", so a missing file never equals an empty one.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

template <typename T>
T* child(QWidget* window, const char* name) {
  // Searches the whole tree below the window by object name. A wrong name gives a null pointer.
  return window->findChild<T*>(QLatin1String(name));
}

// CmdAdd opens the calendar. Emitting clicked on its month view adds the date and closes the
// calendar, so form.calendar() is null afterwards.
void addThroughCalendar(FormJieRi& form, QDate date) {
  child<QPushButton>(&form, "CmdAdd")->click();
  FormRili* calendar = form.calendar();
  QVERIFY(calendar && calendar->isVisible());
  Q_EMIT child<QCalendarWidget>(calendar, "MonthView1")->clicked(date);
  QVERIFY(!form.calendar());
}

QStringList listed(FormJieRi& form) {
  QStringList texts;
  auto* list = child<QListWidget>(&form, "List1");
  for (int row = 0; row < list->count(); ++row) texts.append(list->item(row)->text());
  return texts;
}

/// The rows of a table control, cells joined by " | ".
QStringList rowsOf(QWidget* window, const char* name) {
  QStringList rows;
  auto* table = child<QTableWidget>(window, name);
  for (int row = 0; row < table->rowCount(); ++row) {
    QStringList cells;
    // Every cell must hold an item, because each one is read without a check.
    for (int column = 0; column < table->columnCount(); ++column)
      cells.append(table->item(row, column)->text());
    rows.append(cells.join(" | "));
  }
  return rows;
}

void addRange(FormJieRi& form, QDate from, QDate to, const QString& label, bool everyYear = false) {
  child<QDateEdit>(&form, "RangeFrom")->setDate(from);
  child<QDateEdit>(&form, "RangeTo")->setDate(to);
  child<QLineEdit>(&form, "RangeLabel")->setText(label);
  // The box is set either way, so a tick from an earlier range does not carry over.
  child<QCheckBox>(&form, "RangeEveryYear")->setChecked(everyYear);
  child<QPushButton>(&form, "CmdAddRange")->click();
}

/// Adds a make-up day with the table of `weekday` (1 = Sunday), or of
/// `tableDate` when `weekday` is 0.
void addMakeUpDay(FormJieRi& form, QDate date, int weekday, QDate tableDate, const QString& label) {
  child<QDateEdit>(&form, "MakeUpDate")->setDate(date);
  auto* table = child<QComboBox>(&form, "MakeUpTable");
  // The combo box is searched by item data, so weekday 7 picks Saturday.
  table->setCurrentIndex(table->findData(weekday));
  // Any other weekday leaves MakeUpTableDate as it was.
  if (weekday == 0) child<QDateEdit>(&form, "MakeUpTableDate")->setDate(tableDate);
  child<QLineEdit>(&form, "MakeUpLabel")->setText(label);
  child<QPushButton>(&form, "CmdAddMakeUp")->click();
}

/// Forgets the text of the last message, so that the next one is told apart.
void forgetLastMessage() {
  // An empty message answered Ok in advance empties lastText, so a later check cannot pass on an
  // older message.
  MessageBox::setNextAnswer(QMessageBox::Ok);
  MessageBox::information(nullptr, QString());
}

// No origin, so the window lists it as "by hand"; the two ranges below carry an origin and show as
// "imported".
const NoBroadcastRange kHandBreak{QDate(2026, 10, 26), QDate(2026, 10, 30), false, "Autumn", {}};
const NoBroadcastRange kChristmas{QDate(2026, 12, 23), QDate(2027, 1, 6), false, "Christmas",
                                  "uid-christmas@school/20261223"};
const NoBroadcastRange kEaster{QDate(2027, 3, 29), QDate(2027, 4, 9), false, "Easter",
                               "uid-easter@school/20270329"};

}  // namespace

class TestFormJieRi : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void okWritesTheThreeFiles_data() {
    QTest::addColumn<QList<QDate>>("added");
    QTest::addColumn<QList<int>>("daysOff");
    QTest::addColumn<bool>("everyYear");
    QTest::addColumn<QByteArray>("jieri");
    QTest::addColumn<QByteArray>("xingqi");
    QTest::addColumn<QByteArray>("nnyx");
    // Dates are written sorted, quoted with a leading space and ended by CR LF. Check0 is Sunday
    // and Check6 is Saturday, the first and last of the seven characters.
    QTest::newRow("two dates sorted, Sunday and Saturday")
        << QList<QDate>{QDate(2004, 9, 9), QDate(2003, 10, 10)} << QList<int>{0, 6} << false
        << QByteArray("\" 2003-10-10\"\r\n\" 2004-09-09\"\r\n") << QByteArray("\"1000001\"\r\n")
        << QByteArray("\"0\"\r\n");
    // With no dates, jieri.txt exists but is empty. ChkYXQ writes "1" to nnyx.txt.
    QTest::newRow("no dates is an empty file")
        << QList<QDate>{} << QList<int>{5, 6} << true << QByteArray()
        << QByteArray("\"0000011\"\r\n") << QByteArray("\"1\"\r\n");
    // A date added twice is written twice, zero-padded.
    QTest::newRow("same date twice, leading zeros")
        << QList<QDate>{QDate(2004, 5, 1), QDate(2004, 5, 1)} << QList<int>{} << false
        << QByteArray("\" 2004-05-01\"\r\n\" 2004-05-01\"\r\n") << QByteArray("\"0000000\"\r\n")
        << QByteArray("\"0\"\r\n");
  }
  void okWritesTheThreeFiles() {
    QFETCH(QList<QDate>, added);
    QFETCH(QList<int>, daysOff);
    QFETCH(bool, everyYear);
    QFETCH(QByteArray, jieri);
    QFETCH(QByteArray, xingqi);
    QFETCH(QByteArray, nnyx);
    TempProgramFolder folder;
    FormJieRi form(folder.path(), [] { return kToday; });
    form.show();
    // Dates go in through the calendar in the order given, unsorted.
    for (QDate date : added) addThroughCalendar(form, date);
    for (int day : daysOff)
      child<QCheckBox>(&form, qPrintable(QString("Check%1").arg(day)))->click();
    if (everyYear) child<QCheckBox>(&form, "ChkYXQ")->click();
    child<QPushButton>(&form, "CmdOk")->click();
    QVERIFY(!form.isVisible());
    QCOMPARE(bytesOf(folder.file("jieri.txt")), jieri);
    QCOMPARE(bytesOf(folder.file("xingqi.txt")), xingqi);
    QCOMPARE(bytesOf(folder.file("nnyx.txt")), nnyx);

    // The next opening shows what was stored.
    FormJieRi again(folder.path(), [] { return kToday; });
    QStringList expected;
    for (QDate date : added) expected.append(date.toString(" yyyy-MM-dd"));
    expected.sort();
    QCOMPARE(listed(again), expected);
    for (int day = 0; day < 7; ++day) {
      QCOMPARE(child<QCheckBox>(&again, qPrintable(QString("Check%1").arg(day)))->isChecked(),
               daysOff.contains(day));
    }
    QCOMPARE(child<QCheckBox>(&again, "ChkYXQ")->isChecked(), everyYear);
  }

  void storedDatesDecideTheDay() {
    TempProgramFolder folder;
    FormJieRi form(folder.path(), [] { return kToday; });
    addThroughCalendar(form, QDate(2003, 10, 10));
    child<QCheckBox>(&form, "Check0")->click();
    child<QPushButton>(&form, "CmdOk")->click();
    // 2003-10-10 is off in 2003 only. 2026-12-13 is off as a Sunday, and kToday, a Monday,
    // broadcasts.
    QVERIFY(isNoBroadcastDay(folder.path(), QDate(2003, 10, 10)));
    QVERIFY(!isNoBroadcastDay(folder.path(), QDate(2005, 10, 10)));  // not every year
    QVERIFY(isNoBroadcastDay(folder.path(), QDate(2026, 12, 13)));   // a Sunday
    QVERIFY(!isNoBroadcastDay(folder.path(), kToday));               // a Monday
  }

  void greyedBoxIsWrittenBack() {
    TempProgramFolder folder;
    // A "2" in xingqi.txt shows as a partly checked box. It is written back unchanged, as is the
    // "2" in nnyx.txt, while the dates come back sorted.
    folder.writeRaw("xingqi.txt", "\"2010000\"\r\n");
    folder.writeRaw("nnyx.txt", "\"2\"\r\n");
    folder.writeRaw("jieri.txt", "\" 2004-09-09\"\r\n\" 2003-10-10\"\r\n");
    FormJieRi form(folder.path(), [] { return kToday; });
    QCOMPARE(child<QCheckBox>(&form, "Check0")->checkState(), Qt::PartiallyChecked);
    QCOMPARE(child<QCheckBox>(&form, "Check2")->checkState(), Qt::Checked);
    QCOMPARE(listed(form), (QStringList{" 2003-10-10", " 2004-09-09"}));
    child<QPushButton>(&form, "CmdOk")->click();
    QCOMPARE(bytesOf(folder.file("xingqi.txt")), QByteArray("\"2010000\"\r\n"));
    QCOMPARE(bytesOf(folder.file("nnyx.txt")), QByteArray("\"2\"\r\n"));
    QCOMPARE(bytesOf(folder.file("jieri.txt")),
             QByteArray("\" 2003-10-10\"\r\n\" 2004-09-09\"\r\n"));
  }

  void missingOrOddFilesOpenEmpty_data() {
    QTest::addColumn<QByteArray>("xingqi");  // empty: no file
    QTest::newRow("missing") << QByteArray();
    // Letters, or an empty quoted value, read like a missing file: nothing is checked.
    QTest::newRow("letters") << QByteArray("\"abcdefg\"\r\n");
    QTest::newRow("short") << QByteArray("\"\"\r\n");
  }
  void missingOrOddFilesOpenEmpty() {
    QFETCH(QByteArray, xingqi);
    TempProgramFolder folder;
    if (!xingqi.isEmpty()) folder.writeRaw("xingqi.txt", xingqi);
    FormJieRi form(folder.path(), [] { return kToday; });
    QVERIFY(listed(form).isEmpty());
    for (int day = 0; day < 7; ++day)
      QVERIFY(!child<QCheckBox>(&form, qPrintable(QString("Check%1").arg(day)))->isChecked());
    QVERIFY(!child<QCheckBox>(&form, "ChkYXQ")->isChecked());
  }

  void deleteAndCancel() {
    TempProgramFolder folder;
    const QByteArray stored = "\" 2003-10-10\"\r\n\" 2004-09-09\"\r\n";
    folder.writeRaw("jieri.txt", stored);
    FormJieRi form(folder.path(), [] { return kToday; });
    form.show();
    auto* del = child<QPushButton>(&form, "CmdDel");
    auto* list = child<QListWidget>(&form, "List1");
    // With nothing selected, Delete starts disabled.
    QVERIFY(!del->isEnabled());
    // Delete without a selection removes nothing.
    del->setEnabled(true);
    del->click();
    QCOMPARE(list->count(), 2);
    QVERIFY(!del->isEnabled());
    const QRect second = list->visualItemRect(list->item(1));
    // A real mouse click on the second row selects it and enables Delete.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    QVERIFY(del->isEnabled());
    del->click();
    QCOMPARE(listed(form), QStringList{" 2003-10-10"});
    QVERIFY(!del->isEnabled());
    addThroughCalendar(form, QDate(2005, 1, 2));
    // Cancel drops the deletion and the later addition alike: jieri.txt keeps its bytes and
    // xingqi.txt is never created.
    child<QPushButton>(&form, "CmdCancel")->click();
    QVERIFY(!form.isVisible());
    QCOMPARE(bytesOf(folder.file("jieri.txt")), stored);
    QVERIFY(!QFile::exists(folder.file("xingqi.txt")));
  }

  // A date reached with the keys is selected and can be deleted. The first
  // key reaches the first date; the dates fill their column top to bottom.
  void arrowKeysSelectADateToDelete_data() {
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QStringList>("left");
    // Down first selects 2003-10-10, a second Down reaches 2004-09-09, and Home then End ends on
    // 2005-01-02. Each expected list is what remains after that date is deleted.
    QTest::newRow("down") << QList<int>{Qt::Key_Down} << QStringList{" 2004-09-09", " 2005-01-02"};
    QTest::newRow("down, down") << QList<int>{Qt::Key_Down, Qt::Key_Down}
                                << QStringList{" 2003-10-10", " 2005-01-02"};
    QTest::newRow("home, end") << QList<int>{Qt::Key_Home, Qt::Key_End}
                               << QStringList{" 2003-10-10", " 2004-09-09"};
  }
  void arrowKeysSelectADateToDelete() {
    QFETCH(QList<int>, keys);
    QFETCH(QStringList, left);
    TempProgramFolder folder;
    folder.writeRaw("jieri.txt", "\" 2003-10-10\"\r\n\" 2004-09-09\"\r\n\" 2005-01-02\"\r\n");
    FormJieRi form(folder.path(), [] { return kToday; });
    form.show();
    auto* del = child<QPushButton>(&form, "CmdDel");
    auto* list = child<QListWidget>(&form, "List1");
    for (int key : keys) QTest::keyClick(list, Qt::Key(key));
    QVERIFY(del->isEnabled());
    // Space presses the focused Delete button.
    QTest::keyClick(del, Qt::Key_Space);
    QCOMPARE(listed(form), left);
    QVERIFY(!del->isEnabled());
    child<QPushButton>(&form, "CmdOk")->click();
    // The expected file holds the remaining dates, each quoted and followed by CR LF.
    QCOMPARE(bytesOf(folder.file("jieri.txt")), ("\"" + left.join("\"\r\n\"") + "\"\r\n").toUtf8());
  }

  void calendarDateChosenWithTheKeysIsAdded() {
    TempProgramFolder folder;
    FormJieRi form(folder.path(), [] { return kToday; });
    form.show();
    // Space on CmdAdd opens the calendar, as a click would.
    QTest::keyClick(child<QPushButton>(&form, "CmdAdd"), Qt::Key_Space);
    QVERIFY(form.calendar());
    // The calendar's day grid is its item view and takes the keys.
    auto* days = form.calendar()->findChild<QAbstractItemView*>();
    QVERIFY(days);
    // Right moves the current date from 14 to 15 December.
    QTest::keyClick(days, Qt::Key_Right);
    QVERIFY(listed(form).isEmpty());  // moving alone adds nothing
    // Return adds the current date and closes the calendar.
    QTest::keyClick(days, Qt::Key_Return);
    QCOMPARE(listed(form), QStringList{" 2026-12-15"});
    QVERIFY(!form.calendar());
  }

  void calendarOpensOnTodayAndClosesWithTheWindow() {
    TempProgramFolder folder;
    FormJieRi form(folder.path(), [] { return kToday; });
    form.show();
    child<QPushButton>(&form, "CmdAdd")->click();
    FormRili* calendar = form.calendar();
    QVERIFY(calendar);
    QCOMPARE(calendar->windowTitle(),
             QString("Select the other date that you do not want to broadcast"));
    auto* month = child<QCalendarWidget>(calendar, "MonthView1");
    // The calendar opens on today's date and month.
    QCOMPARE(month->selectedDate(), kToday);
    QCOMPARE(month->monthShown(), 12);
    // QPointer becomes null if the calendar is deleted along with the window, so a deleted
    // calendar passes as well as a hidden one.
    QPointer<FormRili> alive(calendar);
    form.close();
    QVERIFY(!alive || !alive->isVisible());
  }

  void unwritableFolderKeepsTheWindowOpen() {
    // The folder does not exist, so Ok cannot write.
    FormJieRi form("/nonexistent-belvane-folder", [] { return kToday; });
    form.show();
    child<QCheckBox>(&form, "Check3")->click();
    // The write failure is reported in a message answered Ok in advance. The window stays open
    // with Check3 still ticked, so nothing entered is lost.
    MessageBox::setNextAnswer(QMessageBox::Ok);
    child<QPushButton>(&form, "CmdOk")->click();
    QVERIFY(form.isVisible());
    QVERIFY(!MessageBox::lastText().isEmpty());
    QVERIFY(child<QCheckBox>(&form, "Check3")->isChecked());
  }

  void rangesAndMakeUpDaysAreStoredOnOkOnly_data() {
    QTest::addColumn<bool>("ok");
    QTest::newRow("Ok") << true;
    QTest::newRow("Cancel") << false;
  }
  void rangesAndMakeUpDaysAreStoredOnOkOnly() {
    QFETCH(bool, ok);
    TempProgramFolder folder;
    FormJieRi form(folder.path(), [] { return kToday; });
    form.show();
    // The ranges are added out of order, and the table lists them sorted by start.
    addRange(form, QDate(2026, 12, 21), QDate(2027, 1, 3), "Winter break");
    addRange(form, QDate(2026, 8, 1), QDate(2026, 8, 31), "August", true);
    // Weekday 2 shows as Monday. Weekday 0 shows the table date 2026-12-15 instead.
    addMakeUpDay(form, QDate(2026, 12, 19), 2, {}, "Sports day");
    addMakeUpDay(form, QDate(2026, 12, 12), 0, QDate(2026, 12, 15), "");
    // A date has one make-up day; a second is refused, not kept unseen.
    forgetLastMessage();
    MessageBox::setNextAnswer(QMessageBox::Ok);
    // 2026-12-19 already has a make-up day, so this one is refused with a message and the first
    // one stays.
    addMakeUpDay(form, QDate(2026, 12, 19), 7, {}, "again");
    QVERIFY(MessageBox::lastText().contains("2026-12-19 is already a make-up day"));
    // Range rows read start | end | "yes" when every year | by hand or imported | label.
    QCOMPARE(rowsOf(&form, "ListRanges"),
             (QStringList{"2026-08-01 | 2026-08-31 | yes | by hand | August",
                          "2026-12-21 | 2027-01-03 |  | by hand | Winter break"}));
    QCOMPARE(rowsOf(&form, "ListMakeUp"),
             (QStringList{"2026-12-12 | 2026-12-15 | ", "2026-12-19 | Monday | Sports day"}));

    child<QPushButton>(&form, ok ? "CmdOk" : "CmdCancel")->click();
    QVERIFY(!form.isVisible());
    if (!ok) {
      // Cancel leaves both files unwritten.
      QVERIFY(!QFile::exists(folder.file("nobroadcastranges.txt")));
      QVERIFY(!QFile::exists(folder.file("makeupdays.txt")));
      return;
    }
    QString problem;
    // The records read back in the table's order, sorted by date.
    QCOMPARE(readRanges(folder.path(), &problem),
             (QList<NoBroadcastRange>{
                 {QDate(2026, 8, 1), QDate(2026, 8, 31), true, "August", {}},
                 {QDate(2026, 12, 21), QDate(2027, 1, 3), false, "Winter break", {}}}));
    QCOMPARE(readMakeUpDays(folder.path(), &problem),
             (QList<MakeUpDay>{{QDate(2026, 12, 12), 0, QDate(2026, 12, 15), {}},
                               {QDate(2026, 12, 19), 2, {}, "Sports day"}}));
    QCOMPARE(problem, QString());
    FormJieRi again(folder.path(), [] { return kToday; });
    QCOMPARE(rowsOf(&again, "ListRanges").size(), 2);
    QCOMPARE(rowsOf(&again, "ListMakeUp").size(), 2);
  }

  // Days off declared on the web page while the window is open are not
  // undone by its OK: a list the window left alone is shown as stored now,
  // one the user changed stays as the user made it.
  void changesFromThePageSurviveTheWindowsOk() {
    TempProgramFolder folder;
    folder.writeRaw("jieri.txt", "\" 2026-12-24\"\r\n");
    FormJieRi form(folder.path(), [] { return kToday; });
    form.show();
    addRange(form, QDate(2027, 2, 15), QDate(2027, 2, 19), "Winter holiday");
    QString error;
    // Both edits go straight to the folder, as the page's would, while the window still shows its
    // own lists.
    QVERIFY(addListedDate(folder.path(), QDate(2026, 12, 31), &error));
    QVERIFY(addRange(folder.path(), {QDate(2027, 4, 1), QDate(2027, 4, 1), false, "Training", {}},
                     &error));
    // The dates list was untouched, so it shows both stored dates. The ranges list was changed, so
    // it keeps only Winter holiday and not the Training range stored meanwhile.
    form.reloadUnchanged();
    QCOMPARE(listed(form), (QStringList{" 2026-12-24", " 2026-12-31"}));
    QCOMPARE(rowsOf(&form, "ListRanges").size(), 1);
    QVERIFY(rowsOf(&form, "ListRanges").first().contains("Winter holiday"));
    // Ok writes the window's ranges, so the stored Training range gives way to Winter holiday,
    // while the page's 2026-12-31 stays among the dates.
    child<QPushButton>(&form, "CmdOk")->click();
    QCOMPARE(readNoBroadcastSettings(folder.path()).dates,
             (QStringList{" 2026-12-24", " 2026-12-31"}));
    QCOMPARE(readRanges(folder.path()).size(), 1);
    QCOMPARE(readRanges(folder.path()).first().label, QStringLiteral("Winter holiday"));
  }

  void rangeEndingBeforeItsStartIsRefused_data() {
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<bool>("added");
    QTest::newRow("a day before") << QDate(2026, 12, 21) << QDate(2026, 12, 20) << false;
    // The end is earlier than the start within the same year, and no wrap into the next year is
    // assumed.
    QTest::newRow("across New Year in one year")
        << QDate(2026, 12, 24) << QDate(2026, 1, 6) << false;
    // A one-day range, with start equal to end, is accepted.
    QTest::newRow("a single day") << QDate(2026, 12, 21) << QDate(2026, 12, 21) << true;
  }
  void rangeEndingBeforeItsStartIsRefused() {
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(bool, added);
    TempProgramFolder folder;
    FormJieRi form(folder.path(), [] { return kToday; });
    form.show();
    forgetLastMessage();
    // Ok is answered in advance only where a refusal message is expected.
    if (!added) MessageBox::setNextAnswer(QMessageBox::Ok);
    addRange(form, from, to, "Break");
    QCOMPARE(MessageBox::lastText().startsWith("The range ends before it starts"), !added);
    QCOMPARE(rowsOf(&form, "ListRanges").size(), added ? 1 : 0);
    // What was typed stays, to be mended.
    QCOMPARE(child<QDateEdit>(&form, "RangeTo")->date(), to);
    child<QPushButton>(&form, "CmdOk")->click();
    // A refused range is never stored.
    QCOMPARE(readRanges(folder.path()).size(), added ? 1 : 0);
  }

  void importedRangesAreMarkedAndDeletedLikeOthers() {
    TempProgramFolder folder;
    QVERIFY(writeRanges(folder.path(), {kChristmas, kHandBreak}));
    FormJieRi form(folder.path(), [] { return kToday; });
    form.show();
    QCOMPARE(rowsOf(&form, "ListRanges"),
             (QStringList{"2026-10-26 | 2026-10-30 |  | by hand | Autumn",
                          "2026-12-23 | 2027-01-06 |  | imported | Christmas"}));
    auto* list = child<QTableWidget>(&form, "ListRanges");
    auto* del = child<QPushButton>(&form, "CmdDelRange");
    QVERIFY(!del->isEnabled());
    // Selecting the first row, Autumn, enables Delete. Deleting it leaves only the imported
    // Christmas range.
    list->selectRow(0);
    QVERIFY(del->isEnabled());
    del->click();
    QVERIFY(!del->isEnabled());
    child<QPushButton>(&form, "CmdOk")->click();
    QCOMPARE(readRanges(folder.path()), QList<NoBroadcastRange>{kChristmas});
  }

  // A damaged file reads as an empty list: the user is told so when the
  // window opens, and the file is replaced only by a list the user changed.
  void damagedFileIsToldAndKeptUnlessChanged_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("change");
    QTest::newRow("ranges left alone") << "nobroadcastranges.txt" << false;
    QTest::newRow("ranges changed") << "nobroadcastranges.txt" << true;
    QTest::newRow("make-up days left alone") << "makeupdays.txt" << false;
    QTest::newRow("make-up days changed") << "makeupdays.txt" << true;
  }
  void damagedFileIsToldAndKeptUnlessChanged() {
    QFETCH(QString, file);
    QFETCH(bool, change);
    TempProgramFolder folder;
    // Month 13 with day 45, then "x" and "9": a line neither file can read.
    const QByteArray damaged = "\"2026-13-45\",\"x\",\"9\"\r\n";
    folder.writeRaw(file, damaged);
    FormJieRi form(folder.path(), [] { return kToday; });
    forgetLastMessage();
    MessageBox::setNextAnswer(QMessageBox::Ok);
    form.show();
    // The message appears once the window is shown, so the check waits for it.
    QTRY_VERIFY(MessageBox::lastText().startsWith(file + " is damaged (line 1)"));
    QVERIFY(MessageBox::lastText().contains("The list is shown empty."));
    if (change && file == "makeupdays.txt") {
      addMakeUpDay(form, QDate(2026, 12, 19), 2, {}, "Sports day");
    } else if (change) {
      addRange(form, QDate(2026, 12, 21), QDate(2027, 1, 3), "Winter break");
    }
    child<QPushButton>(&form, "CmdOk")->click();
    QVERIFY(!form.isVisible());
    QString problem;
    if (file == "makeupdays.txt") {
      QCOMPARE(readMakeUpDays(folder.path(), &problem).size(), change ? 1 : 0);
    } else {
      QCOMPARE(readRanges(folder.path(), &problem).size(), change ? 1 : 0);
    }
    // A changed list replaces the file and reads back without a problem. A list left alone keeps
    // the damaged bytes, which still report a problem.
    QCOMPARE(problem.isEmpty(), change);
    if (!change) QCOMPARE(bytesOf(folder.file(file)), damaged);
  }

  void importPreviewListsTheNewHolidaysAndAddsThemOnConfirm_data() {
    QTest::addColumn<bool>("confirm");
    QTest::newRow("confirmed") << true;
    QTest::newRow("cancelled") << false;
  }
  void importPreviewListsTheNewHolidaysAndAddsThemOnConfirm() {
    QFETCH(bool, confirm);
    TempProgramFolder folder;
    QVERIFY(writeRanges(folder.path(), {kHandBreak}));
    QString askedPath;
    QDate askedFrom;
    QList<NoBroadcastRange> askedExisting;
    // Records what the window asks of the reader, and returns two ranges to add, one note on an
    // event left out, and no error.
    auto reader = [&](const QString& path, QDate from, const QList<NoBroadcastRange>& existing) {
      askedPath = path;
      askedFrom = from;
      askedExisting = existing;
      return IcsHolidays{{kChristmas, kEaster}, {"Parents' evening: not a whole day"}, {}};
    };
    FormJieRi form(
        folder.path(), [] { return kToday; }, nullptr, reader);
    form.show();
    QVERIFY(child<QPushButton>(&form, "CmdImport")->isVisible());
    // Called with a path directly, in place of choosing a file.
    form.importHolidays("/school/holidays.ics");
    QCOMPARE(askedPath, QString("/school/holidays.ics"));
    // The reader gets today and the ranges already listed, so it can leave out what was imported
    // before.
    QCOMPARE(askedFrom, kToday);
    QCOMPARE(askedExisting, QList<NoBroadcastRange>{kHandBreak});

    IcsImportPreview* preview = form.importPreview();
    QVERIFY(preview);
    QCOMPARE(rowsOf(preview, "ToAdd"), (QStringList{"2026-12-23 | 2027-01-06 | Christmas",
                                                    "2027-03-29 | 2027-04-09 | Easter"}));
    auto* leftOut = child<QListWidget>(preview, "LeftOut");
    QCOMPARE(leftOut->count(), 1);
    QCOMPARE(leftOut->item(0)->text(), QString("Parents' evening: not a whole day"));
    // Nothing joins the list before the user has answered.
    QCOMPARE(rowsOf(&form, "ListRanges").size(), 1);

    // Either answer closes the preview and leaves the form open.
    child<QPushButton>(preview, confirm ? "CmdOk" : "CmdCancel")->click();
    QVERIFY(!form.importPreview());
    QVERIFY(form.isVisible());
    const QStringList handOnly{"2026-10-26 | 2026-10-30 |  | by hand | Autumn"};
    QCOMPARE(rowsOf(&form, "ListRanges"),
             (confirm ? handOnly + QStringList{"2026-12-23 | 2027-01-06 |  | imported | Christmas",
                                               "2027-03-29 | 2027-04-09 |  | imported | Easter"}
                      : handOnly));
    // Stored with the window's own Ok, as everything else.
    QCOMPARE(readRanges(folder.path()), QList<NoBroadcastRange>{kHandBreak});
    // Looks only in the form's direct button box, so that no other button named CmdOk further down
    // is clicked in its place.
    form.findChild<QDialogButtonBox*>(QString(), Qt::FindDirectChildrenOnly)
        ->findChild<QPushButton*>("CmdOk")
        ->click();
    // Only a confirmed import stores the two imported ranges, after the hand-made one.
    QCOMPARE(readRanges(folder.path()),
             (confirm ? QList<NoBroadcastRange>{kHandBreak, kChristmas, kEaster}
                      : QList<NoBroadcastRange>{kHandBreak}));
  }

  void importThatCannotBeReadIsToldAndAddsNothing() {
    TempProgramFolder folder;
    auto reader = [](const QString&, QDate, const QList<NoBroadcastRange>&) {
      // A failing reader returns only an error text, which the message quotes after the path.
      return IcsHolidays{{}, {}, "the file is not an iCalendar file"};
    };
    FormJieRi form(
        folder.path(), [] { return kToday; }, nullptr, reader);
    form.show();
    forgetLastMessage();
    MessageBox::setNextAnswer(QMessageBox::Ok);
    form.importHolidays("/school/notes.txt");
    QCOMPARE(MessageBox::lastText(),
             QString("The holidays cannot be imported from /school/notes.txt:\n"
                     "the file is not an iCalendar file"));
    QVERIFY(!form.importPreview());
    QVERIFY(rowsOf(&form, "ListRanges").isEmpty());
  }

  // Imported before: the preview says so and offers nothing to confirm.
  void previewOfNothingNewCannotBeConfirmed() {
    // With nothing to add and one note, Ok stays disabled and the ToAdd table stays hidden.
    IcsImportPreview preview(IcsHolidays{{}, {"Christmas: imported before"}, {}},
                             "/school/holidays.ics");
    preview.show();
    QVERIFY(!child<QPushButton>(&preview, "CmdOk")->isEnabled());
    QCOMPARE(child<QLabel>(&preview, "AddedHeading")->text(),
             QString("The file offers nothing that is not imported yet."));
    QVERIFY(!child<QTableWidget>(&preview, "ToAdd")->isVisible());
    QCOMPARE(child<QListWidget>(&preview, "LeftOut")->item(0)->text(),
             QString("Christmas: imported before"));
  }

  void importNeedsACalendarReader() {
    TempProgramFolder folder;
    FormJieRi form(folder.path(), [] { return kToday; });
    form.show();
    // Without a reader, the import button is not shown.
    QVERIFY(!child<QPushButton>(&form, "CmdImport")->isVisible());
  }
};

// QTEST_MAIN creates a QApplication, which the windows need.
QTEST_MAIN(TestFormJieRi)
#include "test_form_jieri.moc"
