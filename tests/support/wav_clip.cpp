/*
 * Reads a WAV file into one mono float track and measures it in fixed windows of samples. read()
 * walks the RIFF chunks, takes the format from the fmt chunk and mixes each frame of the data
 * chunk to the mean of its channels. The loudness queries all go through rmsPerWindow, and
 * windowStartMs turns window indices back into milliseconds; dominantFrequencyHz counts crossings
 * instead. writePcmWav and writeSineWav go the other way and write 16-bit PCM files.
 */
#include "support/wav_clip.h"

#include <QByteArray>
#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace belvane::test {

namespace {

constexpr quint16 kFormatPcm = 1;
constexpr quint16 kFormatFloat = 3;
constexpr quint16 kFormatExtensible = 0xFFFE;

quint16 u16At(const QByteArray& bytes, qsizetype at) {
  return qFromLittleEndian<quint16>(bytes.constData() + at);
}
quint32 u32At(const QByteArray& bytes, qsizetype at) {
  return qFromLittleEndian<quint32>(bytes.constData() + at);
}

float sampleAt(const char* p, quint16 format, int bits) {
  if (format == kFormatFloat) return qFromLittleEndian<float>(p);
  switch (bits) {
    case 8:
      // 8-bit WAV samples are unsigned around 128, so 0 maps to -1.0 and 255 to about 0.99.
      return (static_cast<quint8>(*p) - 128) / 128.0f;
    case 16:
      return qFromLittleEndian<qint16>(p) / 32768.0f;
    case 24: {
      // The top byte is read signed and scaled by 65536, which sign-extends the 24-bit value:
      // bytes 00 00 80 give -8388608, or -1.0.
      const qint32 value = (static_cast<quint8>(p[0]) | static_cast<quint8>(p[1]) << 8 |
                            static_cast<qint8>(p[2]) * 65536);
      return value / 8388608.0f;
    }
    default:
      return static_cast<float>(qFromLittleEndian<qint32>(p) / 2147483648.0);
  }
}

}  // namespace

std::optional<WavClip> WavClip::read(const QString& path, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    *error = path + QStringLiteral(": ") + file.errorString();
    return std::nullopt;
  }
  const QByteArray bytes = file.readAll();
  if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE") {
    *error = path + QStringLiteral(": not a RIFF WAVE file");
    return std::nullopt;
  }
  quint16 format = 0;
  int channels = 0;
  int bits = 0;
  WavClip clip;
  qsizetype at = 12;
  // Chunks are walked in file order, so a data chunk is read only if a fmt chunk came before it;
  // otherwise format is still 0 and the loop stops.
  while (at + 8 <= bytes.size()) {
    const QByteArray id = bytes.mid(at, 4);
    const qsizetype bodyAt = at + 8;
    qsizetype size = u32At(bytes, at + 4);
    if (id == "fmt " && size >= 16 && bodyAt + 16 <= bytes.size()) {
      format = u16At(bytes, bodyAt);
      channels = u16At(bytes, bodyAt + 2);
      clip.m_sampleRate = static_cast<int>(u32At(bytes, bodyAt + 4));
      bits = u16At(bytes, bodyAt + 14);
      // For WAVE_FORMAT_EXTENSIBLE, the actual format is held in the first two bytes of the
      // subformat GUID, at offset 24 of the chunk body.
      if (format == kFormatExtensible && size >= 26) format = u16At(bytes, bodyAt + 24);
    } else if (id == "data") {
      if (format != kFormatPcm && format != kFormatFloat) break;
      if (channels < 1 || (bits != 8 && bits != 16 && bits != 24 && bits != 32)) break;
      // A size that runs past the file is cut to the bytes present, and a size of 0 is taken as
      // everything up to the end of the file.
      size = qMin(size, bytes.size() - bodyAt);
      if (size == 0) size = bytes.size() - bodyAt;
      const int frameBytes = channels * bits / 8;
      const qsizetype frames = size / frameBytes;
      clip.m_samples.resize(frames);
      for (qsizetype frame = 0; frame < frames; ++frame) {
        float sum = 0;
        for (int channel = 0; channel < channels; ++channel) {
          sum += sampleAt(bytes.constData() + bodyAt + frame * frameBytes + channel * bits / 8,
                          format, bits);
        }
        clip.m_samples[frame] = sum / channels;
      }
      return clip;
    }
    // An odd-sized chunk is followed by a pad byte that its size does not count.
    at = bodyAt + size + (size & 1);
  }
  *error = path + QStringLiteral(": no PCM data it can read");
  return std::nullopt;
}

double WavClip::durationMs() const {
  return m_sampleRate > 0 ? 1000.0 * m_samples.size() / m_sampleRate : 0.0;
}

qsizetype WavClip::windowSamples(int windowMs) const {
  // Rounds down and never goes below one sample: at 44.1 kHz, 2 ms are 88 samples, and 0 ms still
  // gives 1.
  return qMax<qsizetype>(1, qsizetype(m_sampleRate) * windowMs / 1000);
}

double WavClip::windowStartMs(qsizetype window, int windowMs) const {
  // A window is a whole number of samples, which at 44.1 kHz is not always
  // a whole number of ms: 2 ms are 88 samples, 1.9955 ms.
  return m_sampleRate > 0 ? 1000.0 * double(window * windowSamples(windowMs)) / m_sampleRate : 0.0;
}

QVector<double> WavClip::rmsPerWindow(int windowMs) const {
  QVector<double> windows;
  const qsizetype length = windowSamples(windowMs);
  // A trailing part shorter than a window gets no value: 1000 samples in 88-sample windows give 11
  // windows, and the last 32 samples are dropped.
  for (qsizetype start = 0; start + length <= m_samples.size(); start += length) {
    double sum = 0;
    for (qsizetype i = start; i < start + length; ++i) sum += double(m_samples[i]) * m_samples[i];
    windows.append(std::sqrt(sum / length));
  }
  return windows;
}

std::optional<double> WavClip::firstTimeAboveMs(double threshold, int windowMs) const {
  const QVector<double> windows = rmsPerWindow(windowMs);
  for (qsizetype i = 0; i < windows.size(); ++i) {
    if (windows[i] > threshold) return windowStartMs(i, windowMs);
  }
  return std::nullopt;
}

std::optional<double> WavClip::lastTimeAboveMs(double threshold, int windowMs) const {
  const QVector<double> windows = rmsPerWindow(windowMs);
  for (qsizetype i = windows.size() - 1; i >= 0; --i) {
    // Using i + 1 returns the end of the last loud window rather than its start.
    if (windows[i] > threshold) return windowStartMs(i + 1, windowMs);
  }
  return std::nullopt;
}

QVector<WavClip::Span> WavClip::soundingSpans(double threshold, int bridgeMs, int windowMs) const {
  const QVector<double> windows = rmsPerWindow(windowMs);
  QVector<Span> spans;
  for (qsizetype i = 0; i < windows.size(); ++i) {
    if (windows[i] <= threshold) continue;
    const double from = windowStartMs(i, windowMs);
    const double to = windowStartMs(i + 1, windowMs);
    // Loud windows next to each other have a gap of 0, so they join whenever bridgeMs is 0 or
    // more; a quiet gap of up to bridgeMs also joins them into one span.
    if (!spans.isEmpty() && from - spans.back().toMs <= bridgeMs) {
      spans.back().toMs = to;
    } else {
      spans.push_back({from, to});
    }
  }
  return spans;
}

double WavClip::dominantFrequencyHz(double fromMs, double toMs) const {
  const qsizetype from =
      qBound<qsizetype>(0, qsizetype(fromMs * m_sampleRate / 1000), m_samples.size());
  const qsizetype to =
      qBound<qsizetype>(from, qsizetype(toMs * m_sampleRate / 1000), m_samples.size());
  if (to - from < 2) return 0;
  double sum = 0;
  for (qsizetype i = from; i < to; ++i) sum += double(m_samples[i]) * m_samples[i];
  // Noise near zero must not count as crossings.
  const double hysteresis = 0.1 * std::sqrt(sum / (to - from));
  // state remembers which side of the band the signal was last on; a crossing counts only when it
  // goes from below -hysteresis to above +hysteresis.
  int state = 0;
  int upwardCrossings = 0;
  qsizetype firstCrossing = -1;
  qsizetype lastCrossing = -1;
  for (qsizetype i = from; i < to; ++i) {
    if (m_samples[i] > hysteresis) {
      if (state < 0) {
        // The first crossing only marks where counting starts, so the result divides whole periods
        // by the samples they span.
        if (firstCrossing < 0) {
          firstCrossing = i;
        } else {
          ++upwardCrossings;
        }
        lastCrossing = i;
      }
      state = 1;
    } else if (m_samples[i] < -hysteresis) {
      state = -1;
    }
  }
  if (upwardCrossings == 0) return 0;
  // A 1 kHz tone at 48 kHz crosses every 48 samples: 10 crossings after the first span 480
  // samples, and 10 * 48000 / 480 gives 1000 Hz.
  return upwardCrossings * double(m_sampleRate) / double(lastCrossing - firstCrossing);
}

double WavClip::peakRms(int windowMs) const {
  const QVector<double> windows = rmsPerWindow(windowMs);
  // Returns 0 when the clip is shorter than one window.
  return windows.isEmpty() ? 0.0 : *std::max_element(windows.cbegin(), windows.cend());
}

bool writePcmWav(const QString& path, const QByteArray& samples, int sampleRate, int channels) {
  QByteArray bytes;
  const auto put16 = [&bytes](quint16 value) {
    char raw[2];
    qToLittleEndian(value, raw);
    bytes.append(raw, 2);
  };
  const auto put32 = [&bytes](quint32 value) {
    char raw[4];
    qToLittleEndian(value, raw);
    bytes.append(raw, 4);
  };
  const auto dataBytes = static_cast<quint32>(samples.size());
  bytes.append("RIFF");
  // The 36 counts the WAVE tag, the 24-byte fmt chunk and the 8-byte data chunk header, which all
  // follow the RIFF size field.
  put32(36 + dataBytes);
  bytes.append("WAVEfmt ");
  put32(16);
  put16(kFormatPcm);
  put16(static_cast<quint16>(channels));
  put32(static_cast<quint32>(sampleRate));
  // Byte rate and block align assume 16-bit samples, so samples must hold interleaved 16-bit
  // little-endian frames.
  put32(static_cast<quint32>(sampleRate * channels * 2));
  put16(static_cast<quint16>(channels * 2));
  put16(16);
  bytes.append("data");
  put32(dataBytes);
  bytes.append(samples);
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

bool writeSineWav(const QString& path, double frequencyHz, int durationMs, double amplitude,
                  int sampleRate, int channels) {
  // For example, 48000 Hz for 250 ms gives 12000 frames; each frame puts the same sample on every
  // channel.
  const qint64 frames = qint64(sampleRate) * durationMs / 1000;
  QByteArray samples(frames * channels * 2, Qt::Uninitialized);
  char* out = samples.data();
  for (qint64 frame = 0; frame < frames; ++frame) {
    const double value =
        amplitude * std::sin(2 * std::numbers::pi * frequencyHz * frame / sampleRate);
    const auto sample = static_cast<qint16>(std::lround(value * 32767));
    for (int channel = 0; channel < channels; ++channel, out += 2) qToLittleEndian(sample, out);
  }
  return writePcmWav(path, samples, sampleRate, channels);
}

}  // namespace belvane::test
