// Zones on the Snapcast rig: a private snapserver with two zone streams and
// two snapclients (North, South), and a third client channel that only a
// bare paplay plays into, all channels of one recorded sink on one clock.
// Each bell is handed to the zones through the program's own player at its
// second, and paplay plays the same file on the card channel at the same
// moment. Reported: the skew between the zones, each zone against paplay,
// and whether a zone whose client was killed and restarted hears the next
// bell.
//
//   bench_zones [bells]      (20 by default)

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "bench_figures.h"
#include "core/player.h"
#include "platform/snapcast_outputs.h"
#include "platform/system_clock.h"
#include "support/pulse_rig.h"
#include "support/snap_rig.h"
#include "support/wav_clip.h"
#include "zones/zoned_player.h"

using namespace belvane;
using namespace belvane::test;

namespace {

// Measures how closely two Snapcast zones fed by a ZonedPlayer stay in step with each other and
// with a bare paplay of the same bell, all recorded on one clock. main brings up a Pulse rig and a
// Snap rig with three streams and clients, writes a 1 kHz bell, and builds the player over a
// SilentCard that only keeps the file name. A chain of timers prepares each bell 2600 ms ahead
// with prepareAt, then at its due moment starts paplay on the card channel and calls playIn for
// the zones. Halfway through, the South client is killed and restarted before the chain resumes.
// After recording, onsetNear finds each channel's onset near every due time, and the offsets are
// printed per bell and summarised.
constexpr int kBellMs = 300;
constexpr int kGapMs = 3500;  // from one bell's second to the next
// Level threshold handed to soundingSpans when looking for bell onsets.
constexpr double kLoud = 0.05;
const QString kNorth = QStringLiteral("north");
const QString kSouth = QStringLiteral("south");
const QString kCard = QStringLiteral("card");

// The card itself is paplay's: the player shares items out to the zones only.
class SilentCard final : public Player {
 public:
  void setFileName(const QString& path) override { m_path = path; }
  QString fileName() const override { return m_path; }

 private:
  QString m_path;
};

// Returns the start of the first sounding span strictly within 800 ms of aroundMs; for a due time
// of 5000 ms only onsets between 4200 and 5800 count. With bells 3500 ms apart these windows never
// overlap, and nullopt is printed as "missed".
std::optional<double> onsetNear(const WavClip& clip, double aroundMs) {
  for (const WavClip::Span& span : clip.soundingSpans(kLoud, 100, 1)) {
    if (span.fromMs > aroundMs - 800 && span.fromMs < aroundMs + 800) return span.fromMs;
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // At least two bells, so killedAfter is at least 1; a non-numeric argument gives atoi 0 and
  // therefore 2 bells.
  const int bells = argc > 1 ? std::max(2, atoi(argv[1])) : 20;
  if (const QString reason = SnapRig::unavailableReason(); !reason.isEmpty()) {
    std::fprintf(stderr, "cannot run: %s\n", qPrintable(reason));
    return 1;
  }
  PulseRig pulse;
  QString error;
  if (!pulse.start(&error)) {
    std::fprintf(stderr, "no sound server: %s\n", qPrintable(error));
    return 1;
  }
  SnapRig snap(pulse);
  if (!snap.start({{"A", "B", "C"}, {kNorth, kSouth, kCard}}, &error) ||
      !snap.setStream(kNorth, "A", &error) || !snap.setStream(kSouth, "B", &error) ||
      !snap.setStream(kCard, "C", &error)) {
    std::fprintf(stderr, "no Snapcast rig: %s\n", qPrintable(error));
    return 1;
  }
  QTemporaryDir dir;
  const QString bell = dir.filePath(QStringLiteral("bell.wav"));
  writeSineWav(bell, 1000, kBellMs);

  ZoneSettings settings;
  settings.server.controlPort = snap.controlPort();
  settings.server.bufferMs = snap.bufferMs();
  // Only North and South become zones; stream C is never given to the player, so the card channel
  // hears paplay alone.
  settings.zones = {{QStringLiteral("North"), QStringLiteral("A"), snap.pipePath("A")},
                    {QStringLiteral("South"), QStringLiteral("B"), snap.pipePath("B")}};
  SystemClock clock;
  SilentCard card;
  ZonedPlayer player(
      card, clock, [&settings] { return settings; }, snapcastZoneOutputs());
  QStringList misses;
  QObject::connect(&player, &Player::zoneMissed,
                   [&misses](const QString& zone, const QString& why) {
                     misses << zone + QStringLiteral(": ") + why;
                   });
  // The zones' pipes are being read before the first bell.
  {
    QEventLoop settle;
    QTimer::singleShot(2000, &settle, &QEventLoop::quit);
    settle.exec();
  }

  if (!snap.startRecording(&error)) {
    std::fprintf(stderr, "cannot record: %s\n", qPrintable(error));
    return 1;
  }
  const auto recordingStart = snap.recordingStartedAt();
  std::vector<SnapRig::Clock::time_point> dues;
  const int killedAfter = bells / 2;
  QEventLoop loop;
  int bellIndex = 0;
  // Each call schedules exactly one bell, and the bell's timer, not this lambda, advances
  // bellIndex. Once every bell is done, the loop waits bufferMs plus 1500 ms so the last bell is
  // played and recorded before it quits.
  std::function<void()> scheduleNext = [&] {
    if (bellIndex == bells) {
      QTimer::singleShot(snap.bufferMs() + 1500, &loop, &QEventLoop::quit);
      return;
    }
    const int lead = 2600;
    // Two clocks are read: dueWall from the player's SystemClock drives prepareAt, while due is
    // taken on the rig's clock so it can later be set against recordingStart.
    const QDateTime dueWall = clock.now().addMSecs(lead);
    const auto due = SnapRig::Clock::now() + std::chrono::milliseconds(lead);
    dues.push_back(due);
    player.prepareAt(bell, {}, dueWall, {});
    QTimer::singleShot(lead, Qt::PreciseTimer, &loop, [&, due] {
      QProcess::startDetached(QStringLiteral("paplay"),
                              {QStringLiteral("--device=") + SnapRig::sinkOf(kCard), bell});
      player.playIn(bell, {});
      ++bellIndex;
      if (bellIndex == killedAfter) {
        // The wait of kBellMs + bufferMs + 200 ms lets the just-rung bell finish before South is
        // killed. The bell scheduled after the restart has index killedAfter, which is what the
        // report checks; with 20 bells, South dies after bell 10 and bell 11 tests it.
        QTimer::singleShot(kBellMs + snap.bufferMs() + 200, &loop, [&] {
          snap.killClient(kSouth);
          QString why;
          if (!snap.restartClient(kSouth, &why) || !snap.waitUntilConnected(kSouth, 15000))
            std::fprintf(stderr, "the South client did not come back: %s\n", qPrintable(why));
          scheduleNext();
        });
        return;
      }
      // The next call comes kGapMs - lead = 900 ms later and adds a fresh 2600 ms lead, so due
      // times are 3500 ms apart.
      QTimer::singleShot(kGapMs - lead, &loop, scheduleNext);
      Q_UNUSED(due);
    });
  };
  scheduleNext();
  loop.exec();
  if (!snap.stopRecording(dir.path(), &error)) {
    std::fprintf(stderr, "cannot read the recording: %s\n", qPrintable(error));
    return 1;
  }
  std::map<QString, WavClip> clips;
  for (const QString& client : {kNorth, kSouth, kCard}) {
    std::optional<WavClip> clip = WavClip::read(dir.filePath(client + ".wav"), &error);
    if (!clip) {
      std::fprintf(stderr, "%s\n", qPrintable(error));
      return 1;
    }
    clips.emplace(client, *std::move(clip));
  }

  // Each list gets an entry only for bells where every channel it compares was heard, so missed
  // bells shrink the counts rather than skewing the medians.
  std::vector<double> skews, northVsCard, southVsCard, cardAfterDue, zoneAfterDue;
  for (size_t i = 0; i < dues.size(); ++i) {
    const double dueMs =
        std::chrono::duration<double, std::milli>(dues[i] - recordingStart).count();
    const auto north = onsetNear(clips.at(kNorth), dueMs);
    const auto south = onsetNear(clips.at(kSouth), dueMs);
    const auto cardOnset = onsetNear(clips.at(kCard), dueMs);
    std::printf("bell %2zu: north %s, south %s, paplay %s ms after its second\n", i + 1,
                north ? qPrintable(QString::number(*north - dueMs, 'f', 1)) : "missed",
                south ? qPrintable(QString::number(*south - dueMs, 'f', 1)) : "missed",
                cardOnset ? qPrintable(QString::number(*cardOnset - dueMs, 'f', 1)) : "missed");
    if (int(i) == killedAfter)
      std::printf("  (the South client was killed and restarted before this bell: %s)\n",
                  south ? "heard" : "NOT heard");
    if (north && south) skews.push_back(std::abs(*north - *south));
    if (north) zoneAfterDue.push_back(*north - dueMs);
    if (north && cardOnset) northVsCard.push_back(std::abs(*north - *cardOnset));
    if (south && cardOnset) southVsCard.push_back(std::abs(*south - *cardOnset));
    if (cardOnset) cardAfterDue.push_back(*cardOnset - dueMs);
  }
  std::printf("skew between the zones: %s\n", qPrintable(bench::medianAndMax(skews, "bells")));
  std::printf("North against paplay: %s\n", qPrintable(bench::medianAndMax(northVsCard, "bells")));
  std::printf("South against paplay: %s\n", qPrintable(bench::medianAndMax(southVsCard, "bells")));
  std::printf("North after its second: %s\n",
              qPrintable(bench::medianAndMax(zoneAfterDue, "bells")));
  std::printf("paplay after its second: %s\n",
              qPrintable(bench::medianAndMax(cardAfterDue, "bells")));
  // Each zoneMissed signal collected during the run, as "zone: reason".
  for (const QString& miss : misses) std::printf("missed: %s\n", qPrintable(miss));
  return 0;
}
