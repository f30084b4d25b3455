/*
 * Checks how items that did not play are reported. A scheduler over a fake clock is ticked
 * normally and then disturbed by a wall-clock jump, a pause or a hold-up. The disturbance must
 * emit one missedBells signal with a summary line and one itemSkipped signal per item left behind.
 * missedWhileNotRunning compares today's table with the history and lists the items that are over
 * but never started. missedBellsText turns such a list into one line, or into an empty text when
 * the list is empty.
 */
#include <QSignalSpy>
#include <QTest>

#include "core/missed_bells.h"
#include "core/scheduler.h"
#include "fakes/fake_broadcast_view.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_mixer.h"
#include "fakes/fake_player.h"
#include "support/temp_program_folder.h"

using namespace belvane;

namespace {

const QDate kMonday(2026, 12, 14);

QList<ProgramItem> bells(const QStringList& times) {
  QList<ProgramItem> rows;
  // Each row is a 2 s item titled "Bell " followed by the hour and minute, so "08:05:00" gives
  // "Bell 08:05".
  for (const QString& time : times) rows.append(makeItem(time, 2, "Bell " + time.left(5)));
  return rows;
}

}  // namespace

class TestMissedBells : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // The scheduler over a fake clock: what a jump, a sleep or a hold-up left
  // behind is told item by item and in one line.
  void theSchedulerTellsWhatTimeLeftBehind_data() {
    QTest::addColumn<QString>("jumpTo");
    QTest::addColumn<int>("monotonicSeconds");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<int>("skipped");
    QTest::newRow("the clock jumps forward over two items")
        << "08:12:00" << 1
        << "2 items between 08:05 and 08:10 did not play: the computer was asleep or its clock "
           "was set forward"
        << 2;
    QTest::newRow("a resume after an hour")
        << "09:00:30" << 0
        << "4 items between 08:05 and 08:30 did not play: the computer was asleep or its clock "
           "was set forward"
        << 4;
    QTest::newRow("a hold-up of the program")
        << "08:06:00" << 357 << "Bell 08:05 at 08:05 did not play: Belvane was held up for 357 s"
        << 1;
  }
  void theSchedulerTellsWhatTimeLeftBehind() {
    QFETCH(QString, jumpTo);
    QFETCH(int, monotonicSeconds);
    TempProgramFolder folder;
    QList<ProgramItem> rows = bells({"08:05:00", "08:10:00", "08:20:00", "08:30:00", "10:00:00"});
    // Each item's file is created in the folder under its title plus ".wav".
    for (ProgramItem& row : rows) row.file1 = folder.touch(row.title + ".wav");
    folder.writeTable("list.mdb", rows);
    // The clock starts 3 ms past 08:00:00, so each tick falls just after a whole second.
    FakeClock clock(QDateTime(kMonday, QTime(8, 0, 0, 3)));
    FakePlayer player;
    FakeMixer mixer;
    FakeBroadcastView view;
    Scheduler scheduler(clock, player, mixer, view, folder.path());
    scheduler.SelectDayTable();
    scheduler.planFromNow();
    QSignalSpy missed(&scheduler, &Scheduler::missedBells);
    QSignalSpy skipped(&scheduler, &Scheduler::itemSkipped);
    // Three ordinary ticks run first, up to 08:00:03.003, so the disturbance comes after regular
    // running.
    for (int i = 0; i < 3; ++i) {
      clock.advance(1);
      scheduler.tick();
    }
    // Monotonic and wall time move separately here. In the hold-up row, 357 s of monotonic time
    // carry 08:00:03 to 08:06:00, which matches the wall, so the summary names a hold-up of 357 s.
    // In the other rows the wall moves much further than monotonic time, which is reported as
    // sleep or a clock set forward.
    clock.advanceMs(qint64(monotonicSeconds) * 1000);
    clock.jumpWall(QDateTime(kMonday, QTime::fromString(jumpTo, "HH:mm:ss")).addMSecs(3));
    scheduler.tick();
    // At the jump to 08:12, the items at 08:05 and 08:10 are over but 08:20 is not, which gives 2.
    // At 09:00:30 the items from 08:05 to 08:30 are over, which gives 4. The hold-up leaves only
    // 08:05, which is named on its own with its time.
    QCOMPARE(missed.size(), 1);
    QTEST(missed[0][0].toString(), "summary");
    QTEST(int(skipped.size()), "skipped");
    QCOMPARE(skipped[0][0].toString(), QString("Bell 08:05"));
  }

  // After a start, today's items that were over and that the history does
  // not show are what the computer or Belvane being off left unplayed.
  void missedWhileNotRunningIsWhatTheHistoryLacks() {
    const QList<ProgramItem> rows = bells({"07:50:00", "08:00:00", "09:00:00", "10:30:00"});
    // The history shows only the 07:50 item starting. By 10:00 the 08:00 and 09:00 items are over
    // and missing from it, while 10:30 is still ahead.
    const QList<HistoryEvent> today{
        {QDateTime(kMonday, QTime(7, 50, 1)),
         HistoryEvent::Kind::ItemStarted,
         "Bell 07:50",
         {},
         {}},
    };
    const QList<MissedItem> missed =
        missedWhileNotRunning(rows, today, QDateTime(kMonday, QTime(10, 0)));
    QCOMPARE(missed, (QList<MissedItem>{{"Bell 08:00", QDateTime(kMonday, QTime(8, 0))},
                                        {"Bell 09:00", QDateTime(kMonday, QTime(9, 0))}}));
    QCOMPARE(missedBellsText(missed, "Belvane was not running"),
             QString("2 items between 08:00 and 09:00 did not play: Belvane was not running"));
    QCOMPARE(missedBellsText({}, "x"), QString());
  }
};

QTEST_GUILESS_MAIN(TestMissedBells)
#include "test_missed_bells.moc"
