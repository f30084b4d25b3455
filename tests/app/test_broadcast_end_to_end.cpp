#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include "core/broadcast_history.h"
#include "program_run.h"
#include "support/private_bus.h"
#include "support/pulse_rig.h"
#include "support/temp_program_folder.h"
#include "support/test_media.h"
#include "support/timing_slack.h"
#include "support/wav_clip.h"

using namespace belvane;
using namespace belvane::test;

// The real belvane program, in a program folder of its own, under a faked
// wall clock, on a private sound server whose output is recorded: what a
// school would hear, checked on the recorded sound alone. The same cases run
// against the window program and, with BELVANE_TEST_HEADLESS=1 in the
// environment (a ctest entry of its own), against the service, which must
// broadcast the same.
//
// Bounds are whole seconds of the faked clock, with room for a loaded
// machine: an item due at second S is heard from S+1, so its sound must
// begin within [S+1 - kEarly, S+1 + kLate].
namespace {

constexpr double kEarly = 0.15;
constexpr double kLate = 0.75;
constexpr double kLoud = 0.05;  // RMS; the test tones are at 0.35
// Files of one item follow each other within this; items are seconds apart.
constexpr int kBridgeMs = 500 * kTimingSlack;
// A file of an item is opened only when the one before it ends, so each
// starts this much later than its second at most.
constexpr double kSwitchLateMs = 300 * kTimingSlack;

/// A stretch of sound expected in a run, in seconds of the faked clock after
/// its start, with the tone heard in each successive second of it (one tone
/// for the whole stretch when only one is given).
struct Expected {
  const char* what;
  double fromS;
  double toS;
  QList<double> tonesHz;
  double lateS = kLate;
};

struct Heard {
  WavClip clip;
  qint64 clipStartFakeMs = 0;  // where the recording began on the faked clock
  QVector<WavClip::Span> spans;
  QString programOutput;

  double fakeSeconds(double clipMs) const { return (clipStartFakeMs + clipMs) / 1000.0; }
  double clipMs(double fakeS) const { return fakeS * 1000.0 - clipStartFakeMs; }
};

QString describe(const Heard& heard) {
  QStringList parts;
  for (const WavClip::Span& span : heard.spans) {
    parts << QStringLiteral("%1-%2 s at %3 Hz")
                 .arg(heard.fakeSeconds(span.fromMs), 0, 'f', 2)
                 .arg(heard.fakeSeconds(span.toMs), 0, 'f', 2)
                 .arg(heard.clip.dominantFrequencyHz(span.fromMs + 100,
                                                     std::min(span.toMs, span.fromMs + 600)),
                      0, 'f', 0);
  }
  return parts.isEmpty() ? QStringLiteral("silence") : parts.join(QStringLiteral(", "));
}

bool serviceMode() { return qEnvironmentVariableIntValue("BELVANE_TEST_HEADLESS") == 1; }

// The service binary itself rather than `belvane --headless`, which execs
// it: libfaketime starts its clock anew in the program execed, so the faked
// day would lag by the time belvane took to get there.
QString programBinary() {
  return serviceMode() ? QStringLiteral(BELVANE_SERVICE_BINARY) : QStringLiteral(BELVANE_BINARY);
}

QString tone(const TempProgramFolder& folder, double hz, int ms, const QString& name) {
  const QString wav = folder.file(name + QStringLiteral(".wav"));
  if (!writeSineWav(wav, hz, ms)) return {};
  if (!name.contains(QLatin1Char('.'))) return wav;
  QString error;
  const QString target = folder.file(name);
  return convertWav(wav, target, &error) ? target : QString();
}

}  // namespace

class TestBroadcastEndToEnd : public QObject {
  Q_OBJECT

  PulseRig m_rig;
  PrivateBus m_bus;

  /// Runs belvane in `folder` from `fakeStart` for `seconds` and records
  /// what it broadcast.
  void broadcast(const TempProgramFolder& folder, const QDateTime& fakeStart, int seconds,
                 Heard& heard) {
    const QString recording = folder.file(QStringLiteral("heard.wav"));
    QString error;
    QVERIFY2(m_rig.startRecording(recording, &error), qPrintable(error));
    const qint64 recordingStartMs = QDateTime::currentMSecsSinceEpoch();
    ProgramRun run;
    QVERIFY2(run.start(programBinary(), folder.path(), fakeStart, m_bus.address(), &error),
             qPrintable(error));
    QTest::qWait(seconds * 1000);
    const bool ranThroughout = run.stop();
    heard.programOutput = run.output();
    QVERIFY2(m_rig.stopRecording(&error), qPrintable(error));
    QVERIFY2(ranThroughout,
             qPrintable(QStringLiteral("belvane ended by itself:\n") + heard.programOutput));

    std::optional<WavClip> clip = WavClip::read(recording, &error);
    QVERIFY2(clip, qPrintable(error));
    heard.clip = *clip;
    heard.clipStartFakeMs = recordingStartMs - run.realStartMs();
    heard.spans = heard.clip.soundingSpans(kLoud, kBridgeMs);
  }

  /// Everything heard is expected, in order, and nothing else was heard.
  static void expectHeard(const Heard& heard, const QList<Expected>& expected) {
    const QString all = QStringLiteral("heard: ") + describe(heard);
    struct ShowOutputOnFailure {
      const Heard& heard;
      ~ShowOutputOnFailure() {
        if (QTest::currentTestFailed())
          qInfo().noquote() << "belvane said:\n" << heard.programOutput;
      }
    } showOutputOnFailure{heard};
    QVERIFY2(heard.spans.size() == expected.size(), qPrintable(all));
    for (qsizetype i = 0; i < expected.size(); ++i) {
      const Expected& want = expected[i];
      const WavClip::Span& span = heard.spans[i];
      const double from = heard.fakeSeconds(span.fromMs);
      const double to = heard.fakeSeconds(span.toMs);
      const QString where = QStringLiteral("%1: %2").arg(QLatin1String(want.what), all);
      QVERIFY2(from >= want.fromS - kEarly && from <= want.fromS + want.lateS, qPrintable(where));
      QVERIFY2(to >= want.toS - kEarly && to <= want.toS + kLate, qPrintable(where));
      for (qsizetype k = 0; k < want.tonesHz.size(); ++k) {
        // The middle of each second, or of the whole stretch for one tone.
        // The last of several runs until the item is cut, however late the
        // switches between files made it start: it is heard just before the cut.
        const double middle = (span.fromMs + span.toMs) / 2;
        const double half = std::min(500.0, (span.toMs - span.fromMs) / 2 - 150);
        const bool single = want.tonesHz.size() == 1;
        const bool last = !single && k == want.tonesHz.size() - 1;
        const double second = span.fromMs + k * 1000;
        const double a = single ? middle - half : last ? span.toMs - 550 : second + kSwitchLateMs;
        const double b = single ? middle + half
                         : last ? span.toMs - 150
                                : std::min(a + 400, second + 950);
        const double hz = heard.clip.dominantFrequencyHz(a, b);
        QVERIFY2(qAbs(hz - want.tonesHz[k]) < want.tonesHz[k] * 0.03,
                 qPrintable(QStringLiteral("%1, second %2: %3 Hz").arg(where).arg(k).arg(hz)));
      }
    }
  }

 private Q_SLOTS:
  void initTestCase() {
    BELVANE_START_PULSE_RIG_OR_SKIP(m_rig);
    BELVANE_START_PRIVATE_BUS_OR_SKIP(m_bus);
    if (ProgramRun::fakeTimeLibrary().isEmpty()) QSKIP("libfaketime is not installed");
    qInfo().noquote() << "broadcasting with" << programBinary();
  }

  // A day's items in one run: a bell; four files of three formats with one
  // missing; a folder; a file that cannot be played followed by an item that
  // must still start on time; an item that waits for its file to end.
  void playsTheDaysItemsOnTheirSeconds() {
    TempProgramFolder folder;
    ProgramItem bell = makeItem(QStringLiteral("08:00:00"), 3, QStringLiteral("Bell"));
    bell.file1 = tone(folder, 440, 5000, QStringLiteral("bell"));
    ProgramItem four = makeItem(QStringLiteral("08:00:05"), 5, QStringLiteral("Four files"));
    four.file1 = tone(folder, 523, 1000, QStringLiteral("c"));
    four.file2 = folder.file(QStringLiteral("missing.wav"));
    four.file3 = tone(folder, 659, 1000, QStringLiteral("e.mp3"));
    four.file4 = tone(folder, 784, 1000, QStringLiteral("g.wma"));
    ProgramItem fromFolder = makeItem(QStringLiteral("08:00:11"), 3, QStringLiteral("Folder"));
    QDir(folder.path()).mkdir(QStringLiteral("music"));
    tone(folder, 698, 5000, QStringLiteral("music/f"));
    folder.writeRaw(QStringLiteral("music/notes.txt"), "not a sound");
    fromFolder.FileOrDir = QStringLiteral("1");
    fromFolder.dir = folder.file(QStringLiteral("music"));
    ProgramItem broken = makeItem(QStringLiteral("08:00:15"), 2, QStringLiteral("Broken"));
    folder.writeRaw(QStringLiteral("broken.mp3"), QByteArray(40000, '\x5a'));
    broken.file1 = folder.file(QStringLiteral("broken.mp3"));
    ProgramItem after = makeItem(QStringLiteral("08:00:18"), 2, QStringLiteral("After"));
    after.file1 = tone(folder, 880, 4000, QStringLiteral("a"));
    ProgramItem waits = makeItem(QStringLiteral("08:00:21"), 1, QStringLiteral("Waits"));
    waits.file1 = tone(folder, 988, 2500, QStringLiteral("b"));
    waits.WaitToEnd = QStringLiteral("1");
    for (const ProgramItem* item : {&bell, &four, &after, &waits})
      QVERIFY2(!item->file1.isEmpty() && QFile::exists(item->file1), qPrintable(item->title));
    QVERIFY(QFile::exists(four.file3) && QFile::exists(four.file4));
    folder.writeTable(QStringLiteral("list.mdb"), {bell, four, fromFolder, broken, after, waits});

    Heard heard;
    broadcast(folder, QDateTime(QDate(2026, 12, 14), QTime(7, 59, 55)), 32, heard);
    if (QTest::currentTestFailed()) return;
    expectHeard(heard, {
                           {"Bell", 6, 8, {440}},
                           {"Four files", 11, 15, {523, 659, 784, 523}},
                           {"Folder", 17, 19, {698}},
                           {"After", 24, 25, {880}},
                           {"Waits", 27, 29.5, {988}},
                       });
    // What was heard is what the history says, file by file.
    QStringList recorded;
    for (const HistoryEvent& event : BroadcastHistory::readOnly(folder.path())
                                         .events(QDate(2026, 12, 14), QDate(2026, 12, 14))) {
      if (event.kind == HistoryEvent::Kind::ItemStarted ||
          event.kind == HistoryEvent::Kind::ItemFailed)
        recorded << historyKindName(event.kind) + ' ' + event.title + ' ' +
                        QFileInfo(event.file).fileName();
    }
    QCOMPARE(recorded.mid(0, 2),
             (QStringList{"item started Bell bell.wav", "item started Four files c.wav"}));
    QVERIFY2(recorded.contains("item failed Broken "), qPrintable(recorded.join('\n')));
    QVERIFY2(recorded.contains("item started After a.wav"), qPrintable(recorded.join('\n')));
  }

  // Items whose content cannot be opened safely or has no length: a pipe
  // nobody writes into and a device without end are refused without being
  // opened, an item of no length passes; none of them holds the next bell.
  void aBadItemLeavesTheNextBellOnItsSecond() {
    TempProgramFolder folder;
    ProgramItem pipe = makeItem(QStringLiteral("08:00:00"), 2, QStringLiteral("Pipe"));
    pipe.file1 = folder.file(QStringLiteral("pipe.wav"));
    QCOMPARE(::mkfifo(QFile::encodeName(pipe.file1).constData(), 0600), 0);
    ProgramItem afterPipe = makeItem(QStringLiteral("08:00:03"), 2, QStringLiteral("After pipe"));
    afterPipe.file1 = tone(folder, 440, 3000, QStringLiteral("a"));
    ProgramItem device = makeItem(QStringLiteral("08:00:06"), 2, QStringLiteral("Device"));
    device.file1 = QStringLiteral("/dev/zero");
    ProgramItem afterDevice =
        makeItem(QStringLiteral("08:00:09"), 2, QStringLiteral("After device"));
    afterDevice.file1 = tone(folder, 523, 3000, QStringLiteral("c"));
    ProgramItem noLength = makeItem(QStringLiteral("08:00:12"), 0, QStringLiteral("No length"));
    noLength.long_.clear();
    noLength.file1 = tone(folder, 330, 3000, QStringLiteral("e"));
    ProgramItem afterNoLength = makeItem(QStringLiteral("08:00:15"), 2, QStringLiteral("After"));
    afterNoLength.file1 = tone(folder, 659, 3000, QStringLiteral("f"));
    folder.writeTable(QStringLiteral("list.mdb"),
                      {pipe, afterPipe, device, afterDevice, noLength, afterNoLength});

    Heard heard;
    broadcast(folder, QDateTime(QDate(2026, 12, 14), QTime(7, 59, 58)), 22, heard);
    if (QTest::currentTestFailed()) return;
    expectHeard(heard, {{"After pipe", 6, 7, {440}},
                        {"After device", 12, 13, {523}},
                        {"No length", 15, 16, {330}},
                        {"After no length", 18, 19, {659}}});
  }

  // Started in the middle of an item, belvane joins it and ends it on time;
  // after midnight the new date's table plays, not the old one's.
  void joinsAnItemUnderWayAndTurnsToTheNewDaysTable() {
    TempProgramFolder folder;
    ProgramItem evening = makeItem(QStringLiteral("23:59:50"), 8, QStringLiteral("Evening"));
    evening.file1 = tone(folder, 440, 12000, QStringLiteral("evening"));
    ProgramItem stale = makeItem(QStringLiteral("00:00:02"), 2, QStringLiteral("Yesterday's"));
    stale.file1 = tone(folder, 330, 3000, QStringLiteral("stale"));
    ProgramItem morning = makeItem(QStringLiteral("00:00:02"), 2, QStringLiteral("Morning"));
    morning.file1 = tone(folder, 660, 3000, QStringLiteral("morning"));
    folder.writeTable(QStringLiteral("listjm2026-12-14.mdb"), {stale, evening});
    folder.writeTable(QStringLiteral("listjm2026-12-15.mdb"), {morning});
    folder.writeTable(QStringLiteral("list.mdb"), {});

    Heard heard;
    broadcast(folder, QDateTime(QDate(2026, 12, 14), QTime(23, 59, 54)), 12, heard);
    if (QTest::currentTestFailed()) return;
    // Joined as soon as the program runs, within the first second.
    expectHeard(heard, {{"Evening", 0, 4, {440}, 1.0}, {"Morning", 9, 10, {660}}});
  }

  // The evening's item plays; after midnight, on the first day of a break,
  // the day's item does not, and the history says why.
  void staysSilentOnANoBroadcastDay() {
    TempProgramFolder folder;
    ProgramItem eve = makeItem(QStringLiteral("23:59:58"), 2, QStringLiteral("Eve"));
    eve.file1 = tone(folder, 440, 3000, QStringLiteral("eve"));
    ProgramItem holiday = makeItem(QStringLiteral("00:00:03"), 2, QStringLiteral("Holiday"));
    holiday.file1 = tone(folder, 660, 3000, QStringLiteral("holiday"));
    folder.writeTable(QStringLiteral("list.mdb"), {eve, holiday});
    folder.writeRaw(QStringLiteral("nobroadcastranges.txt"),
                    "\" 2026-12-25\",\" 2027-01-03\",\"0\",\"Winter break\",\"\"\r\n");

    Heard heard;
    broadcast(folder, QDateTime(QDate(2026, 12, 24), QTime(23, 59, 54)), 12, heard);
    if (QTest::currentTestFailed()) return;
    expectHeard(heard, {{"Eve", 5, 6, {440}}});
    QStringList silenced;
    for (const HistoryEvent& event : BroadcastHistory::readOnly(folder.path())
                                         .events(QDate(2026, 12, 25), QDate(2026, 12, 25))) {
      QVERIFY(!event.isMiss());
      if (event.kind == HistoryEvent::Kind::DayOff) silenced << event.title + ": " + event.detail;
    }
    const QString why = "break Winter break (25 Dec 2026 to 3 Jan 2027)";
    QCOMPARE(silenced,
             (QStringList{"Eve: due at 23:59:58: " + why, "Holiday: due at 00:00:03: " + why}));
  }

  // On a no-broadcast day set to close Belvane, it counts its half minute
  // down and ends by itself with nothing broadcast. It is the run that
  // reaches the program's end, where the sanitized build checks for leaks.
  void closesItselfOnANoBroadcastDaySetToClose() {
    TempProgramFolder folder;
    ProgramItem holiday = makeItem(QStringLiteral("08:00:03"), 2, QStringLiteral("Holiday"));
    holiday.file1 = tone(folder, 440, 3000, QStringLiteral("holiday"));
    folder.writeTable(QStringLiteral("list.mdb"), {holiday});
    folder.writeSettings(QStringLiteral("jieri.txt"), {SettingsItem(QStringLiteral("2026-12-25"))});
    folder.writeSettings(QStringLiteral("jierichuli.txt"), {SettingsItem(qint64(2))});

    const QString recording = folder.file(QStringLiteral("heard.wav"));
    QString error;
    QVERIFY2(m_rig.startRecording(recording, &error), qPrintable(error));
    ProgramRun run;
    QVERIFY2(run.start(programBinary(), folder.path(), QDateTime(QDate(2026, 12, 25), QTime(8, 0)),
                       m_bus.address(), &error, ProgramRun::Ending::ByItself),
             qPrintable(error));
    // The countdown's 30 s, and room for a slow start.
    const std::optional<int> exitCode = run.waitForEnd(60000);
    Heard heard;
    heard.programOutput = run.output();
    QVERIFY2(m_rig.stopRecording(&error), qPrintable(error));
    QVERIFY2(exitCode == 0, qPrintable(heard.programOutput));
    QVERIFY2(heard.programOutput.contains(QStringLiteral("exit countdown ended")),
             qPrintable(heard.programOutput));

    std::optional<WavClip> clip = WavClip::read(recording, &error);
    QVERIFY2(clip, qPrintable(error));
    heard.clip = *clip;
    heard.spans = heard.clip.soundingSpans(kLoud, kBridgeMs);
    expectHeard(heard, {});
  }

  // A second copy on the folder rings nothing while the first broadcasts;
  // once the first copy is killed, the next one broadcasts at once.
  //
  // A second window refuses, says why and brings the first one's window up,
  // and the next copy is a new one. A second service has no window to bring
  // up: it says it waits, and takes the broadcast over itself when the first
  // ends, so it is the next copy. The second copy's clock is 2 s off the
  // first's, so that a bell it rang would be heard apart from the first's:
  // ahead for a window, which ends at once; behind for a service, which must
  // have taken over before its clock reaches the second bell.
  void oneCopyBroadcastsPerFolderAndACrashDoesNotBlockTheNext() {
    TempProgramFolder folder;
    ProgramItem first = makeItem(QStringLiteral("08:00:03"), 2, QStringLiteral("First"));
    first.file1 = tone(folder, 440, 3000, QStringLiteral("first"));
    ProgramItem second = makeItem(QStringLiteral("08:00:10"), 2, QStringLiteral("Second"));
    second.file1 = tone(folder, 660, 3000, QStringLiteral("second"));
    folder.writeTable(QStringLiteral("list.mdb"), {first, second});

    const QString recording = folder.file(QStringLiteral("heard.wav"));
    QString error;
    QVERIFY2(m_rig.startRecording(recording, &error), qPrintable(error));
    const qint64 recordingStartMs = QDateTime::currentMSecsSinceEpoch();
    const QString binary = programBinary();
    ProgramRun broadcaster;
    QVERIFY2(broadcaster.start(binary, folder.path(), QDateTime(QDate(2026, 12, 14), QTime(8, 0)),
                               m_bus.address(), &error),
             qPrintable(error));
    auto waitUntilFake = [&broadcaster](QTime time) {
      const QDateTime wanted(QDate(2026, 12, 14), time);
      QTest::qWait(int(std::max<qint64>(
          0, broadcaster.fakeTimeAt(QDateTime::currentMSecsSinceEpoch()).msecsTo(wanted))));
    };
    waitUntilFake(QTime(8, 0, 1));

    ProgramRun secondCopy;
    // Whole seconds: the faked clock starts on a whole second, and the first
    // copy's shows one now.
    const int secondClockOffsetMs = serviceMode() ? -2000 : 2000;
    const QDateTime offClock =
        broadcaster.fakeTimeAt(QDateTime::currentMSecsSinceEpoch() + secondClockOffsetMs);
    QVERIFY2(secondCopy.start(
                 binary, folder.path(), offClock, m_bus.address(), &error,
                 serviceMode() ? ProgramRun::Ending::Stopped : ProgramRun::Ending::ByItself),
             qPrintable(error));
    QString secondSaid;
    if (serviceMode()) {
      QTest::qWaitFor(
          [&] {
            secondSaid += secondCopy.output();
            return secondSaid.contains(QStringLiteral("already broadcasting"));
          },
          15000);
      QVERIFY2(secondSaid.contains(QStringLiteral("already broadcasting")) &&
                   secondSaid.contains(QStringLiteral("waits")),
               qPrintable(secondSaid));
    } else {
      const std::optional<int> refused = secondCopy.waitForEnd(15000);
      secondSaid = secondCopy.output();
      QVERIFY2(refused == 1, qPrintable(secondSaid));
      QVERIFY2(secondSaid.contains(QStringLiteral("already broadcasting")), qPrintable(secondSaid));
    }

    waitUntilFake(QTime(8, 0, 7));
    if (serviceMode()) {
      QVERIFY2(secondCopy.isRunning(), qPrintable(secondSaid + secondCopy.output()));
    } else {
      const QString firstSaid = broadcaster.output();
      QVERIFY2(firstSaid.contains(QStringLiteral("another copy was started")),
               qPrintable(firstSaid));
    }
    const qint64 killedAtMs = QDateTime::currentMSecsSinceEpoch();
    broadcaster.kill();
    ProgramRun newCopy;
    if (!serviceMode()) {
      QVERIFY2(newCopy.start(binary, folder.path(), broadcaster.fakeTimeAt(killedAtMs),
                             m_bus.address(), &error),
               qPrintable(error));
    }
    ProgramRun& next = serviceMode() ? secondCopy : newCopy;
    waitUntilFake(QTime(8, 0, 15));
    // No line-input item is near: no copy has a line relay loaded.
    const int lineRelays = m_rig.loadedModuleCount(QStringLiteral("module-loopback"));
    const bool ranThroughout = next.stop();
    Heard heard;
    heard.programOutput = (serviceMode() ? secondSaid : QString()) + next.output();
    QVERIFY2(m_rig.stopRecording(&error), qPrintable(error));
    QVERIFY2(ranThroughout, qPrintable(heard.programOutput));
    QCOMPARE(lineRelays, 0);

    std::optional<WavClip> clip = WavClip::read(recording, &error);
    QVERIFY2(clip, qPrintable(error));
    heard.clip = *clip;
    heard.clipStartFakeMs = recordingStartMs - broadcaster.realStartMs();
    heard.spans = heard.clip.soundingSpans(kLoud, kBridgeMs);
    // The second bell comes from the next copy, on its own clock.
    const double secondFromS = serviceMode() ? 11 - secondClockOffsetMs / 1000.0 : 11;
    expectHeard(heard, {{"First", 4, 5, {440}}, {"Second", secondFromS, secondFromS + 1, {660}}});
  }

  // A line-input item carries the line's sound to the output only while it
  // runs.
  void relaysTheLineInputOnlyWhileItsItemRuns() {
    TempProgramFolder folder;
    ProgramItem line = makeItem(QStringLiteral("08:01:00"), 3, QStringLiteral("Line"));
    line.FileOrDir = QStringLiteral("2");
    folder.writeTable(QStringLiteral("list.mdb"), {line});
    QString error;
    const QString lineTone = tone(folder, 1000, 12000, QStringLiteral("line"));
    QVERIFY2(m_rig.playIntoLine(lineTone, &error), qPrintable(error));

    Heard heard;
    broadcast(folder, QDateTime(QDate(2026, 12, 14), QTime(8, 0, 56)), 9, heard);
    m_rig.waitForLinePlayback(5000);
    if (QTest::currentTestFailed()) return;
    expectHeard(heard, {{"Line", 5, 7, {1000}}});
  }
};

QTEST_GUILESS_MAIN(TestBroadcastEndToEnd)
#include "test_broadcast_end_to_end.moc"
