#pragma once

#include <QString>
#include <QVector>
#include <optional>

namespace belvane::test {

/// A WAV file's sound, mixed down to one channel, and what a test asks of it:
/// when it sounds and at what pitch.
class WavClip {
 public:
  /// Reads 8, 16, 24 or 32-bit PCM or 32-bit float WAV files. A data chunk
  /// whose length was never filled in (a recorder that was killed) is taken
  /// to run to the end of the file.
  static std::optional<WavClip> read(const QString& path, QString* error);

  int sampleRate() const { return m_sampleRate; }
  double durationMs() const;
  /// Root mean square of each `windowMs` window, from the start.
  QVector<double> rmsPerWindow(int windowMs = 10) const;
  /// Start of the first window whose RMS exceeds `threshold`, in ms, or
  /// nullopt when the clip never gets that loud.
  std::optional<double> firstTimeAboveMs(double threshold, int windowMs = 10) const;
  /// End of the last window whose RMS exceeds `threshold`, in ms.
  std::optional<double> lastTimeAboveMs(double threshold, int windowMs = 10) const;
  /// The pitch between two times, from the rate of its zero crossings: right
  /// for a pure tone, meaningless for a chord.
  double dominantFrequencyHz(double fromMs, double toMs) const;
  /// A stretch of time in which the clip keeps sounding.
  struct Span {
    double fromMs = 0;
    double toMs = 0;
  };
  /// The stretches whose windows exceed `threshold`, in order; quieter gaps
  /// shorter than `bridgeMs` (a file changing within an item) are bridged.
  QVector<Span> soundingSpans(double threshold, int bridgeMs = 150, int windowMs = 10) const;
  /// Largest RMS of any window.
  double peakRms(int windowMs = 10) const;

 private:
  qsizetype windowSamples(int windowMs) const;
  double windowStartMs(qsizetype window, int windowMs) const;

  int m_sampleRate = 0;
  QVector<float> m_samples;
};

/// Writes `samples` (16-bit little-endian, interleaved) as a PCM WAV file.
bool writePcmWav(const QString& path, const QByteArray& samples, int sampleRate, int channels);

/// Writes a 16-bit PCM WAV file holding a sine tone.
bool writeSineWav(const QString& path, double frequencyHz, int durationMs, double amplitude = 0.5,
                  int sampleRate = 44100, int channels = 1);

}  // namespace belvane::test
