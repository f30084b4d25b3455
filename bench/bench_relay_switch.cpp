// The line relay beside the sound server's own loopback, in one run on the
// private sound server, with every core kept busy by spinning shells: a
// steady 1000 Hz tone fed to the line input, relayed for 20 s and recorded
// at the output; how many of its 10 ms frames are damaged (silence, lost or
// repeated samples) and its pitch in each second; then how long after each
// switch on the line is heard, and after each switch off silent.
//
// The program's relay is switched through the mixer as the program does
// (UnmuteLine(8) / MuteLine(8)); the bare loopback is loaded once and its
// stream's mute switched by pactl, timed from pactl's return, when the
// server has already applied it. Times are read from a recording taken by
// parec, whose own latency (about 20 ms) is included: they are upper bounds.
//
//   bench_relay_switch [--cores N] [--latency-ms N] [--relay-seconds N] [--only TEXT]
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <algorithm>
#include <functional>

#include "sound/alsa_mixer_backend.h"
#include "sound/mixer_module.h"
#include "sound/pulse_loopback_relay.h"
#include "sound/relay_measure.h"
#include "support/pulse_rig.h"
#include "support/wav_clip.h"

using namespace belvane;
using belvane::test::BusyCores;
using belvane::test::Pcm;
using belvane::test::PulseRig;

namespace {

constexpr double kToneHz = 1000;
constexpr int kSwitches = 10;
constexpr int kHoldMs = 700;
constexpr double kHeard = 0.05;    // RMS: the tone is 0.35
constexpr double kSilent = 0.005;  // RMS
constexpr int kSettleMs = 300;     // after switching on, before frames are counted

QTextStream out(stdout);

struct Subject {
  QString name;
  std::function<bool()> prepare;  // once, before anything is measured
  std::function<void(bool)> setHeard;
};

QString pactl(const PulseRig& rig, const QStringList& arguments, bool* ok = nullptr) {
  QProcess process;
  process.start(QStringLiteral("pactl"),
                QStringList{QStringLiteral("--server=") + rig.serverAddress()} + arguments);
  const bool finished = process.waitForFinished(5000);
  if (ok) *ok = finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
  return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

QString median(QList<double> values) {
  if (values.isEmpty()) return QStringLiteral("-");
  std::sort(values.begin(), values.end());
  return QString::number(values[values.size() / 2], 'f', 0);
}

QString maximum(const QList<double>& values) {
  return values.isEmpty()
             ? QStringLiteral("-")
             : QString::number(*std::max_element(values.cbegin(), values.cend()), 'f', 0);
}

double cpuSeconds(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return 0;
  const QByteArray text = stat.readAll();
  // The fields after the command name, which may hold spaces, in brackets.
  const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13) return 0;
  return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// Per cent of one core spent by this program and by the sound server while
// nothing is heard.
void printIdleCost(const PulseRig& rig, const QString& what, int seconds) {
  const qint64 self = QCoreApplication::applicationPid();
  const double selfBefore = cpuSeconds(self), serverBefore = cpuSeconds(rig.serverProcessId());
  QTest::qWait(seconds * 1000);
  out << "  " << what << ": this program "
      << QString::number((cpuSeconds(self) - selfBefore) * 100 / seconds, 'f', 1)
      << " % of a core, sound server "
      << QString::number((cpuSeconds(rig.serverProcessId()) - serverBefore) * 100 / seconds, 'f', 1)
      << " %\n";
  out.flush();
}

struct Result {
  test::ToneReport tone;
  QList<double> on, off;
  int onMissed = 0, offMissed = 0;
};

bool measure(PulseRig& rig, const QString& dir, int relaySeconds, Subject& subject,
             Result* result) {
  QString error;
  const QString toneFile = dir + QStringLiteral("/tone.wav");
  const int toneMs = relaySeconds * 1000 + kSwitches * 2 * kHoldMs + 8000;
  if (!test::writeSineWav(toneFile, kToneHz, toneMs, 0.5) || !rig.playIntoLine(toneFile, &error)) {
    out << subject.name << ": " << error << "\n";
    return false;
  }
  QTest::qWait(1000);
  const QString steady = dir + QStringLiteral("/steady.wav");
  if (!rig.startRecording(steady, &error)) {
    out << error << "\n";
    return false;
  }
  QElapsedTimer clock;
  clock.start();
  QTest::qWait(200);
  const double onAt = clock.nsecsElapsed() / 1e6;
  subject.setHeard(true);
  QTest::qWait(kSettleMs + relaySeconds * 1000);
  const double offAt = clock.nsecsElapsed() / 1e6;
  subject.setHeard(false);
  QTest::qWait(300);
  if (!rig.stopRecording(&error)) {
    out << error << "\n";
    return false;
  }
  auto pcm = Pcm::read(steady, &error);
  if (!pcm) {
    out << error << "\n";
    return false;
  }
  result->tone = test::checkTone(*pcm, onAt + kSettleMs, offAt, kToneHz);

  const QString switching = dir + QStringLiteral("/switching.wav");
  if (!rig.startRecording(switching, &error)) {
    out << error << "\n";
    return false;
  }
  clock.restart();
  QTest::qWait(300);
  QList<double> onAts, offAts;
  for (int i = 0; i < kSwitches; ++i) {
    onAts.append(clock.nsecsElapsed() / 1e6);
    subject.setHeard(true);
    QTest::qWait(kHoldMs);
    offAts.append(clock.nsecsElapsed() / 1e6);
    subject.setHeard(false);
    QTest::qWait(kHoldMs);
  }
  if (!rig.stopRecording(&error) || !(pcm = Pcm::read(switching, &error))) {
    out << error << "\n";
    return false;
  }
  for (int i = 0; i < kSwitches; ++i) {
    const auto up =
        pcm->firstWindowMs(onAts[i], onAts[i] + kHoldMs, [](double rms) { return rms > kHeard; });
    const auto down = pcm->firstWindowMs(offAts[i], offAts[i] + kHoldMs,
                                         [](double rms) { return rms < kSilent; });
    if (up) {
      result->on.append(*up);
    } else {
      ++result->onMissed;
    }
    if (down) {
      result->off.append(*down);
    } else {
      ++result->offMissed;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QLoggingCategory::setFilterRules(QStringLiteral("belvane.*.info=false"));
  const QStringList arguments = app.arguments();
  auto option = [&arguments](const char* name, int fallback) {
    const int at = arguments.indexOf(QLatin1String(name));
    return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1].toInt() : fallback;
  };
  const int cores = option("--cores", 2);
  const int latencyMs = option("--latency-ms", PulseLoopbackRelay::kDefaultLatencyMs);
  const int relaySeconds = option("--relay-seconds", 20);

  PulseRig rig;
  QString error;
  // Before any ALSA call: ALSA decides once whether "default" is the pulse plugin.
  if (!rig.start(&error)) {
    out << "no private sound server: " << error << "\n";
    return 1;
  }
  const int idleSeconds = option("--idle-seconds", 10);
  out << "idle cost, no load, over " << idleSeconds << " s:\n";
  printIdleCost(rig, QStringLiteral("no relay"), idleSeconds);
  AlsaMixerBackend card;
  PulseLoopbackRelay relay({}, {}, latencyMs);
  Module1 mixer(card, &relay);
  mixer.MuteLine(kLineInMute);
  QTest::qWait(1000);
  printIdleCost(rig, QStringLiteral("Belvane relay, switched off"), idleSeconds);
  mixer.PrepareLine(true);
  QTest::qWait(1000);
  printIdleCost(rig, QStringLiteral("Belvane relay, made ready (muted)"), idleSeconds);
  if (!mixer.MixerControls()[kLineInMute].element.empty()) {
    out << "the default mixer switches the line itself: nothing to measure\n";
    return 1;
  }

  out << "\n";
  QString loopbackInput;
  QList<Subject> subjects{
      {QStringLiteral("Belvane relay (module-loopback kept muted, %1 ms)").arg(latencyMs),
       [] { return true; },
       [&mixer](bool heard) {
         if (heard) {
           mixer.UnmuteLine(kLineInMute);
         } else {
           mixer.MuteLine(kLineInMute);
         }
       }},
      {QStringLiteral("module-loopback (server defaults), loaded once, stream mute"),
       [&rig, &loopbackInput] {
         bool ok = false;
         const QString module =
             pactl(rig,
                   {QStringLiteral("load-module"), QStringLiteral("module-loopback"),
                    QStringLiteral("source=") + QLatin1String(PulseRig::kLineSink) +
                        QStringLiteral(".monitor"),
                    QStringLiteral("sink=") + QLatin1String(PulseRig::kOutputSink)},
                   &ok);
         if (!ok) return false;
         const QJsonArray inputs =
             QJsonDocument::fromJson(
                 pactl(rig, {QStringLiteral("--format=json"), QStringLiteral("list"),
                             QStringLiteral("sink-inputs")})
                     .toUtf8())
                 .array();
         for (const auto& input : inputs) {
           if (input.toObject().value(QStringLiteral("owner_module")).toString() == module)
             loopbackInput =
                 QString::number(input.toObject().value(QStringLiteral("index")).toInt());
         }
         if (loopbackInput.isEmpty()) return false;
         pactl(rig, {QStringLiteral("set-sink-input-mute"), loopbackInput, QStringLiteral("1")});
         return true;
       },
       [&rig, &loopbackInput](bool heard) {
         pactl(rig, {QStringLiteral("set-sink-input-mute"), loopbackInput,
                     heard ? QStringLiteral("0") : QStringLiteral("1")});
       }},
  };

  QTemporaryDir dir;
  BusyCores busy(cores);
  out << "busy shells running: " << busy.running() << "; " << relaySeconds << " s of a " << kToneHz
      << " Hz tone relayed, then " << kSwitches << " switches each way\n\n";
  out.flush();
  const int onlyAt = arguments.indexOf(QStringLiteral("--only"));
  const QString only =
      onlyAt >= 0 && onlyAt + 1 < arguments.size() ? arguments[onlyAt + 1] : QString();
  for (Subject& subject : subjects) {
    if (!subject.name.contains(only)) continue;
    Result result;
    if (!subject.prepare()) {
      out << subject.name << ": cannot be set up\n";
      continue;
    }
    if (!measure(rig, dir.path(), relaySeconds, subject, &result)) continue;
    out << subject.name << "\n"
        << "  damaged 10 ms frames: " << result.tone.damaged << " of " << result.tone.frames
        << "\n  pitch per second: " << result.tone.lowestPitch() << " .. "
        << result.tone.highestPitch() << " Hz\n"
        << "  switched on until heard: median " << median(result.on) << " ms, max "
        << maximum(result.on) << " ms";
    if (result.onMissed)
      out << " (" << result.onMissed << " not heard within " << kHoldMs << " ms)";
    out << "\n  switched off until silent: median " << median(result.off) << " ms, max "
        << maximum(result.off) << " ms";
    if (result.offMissed)
      out << " (" << result.offMissed << " not silent within " << kHoldMs << " ms)";
    out << "\n";
    out.flush();
  }
  return 0;
}
