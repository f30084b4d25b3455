/*
 * Checks resolveDay, which picks the table for a date and decides whether it broadcasts, against
 * the Scheduler that plays that date. Each data row builds a temporary program folder through
 * declare, with three tables and the calendar files taken from a Rules value. It then asks
 * resolveDay about the date, and runScheduler drives a Scheduler with fake clock, player, mixer
 * and view into the same date. The two must agree on the table, on silence and on the items
 * started. A second test follows one damaged file from readCalendarRules through resolveDay to the
 * scheduler's calendarProblem signal, and a third writes both newer files and reads them back.
 */
#include <QSignalSpy>
#include <QTest>

#include "calendar/calendar_rules.h"
#include "calendar/day_resolver.h"
#include "core/broadcast_start.h"
#include "core/scheduler.h"
#include "fakes/fake_broadcast_view.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_mixer.h"
#include "fakes/fake_player.h"
#include "support/temp_program_folder.h"

using namespace belvane;

namespace {

/// What a test folder declares besides its tables.
struct Rules {
  QString cycle = "2";  // by date
  // Seven characters, one per weekday from Sunday, where "1" marks a weekly day off; "0000001"
  // keeps Saturdays off.
  QString weekly = "0000000";
  // Each date is stored as written, with its leading space, as in " 2024-02-29".
  QStringList dates;
  // "1" makes every listed date count every year.
  QString datesEveryYear = "0";
  QList<NoBroadcastRange> ranges;
  QList<MakeUpDay> makeUpDays;
  QByteArray rawRanges;  // written as is instead of `ranges` when set
};

}  // namespace

// Lets a Rules value travel through addColumn and QFETCH as one data column.
Q_DECLARE_METATYPE(Rules)

namespace {

void declare(const TempProgramFolder& folder, const Rules& rules) {
  // The three tables start at different times, so the started items show which table played. The
  // date table's date is the Saturday used by the data rows.
  QList<ProgramItem> defaultRows{makeItem("02:30:00", 60, "Default 02:30"),
                                 makeItem("08:00:00", 60, "Default 08:00")};
  QList<ProgramItem> mondayRows{makeItem("08:00:00", 60, "Monday 08:00"),
                                makeItem("12:00:00", 60, "Monday 12:00")};
  QList<ProgramItem> dateRows{makeItem("09:00:00", 60, "Date 09:00")};
  // Each row points at a file touched in the folder and named after its title, so no item refers
  // to a file that is absent.
  for (QList<ProgramItem>* rows : {&defaultRows, &mondayRows, &dateRows}) {
    for (ProgramItem& row : *rows) row.file1 = folder.touch(row.title + ".wav");
  }
  folder.writeTable("list.mdb", defaultRows);
  folder.writeTable("listjm2.mdb", mondayRows);
  folder.writeTable("listjm2027-3-13.mdb", dateRows);
  folder.writeSettings("BoFangZhouQi.txt", {rules.cycle});
  folder.writeSettings("xingqi.txt", {rules.weekly});
  folder.writeSettings("nnyx.txt", {rules.datesEveryYear});
  QList<SettingsItem> dates;
  for (const QString& date : rules.dates) dates.append(date);
  folder.writeSettings("jieri.txt", dates);
  // When rawRanges is set, ranges is ignored.
  if (!rules.rawRanges.isEmpty()) {
    folder.writeRaw("nobroadcastranges.txt", rules.rawRanges);
  } else {
    QVERIFY(writeRanges(folder.path(), rules.ranges));
  }
  // Make-up days are written for every row, even when the list is empty.
  QVERIFY(writeMakeUpDays(folder.path(), rules.makeUpDays));
}

// Every range made here is labelled "Break", and the reasons rely on it, as in "break Break (10
// Mar 2027". An origin marks the range as imported.
NoBroadcastRange range(QDate from, QDate to, bool everyYear = false, QString origin = {}) {
  return {from, to, everyYear, "Break", origin};
}

/// What the scheduler does on `date` when it runs into it from the evening
/// before: the table it took, whether it broadcast, and each item it started
/// as "HH:mm:ss title", with the time it was planned for.
struct SchedulerDay {
  QString table;
  bool broadcasts = true;
  QStringList started;
};

// Starts at 23:59:57.003 the evening before, so the change of day is ticked through, then steps
// from each planned start to its end. Example: an item planned at 08:00:00 that lasts 60 seconds.
// The clock jumps to 07:59:58.003 and ticks at 07:59:59.003 and at 08:00:00.003, when the item
// starts. It then jumps 58 seconds and ticks until the item stops by 08:01:00.003.
SchedulerDay runScheduler(const QString& folder, QDate date) {
  FakeClock clock(QDateTime(date.addDays(-1), QTime(23, 59, 57, 3)));
  FakePlayer player;
  FakeMixer mixer;
  FakeBroadcastView view;
  Scheduler scheduler(clock, player, mixer, view, folder);
  // The scheduler asks the same resolveDay the test checks, so any disagreement comes from the
  // playing, not from the reading of the folder.
  scheduler.setDayResolver([folder](QDate day) { return resolveDay(folder, day); });
  SchedulerDay result;
  // The moment the scheduler planned for each item it started.
  QDateTime planned;
  // The lambda holds planned by reference, so each title is stamped with the start the loop set,
  // not with the clock's own time.
  QObject::connect(&scheduler, &Scheduler::itemStarted, [&](const QString& title) {
    result.started.append(planned.toString("HH:mm:ss ") + title);
  });
  startBroadcast(scheduler, mixer, folder);
  scheduler.setDayWatchEnabled(true);
  // Five ticks cross midnight and end at 00:00:02.003.
  for (int second = 0; second < 5; ++second) {
    clock.advance(1);
    scheduler.tick();
  }
  result.table = QFileInfo(scheduler.tablePath()).fileName();
  result.broadcasts = !scheduler.noBroadcastToday();
  // From one planned start to the next through the day.
  while (const std::optional<Scheduler::Upcoming> next = scheduler.upcoming()) {
    if (next->start.date() != date) break;
    planned = next->start;
    // Second by second around the start and the end, as the program ticks.
    clock.advanceMs(clock.now().msecsTo(next->start) - 2000 + 3);
    const qsizetype startedBefore = result.started.size();
    // At most four ticks, stopping as soon as the item starts.
    for (int second = 0; second < 4 && result.started.size() == startedBefore; ++second) {
      clock.advance(1);
      scheduler.tick();
    }
    // Skips to 2 seconds before the end, then ticks at most four times while something still
    // plays.
    clock.advance(next->item.durationSeconds() - 2);
    for (int second = 0; second < 4 && scheduler.playingItem(); ++second) {
      clock.advance(1);
      scheduler.tick();
    }
  }
  return result;
}

}  // namespace

class TestDayResolver : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Every rule and their order, each checked against what the scheduler
  // plays when it runs into the day.
  void resolvesEveryRuleAsTheSchedulerPlays_data() {
    QTest::addColumn<Rules>("rules");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<bool>("broadcasts");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("why");  // part of the rule or of the table's reason
    QTest::addColumn<QStringList>("items");

    const QDate saturday(2027, 3, 13);  // has a date table
    const QDate monday(2027, 3, 8);
    const QStringList defaultItems{"02:30:00 Default 02:30", "08:00:00 Default 08:00"};
    Rules byWeekday;
    // "1" lets the weekday choose the table; the default "2" goes by date.
    byWeekday.cycle = "1";
    QTest::newRow("weekday cycle: the weekday's table")
        << byWeekday << monday << true << "listjm2.mdb"
        << "weekday table of Monday"
        << QStringList{"08:00:00 Monday 08:00", "12:00:00 Monday 12:00"};
    QTest::newRow("date cycle: the date's table")
        << Rules{} << saturday << true << "listjm2027-3-13.mdb"
        << "date table of 2027-3-13" << QStringList{"09:00:00 Date 09:00"};
    // Monday has no date table. The date cycle falls back to list.mdb, and the reason names the
    // table it looked for.
    QTest::newRow("date cycle without a date table: the default table")
        << Rules{} << monday << true << "list.mdb"
        << "no table listjm2027-3-8.mdb" << defaultItems;

    Rules saturdaysOff;
    saturdaysOff.weekly = "0000001";
    // The weekly day off outweighs the date table: the table is still named, but nothing is
    // broadcast.
    QTest::newRow("a date table on a weekly day off stays silent")
        << saturdaysOff << saturday << false << "listjm2027-3-13.mdb"
        << "weekly day off (Saturday)" << QStringList{};
    Rules makeUpSaturday = saturdaysOff;
    // A make-up day holds its date, the weekday of its table (1 is Sunday, so 2 is Monday), a
    // table date used when the weekday is 0, and a label.
    makeUpSaturday.makeUpDays = {{saturday, 2, {}, "taught like a Monday"}};
    QTest::newRow("a make-up Saturday plays Monday's table")
        << makeUpSaturday << saturday << true << "listjm2.mdb"
        << "make-up day (taught like a Monday) with the weekday table of Monday"
        << QStringList{"08:00:00 Monday 08:00", "12:00:00 Monday 12:00"};
    Rules makeUpInBreak;
    makeUpInBreak.ranges = {range(QDate(2027, 3, 10), QDate(2027, 3, 20))};
    // Weekday 0 takes the table of the given date, here the Saturday itself, inside a break from
    // 10 to 20 March.
    makeUpInBreak.makeUpDays = {{saturday, 0, saturday, {}}};
    QTest::newRow("a make-up day inside a break broadcasts")
        << makeUpInBreak << saturday << true << "listjm2027-3-13.mdb"
        << "make-up day with the date table of 2027-3-13" << QStringList{"09:00:00 Date 09:00"};
    // 12 March lies in the same break and is no make-up day, so it stays silent under the default
    // table's name.
    QTest::newRow("the break around it stays silent")
        << makeUpInBreak << QDate(2027, 3, 12) << false << "list.mdb"
        << "break Break (10 Mar 2027" << QStringList{};
    Rules makeUpMissingTable;
    // No table exists for 2027-01-01, so the make-up Monday plays the default table.
    makeUpMissingTable.makeUpDays = {{monday, 0, QDate(2027, 1, 1), {}}};
    QTest::newRow("a make-up day whose table is missing plays the default table")
        << makeUpMissingTable << monday << true << "list.mdb"
        << "make-up day, but there is no table listjm2027-1-1.mdb" << defaultItems;

    Rules leapDay;
    leapDay.dates = {" 2024-02-29"};
    leapDay.datesEveryYear = "1";
    // 2028 is a leap year, so its 29 February is off.
    QTest::newRow("yearly 29 February: silent in a leap year")
        << leapDay << QDate(2028, 2, 29) << false << "list.mdb"
        << "listed date 2024-02-29, every year" << QStringList{};
    // 2027 has no 29 February, and neither neighbouring day takes its place.
    QTest::newRow("yearly 29 February: not moved to 28 February")
        << leapDay << QDate(2027, 2, 28) << true << "list.mdb"
        << "no table" << defaultItems;
    QTest::newRow("yearly 29 February: nor to 1 March")
        << leapDay << QDate(2027, 3, 1) << true << "list.mdb"
        << "no table" << defaultItems;

    Rules winterBreak;
    // From 21 December 2026 to 3 January 2027, so 2 January is inside and 4 January is the first
    // day after.
    winterBreak.ranges = {range(QDate(2026, 12, 21), QDate(2027, 1, 3))};
    QTest::newRow("a break across New Year: inside, after it")
        << winterBreak << QDate(2027, 1, 2) << false << "list.mdb"
        << "break" << QStringList{};
    QTest::newRow("a break across New Year: the day after it")
        << winterBreak << QDate(2027, 1, 4) << true << "list.mdb"
        << "no table" << defaultItems;
    Rules everyWinter;
    // Repeated every year, the range covers 31 December 2030 by month and day.
    everyWinter.ranges = {range(QDate(2026, 12, 21), QDate(2027, 1, 3), true)};
    QTest::newRow("a yearly break across New Year, years later")
        << everyWinter << QDate(2030, 12, 31) << false << "list.mdb"
        << "21 Dec to 3 Jan, every year" << QStringList{};
    Rules imported;
    imported.ranges = {range(monday, monday, false, "ics:easter@school/2027-03-08")};
    QTest::newRow("an imported holiday") << imported << monday << false << "list.mdb"
                                         << "imported holiday" << QStringList{};
    Rules listedOnce;
    // With datesEveryYear left at "0", a listed date counts in its own year only.
    listedOnce.dates = {" 2027-03-08"};
    QTest::newRow("a listed date counts in its own year")
        << listedOnce << monday << false << "list.mdb"
        << "listed date 2027-03-08" << QStringList{};

    // By their names, the default table's 02:30 item is expected to be skipped on the day the
    // clocks go forward and to play once, not twice, on the day they go back.
    QTest::newRow("daylight saving begins: 02:30 never happens")
        << Rules{} << QDate(2027, 3, 28) << true << "list.mdb"
        << "no table" << QStringList{"08:00:00 Default 08:00"};
    QTest::newRow("daylight saving ends: 02:30 plays once")
        << Rules{} << QDate(2027, 10, 31) << true << "list.mdb"
        << "no table" << defaultItems;

    Rules damaged;
    // A ranges line with a single date reads as damaged. The Monday then plays as though no range
    // existed.
    damaged.rawRanges = "\" 2027-03-08\"\r\n";
    QTest::newRow("a damaged ranges file reads as no range")
        << damaged << monday << true << "list.mdb"
        << "no table" << defaultItems;
  }
  void resolvesEveryRuleAsTheSchedulerPlays() {
    QFETCH(Rules, rules);
    QFETCH(QDate, date);
    QFETCH(QString, why);
    TempProgramFolder folder;
    declare(folder, rules);

    const DayResolution day = resolveDay(folder.path(), date);
    QTEST(day.broadcasts, "broadcasts");
    QTEST(QFileInfo(day.tablePath).fileName(), "table");
    // A broadcasting day explains its table, and a silent day names the rule that silenced it. The
    // why column need only be part of that text.
    const QString reason = day.broadcasts ? day.tableReason : day.offRule;
    QVERIFY2(reason.contains(why), qPrintable(reason));
    QStringList items;
    if (day.broadcasts) {
      for (const DayOccurrence& occurrence : itemsOfDay(day))
        items.append(occurrence.start.toString("HH:mm:ss ") + occurrence.item.title);
    }
    QTEST(items, "items");

    // The scheduler must take the same table, keep the same silence and start the same items at
    // the same planned times.
    const SchedulerDay scheduled = runScheduler(folder.path(), date);
    QCOMPARE(scheduled.table, QFileInfo(day.tablePath).fileName());
    QCOMPARE(scheduled.broadcasts, day.broadcasts);
    QCOMPARE(scheduled.started, items);
  }

  // A damaged file of the new kinds is said, never a crash, and the rest of
  // the calendar still counts.
  void damagedFilesAreReportedAndReadAsEmpty_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("a range with one date")
        << "nobroadcastranges.txt" << QByteArray("\" 2027-03-08\"\r\n");
    QTest::newRow("a range ending before it starts")
        << "nobroadcastranges.txt" << QByteArray("\" 2027-03-08\",\" 2027-03-01\",\"0\"\r\n");
    QTest::newRow("a range that is not dates")
        << "nobroadcastranges.txt" << QByteArray("\"soon\",\"later\",\"0\"\r\n");
    QTest::newRow("a make-up day naming no table")
        << "makeupdays.txt" << QByteArray("\" 2027-03-13\",\"9\"\r\n");
    QTest::newRow("binary garbage") << "makeupdays.txt" << QByteArray("\x01\x02\xff,\r\n\x7f");
  }
  void damagedFilesAreReportedAndReadAsEmpty() {
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    TempProgramFolder folder;
    Rules rules;
    // Saturdays stay off by the weekly rule, so 2027-03-13 is still silent once the ranges and
    // make-up days read as empty.
    rules.weekly = "0000001";
    declare(folder, rules);
    folder.writeRaw(file, content);
    const CalendarRules read = readCalendarRules(folder.path());
    // Exactly one problem is reported, and both lists are empty whichever file was damaged.
    QCOMPARE(read.problems.size(), 1);
    QVERIFY2(read.problems[0].contains(file) && read.problems[0].contains("damaged"),
             qPrintable(read.problems[0]));
    QVERIFY(read.ranges.isEmpty() && read.makeUpDays.isEmpty());
    // This overload takes rules already read and passes their problems on into the resolution.
    const DayResolution saturday = resolveDay(read, folder.path(), QDate(2027, 3, 13));
    QVERIFY(!saturday.broadcasts);
    QCOMPARE(saturday.problems, read.problems);

    // The scheduler says it where the failures are said.
    FakeClock clock(QDateTime(QDate(2027, 3, 13), QTime(7, 0)));
    FakePlayer player;
    FakeMixer mixer;
    FakeBroadcastView view;
    Scheduler scheduler(clock, player, mixer, view, folder.path());
    const QString path = folder.path();
    scheduler.setDayResolver([path](QDate day) { return resolveDay(path, day); });
    QSignalSpy problems(&scheduler, &Scheduler::calendarProblem);
    // Beginning the day emits calendarProblem once for the single problem.
    scheduler.beginDay();
    QCOMPARE(problems.size(), 1);
  }

  // The new files keep their records through a write and a read, texts
  // that the format cannot hold made storable.
  void rangesAndMakeUpDaysRoundTrip() {
    TempProgramFolder folder;
    const QList<NoBroadcastRange> ranges{
        {QDate(2026, 12, 21), QDate(2027, 1, 3), true, "Winter break, \"long\"", {}},
        {QDate(2027, 4, 5), QDate(2027, 4, 5), false, "Easter Monday", "ics:abc/2027-04-05"}};
    const QList<MakeUpDay> days{{QDate(2027, 3, 13), 2, {}, "line\nbreak"},
                                {QDate(2027, 3, 20), 0, QDate(2027, 3, 8), {}}};
    QVERIFY(writeRanges(folder.path(), ranges));
    QVERIFY(writeMakeUpDays(folder.path(), days));
    // A non-empty value first, so an empty result shows that readRanges cleared it.
    QString problem = "unset";
    QList<NoBroadcastRange> readRangesBack = readRanges(folder.path(), &problem);
    QCOMPARE(problem, QString());
    QCOMPARE(readRangesBack.size(), 2);
    // Double quotes in a label come back as single quotes, and a line break in a make-up label
    // comes back as a space. Once the labels are put back, every other field must match exactly.
    QCOMPARE(readRangesBack[0].label, QString("Winter break, 'long'"));
    readRangesBack[0].label = ranges[0].label;
    QCOMPARE(readRangesBack, ranges);
    QList<MakeUpDay> daysBack = readMakeUpDays(folder.path(), &problem);
    QCOMPARE(problem, QString());
    QCOMPARE(daysBack[0].label, QString("line break"));
    daysBack[0].label = days[0].label;
    QCOMPARE(daysBack, days);
  }
};

// The day tests need no widgets.
QTEST_GUILESS_MAIN(TestDayResolver)
#include "test_day_resolver.moc"
