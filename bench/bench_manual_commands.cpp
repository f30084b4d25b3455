// Measures on recorded sound how soon a command by hand is heard: ring now
// and the alarm from the moment they are asked for until their sound begins,
// stop now until the sound ends. Each is set beside a bare paplay of the same
// sound started (or killed) the same way a second later, which cancels the
// recording's own delay.
//
//   bench_manual_commands [rounds]
#include <QCoreApplication>
#include <QDateTime>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <map>

#include "bench/bench_figures.h"
#include "core/scheduler.h"
#include "core/table_storage.h"
#include "fakes/fake_broadcast_view.h"
#include "fakes/fake_mixer.h"
#include "platform/gst_player.h"
#include "platform/second_ticker.h"
#include "platform/system_clock.h"
#include "support/pulse_rig.h"
#include "support/wav_clip.h"

using namespace belvane;
using namespace belvane::test;

namespace {

constexpr double kLoud = 0.02;
constexpr int kWindowMs = 2;
// Seconds of one round: ring at 0, paplay at 1; alarm at 3, stopped at 4,
// paplay at 6 killed at 7; a long ring at 9 stopped at 10.
constexpr int kRoundSeconds = 12;

QString summary(const std::vector<double>& values) {
  return bench::medianAndMax(values, QStringLiteral("times"));
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QLoggingCategory::setFilterRules(QStringLiteral("belvane.*.info=false\nbelvane.*.warning=false"));
  QTextStream out(stdout);
  const int rounds = argc > 1 && QString::fromLocal8Bit(argv[1]).toInt() > 0
                         ? QString::fromLocal8Bit(argv[1]).toInt()
                         : 10;
  PulseRig rig;
  QString error;
  if (!rig.start(&error)) {
    out << "no sound server: " << error << "\n";
    return 1;
  }
  QTemporaryDir dir;
  const QString tone = dir.filePath(QStringLiteral("tone.wav"));
  const QString longTone = dir.filePath(QStringLiteral("long.wav"));
  writeSineWav(tone, 440, 400);
  writeSineWav(longTone, 440, 5000);
  TableCursor::createProgramTable(dir.filePath(QStringLiteral("list.mdb")));

  SystemClock clock;
  GstPlayer player;
  FakeMixer mixer;
  FakeBroadcastView view;
  Scheduler scheduler(clock, player, mixer, view, dir.path());
  scheduler.SelectDayTable();
  scheduler.planFromNow();

  if (!rig.startRecording(dir.filePath(QStringLiteral("heard.wav")), &error)) {
    out << "cannot record: " << error << "\n";
    return 1;
  }
  const qint64 recordingStartMs = QDateTime::currentMSecsSinceEpoch();
  std::map<qint64, qint64> askedAt;  // second of the run -> the moment of the command
  qint64 firstSecondMs = 0;
  int second = -3;  // a few seconds for the recording to settle
  QProcess* reference = nullptr;
  SecondTicker ticker;
  QObject::connect(&ticker, &SecondTicker::tick, &app, [&] {
    if (++second < 0) return;
    if (second == 0) firstSecondMs = QDateTime::currentMSecsSinceEpoch();
    if (second >= rounds * kRoundSeconds) {
      QCoreApplication::quit();
      return;
    }
    auto startPaplay = [&](const QString& file) {
      reference = new QProcess(&app);
      QObject::connect(reference, &QProcess::finished, reference, &QObject::deleteLater);
      reference->start(QStringLiteral("paplay"),
                       {QStringLiteral("--device=") + PulseRig::kOutputSink, file});
    };
    askedAt[second] = QDateTime::currentMSecsSinceEpoch();
    switch (second % kRoundSeconds) {
      case 0:
        scheduler.ringNow(tone);
        break;
      case 1:
        startPaplay(tone);
        break;
      case 3:
        scheduler.startAlarm(longTone);
        break;
      case 4:
        scheduler.stopNow();
        break;
      case 6:
        startPaplay(longTone);
        break;
      case 7:
        if (reference) reference->kill();
        break;
      case 9:
        scheduler.ringNow(longTone);
        break;
      case 10:
        scheduler.stopNow();
        break;
      default:
        askedAt.erase(second);
    }
  });
  ticker.start();
  app.exec();
  ticker.stop();
  if (!rig.stopRecording(&error)) {
    out << "recording failed: " << error << "\n";
    return 1;
  }
  const std::optional<WavClip> clip =
      WavClip::read(dir.filePath(QStringLiteral("heard.wav")), &error);
  if (!clip) {
    out << "cannot read the recording: " << error << "\n";
    return 1;
  }
  // Onsets and ends on the run's seconds, each within the second it belongs to.
  std::map<qint64, double> onset;
  std::map<qint64, double> end;
  for (const WavClip::Span& span : clip->soundingSpans(kLoud, 100, kWindowMs)) {
    const double fromMs = double(recordingStartMs) + span.fromMs;
    const double toMs = double(recordingStartMs) + span.toMs;
    const auto from = qint64(std::floor((fromMs - firstSecondMs) / 1000.0));
    const auto to = qint64(std::floor((toMs - firstSecondMs) / 1000.0));
    if (askedAt.count(from)) onset[from] = fromMs - double(askedAt[from]);
    if (askedAt.count(to)) end[to] = toMs - double(askedAt[to]);
  }
  std::vector<double> ring, alarm, stop, paplayStart, paplayKill;
  for (int round = 0; round < rounds; ++round) {
    const qint64 base = qint64(round) * kRoundSeconds;
    if (onset.count(base) && onset.count(base + 1)) ring.push_back(onset[base] - onset[base + 1]);
    if (onset.count(base + 3) && onset.count(base + 1))
      alarm.push_back(onset[base + 3] - onset[base + 1]);
    if (end.count(base + 10) && end.count(base + 7)) stop.push_back(end[base + 10] - end[base + 7]);
    if (onset.count(base + 1)) paplayStart.push_back(onset[base + 1]);
    if (end.count(base + 7)) paplayKill.push_back(end[base + 7]);
  }
  out << "from the command to the sound, less a bare paplay's (started, or killed, the same way):\n"
      << "  ring now: " << summary(ring) << "\n"
      << "  alarm: " << summary(alarm) << "\n"
      << "  stop now (silence): " << summary(stop) << "\n"
      << "  paplay alone, with the recording's own delay: start " << summary(paplayStart)
      << "; killed " << summary(paplayKill) << "\n";
  return 0;
}
