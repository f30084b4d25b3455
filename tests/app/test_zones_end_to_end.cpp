#include <QDateTime>
#include <QTest>
#include <chrono>

#include "core/broadcast_history.h"
#include "program_run.h"
#include "support/private_bus.h"
#include "support/pulse_rig.h"
#include "support/snap_rig.h"
#include "support/temp_program_folder.h"
#include "support/test_media.h"
#include "support/timing_slack.h"
#include "support/wav_clip.h"
#include "zones/zone_settings.h"

using namespace belvane;
using namespace belvane::test;

// The real belvane program with zones: a private snapserver with two streams
// (zones North and South), a snapclient for each, all on the private sound
// server, and this computer's sound card as the zone Office. What each zone
// heard is checked on the recordings alone.
namespace {

constexpr double kLoud = 0.05;  // RMS; the test tones are at 0.35
// An item due at second S is heard from S+1, as on the sound card alone;
// the bounds leave room for a loaded machine.
constexpr double kEarlyS = 0.15;
constexpr double kLateS = 0.75;
// Both zones play from one server on one clock: what a loaded machine
// cannot part by more than this.
constexpr double kSkewMs = 30;

const QString kNorthClient = QStringLiteral("north");
const QString kSouthClient = QStringLiteral("south");

qint64 epochMsOf(SnapRig::Clock::time_point at) {
  const qint64 epochNow = QDateTime::currentMSecsSinceEpoch();
  const auto steadyNow = SnapRig::Clock::now();
  return epochNow - std::chrono::duration_cast<std::chrono::milliseconds>(steadyNow - at).count();
}

struct Heard {
  std::map<QString, WavClip> clips;  // by zone
  std::map<QString, qint64> clipStartFakeMs;
  QString programOutput;

  // When the zone's sound first rose after `fromS`, in seconds of the faked
  // clock; nullopt when it stayed quiet until `toS`.
  std::optional<double> onsetS(const QString& zone, double fromS, double toS) const {
    const WavClip& clip = clips.at(zone);
    const double startMs = clipStartFakeMs.at(zone);
    for (const WavClip::Span& span : clip.soundingSpans(kLoud, 200)) {
      const double at = (startMs + span.fromMs) / 1000.0;
      if (at >= fromS && at <= toS) return at;
    }
    return std::nullopt;
  }
  // The span of sound that begins near `fromS`. The file that follows
  // another goes to the zones only once its item has started, a moment after
  // the first one was sent whole: gaps of a moment are bridged, not one of
  // the buffer's length.
  WavClip::Span spanFrom(const QString& zone, double fromS) const {
    const double ms = fromS * 1000 - clipStartFakeMs.at(zone);
    for (const WavClip::Span& span : clips.at(zone).soundingSpans(kLoud, 300 * kTimingSlack)) {
      if (qAbs(span.fromMs - ms) < 1000) return span;
    }
    return {};
  }
  double hzAt(const QString& zone, double fromS) const {
    const double ms = fromS * 1000 - clipStartFakeMs.at(zone);
    return clips.at(zone).dominantFrequencyHz(ms + 100, ms + 600);
  }
};

}  // namespace

class TestZonesEndToEnd : public QObject {
  Q_OBJECT

  PulseRig m_pulse;
  PrivateBus m_bus;
  std::unique_ptr<SnapRig> m_snap;

  void writeZones(const TempProgramFolder& folder) {
    ZoneSettings settings;
    settings.server.host = QStringLiteral("127.0.0.1");
    settings.server.controlPort = m_snap->controlPort();
    settings.server.bufferMs = m_snap->bufferMs();
    settings.zones = {{QStringLiteral("North"), QStringLiteral("A"), m_snap->pipePath("A")},
                      {QStringLiteral("South"), QStringLiteral("B"), m_snap->pipePath("B")},
                      {QStringLiteral("Office"), {}, {}}};
    QString error;
    QVERIFY2(storeZoneSettings(folder.path(), settings, &error), qPrintable(error));
  }

  // Runs belvane from 08:00:00 for `seconds`, calling `midway` (if any) at
  // `midwayS`, and records every zone.
  void broadcast(const TempProgramFolder& folder, int seconds, Heard& heard,
                 const std::function<void()>& midway = {}, int midwayS = 0) {
    QString error;
    const QString office = folder.file(QStringLiteral("office.wav"));
    QVERIFY2(m_pulse.startRecording(office, &error), qPrintable(error));
    const qint64 officeStartMs = QDateTime::currentMSecsSinceEpoch();
    QVERIFY2(m_snap->startRecording(&error), qPrintable(error));
    ProgramRun run;
    const QDateTime fakeStart(QDate(2027, 3, 1), QTime(8, 0, 0));
    QVERIFY2(run.start(QStringLiteral(BELVANE_BINARY), folder.path(), fakeStart, m_bus.address(),
                       &error),
             qPrintable(error));
    if (midway) {
      QTest::qWait(midwayS * 1000);
      midway();
      QTest::qWait((seconds - midwayS) * 1000);
    } else {
      QTest::qWait(seconds * 1000);
    }
    const bool ranThroughout = run.stop();
    heard.programOutput = run.output();
    const qint64 snapStartMs = epochMsOf(m_snap->recordingStartedAt());
    QVERIFY2(m_snap->stopRecording(folder.path(), &error), qPrintable(error));
    QVERIFY2(m_pulse.stopRecording(&error), qPrintable(error));
    QVERIFY2(ranThroughout, qPrintable(heard.programOutput));
    const std::map<QString, QString> files = {{QStringLiteral("North"), kNorthClient + ".wav"},
                                              {QStringLiteral("South"), kSouthClient + ".wav"},
                                              {QStringLiteral("Office"), "office.wav"}};
    for (const auto& [zone, file] : files) {
      std::optional<WavClip> clip = WavClip::read(folder.file(file), &error);
      QVERIFY2(clip, qPrintable(error));
      heard.clips.emplace(zone, *std::move(clip));
      heard.clipStartFakeMs[zone] =
          (zone == QLatin1String("Office") ? officeStartMs : snapStartMs) - run.realStartMs();
    }
  }

  static void expectOnSecond(const Heard& heard, const QString& zone, double dueS, double hz) {
    const std::optional<double> onset = heard.onsetS(zone, dueS - 1, dueS + 2);
    QVERIFY2(onset, qPrintable(QStringLiteral("%1 heard nothing near %2 s\n%3")
                                   .arg(zone)
                                   .arg(dueS)
                                   .arg(heard.programOutput)));
    QVERIFY2(*onset >= dueS - kEarlyS && *onset <= dueS + kLateS,
             qPrintable(
                 QStringLiteral("%1 heard it at %2 s, due %3 s").arg(zone).arg(*onset).arg(dueS)));
    qInfo("%s heard the %.0f Hz item %+.0f ms from its second", qPrintable(zone), hz,
          (*onset - dueS) * 1000);
    const double heardHz = heard.hzAt(zone, *onset);
    QVERIFY2(qAbs(heardHz - hz) < hz * 0.03,
             qPrintable(QStringLiteral("%1 heard %2 Hz, not %3").arg(zone).arg(heardHz).arg(hz)));
  }

  static void expectQuiet(const Heard& heard, const QString& zone, double fromS, double toS) {
    const std::optional<double> onset = heard.onsetS(zone, fromS, toS);
    QVERIFY2(
        !onset,
        qPrintable(QStringLiteral("%1 heard something at %2 s").arg(zone).arg(onset.value_or(0))));
  }

  static QString tone(const TempProgramFolder& folder, double hz, const QString& name) {
    const QString wav = folder.file(name + QStringLiteral(".wav"));
    return writeSineWav(wav, hz, 1000) ? wav : QString();
  }

 private Q_SLOTS:
  void initTestCase() {
    if (const QString reason = SnapRig::unavailableReason(); !reason.isEmpty())
      QSKIP(qPrintable(reason));
    BELVANE_START_PULSE_RIG_OR_SKIP(m_pulse);
    BELVANE_START_PRIVATE_BUS_OR_SKIP(m_bus);
    if (ProgramRun::fakeTimeLibrary().isEmpty()) QSKIP("libfaketime is not installed");
    m_snap = std::make_unique<SnapRig>(m_pulse);
    QString error;
    QVERIFY2(m_snap->start({{"A", "B"}, {kNorthClient, kSouthClient}}, &error), qPrintable(error));
    QVERIFY2(m_snap->setStream(kNorthClient, "A", &error), qPrintable(error));
    QVERIFY2(m_snap->setStream(kSouthClient, "B", &error), qPrintable(error));
  }

  void cleanupTestCase() { m_snap.reset(); }

  // Each item is heard in the zones it names, and only there, on its second;
  // an item that names none is heard everywhere at one moment.
  void itemsRingInTheirZonesOnTheirSecond() {
    TempProgramFolder folder;
    writeZones(folder);
    // Three seconds of a one-second file: played again until the item ends.
    ProgramItem north = makeItem(QStringLiteral("08:00:04"), 3, QStringLiteral("North only"));
    north.file1 = tone(folder, 523, QStringLiteral("north"));
    north.zones = QStringLiteral("North");
    // Due as the item before ends: its zones get it while that one plays.
    ProgramItem all = makeItem(QStringLiteral("08:00:07"), 1, QStringLiteral("Everywhere"));
    all.file1 = tone(folder, 880, QStringLiteral("all"));
    ProgramItem southOffice =
        makeItem(QStringLiteral("08:00:12"), 1, QStringLiteral("South and office"));
    southOffice.file1 = tone(folder, 659, QStringLiteral("south"));
    southOffice.zones = QStringLiteral("South;Office");
    folder.writeTable(QStringLiteral("list.mdb"), {north, all, southOffice});

    Heard heard;
    broadcast(folder, 16, heard);
    if (QTest::currentTestFailed()) return;
    expectOnSecond(heard, "North", 5, 523);
    const WavClip::Span northSpan = heard.spanFrom("North", 5);
    QVERIFY2(
        qAbs(northSpan.toMs - northSpan.fromMs - 2000) < 150,
        qPrintable(QStringLiteral("North heard %1 ms").arg(northSpan.toMs - northSpan.fromMs)));
    expectQuiet(heard, "South", 4, 7.5);
    expectQuiet(heard, "Office", 4, 7.5);

    for (const char* zone : {"North", "South", "Office"}) expectOnSecond(heard, zone, 8, 880);
    const double skewMs =
        (*heard.onsetS("North", 7.5, 10) - *heard.onsetS("South", 7.5, 10)) * 1000;
    qInfo("zones North and South %.1f ms apart", skewMs);
    QVERIFY2(qAbs(skewMs) <= kSkewMs, qPrintable(QString::number(skewMs)));

    expectOnSecond(heard, "South", 13, 659);
    expectOnSecond(heard, "Office", 13, 659);
    expectQuiet(heard, "North", 12, 15);
  }

  // A table written before zones plays everywhere; with the server stopped
  // the sound card still rings on time and the history says which zones
  // missed the item.
  void oldTablePlaysEverywhereAndTheCardRingsWithoutTheServer() {
    TempProgramFolder folder;
    writeZones(folder);
    ProgramItem first = makeItem(QStringLiteral("08:00:04"), 1, QStringLiteral("First bell"));
    first.file1 = tone(folder, 523, QStringLiteral("first"));
    ProgramItem second = makeItem(QStringLiteral("08:00:10"), 1, QStringLiteral("Second bell"));
    second.file1 = tone(folder, 784, QStringLiteral("second"));
    folder.writeTable(QStringLiteral("list.mdb"), {first, second});

    Heard heard;
    broadcast(
        folder, 14, heard, [this] { m_snap->stopServer(); }, 7);
    QString error;
    const bool restarted = m_snap->startServer(&error);
    if (QTest::currentTestFailed()) return;
    QVERIFY2(restarted, qPrintable(error));
    for (const char* zone : {"North", "South", "Office"}) expectOnSecond(heard, zone, 5, 523);
    expectOnSecond(heard, "Office", 11, 784);

    QStringList missed;
    for (const HistoryEvent& event :
         BroadcastHistory::readOnly(folder.path()).events(QDate(2027, 3, 1), QDate(2027, 3, 1))) {
      if (event.kind == HistoryEvent::Kind::ItemFailed &&
          event.title == QLatin1String("Second bell"))
        missed << event.detail;
    }
    const QString all = missed.join('\n');
    QVERIFY2(all.contains(QLatin1String("zone North")) && all.contains(QLatin1String("zone South")),
             qPrintable(all + "\n" + heard.programOutput));
  }
};

QTEST_GUILESS_MAIN(TestZonesEndToEnd)
#include "test_zones_end_to_end.moc"
