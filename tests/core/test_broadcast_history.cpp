/*
 * Checks the broadcast history kept in the program folder: events are stored and read back by day
 * range, old days are pruned, events are exported as CSV, and a writer killed by SIGKILL keeps
 * what it committed. It also checks the events that HistoryRecorder writes while a Scheduler runs
 * over fakes, and how a day off is recorded. Each test fills a TempProgramFolder, either by adding
 * events directly or by ticking a scheduler on a FakeClock. It then opens a new BroadcastHistory
 * on the folder, so only what reached the database is compared.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTest>

#include "core/broadcast_history.h"
#include "core/history_recorder.h"
#include "core/scheduler.h"
#include "fakes/days_off.h"
#include "fakes/fake_broadcast_view.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_mixer.h"
#include "fakes/fake_player.h"
#include "support/temp_program_folder.h"

using namespace belvane;
using Kind = HistoryEvent::Kind;

namespace {

const QDate kMonday(2026, 12, 14);

// An event with an empty file field. Only the title and detail vary between calls.
HistoryEvent historyEvent(const QDateTime& at, Kind kind, const QString& title = {},
                          const QString& detail = {}) {
  return {at, kind, title, {}, detail};
}

// Each entry is the kind's name, a space and the title. An event without a title leaves a trailing
// space, as in "program started ".
QStringList kindsOf(const QList<HistoryEvent>& events) {
  QStringList kinds;
  for (const HistoryEvent& event : events) kinds << historyKindName(event.kind) + ' ' + event.title;
  return kinds;
}

}  // namespace

class TestBroadcastHistory : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Days are read back whole and in order; what is older than 400 days goes
  // when the history is next opened.
  void keepsEachDayForFourHundredDays() {
    TempProgramFolder folder;
    {
      BroadcastHistory history(folder.path(), kMonday);
      QVERIFY(history.isOpen());
      // 401 days back is one day past the limit and 400 is exactly on it. The read below spans 500
      // days back, so Old's absence can only come from pruning when the history is reopened.
      const QDateTime old(kMonday.addDays(-401), QTime(8, 0));
      const QDateTime kept(kMonday.addDays(-400), QTime(8, 0));
      QVERIFY(history.add(historyEvent(old, Kind::ItemStarted, "Old")));
      QVERIFY(history.add(historyEvent(kept, Kind::ItemStarted, "Kept")));
      QVERIFY(history.add(
          historyEvent(QDateTime(kMonday, QTime(8, 0, 1, 250)), Kind::ItemStarted, "A")));
      QVERIFY(history.add(
          historyEvent(QDateTime(kMonday, QTime(8, 0, 3)), Kind::ItemEnded, "A", "on time")));
      QVERIFY(history.add(
          historyEvent(QDateTime(kMonday.addDays(1), QTime(8, 0)), Kind::ItemSkipped, "B")));
    }
    BroadcastHistory reopened(folder.path(), kMonday);
    QCOMPARE(
        kindsOf(reopened.events(kMonday.addDays(-500), kMonday.addDays(5))),
        (QStringList{"item started Kept", "item started A", "item ended A", "item skipped B"}));
    const QList<HistoryEvent> monday = reopened.events(kMonday, kMonday);
    QCOMPARE(monday.size(), 2);
    QCOMPARE(monday[0].at, QDateTime(kMonday, QTime(8, 0, 1, 250)));
    QCOMPARE(monday[1].detail, QString("on time"));
    // A skipped item counts as a miss.
    QVERIFY(reopened.events(kMonday.addDays(1), kMonday.addDays(1))[0].isMiss());

    // A read-only history gives the same events as the writable one. A folder that does not exist
    // gives a closed history and sets the error text.
    const BroadcastHistory reader = BroadcastHistory::readOnly(folder.path());
    QCOMPARE(reader.events(kMonday, kMonday), monday);
    QString error;
    QVERIFY(!BroadcastHistory::readOnly(folder.file("nowhere"), &error).isOpen());
    QVERIFY(!error.isEmpty());
  }

  void exportsCsvThatASpreadsheetReads() {
    // Fields holding a comma, a quote or a newline are quoted, with inner quotes doubled. Empty
    // file and detail fields stay empty, and every row ends in CRLF.
    const QList<HistoryEvent> events{
        {QDateTime(kMonday, QTime(8, 0, 1)), Kind::ItemStarted, "Bell", "/srv/b,ell.wav", {}},
        {QDateTime(kMonday, QTime(9, 0)), Kind::ItemFailed, "Say \"hi\"", {}, "line\nbreak"},
    };
    QCOMPARE(historyCsv(events),
             QByteArray("date,time,event,title,file,detail\r\n"
                        "2026-12-14,08:00:01,item started,Bell,\"/srv/b,ell.wav\",\r\n"
                        "2026-12-14,09:00:00,item failed,\"Say \"\"hi\"\"\",,\"line\nbreak\"\r\n"));
  }

  // A writer killed in the middle of a burst leaves a sound database that
  // holds every event it had finished writing.
  void aKillDuringWritesLosesNothingCommitted() {
    TempProgramFolder folder;
    { BroadcastHistory create(folder.path(), kMonday); }
    // The child writes each index into the pipe only after add has returned true. The indices read
    // back are therefore the events known to be committed.
    int acknowledged[2];
    QCOMPARE(::pipe(acknowledged), 0);
    const pid_t writer = ::fork();
    QVERIFY(writer >= 0);
    if (writer == 0) {
      ::close(acknowledged[0]);
      BroadcastHistory history(folder.path(), kMonday);
      for (int i = 0;; ++i) {
        // _exit leaves the child without running the parent's exit handlers or static destructors.
        // A failed add or write ends the loop with status 1, which the signal check below rejects.
        if (!history.add(historyEvent(QDateTime(kMonday, QTime(8, 0)), Kind::ItemStarted,
                                      QString::number(i))))
          ::_exit(1);
        if (::write(acknowledged[1], &i, sizeof i) != sizeof i) ::_exit(1);
      }
    }
    ::close(acknowledged[1]);
    int last = -1;
    int value = 0;
    // Reads until index 300 is acknowledged, or until the pipe breaks. After the kill, the
    // acknowledgements already in the pipe are drained, so last is the final committed index.
    while (last < 300 && ::read(acknowledged[0], &value, sizeof value) == sizeof value)
      last = value;
    ::kill(writer, SIGKILL);
    while (::read(acknowledged[0], &value, sizeof value) == sizeof value) last = value;
    ::close(acknowledged[0]);
    int status = 0;
    ::waitpid(writer, &status, 0);
    QVERIFY(WIFSIGNALED(status));

    // The file is opened directly so that SQLite's own integrity check, which answers "ok" for a
    // sound database, can be run.
    sql::Database db = sql::open(folder.file(BroadcastHistory::kFileName), false, nullptr);
    QVERIFY(db);
    const sql::Statement check = sql::prepare(db.get(), "PRAGMA integrity_check", nullptr);
    QVERIFY(check && sqlite3_step(check.get()) == SQLITE_ROW);
    QCOMPARE(sql::columnText(check.get(), 0), QString("ok"));
    const QList<HistoryEvent> written =
        BroadcastHistory(folder.path(), kMonday).events(kMonday, kMonday);
    // Rows beyond the last acknowledgement are allowed, since an add can commit just before its
    // acknowledgement is written. Every acknowledged index must appear in order.
    QVERIFY2(written.size() >= last + 1,
             qPrintable(QString("%1 acknowledged, %2 found").arg(last + 1).arg(written.size())));
    for (int i = 0; i <= last; ++i) QCOMPARE(written[i].title, QString::number(i));
  }

  // What the scheduler does is written as it happens.
  void recordsWhatTheSchedulerDoes() {
    TempProgramFolder folder;
    ProgramItem bell = makeItem("08:00:00", 2, "Bell");
    bell.file1 = folder.touch("bell.wav");
    ProgramItem lost = makeItem("08:00:10", 2, "Lost");
    lost.file1 = folder.file("missing.wav");
    ProgramItem skipped = makeItem("08:00:20", 2, "Skipped");
    skipped.file1 = bell.file1;
    ProgramItem late = makeItem("08:05:00", 60, "Late");
    late.file1 = bell.file1;
    folder.writeTable("list.mdb", {bell, lost, skipped, late});
    // Fourteen ticks reach 08:00:13.003: Bell plays its 2 s, and Lost fails at 10. The jump to
    // 08:05:10 passes Skipped, due at 08:00:20, and lands inside Late, which runs from 08:05 for
    // 60 s.
    FakeClock clock(QDateTime(kMonday, QTime(7, 59, 59, 3)));
    FakePlayer player;
    FakeMixer mixer;
    FakeBroadcastView view;
    Scheduler scheduler(clock, player, mixer, view, folder.path());
    {
      // The recorder lives only inside the braces. The events are read after it is gone, and the
      // expected list closes with program ended.
      HistoryRecorder recorder(scheduler, clock, folder.path());
      scheduler.SelectDayTable();
      scheduler.planFromNow();
      auto tickFor = [&](int seconds) {
        for (int i = 0; i < seconds; ++i) {
          clock.advance(1);
          scheduler.tick();
        }
      };
      tickFor(14);                                             // Bell plays and ends; Lost fails
      clock.jumpWall(QDateTime(kMonday, QTime(8, 5, 10, 3)));  // past Skipped, into Late
      tickFor(2);
      // While Late plays, the lost audio output is recorded as Late failing, and the switch to the
      // default output as played on the default output. The ring by hand then ends Late.
      Q_EMIT player.noAudioOutput("No audio output: the sound server is gone");
      Q_EMIT player.playingOnDefaultOutput("usb_amplifier");
      scheduler.ringNow(bell.file1);
      scheduler.stopNow();
      scheduler.startAlarm(bell.file1);
      scheduler.stopNow();
    }
    const QList<HistoryEvent> events =
        BroadcastHistory(folder.path(), kMonday).events(kMonday, kMonday);
    QCOMPARE(kindsOf(events),
             (QStringList{"program started ", "item started Bell", "item ended Bell",
                          "item started Lost", "item failed Lost", "item ended Lost",
                          "item skipped Skipped", "item started Late", "item failed Late",
                          "played on the default output Late", "item ended Late", "rung by hand ",
                          "stopped by hand " + bell.file1, "alarm started ",
                          "stopped by hand alarm", "alarm stopped ", "program ended "}));
    QCOMPARE(events[1].file, bell.file1);
    // The event at index 5 is Lost's end, index 6 is Skipped, and indices 8 to 10 are Late's
    // failure, its output change and its end.
    QCOMPARE(events[5].detail, QString("on time"));
    QVERIFY(events[6].detail.startsWith("due at 08:00:20"));
    QCOMPARE(events[8].detail, QString("No audio output: the sound server is gone"));
    QCOMPARE(events[9].detail, QString("the output device usb_amplifier is missing"));
    QVERIFY(!events[9].isMiss());
    QCOMPARE(events[10].detail, QString("stopped by hand"));  // the ring took over
    QCOMPARE(events[11].file, bell.file1);
  }

  // A day without broadcast puts its items still to come in the history as
  // silenced, once however often the program starts that day, and not as
  // missed bells.
  void aDayOffIsRecordedOnceAndNotAsMissed() {
    TempProgramFolder folder;
    folder.writeTable("list.mdb",
                      {makeItem("07:00:00", 2, "Early"), makeItem("08:00:00", 2, "Bell"),
                       makeItem("12:00:00", 2, "Noon")});
    // At 07:30 Early is already past, so only Bell and Noon are still to come. The loop starts the
    // program twice on the same day, a minute apart.
    FakeClock clock(QDateTime(kMonday, QTime(7, 30)));
    FakePlayer player;
    FakeMixer mixer;
    FakeBroadcastView view;
    for (int start = 0; start < 2; ++start) {
      Scheduler scheduler(clock, player, mixer, view, folder.path());
      scheduler.setDayResolver(daysOff(folder.path(), {kMonday}));
      HistoryRecorder recorder(scheduler, clock, folder.path());
      scheduler.beginDay();
      clock.advance(60);
    }
    QStringList silenced;
    for (const HistoryEvent& event :
         BroadcastHistory(folder.path(), kMonday).events(kMonday, kMonday)) {
      QVERIFY(!event.isMiss());
      if (event.kind == HistoryEvent::Kind::DayOff) silenced << event.title + " " + event.detail;
    }
    // Each item appears once, although the day began twice, and Early is not listed at all.
    QCOMPARE(silenced, (QStringList{"Bell due at 08:00:00: declared day off",
                                    "Noon due at 12:00:00: declared day off"}));
  }
};

QTEST_GUILESS_MAIN(TestBroadcastHistory)
#include "test_broadcast_history.moc"
