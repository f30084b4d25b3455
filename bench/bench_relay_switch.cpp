// Prints how long after UnmuteLine(8) the line input is heard at the output,
// and after MuteLine(8) silenced, on the private sound server whose mixer
// has no line switch, so that the software relay does the switching.
//
// The times are read from a recording of the output taken by parec, whose
// own latency (about 20 ms) is included: they are upper bounds.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <algorithm>

#include "sound/alsa_mixer_backend.h"
#include "sound/gst_line_relay.h"
#include "sound/mixer_module.h"
#include "support/pulse_rig.h"
#include "support/wav_clip.h"

using namespace belvane;
using belvane::test::PulseRig;
using belvane::test::WavClip;

namespace {

constexpr int kSwitches = 20;
constexpr int kHoldMs = 500;
constexpr int kWindowMs = 5;
constexpr double kHeard = 0.05;    // RMS: the tone is 0.35
constexpr double kSilent = 0.005;  // RMS

struct Figures {
  QList<double> values;
  int missed = 0;
  void print(QTextStream& out, const char* what) {
    std::sort(values.begin(), values.end());
    out << what << ": ";
    if (values.isEmpty()) {
      out << "never\n";
      return;
    }
    out << "median " << QString::number(values[values.size() / 2], 'f', 1) << " ms, max "
        << QString::number(values.last(), 'f', 1) << " ms over " << values.size() << " calls";
    if (missed) out << " (" << missed << " not detected within " << kHoldMs << " ms)";
    out << "\n";
  }
};

// The first window from `fromMs` on whose loudness passes `test`.
std::optional<double> firstWindow(const QVector<double>& rms, double fromMs,
                                  const std::function<bool(double)>& test) {
  for (int i = int(fromMs / kWindowMs); i < rms.size() && i * kWindowMs < fromMs + kHoldMs; ++i)
    if (test(rms[i])) return i * kWindowMs - fromMs;
  return std::nullopt;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QLoggingCategory::setFilterRules(QStringLiteral("belvane.*.info=false"));
  QTextStream out(stdout);
  PulseRig rig;
  QString error;
  // Before any ALSA call: ALSA decides once whether "default" is the pulse plugin.
  if (!rig.start(&error)) {
    out << "no private sound server: " << error << "\n";
    return 1;
  }
  AlsaMixerBackend card;
  GstLineRelay relay;
  Module1 mixer(card, &relay);
  mixer.MuteLine(kLineInMute);
  if (!mixer.MixerControls()[kLineInMute].element.empty() || !relay.isReady()) {
    out << "the default mixer switches the line itself, or the relay did not start: "
           "nothing to measure\n";
    return 1;
  }

  QTemporaryDir dir;
  const QString tone = dir.filePath(QStringLiteral("tone.wav"));
  const QString heard = dir.filePath(QStringLiteral("heard.wav"));
  test::writeSineWav(tone, 440, (kSwitches * 2 * kHoldMs) + 10000, 0.5);
  if (!rig.playIntoLine(tone, &error)) {
    out << error << "\n";
    return 1;
  }
  // The relay's first samples from a null sink's monitor take a while; that
  // is its start, made once, not part of any switch.
  QTest::qWait(3000);
  if (!rig.startRecording(heard, &error)) {
    out << error << "\n";
    return 1;
  }
  QElapsedTimer clock;
  clock.start();
  QTest::qWait(300);
  QList<double> unmutedAt, mutedAt;
  Figures callMs;
  for (int i = 0; i < kSwitches; ++i) {
    QElapsedTimer call;
    unmutedAt.append(clock.nsecsElapsed() / 1e6);
    call.start();
    mixer.UnmuteLine(kLineInMute);
    callMs.values.append(call.nsecsElapsed() / 1e6);
    QTest::qWait(kHoldMs);
    mutedAt.append(clock.nsecsElapsed() / 1e6);
    call.start();
    mixer.MuteLine(kLineInMute);
    callMs.values.append(call.nsecsElapsed() / 1e6);
    QTest::qWait(kHoldMs);
  }
  if (!rig.stopRecording(&error)) {
    out << error << "\n";
    return 1;
  }
  const auto clip = WavClip::read(heard, &error);
  if (!clip) {
    out << error << "\n";
    return 1;
  }
  const QVector<double> rms = clip->rmsPerWindow(kWindowMs);
  Figures on, off;
  for (int i = 0; i < kSwitches; ++i) {
    const auto up = firstWindow(rms, unmutedAt[i], [](double r) { return r > kHeard; });
    const auto down = firstWindow(rms, mutedAt[i], [](double r) { return r < kSilent; });
    if (up) {
      on.values.append(*up);
    } else {
      ++on.missed;
    }
    if (down) {
      off.values.append(*down);
    } else {
      ++off.missed;
    }
  }
  out << "line relay, " << kSwitches << " switches each way, " << kWindowMs
      << " ms windows, times include parec's own latency:\n";
  on.print(out, "UnmuteLine(8) until heard");
  off.print(out, "MuteLine(8) until silent");
  callMs.print(out, "time spent inside the call");
  return 0;
}
