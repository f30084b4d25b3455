#pragma once

// What the relay test and the relay benchmark measure on a recording of a
// steady tone relayed from the line input, and the busy machine they
// measure it on.

#include <signal.h>
#include <sys/prctl.h>

#include <QFile>
#include <QProcess>
#include <QString>
#include <QVector>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace belvane::test {

/// The samples of a mono 16-bit PCM WAV file as the pulse rig writes it,
/// scaled to -1..1.
struct Pcm {
  int rate = 0;
  QVector<float> samples;

  static std::optional<Pcm> read(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
      *error = QStringLiteral("cannot read ") + path;
      return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    Pcm pcm;
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
      const QByteArray id = bytes.mid(at, 4);
      const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
      if (id == "fmt " && at + 24 <= bytes.size()) {
        const auto channels = qFromLittleEndian<quint16>(bytes.constData() + at + 10);
        const auto bits = qFromLittleEndian<quint16>(bytes.constData() + at + 22);
        if (channels != 1 || bits != 16) {
          *error = path + QStringLiteral(" is not mono 16-bit PCM");
          return std::nullopt;
        }
        pcm.rate = int(qFromLittleEndian<quint32>(bytes.constData() + at + 12));
      } else if (id == "data") {
        const qsizetype count = std::min<qsizetype>(size, bytes.size() - at - 8) / 2;
        pcm.samples.resize(count);
        for (qsizetype i = 0; i < count; ++i)
          pcm.samples[i] = qFromLittleEndian<qint16>(bytes.constData() + at + 8 + 2 * i) / 32768.0f;
        break;
      }
      at += 8 + size + (size & 1);
    }
    if (pcm.rate <= 0) {
      *error = path + QStringLiteral(" has no format chunk");
      return std::nullopt;
    }
    return pcm;
  }

  qsizetype at(double ms) const {
    return std::clamp<qsizetype>(qsizetype(ms * rate / 1000.0), 0, samples.size());
  }

  double rms(double fromMs, double toMs) const {
    const qsizetype from = at(fromMs), to = at(toMs);
    double sum = 0;
    for (qsizetype i = from; i < to; ++i) sum += double(samples[i]) * samples[i];
    return to > from ? std::sqrt(sum / double(to - from)) : 0;
  }

  /// Start of the first window of `windowMs` from `fromMs` on, up to
  /// `untilMs`, whose loudness passes `test`, in ms after `fromMs`.
  std::optional<double> firstWindowMs(double fromMs, double untilMs,
                                      const std::function<bool(double)>& test,
                                      double windowMs = 5) const {
    for (double t = fromMs; t + windowMs <= untilMs && at(t + windowMs) < samples.size();
         t += windowMs) {
      if (test(rms(t, t + windowMs))) return t - fromMs;
    }
    return std::nullopt;
  }
};

/// How cleanly a stretch of a recording carries a steady tone.
struct ToneReport {
  int frames = 0;
  /// 10 ms frames that are not the tone: a gap of silence, a jump in phase
  /// where samples were lost, or samples played twice.
  int damaged = 0;
  QVector<double> pitchPerSecondHz;

  double lowestPitch() const {
    return pitchPerSecondHz.isEmpty()
               ? 0
               : *std::min_element(pitchPerSecondHz.cbegin(), pitchPerSecondHz.cend());
  }
  double highestPitch() const {
    return pitchPerSecondHz.isEmpty()
               ? 0
               : *std::max_element(pitchPerSecondHz.cbegin(), pitchPerSecondHz.cend());
  }
};

/// Each 10 ms frame is compared with the sine of `hz` that fits it best (a
/// frame holds whole periods of a tone of a multiple of 100 Hz, so the fit
/// is a projection); a frame whose remainder holds more than a tenth of its
/// energy, or whose loudness is under half the stretch's median, is damaged.
/// The pitch of each whole second is counted from its rising zero crossings.
inline ToneReport checkTone(const Pcm& pcm, double fromMs, double toMs, double hz) {
  ToneReport report;
  const int frame = pcm.rate / 100;
  const qsizetype first = pcm.at(fromMs), last = pcm.at(toMs);
  std::vector<double> energies, residues;
  for (qsizetype start = first; start + frame <= last; start += frame) {
    double s = 0, c = 0, energy = 0;
    for (int i = 0; i < frame; ++i) {
      const double phase = 2 * M_PI * hz * double(start + i) / pcm.rate;
      const double x = pcm.samples[start + i];
      s += x * std::sin(phase);
      c += x * std::cos(phase);
      energy += x * x;
    }
    const double fitted = 2.0 * (s * s + c * c) / frame;
    energies.push_back(energy);
    residues.push_back(std::max(0.0, energy - fitted));
  }
  report.frames = int(energies.size());
  if (energies.empty()) return report;
  std::vector<double> sorted = energies;
  std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
  const double median = sorted[sorted.size() / 2];
  for (size_t i = 0; i < energies.size(); ++i) {
    // Energy is loudness squared: half the loudness is a quarter the energy.
    if (energies[i] < median / 4 || residues[i] > energies[i] / 10) ++report.damaged;
  }
  for (qsizetype second = first; second + pcm.rate <= last; second += pcm.rate) {
    int rising = 0;
    for (qsizetype i = second + 1; i < second + pcm.rate; ++i)
      if (pcm.samples[i - 1] < 0 && pcm.samples[i] >= 0) ++rising;
    report.pitchPerSecondHz.append(rising);
  }
  return report;
}

/// Keeps every core of a small machine busy: one shell spinning per core,
/// each stopped by its process id when this goes (or killed by the kernel
/// should the test program die first).
class BusyCores {
 public:
  explicit BusyCores(int count) {
    for (int i = 0; i < count; ++i) {
      auto process = std::make_unique<QProcess>();
      process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
      process->start(QStringLiteral("sh"),
                     {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
      if (process->waitForStarted(5000)) m_processes.push_back(std::move(process));
    }
  }
  ~BusyCores() {
    for (auto& process : m_processes) {
      ::kill(pid_t(process->processId()), SIGKILL);
      process->waitForFinished(5000);
    }
  }
  BusyCores(const BusyCores&) = delete;
  BusyCores& operator=(const BusyCores&) = delete;

  int running() const {
    return int(std::count_if(m_processes.cbegin(), m_processes.cend(), [](const auto& process) {
      return process->state() == QProcess::Running;
    }));
  }

 private:
  std::vector<std::unique_ptr<QProcess>> m_processes;
};

}  // namespace belvane::test
