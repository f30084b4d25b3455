/*
 * Runs a Scheduler over a fake clock, player, mixer and view inside a real program folder, and
 * checks what was heard and shown. Harness writes the tables, turning "$/" into the folder path
 * and creating the files and folders they name. start() then builds the scheduler, installs a file
 * looker that reports names beginning with "stalled" as Stalled, sets a day resolver for the given
 * days off, begins the day and plans. run() advances the clock one second at a time and applies
 * scripted events in their second before ticking. The fakes append every action to one shared
 * Timeline, which result() returns with the folder shown as "$/".
 */
#include <QDir>
#include <QDirIterator>
#include <QTest>
#include <memory>

#include "core/scheduler.h"
#include "core/text_table.h"
#include "fakes/days_off.h"
#include "fakes/fake_broadcast_view.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_mixer.h"
#include "fakes/fake_player.h"
#include "fakes/timeline.h"
#include "support/temp_program_folder.h"

using namespace belvane;

using Tables = QMap<QString, QList<ProgramItem>>;
// Lets a map of table names to rows be a QTest column and be read back with QFETCH.
Q_DECLARE_METATYPE(Tables)

namespace {

// In file and folder fields "$/" stands for the program folder; files named
// there exist unless their name begins with "missing". Those whose name
// begins with "stalled" lie on a file system that does not answer.
ProgramItem files(const QString& time, int seconds, const QStringList& names,
                  bool waitToEnd = false, bool off = false) {
  // The title is the last path part of the first name, even when that file is missing. This is why
  // the missing-file rows show missing1.wav or missing.wav as playing.
  ProgramItem item = makeItem(time, seconds, names.value(0).section('/', -1));
  item.file1 = names.value(0);
  item.file2 = names.value(1);
  item.file3 = names.value(2);
  item.file4 = names.value(3);
  // Row fields are texts, so the flags are stored as "1" and "0" for the readers to parse.
  item.WaitToEnd = waitToEnd ? "1" : "0";
  item.off = off ? "1" : "0";
  return item;
}

// FileOrDir "1" makes the item take its sound from dir. BFSX "1" is the sequential order the
// folder tests use, and "0" is the random choice.
ProgramItem folderItem(const QString& time, int seconds, const QString& dir, bool sequential) {
  ProgramItem item = makeItem(time, seconds, QStringLiteral("folder"));
  item.dir = dir;
  item.FileOrDir = "1";
  item.BFSX = sequential ? "1" : "0";
  return item;
}

// FileOrDir "2" is the relay source, so no file fields are set.
ProgramItem relay(const QString& time, int seconds, bool waitToEnd = false) {
  ProgramItem item = makeItem(time, seconds, QStringLiteral("relay"));
  item.FileOrDir = "2";
  item.WaitToEnd = waitToEnd ? "1" : "0";
  return item;
}

ProgramItem withLength(ProgramItem item, const QString& text) {
  item.long_ = text;
  return item;
}

const QDate kMonday(2026, 12, 14);

// Texts longer than HH:mm:ss are read as a full date and time, so a case can start or end on
// another day. Shorter texts are a time on the fixed Monday.
QDateTime at(const QString& text) {
  if (text.size() > 8) return QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  return QDateTime(kMonday, QTime::fromString(text, QStringLiteral("HH:mm:ss")));
}

/// A scheduler over fakes in a real program folder, run tick by tick just
/// after each second as the program does.
struct Harness {
  // Starting 3 ms past the given second makes every tick fall just after a second boundary. An
  // item due at 08:00:00 is therefore first seen by the tick at 08:00:01.003, which is why most
  // expected lines begin one second after the table time.
  explicit Harness(const QDateTime& start) : clock(start.addMSecs(3)), timeline(clock) {
    player.timeline = &timeline;
    mixer.timeline = &timeline;
    view.timeline = &timeline;
    mixer.muted[kLineInMute] = true;  // as start-up leaves it
  }

  QString expand(QString text) const {
    return text.replace(QLatin1String("$/"), folder.path() + '/');
  }

  void writeTables(const Tables& tables) {
    for (auto it = tables.begin(); it != tables.end(); ++it) {
      QList<ProgramItem> rows;
      for (ProgramItem row : it.value()) {
        // Slots 4 to 8 are the fields that may hold paths, and only those starting with "$/" are
        // touched and rewritten. For slots below 8, the named file is created unless its last part
        // begins with "missing". Slot 8 is a folder; when it does not exist yet, it is created by
        // creating song.mp3 inside it.
        for (int slot = 4; slot <= 8; ++slot) {
          QString& field = row.field(slot);
          if (!field.startsWith("$/")) continue;
          const QString relative = field.mid(2);
          if (slot < 8 && !relative.section('/', -1).startsWith("missing")) folder.touch(relative);
          // A folder made here holds one sound file; tests that fill a folder make it first.
          if (slot == 8 && !QFileInfo::exists(folder.file(relative)))
            folder.touch(relative + "/song.mp3");
          field = expand(field);
        }
        rows.append(row);
      }
      folder.writeTable(it.key(), rows);
    }
    // An empty list.mdb is written whenever the case names none, so the default table is present
    // for table selection to fall back on.
    if (!tables.contains("list.mdb")) folder.writeTable("list.mdb", {});
  }

  void start(const QStringList& noBroadcastDays = {}) {
    scheduler = std::make_unique<Scheduler>(clock, player, mixer, view, folder.path());
    // A path whose last part begins with "stalled" gets a Stalled look without the disk being
    // touched. Every other path is looked at with lookAtFileNow.
    scheduler->setFileLooker([](const QString& path) {
      if (!path.section('/', -1).startsWith("stalled")) return lookAtFileNow(path);
      FileLook stalled;
      stalled.kind = FileLook::Kind::Stalled;
      return stalled;
    });
    // While random is unset, the scheduler keeps its own source. Tests must set random before
    // start() for it to take effect.
    if (random) scheduler->setRandomSource(random);
    QSet<QDate> daysOffDates;
    for (const QString& day : noBroadcastDays)
      daysOffDates.insert(QDate::fromString(day, Qt::ISODate));
    // Days off arrive as ISO date texts and are handed, with the folder path, to the daysOff
    // resolver.
    scheduler->setDayResolver(daysOff(folder.path(), daysOffDates));
    // The day is begun, which chooses its table, before anything is planned from now. The day
    // watch is switched on only after that first plan.
    scheduler->beginDay();
    scheduler->planFromNow();
    scheduler->setDayWatchEnabled(true);
  }

  Scheduler::RandomSource random;  // the scheduler's own when unset

  void apply(const QString& action) {
    if (action == "end") {
      player.finish();
    } else if (action == "fail") {
      player.fail();
    } else if (action == "restart") {
      scheduler->RestartSchedule();
    } else if (action == "stop now") {
      scheduler->stopNow();
    } else if (action.startsWith("alarm ")) {
      scheduler->startAlarm(expand(action.mid(6)));
    } else if (action.startsWith("ring ")) {
      scheduler->ringNow(expand(action.mid(5)));
    } else if (action == "speakers muted") {
      mixer.muted[kMasterMute] = true;
    } else if (action.startsWith("jump ")) {
      clock.jumpWall(at(action.mid(5)).addMSecs(3));
    } else if (action.startsWith("remove ")) {
      QDir(folder.file(action.mid(7))).removeRecursively();
    } else {
      QFAIL(qPrintable("unknown event " + action));
    }
  }

  /// Ticks once a second until `until`, applying each event ("HH:mm:ss what")
  /// in the second it names, before that second's tick.
  void run(QStringList events, const QDateTime& until) {
    int guard = 0;
    // The guard caps a run at 200000 ticks, about 55 hours of seconds, so a case whose until is
    // never reached still ends.
    while (clock.now() < until && ++guard < 200000) {
      clock.advance(1);
      const QString second = clock.now().toString("HH:mm:ss");
      // Events must be listed in time order. Only events at the head of the list whose first eight
      // characters equal this second are applied, and one listed out of order is left over and
      // fails the check below.
      while (!events.isEmpty() && events.first().left(8) == second) {
        // mid(9) drops the leading "HH:mm:ss " and keeps only the action.
        apply(events.takeFirst().mid(9));
      }
      scheduler->tick();
    }
    QVERIFY2(events.isEmpty(), qPrintable("events never reached: " + events.join(", ")));
  }

  QStringList result() const {
    QStringList entries = timeline.entries;
    // Showing the folder as "$/" lets expected lines be written without knowing the temporary
    // path.
    entries.replaceInStrings(folder.path() + '/', "$/");
    return entries;
  }

  TempProgramFolder folder;
  FakeClock clock;
  Timeline timeline;
  FakePlayer player;
  FakeMixer mixer;
  FakeBroadcastView view;
  std::unique_ptr<Scheduler> scheduler;
};

// Status texts as the view records them; kNone appears when an item's status is cleared.
const QString kPlaying = QStringLiteral("The playing program:");
const QString kNone = QStringLiteral("The playing program:none");
const QString kAlarm = QStringLiteral("ALARM! Stop now ends it.");

// a.wav to d.wav, a second long, at 08:00:02, :04, :06 and :08.
QList<ProgramItem> fourOneSecondItemsFrom8002() {
  return {files("08:00:02", 1, {"$/a.wav"}), files("08:00:04", 1, {"$/b.wav"}),
          files("08:00:06", 1, {"$/c.wav"}), files("08:00:08", 1, {"$/d.wav"})};
}

// `first` played in the second after 08:00:00, then those four each on its second.
QStringList heardThenFourOnTheirSeconds(const QString& first) {
  QStringList heard;
  const QStringList names{first, "a.wav", "b.wav", "c.wav", "d.wav"};
  for (int i = 0; i < names.size(); ++i) {
    // Entry i is heard from second 1 + 2i to second 2 + 2i. The first name plays from 08:00:01 to
    // :02, and d.wav (i = 4) plays from 08:00:09 to :10.
    const QString from = QTime(8, 0, 1 + 2 * i).toString("HH:mm:ss");
    const QString to = QTime(8, 0, 2 + 2 * i).toString("HH:mm:ss");
    heard << from + " " + kPlaying + names[i] << from + " play $/" + names[i] << to + " stop"
          << to + " " + kNone;
  }
  return heard;
}

}  // namespace

class TestScheduler : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // A whole run stated as what was heard and shown, second by second.
  void timeline_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<Tables>("tables");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("until");
    QTest::addColumn<QStringList>("noBroadcastDays");
    QTest::addColumn<QStringList>("expected");

    // The tick at 08:00:01.003 is the first one past the item's time. The 3 s item still stops at
    // 08:00:03, its table end, not 3 s after it was first heard.
    QTest::newRow("starts in the second after its time and ends at its end")
        << "07:59:58" << Tables{{"list.mdb", {files("08:00:00", 3, {"$/a.wav"})}}} << QStringList{}
        << "08:00:10" << QStringList{}
        << QStringList{"08:00:01 " + kPlaying + "a.wav", "08:00:01 play $/a.wav", "08:00:03 stop",
                       "08:00:03 " + kNone};
    // Started five minutes into a 600 s item, the scheduler joins it at the first tick and still
    // stops it at 08:10:00, the table end.
    QTest::newRow("an item under way at start is joined and ends on time")
        << "08:05:00" << Tables{{"list.mdb", {files("08:00:00", 600, {"$/a.wav"})}}}
        << QStringList{} << "08:10:05" << QStringList{}
        << QStringList{"08:05:01 " + kPlaying + "a.wav", "08:05:01 play $/a.wav", "08:10:00 stop",
                       "08:10:00 " + kNone};
    // b's time falls while a is playing. a keeps its full 600 s, and b follows in the next second
    // but still stops at its own table end, 08:15:00.
    QTest::newRow("an overlapping item follows at once")
        << "07:59:59"
        << Tables{{"list.mdb",
                   {files("08:00:00", 600, {"$/a.wav"}), files("08:05:00", 600, {"$/b.wav"})}}}
        << QStringList{} << "08:15:05" << QStringList{}
        << QStringList{"08:00:01 " + kPlaying + "a.wav",
                       "08:00:01 play $/a.wav",
                       "08:10:00 stop",
                       "08:10:00 " + kNone,
                       "08:10:01 " + kPlaying + "b.wav",
                       "08:10:01 play $/b.wav",
                       "08:15:00 stop",
                       "08:15:00 " + kNone};
    // A zero-length item is still heard for one second: it starts at 08:00:01 and the next tick
    // stops it.
    QTest::newRow("a zero-length item at the planning moment plays once")
        << "08:00:00" << Tables{{"list.mdb", {files("08:00:00", 0, {"$/a.wav"})}}} << QStringList{}
        << "08:00:30" << QStringList{}
        << QStringList{"08:00:01 " + kPlaying + "a.wav", "08:00:01 play $/a.wav", "08:00:02 stop",
                       "08:00:02 " + kNone};
    // a, due at 23:59:59, is first seen by the tick just after midnight and plays then. b at
    // 00:00:05 then comes from the table in use on the new day.
    QTest::newRow("the last second of the day plays, then the new day's table")
        << "23:59:57"
        << Tables{{"list.mdb",
                   {files("00:00:05", 1, {"$/b.wav"}), files("23:59:59", 2, {"$/a.wav"})}}}
        << QStringList{} << "2026-12-15 00:00:10" << QStringList{}
        << QStringList{"00:00:00 " + kPlaying + "a.wav",
                       "00:00:00 play $/a.wav",
                       "00:00:01 stop",
                       "00:00:01 " + kNone,
                       "00:00:06 " + kPlaying + "b.wav",
                       "00:00:06 play $/b.wav",
                       "00:00:07 stop",
                       "00:00:07 " + kNone};
    // The end is 20 s after 23:59:50, counted across midnight, which gives 00:00:10 on the next
    // day.
    QTest::newRow("an item ending after midnight ends on time")
        << "23:59:48" << Tables{{"list.mdb", {files("23:59:50", 20, {"$/a.wav"})}}} << QStringList{}
        << "2026-12-15 00:00:30" << QStringList{}
        << QStringList{"23:59:51 " + kPlaying + "a.wav", "23:59:51 play $/a.wav", "00:00:10 stop",
                       "00:00:10 " + kNone};
    // Wait to end keeps a playing past its 3 s until the player reports the end at 08:00:06.
    QTest::newRow("wait to end lets the file finish")
        << "07:59:59" << Tables{{"list.mdb", {files("08:00:00", 3, {"$/a.wav"}, true)}}}
        << QStringList{"08:00:06 end"} << "08:00:10" << QStringList{}
        << QStringList{"08:00:01 " + kPlaying + "a.wav", "08:00:01 play $/a.wav", "08:00:06 stop",
                       "08:00:06 " + kNone};
    // a ends early at :02 and b starts in the same second. Because the 3 s are already up, b's end
    // at :07 ends the item.
    QTest::newRow("wait to end: a file ending early is followed by the next")
        << "07:59:59" << Tables{{"list.mdb", {files("08:00:00", 3, {"$/a.wav", "$/b.wav"}, true)}}}
        << QStringList{"08:00:02 end", "08:00:07 end"} << "08:00:10" << QStringList{}
        << QStringList{"08:00:01 " + kPlaying + "a.wav", "08:00:01 play $/a.wav",
                       "08:00:02 play $/b.wav", "08:00:07 stop", "08:00:07 " + kNone};
    // Although WaitToEnd is set, the relay item stops at its table end, 08:00:03.
    QTest::newRow("wait to end never holds a relay item")
        << "07:59:59" << Tables{{"list.mdb", {relay("08:00:00", 3, true)}}} << QStringList{}
        << "08:00:10" << QStringList{}
        << QStringList{"08:00:00 line ready",    "08:00:01 " + kPlaying + "relay",
                       "08:00:01 unmute 8",      "08:00:03 mute 8",
                       "08:00:03 line released", "08:00:03 " + kNone};
    // The line is readied 10 s before the first relay item, at 07:59:50. For the relay due at
    // 08:00:08, the line is readied at 08:00:07, as soon as a.wav stops, because that moment
    // already lies within those 10 s.
    QTest::newRow("the line is made ready shortly before a relay item and released after")
        << "07:59:30"
        << Tables{{"list.mdb",
                   {relay("08:00:00", 3), files("08:00:05", 1, {"$/a.wav"}), relay("08:00:08", 2)}}}
        << QStringList{} << "08:00:20" << QStringList{}
        << QStringList{"07:59:50 line ready",
                       "08:00:01 " + kPlaying + "relay",
                       "08:00:01 unmute 8",
                       "08:00:03 mute 8",
                       "08:00:03 line released",
                       "08:00:03 " + kNone,
                       "08:00:06 " + kPlaying + "a.wav",
                       "08:00:06 play $/a.wav",
                       "08:00:07 stop",
                       "08:00:07 line ready",
                       "08:00:07 " + kNone,
                       "08:00:09 " + kPlaying + "relay",
                       "08:00:09 unmute 8",
                       "08:00:10 mute 8",
                       "08:00:10 line released",
                       "08:00:10 " + kNone};
    // An empty length reads as 0. z.wav still plays for one second, and each item after it starts
    // on its own second.
    QTest::newRow("an item of no length holds none of the items after it")
        << "07:59:59"
        << Tables{{"list.mdb",
                   QList<ProgramItem>{withLength(files("08:00:00", 0, {"$/z.wav"}), "")} +
                       fourOneSecondItemsFrom8002()}}
        << QStringList{} << "08:00:15" << QStringList{} << heardThenFourOnTheirSeconds("z.wav");
    // No end event is ever given, so only the item's own 1 s length stops endless.wav.
    QTest::newRow("content that never ends is cut at the item's end and holds nothing after it")
        << "07:59:59"
        << Tables{{"list.mdb", QList<ProgramItem>{files("08:00:00", 1, {"$/endless.wav"})} +
                                   fourOneSecondItemsFrom8002()}}
        << QStringList{} << "08:00:15" << QStringList{}
        << heardThenFourOnTheirSeconds("endless.wav");
    // Files 1, 2 and 4 are missing, so each end starts c.wav again until the 10 s item stops at
    // 08:00:10.
    QTest::newRow("only the third file exists: it plays over and over")
        << "07:59:59"
        << Tables{{"list.mdb",
                   {files("08:00:00", 10,
                          {"$/missing1.wav", "$/missing2.wav", "$/c.wav", "$/missing4.wav"})}}}
        << QStringList{"08:00:03 end", "08:00:05 end"} << "08:00:15" << QStringList{}
        << QStringList{"08:00:01 " + kPlaying + "missing1.wav",
                       "08:00:01 play $/c.wav",
                       "08:00:03 play $/c.wav",
                       "08:00:05 play $/c.wav",
                       "08:00:10 stop",
                       "08:00:10 " + kNone};
    // With no playable file there is one failure report, no play and no stop line. The status
    // clears at 08:00:05, the table end.
    QTest::newRow("no file exists: the failure report, silence until the end")
        << "07:59:59" << Tables{{"list.mdb", {files("08:00:00", 5, {"$/missing.wav"})}}}
        << QStringList{} << "08:00:10" << QStringList{}
        << QStringList{"08:00:01 " + kPlaying + "missing.wav", "08:00:01 failure",
                       "08:00:05 " + kNone};
    // The stalled first file is passed over without waiting, and b plays in the same second.
    QTest::newRow("a file that does not answer is passed over for the next one")
        << "07:59:59" << Tables{{"list.mdb", {files("08:00:00", 2, {"$/stalled.wav", "$/b.wav"})}}}
        << QStringList{} << "08:00:05" << QStringList{}
        << QStringList{"08:00:01 " + kPlaying + "stalled.wav", "08:00:01 play $/b.wav",
                       "08:00:02 stop", "08:00:02 " + kNone};
    // A stalled file and a stalled folder each give a failure followed by silence until their end.
    // mid(4) drops the helper's four lines for the first item, so the four bells follow unchanged.
    QTest::newRow("items whose file or folder does not answer leave the next on their seconds")
        << "07:59:59"
        << Tables{{"list.mdb",
                   QList<ProgramItem>{files("08:00:00", 1, {"$/stalled.wav"})} +
                       fourOneSecondItemsFrom8002() +
                       QList<ProgramItem>{folderItem("08:00:10", 1, "$/stalled", true)}}}
        << QStringList{} << "08:00:15" << QStringList{}
        << QStringList{"08:00:01 " + kPlaying + "stalled.wav", "08:00:01 failure",
                       "08:00:02 " + kNone} +
               heardThenFourOnTheirSeconds("stalled.wav").mid(4) +
               QStringList{"08:00:11 " + kPlaying + "folder", "08:00:11 failure",
                           "08:00:12 " + kNone};
    // a fails at :02, so b plays. b ends at :03, so c plays. c fails at :04, so d plays. d fails
    // at :05, and b, the only file that has not failed, plays again. b fails at :06, so play stops
    // with another failure, and the status holds until 08:00:10.
    QTest::newRow("player errors in a four-file item move on, never back")
        << "07:59:59"
        << Tables{{"list.mdb",
                   {files("08:00:00", 10, {"$/a.wav", "$/b.wav", "$/c.wav", "$/d.wav"})}}}
        << QStringList{"08:00:02 fail", "08:00:03 end", "08:00:04 fail", "08:00:05 fail",
                       "08:00:06 fail"}
        << "08:00:15" << QStringList{}
        << QStringList{"08:00:01 " + kPlaying + "a.wav",
                       "08:00:01 play $/a.wav",
                       "08:00:02 failure",
                       "08:00:02 play $/b.wav",
                       "08:00:03 play $/c.wav",
                       "08:00:04 failure",
                       "08:00:04 play $/d.wav",
                       "08:00:05 failure",
                       "08:00:05 play $/b.wav",
                       "08:00:06 failure",
                       "08:00:06 stop",
                       "08:00:06 failure",
                       "08:00:10 " + kNone};
    // Once the 3 s are up, the item waits only on its file, so a failure at :05 ends the item at
    // once.
    QTest::newRow("a player error after the time is up ends a wait-to-end item")
        << "07:59:59" << Tables{{"list.mdb", {files("08:00:00", 3, {"$/a.wav"}, true)}}}
        << QStringList{"08:00:05 fail"} << "08:00:10" << QStringList{}
        << QStringList{"08:00:01 " + kPlaying + "a.wav", "08:00:01 play $/a.wav",
                       "08:00:05 failure", "08:00:05 stop", "08:00:05 " + kNone};
    // A lone file that fails leaves nothing to try. Play stops at once with a second failure
    // report, and the status clears at the table end 08:00:03 without the file being retried.
    QTest::newRow("a lone bad file does not spin and the item ends on time")
        << "07:59:59" << Tables{{"list.mdb", {files("08:00:00", 3, {"$/a.wav"}, true)}}}
        << QStringList{"08:00:02 fail"} << "08:00:10" << QStringList{}
        << QStringList{"08:00:01 " + kPlaying + "a.wav",
                       "08:00:01 play $/a.wav",
                       "08:00:02 failure",
                       "08:00:02 stop",
                       "08:00:02 failure",
                       "08:00:03 " + kNone};
    // music is removed at :02. When song.mp3 ends at :03 no file is left, so play stops with a
    // failure and the status holds until 08:00:10.
    QTest::newRow("a folder that vanishes while its item plays")
        << "07:59:59" << Tables{{"list.mdb", {folderItem("08:00:00", 10, "$/music", true)}}}
        << QStringList{"08:00:02 remove music", "08:00:03 end"} << "08:00:15" << QStringList{}
        << QStringList{"08:00:01 " + kPlaying + "folder", "08:00:01 play $/music/song.mp3",
                       "08:00:03 stop", "08:00:03 failure", "08:00:10 " + kNone};
    // After the jump from 08:10 back to 07:50, the plan is made again from the new time. x.wav at
    // 07:55 plays, and a.wav at 08:30 still plays later.
    QTest::newRow("clock set back while idle re-plans")
        << "08:00:00"
        << Tables{{"list.mdb",
                   {files("07:55:00", 5, {"$/x.wav"}), files("08:30:00", 5, {"$/a.wav"})}}}
        << QStringList{"08:10:00 jump 07:50:00"} << "08:30:10" << QStringList{}
        << QStringList{"07:55:01 " + kPlaying + "x.wav",
                       "07:55:01 play $/x.wav",
                       "07:55:05 stop",
                       "07:55:05 " + kNone,
                       "08:30:01 " + kPlaying + "a.wav",
                       "08:30:01 play $/a.wav",
                       "08:30:05 stop",
                       "08:30:05 " + kNone};
    // The item ends 600 s after 08:00:00, at 08:10:00. At the jump (08:05:00) 300 s remain, so the
    // stop comes 300 s after 07:05:00, at 07:10:00.
    QTest::newRow("clock set back while playing does not stretch the item")
        << "07:59:59" << Tables{{"list.mdb", {files("08:00:00", 600, {"$/a.wav"})}}}
        << QStringList{"08:05:00 jump 07:05:00"} << "08:20:00" << QStringList{}
        << QStringList{"08:00:01 " + kPlaying + "a.wav", "08:00:01 play $/a.wav", "07:10:00 stop",
                       "07:10:00 " + kNone};
    // At the jump to 09:05, a and b are over and c (09:00 to 09:10) is under way, so c is joined
    // in the jump's own second.
    QTest::newRow("clock set forward while idle skips what is over")
        << "07:59:00"
        << Tables{{"list.mdb",
                   {files("08:00:00", 60, {"$/a.wav"}), files("08:30:00", 60, {"$/b.wav"}),
                    files("09:00:00", 600, {"$/c.wav"})}}}
        << QStringList{"07:59:30 jump 09:05:00"} << "09:10:05" << QStringList{}
        << QStringList{"09:05:00 " + kPlaying + "c.wav", "09:05:00 play $/c.wav", "09:10:00 stop",
                       "09:10:00 " + kNone};
    // a's end has passed, so it stops in the jump's second. b is over and is skipped. c, under
    // way, is joined in the second after.
    QTest::newRow("clock set forward while playing skips what is over")
        << "07:59:59"
        << Tables{{"list.mdb",
                   {files("08:00:00", 600, {"$/a.wav"}), files("08:20:00", 60, {"$/b.wav"}),
                    files("09:00:00", 600, {"$/c.wav"})}}}
        << QStringList{"08:05:00 jump 09:05:00"} << "09:10:05" << QStringList{}
        << QStringList{"08:00:01 " + kPlaying + "a.wav",
                       "08:00:01 play $/a.wav",
                       "09:05:00 stop",
                       "09:05:00 " + kNone,
                       "09:05:01 " + kPlaying + "c.wav",
                       "09:05:01 play $/c.wav",
                       "09:10:00 stop",
                       "09:10:00 " + kNone};
    // The jump crosses into the next day, so that day's dated table is used and its item under way
    // is joined. The 23:30 item from list.mdb is never heard.
    QTest::newRow("a jump past midnight plays the new day's table")
        << "23:00:00"
        << Tables{{"list.mdb", {files("23:30:00", 60, {"$/a.wav"})}},
                  {"listjm2026-12-15.mdb", {files("08:00:00", 600, {"$/x.wav"})}}}
        << QStringList{"23:10:00 jump 2026-12-15 08:05:00"} << "2026-12-15 08:10:05"
        << QStringList{}
        << QStringList{"08:05:00 " + kPlaying + "x.wav", "08:05:00 play $/x.wav", "08:10:00 stop",
                       "08:10:00 " + kNone};
    // a runs until its end at 08:00:40. b (08:00:12 to :17) is over by then and is skipped. c
    // (08:00:30 to 08:01:30) is under way and is joined in the same second.
    QTest::newRow("an overrun of wait to end skips what is over, joins what is under way")
        << "07:59:59"
        << Tables{{"list.mdb",
                   {files("08:00:00", 10, {"$/a.wav"}, true), files("08:00:12", 5, {"$/b.wav"}),
                    files("08:00:30", 60, {"$/c.wav"})}}}
        << QStringList{"08:00:40 end"} << "08:01:35" << QStringList{}
        << QStringList{"08:00:01 " + kPlaying + "a.wav",
                       "08:00:01 play $/a.wav",
                       "08:00:40 stop",
                       "08:00:40 " + kNone,
                       "08:00:40 " + kPlaying + "c.wav",
                       "08:00:40 play $/c.wav",
                       "08:01:30 stop",
                       "08:01:30 " + kNone};
    // In this random-choice folder the failed song.mp3 is the only file. Instead of choosing it
    // again, play stops with a failure, and the status holds until 08:00:10.
    QTest::newRow("a player error in a folder item never replays the bad file")
        << "07:59:59" << Tables{{"list.mdb", {folderItem("08:00:00", 10, "$/music", false)}}}
        << QStringList{"08:00:02 fail"} << "08:00:15" << QStringList{}
        << QStringList{"08:00:01 " + kPlaying + "folder",
                       "08:00:01 play $/music/song.mp3",
                       "08:00:02 failure",
                       "08:00:02 stop",
                       "08:00:02 failure",
                       "08:00:10 " + kNone};
    // These lines hold where local time skips the hour after 02:00 on this night. a's 02:30 never
    // occurs and a is skipped, while b plays at 03:10.
    QTest::newRow("items in the hour daylight saving skips are skipped")
        << "2026-03-29 01:59:50"
        << Tables{{"list.mdb",
                   {files("02:30:00", 60, {"$/a.wav"}), files("03:10:00", 5, {"$/b.wav"})}}}
        << QStringList{} << "2026-03-29 03:10:10" << QStringList{}
        << QStringList{"03:10:01 " + kPlaying + "b.wav", "03:10:01 play $/b.wav", "03:10:05 stop",
                       "03:10:05 " + kNone};
    // These lines hold where the hour after 02:00 is repeated on this night. a plays at the first
    // 02:30 and not at the second, and b plays at 03:30.
    QTest::newRow("the hour daylight saving repeats replays nothing")
        << "2026-10-25 02:29:50"
        << Tables{{"list.mdb",
                   {files("02:30:00", 5, {"$/a.wav"}), files("03:30:00", 5, {"$/b.wav"})}}}
        << QStringList{} << "2026-10-25 03:30:10" << QStringList{}
        << QStringList{"02:30:01 " + kPlaying + "a.wav",
                       "02:30:01 play $/a.wav",
                       "02:30:05 stop",
                       "02:30:05 " + kNone,
                       "03:30:01 " + kPlaying + "b.wav",
                       "03:30:01 play $/b.wav",
                       "03:30:05 stop",
                       "03:30:05 " + kNone};
    // The new day is listed as off, so a at 00:00:10 never plays and nothing is heard.
    QTest::newRow("a no-broadcast day is silent from midnight")
        << "23:59:50" << Tables{{"list.mdb", {files("00:00:10", 5, {"$/a.wav"})}}} << QStringList{}
        << "2026-12-15 00:01:00" << QStringList{"2026-12-15"} << QStringList{};
    // Only the starting day is off. After midnight the new day broadcasts, and a plays at
    // 00:00:11.
    QTest::newRow("broadcasting resumes on the day after a no-broadcast day")
        << "23:59:50" << Tables{{"list.mdb", {files("00:00:10", 5, {"$/a.wav"})}}} << QStringList{}
        << "2026-12-15 00:01:00" << QStringList{"2026-12-14"}
        << QStringList{"00:00:11 " + kPlaying + "a.wav", "00:00:11 play $/a.wav", "00:00:15 stop",
                       "00:00:15 " + kNone};
    // Restart stops a and does not start it again, although a is still inside its 600 s. c plays
    // on its second.
    QTest::newRow("restart does not start the stopped item again")
        << "07:59:59"
        << Tables{{"list.mdb",
                   {files("08:00:00", 600, {"$/a.wav"}), files("08:10:00", 5, {"$/c.wav"})}}}
        << QStringList{"08:02:00 restart"} << "08:10:10" << QStringList{}
        << QStringList{"08:00:01 " + kPlaying + "a.wav",
                       "08:00:01 play $/a.wav",
                       "08:02:00 stop",
                       "08:10:01 " + kPlaying + "c.wav",
                       "08:10:01 play $/c.wav",
                       "08:10:05 stop",
                       "08:10:05 " + kNone};
    // a's 3 s are up at 08:00:03 while it waits for its file. Restart at :05 stops it. b starts at
    // 08:00:11 and its end at :12 starts it again, and b still stops at its table end, 08:00:15.
    QTest::newRow("restart in the time-up state does not cut the next item short")
        << "07:59:59"
        << Tables{{"list.mdb",
                   {files("08:00:00", 3, {"$/a.wav"}, true), files("08:00:10", 5, {"$/b.wav"})}}}
        << QStringList{"08:00:05 restart", "08:00:12 end"} << "08:00:20" << QStringList{}
        << QStringList{"08:00:01 " + kPlaying + "a.wav",
                       "08:00:01 play $/a.wav",
                       "08:00:05 stop",
                       "08:00:11 " + kPlaying + "b.wav",
                       "08:00:11 play $/b.wav",
                       "08:00:12 play $/b.wav",
                       "08:00:15 stop",
                       "08:00:15 " + kNone};
    // The master mute is set at 08:00:00, so each item start asks about the muted speakers. b has
    // its off flag set, so the shutdown countdown comes at its end, just before the stop.
    QTest::newRow("muted speakers are asked about at each start; shutdown after")
        << "07:59:59"
        << Tables{{"list.mdb",
                   {files("08:00:00", 2, {"$/a.wav"}),
                    files("08:00:05", 2, {"$/b.wav"}, false, true)}}}
        << QStringList{"08:00:00 speakers muted"} << "08:00:10" << QStringList{}
        << QStringList{"08:00:01 " + kPlaying + "a.wav",
                       "08:00:01 play $/a.wav",
                       "08:00:01 mute question",
                       "08:00:02 stop",
                       "08:00:02 " + kNone,
                       "08:00:06 " + kPlaying + "b.wav",
                       "08:00:06 play $/b.wav",
                       "08:00:06 mute question",
                       "08:00:07 shutdown countdown",
                       "08:00:07 stop",
                       "08:00:07 " + kNone};
    // a has its off flag set. Stop now at :04 ends it without a shutdown countdown. The second
    // stop now, at :06, finds nothing playing and leaves no line.
    QTest::newRow("stop now ends an item without its power-off; the next plays on its second")
        << "07:59:59"
        << Tables{{"list.mdb",
                   {files("08:00:00", 10, {"$/a.wav"}, false, true),
                    files("08:00:15", 2, {"$/b.wav"})}}}
        << QStringList{"08:00:04 stop now", "08:00:06 stop now"} << "08:00:20" << QStringList{}
        << QStringList{"08:00:01 " + kPlaying + "a.wav",
                       "08:00:01 play $/a.wav",
                       "08:00:04 stop",
                       "08:00:04 " + kNone,
                       "08:00:16 " + kPlaying + "b.wav",
                       "08:00:16 play $/b.wav",
                       "08:00:17 stop",
                       "08:00:17 " + kNone};
    // b at 08:00:10 lies inside music's 60 s span. With music stopped at :04, b still plays on its
    // second.
    QTest::newRow("stopped early, long music leaves a bell within its span on its second")
        << "07:59:59"
        << Tables{{"list.mdb",
                   {files("08:00:00", 60, {"$/music.mp3"}), files("08:00:10", 1, {"$/b.wav"})}}}
        << QStringList{"08:00:04 stop now"} << "08:01:05" << QStringList{}
        << QStringList{"08:00:01 " + kPlaying + "music.mp3",
                       "08:00:01 play $/music.mp3",
                       "08:00:04 stop",
                       "08:00:04 " + kNone,
                       "08:00:11 " + kPlaying + "b.wav",
                       "08:00:11 play $/b.wav",
                       "08:00:12 stop",
                       "08:00:12 " + kNone};
    // Rings need no table. Each ring plays and then unmutes 7. Its own end, or stop now, mutes 7
    // again, and only stop now adds a stop line.
    QTest::newRow("a ring is heard on unmuted speakers until its end or a stop, then muted again")
        << "07:59:59" << Tables{}
        << QStringList{"08:00:00 speakers muted", "08:00:01 ring $/bell.wav", "08:00:03 end",
                       "08:00:04 ring $/gong.wav", "08:00:05 stop now"}
        << "08:00:08" << QStringList{}
        << QStringList{"08:00:01 play $/bell.wav",
                       "08:00:01 unmute 7",
                       "08:00:01 " + kPlaying + "bell.wav",
                       "08:00:03 mute 7",
                       "08:00:03 " + kNone,
                       "08:00:04 play $/gong.wav",
                       "08:00:04 unmute 7",
                       "08:00:04 " + kPlaying + "gong.wav",
                       "08:00:05 stop",
                       "08:00:05 mute 7",
                       "08:00:05 " + kNone};
    // The item due at 08:00:05 starts at 08:00:06 while bell.wav is still playing. No stop line
    // for the ring comes before it.
    QTest::newRow("the table wins: an item due during a ring starts on its second")
        << "07:59:59" << Tables{{"list.mdb", {files("08:00:05", 2, {"$/a.wav"})}}}
        << QStringList{"08:00:02 ring $/bell.wav"} << "08:00:10" << QStringList{}
        << QStringList{"08:00:02 play $/bell.wav",
                       "08:00:02 " + kPlaying + "bell.wav",
                       "08:00:06 " + kPlaying + "a.wav",
                       "08:00:06 play $/a.wav",
                       "08:00:07 stop",
                       "08:00:07 " + kNone};
    // The siren starts at :01 and unmutes 7. The ring at :02 is ignored, the end at :03 starts the
    // siren again, and a, due at :05, does not start. Stop now at :07 ends the alarm and mutes 7.
    // a, still under way, is then joined in that same second, with the mute question, and stops at
    // 08:00:15.
    QTest::newRow(
        "the alarm repeats on unmuted speakers; no ring or item cuts it; after it, "
        "an item under way is joined")
        << "07:59:59" << Tables{{"list.mdb", {files("08:00:05", 10, {"$/a.wav"})}}}
        << QStringList{"08:00:00 speakers muted", "08:00:01 alarm $/siren.wav",
                       "08:00:02 ring $/bell.wav", "08:00:03 end", "08:00:07 stop now"}
        << "08:00:20" << QStringList{}
        << QStringList{"08:00:01 play $/siren.wav",
                       "08:00:01 unmute 7",
                       "08:00:01 " + kAlarm,
                       "08:00:03 play $/siren.wav",
                       "08:00:07 stop",
                       "08:00:07 mute 7",
                       "08:00:07 " + kNone,
                       "08:00:07 " + kPlaying + "a.wav",
                       "08:00:07 play $/a.wav",
                       "08:00:07 mute question",
                       "08:00:15 stop",
                       "08:00:15 " + kNone};
    // On a day off the alarm still plays. The speakers were never muted, so no unmute line
    // appears.
    QTest::newRow("the alarm sounds on a day off")
        << "07:59:59" << Tables{{"list.mdb", {files("08:00:05", 2, {"$/a.wav"})}}}
        << QStringList{"08:00:01 alarm $/siren.wav", "08:00:09 stop now"} << "08:00:12"
        << QStringList{"2026-12-14"}
        << QStringList{"08:00:01 play $/siren.wav", "08:00:01 " + kAlarm, "08:00:09 stop",
                       "08:00:09 " + kNone};
    // The ring at :03 stops a as stop now does, with no shutdown countdown. The ring's own end at
    // :05 clears the status.
    QTest::newRow("a ring during an item ends the item as stop now does")
        << "07:59:59" << Tables{{"list.mdb", {files("08:00:00", 10, {"$/a.wav"}, false, true)}}}
        << QStringList{"08:00:03 ring $/bell.wav", "08:00:05 end"} << "08:00:15" << QStringList{}
        << QStringList{"08:00:01 " + kPlaying + "a.wav",
                       "08:00:01 play $/a.wav",
                       "08:00:03 stop",
                       "08:00:03 " + kNone,
                       "08:00:03 play $/bell.wav",
                       "08:00:03 " + kPlaying + "bell.wav",
                       "08:00:05 " + kNone};
  }
  void timeline() {
    QFETCH(QString, start);
    QFETCH(Tables, tables);
    QFETCH(QStringList, events);
    QFETCH(QString, until);
    QFETCH(QStringList, noBroadcastDays);
    Harness harness(at(start));
    harness.writeTables(tables);
    harness.start(noBroadcastDays);
    harness.run(events, at(until));
    QTEST(harness.result(), "expected");
  }

  void sequentialFolderPlaysInListingOrderOverAndOver() {
    Harness harness(at("07:59:59"));
    // The folder is filled before writeTables, so it already exists there and no song.mp3 is
    // added. Only b.mp3, a.WAV and the file named mp3 are expected to play.
    for (const char* name : {"b.mp3", "notes.txt", "a.WAV", "mp3", "cover.jpg"}) {
      harness.folder.touch(QString("music/") + name);
    }
    harness.writeTables({{"list.mdb", {folderItem("08:00:00", 60, "$/music", true)}}});
    QDir(harness.folder.file("music")).mkdir("sub.wav");  // a folder is never played
    harness.start();
    QStringList expected;
    // The expected order is the listing order with these filters, not a sorted order.
    QDirIterator it(harness.folder.file("music"), QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
      const QString path = it.next();
      if (!path.endsWith(".txt") && !path.endsWith(".jpg")) expected.append(path);
    }
    QCOMPARE(expected.size(), 3);
    // Five ends over three files play the listing once and then start it again. started() holds
    // six paths: the first start plus one per end.
    expected += expected;
    QStringList events;
    for (int i = 0; i < 5; ++i)
      events.append(QStringLiteral("08:00:%1 end").arg(i + 2, 2, 10, QChar('0')));
    harness.run(events, at("08:00:10"));
    QCOMPARE(harness.player.started(), expected);
  }

  // Each try skips floor(count * r) entries of a fresh listing.
  void randomFolderChoiceAndItsTryLimit() {
    Harness harness(at("07:59:59"));
    harness.folder.touch("music/one.mp3");
    harness.folder.touch("music/two.txt");
    for (int i = 0; i < 3; ++i) harness.folder.touch(QStringLiteral("junk/%1.txt").arg(i));
    harness.writeTables({{"list.mdb",
                          {folderItem("08:00:00", 60, "$/music", false),
                           folderItem("09:00:00", 60, "$/junk", false)}}});
    QStringList listing;
    QDirIterator it(harness.folder.file("music"), QDir::Files);
    while (it.hasNext()) listing.append(it.next().section('/', -1));
    // draws counts the calls. Even-numbered calls give 0.0 and odd-numbered calls give 0.5.
    int draws = 0;
    // r = 0.0 takes the first entry of the listing, r = 0.5 the second.
    harness.random = [&] { return (draws++ % 2) * 0.5; };
    harness.start();
    harness.run({}, at("08:00:02"));
    QCOMPARE(harness.player.started().size(), 1);
    QCOMPARE(harness.player.started().first().section('/', -1), QString("one.mp3"));
    // If one.mp3 is listed first, the first draw takes it, which is one draw. Otherwise the first
    // draw lands on two.txt, which does not play, and the second takes one.mp3, which is two
    // draws. No extra draw at the start shows that the planned choice was kept.
    QCOMPARE(draws, listing.indexOf("one.mp3") + 1);
    draws = 0;
    harness.run({}, at("09:00:02"));
    // Chosen when planned, and once more at the start, in case files arrived.
    QCOMPARE(draws, 2 * Scheduler::kFolderTries);
    QCOMPARE(harness.view.failures, 1);
  }

  // What is slow about starting an item is done when it is planned: its
  // first existing file is decoded ahead, a folder's file chosen and decoded
  // ahead, and that very file plays at the start.
  // The zones an item names go with it, and so does the moment it will
  // start, so that zones heard after a buffer can be sent that much early.
  void plannedItemsFileIsPreparedAhead() {
    Harness harness(at("07:59:59"));
    harness.folder.touch("music/only.mp3");
    ProgramItem zoned = files("08:00:00", 2, {"$/missing.wav", "$/b.mid"});
    zoned.zones = "North;Office";
    harness.writeTables({{"list.mdb", {zoned, folderItem("08:00:05", 2, "$/music", false)}}});
    harness.start();
    // Right after start() the 08:00:00 item is planned. missing.wav is passed over and b.mid is
    // prepared, with the zones split at ';'. Its start is 08:00:01, the tick that will start it,
    // and its end is the table end, 08:00:02.
    QCOMPARE(harness.player.prepared, QStringList{harness.folder.file("b.mid")});
    QCOMPARE(harness.player.preparedFor.first().zones, QStringList({"North", "Office"}));
    QCOMPARE(harness.player.preparedFor.first().start, at("08:00:01"));
    QCOMPARE(harness.player.preparedFor.first().end, at("08:00:02"));
    QVERIFY(harness.player.started().isEmpty());
    harness.run({}, at("08:00:04"));
    const QString chosen = harness.folder.file("music/only.mp3");
    QCOMPARE(harness.player.prepared, QStringList({harness.folder.file("b.mid"), chosen}));
    // The folder item names no zones, so its list is empty.
    QCOMPARE(harness.player.preparedFor.last().zones, QStringList());
    QCOMPARE(harness.player.preparedFor.last().start, at("08:00:06"));
    QCOMPARE(harness.player.preparedFor.last().end, at("08:00:07"));
    harness.run({}, at("08:00:07"));
    // The file chosen while planning is the one started; no new choice is made at the start.
    QCOMPARE(harness.player.started(), QStringList({harness.folder.file("b.mid"), chosen}));
    QCOMPARE(harness.player.playedInZones,
             QList<QStringList>({QStringList{"North", "Office"}, QStringList{}}));
  }

  // The next item's file goes to the player while the item before it plays,
  // when that one ends by the clock before the next is due.
  void theNextItemsFileIsPreparedWhileTheOneBeforePlays() {
    Harness harness(at("07:59:59"));
    ProgramItem waits = files("08:00:10", 2, {"$/c.wav"}, true);
    harness.writeTables({{"list.mdb",
                          {files("08:00:00", 3, {"$/a.wav"}), files("08:00:03", 2, {"$/b.wav"}),
                           waits, files("08:00:12", 2, {"$/d.wav"})}}});
    harness.start();
    harness.run({}, at("08:00:01"));
    // a ends by the clock at 08:00:03, before b is due, so b is prepared while a plays. b's window
    // runs from 08:00:04 to its table end, 08:00:05.
    QCOMPARE(harness.player.prepared.last(), harness.folder.file("b.wav"));
    QCOMPARE(harness.player.preparedFor.last().start, at("08:00:04"));
    QCOMPARE(harness.player.preparedFor.last().end, at("08:00:05"));
    harness.run({}, at("08:00:11"));
    // The item at 08:00:10 waits for its file, so d is not prepared while it plays, and c stays
    // the last prepared.
    QCOMPARE(harness.player.prepared.last(), harness.folder.file("c.wav"));
  }

  // A watch switched on ticks first a second later, so the stop watch never
  // ends an item in the tick that started it.
  void watchesFirstTickASecondAfterBeingSwitchedOn() {
    Harness harness(at("07:59:59"));
    harness.writeTables({{"list.mdb", {files("08:00:00", 0, {"$/a.wav"})}}});
    harness.start();
    harness.scheduler->tick();  // the same moment as start-up: nothing is due yet
    QVERIFY(!harness.scheduler->NXStart());
    // At 08:00:01.003 the start watch fires and the zero-length item starts. The stop watch is now
    // on, but it first ticks a second later.
    harness.clock.advance(2);
    harness.scheduler->tick();
    QVERIFY(harness.scheduler->NXStart());
    QVERIFY(harness.scheduler->stopWatchEnabled());
    harness.clock.advanceMs(500);
    harness.scheduler->tick();
    QVERIFY(harness.scheduler->NXStart());  // half a second later: still on
    harness.clock.advanceMs(500);
    harness.scheduler->tick();
    // One full second after the start, the stop watch ticks and ends the item.
    QVERIFY(!harness.scheduler->NXStart());
  }

  // At start-up an item under way is heard at once; one due at this very
  // second, or later, still waits for its watch.
  void joinsAnItemUnderWayAtOnceAtStartUp_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<bool>("joined");
    QTest::newRow("begun ten seconds ago") << "08:00:10" << true;
    QTest::newRow("due this second") << "08:00:00" << false;
    QTest::newRow("due later") << "07:59:50" << false;
    QTest::newRow("already over") << "08:01:00" << false;
  }
  void joinsAnItemUnderWayAtOnceAtStartUp() {
    QFETCH(QString, start);
    QFETCH(bool, joined);
    // joinItemUnderWay is called 400 ms into the second. Only the 08:00:10 start lies past the
    // item's own second and before its end at 08:00:30.
    Harness harness(at(start).addMSecs(400));
    harness.writeTables({{"list.mdb", {files("08:00:00", 30, {"$/a.wav"})}}});
    harness.start();
    harness.scheduler->joinItemUnderWay();
    QCOMPARE(harness.scheduler->NXStart(), joined);
    QCOMPARE(harness.player.started(),
             joined ? QStringList{harness.folder.file("a.wav")} : QStringList{});
    if (!joined) return;
    harness.run({}, at("08:00:40"));
    QVERIFY(!harness.scheduler->NXStart());
    QCOMPARE(harness.player.started().size(), 1);  // joined once, not again at the next tick
  }

  void replanIfIdlePicksUpAChangedTableButNeverInterrupts() {
    Harness harness(at("07:59:59"));
    harness.writeTables({{"list.mdb", {files("09:00:00", 5, {"$/a.wav"})}}});
    harness.start();
    QCOMPARE(harness.scheduler->planned().file1, harness.folder.file("a.wav"));
    harness.writeTables(
        {{"list.mdb", {files("08:00:00", 5, {"$/b.wav"}), files("09:00:00", 5, {"$/a.wav"})}}});
    // Nothing is playing, so the rewritten table is read and the 08:00:00 item replaces 09:00:00
    // as the plan.
    harness.scheduler->replanIfIdle();
    QCOMPARE(harness.scheduler->planned().file1, harness.folder.file("b.wav"));
    harness.run({}, at("08:00:02"));
    harness.writeTables({{"list.mdb", {files("08:00:03", 5, {"$/c.wav"})}}});
    // b is playing, so the new table is not applied and b keeps playing.
    harness.scheduler->replanIfIdle();
    QVERIFY(harness.scheduler->NXStart());
    QCOMPARE(harness.player.fileName(), harness.folder.file("b.wav"));
  }

  void badRowsAreSkippedAndTheNextItemStillPlays() {
    Harness harness(at("07:59:59"));
    // "later" does not parse as a time, so this row is passed over.
    ProgramItem noTime = files("later", 5, {"$/x.wav"});
    ProgramItem hugeDuration = files("08:00:00", 5, {"$/a.wav"});
    // A length beyond 32 bits reads as 0, as the field tests show. a still starts, and b follows
    // at 08:00:05.
    hugeDuration.long_ = "99999999999";
    harness.writeTables({{"list.mdb", {noTime, hugeDuration, files("08:00:05", 2, {"$/b.wav"})}}});
    harness.start();
    harness.run({}, at("08:00:10"));
    QCOMPARE(harness.player.started(),
             (QStringList{harness.folder.file("a.wav"), harness.folder.file("b.wav")}));
  }

  // What the control interface reports as next: the planned item while
  // waiting, the one after while an item plays, nothing at the day's end.
  void upcomingIsThePlannedItemOrTheOneAfterThePlaying() {
    Harness harness(at("07:59:59"));
    harness.writeTables(
        {{"list.mdb", {files("08:00:00", 3, {"$/a.wav"}), files("08:00:10", 2, {"$/b.wav"})}}});
    harness.start();
    auto next = [&harness] {
      const std::optional<Scheduler::Upcoming> upcoming = harness.scheduler->upcoming();
      return upcoming ? upcoming->item.title + " " + upcoming->start.toString("HH:mm:ss")
                      : QString("none");
    };
    QCOMPARE(next(), QString("a.wav 08:00:00"));
    QVERIFY(!harness.scheduler->playingItem());
    harness.run({}, at("08:00:02"));
    QCOMPARE(harness.scheduler->playingItem()->title, QString("a.wav"));
    QCOMPARE(next(), QString("b.wav 08:00:10"));
    harness.run({}, at("08:00:15"));
    QCOMPARE(next(), QString("none"));

    Harness holiday(at("07:59:59"));
    holiday.writeTables({{"list.mdb", {files("08:00:00", 3, {"$/a.wav"})}}});
    holiday.start({"2026-12-14"});
    // On a day off nothing is upcoming, even though the table holds an item.
    QCOMPARE(holiday.scheduler->upcoming().has_value(), false);
  }

  void statusNamesTheTableInUse() {
    Harness harness(at("07:59:59"));
    harness.writeTables({{"listjm2026-12-14.mdb", {}}});
    harness.start();
    QCOMPARE(harness.view.tableName,
             QString("The program table using:2026-12-14日's program table"));
    QVERIFY(!harness.scheduler->startWatchEnabled());  // an empty table: idle
    QCOMPARE(harness.scheduler->Plong(), 0);
  }
};

QTEST_GUILESS_MAIN(TestScheduler)
#include "test_scheduler.moc"
