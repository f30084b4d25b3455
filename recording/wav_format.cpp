/*
 * Reads the sample layout and the data position of a WAV file by walking its RIFF chunks, and
 * turns that layout into a play length and a GStreamer raw-audio caps string.
 */
#include "recording/wav_format.h"

#include <QFile>
#include <QtEndian>

namespace belvane {

namespace {

constexpr quint16 kPcm = 1;
constexpr quint16 kFloat = 3;
constexpr quint16 kExtensible = 0xFFFE;

// No bounds check: callers must make sure that two bytes (four for le32) exist from at onward.
quint16 le16(const QByteArray& bytes, int at) {
  return qFromLittleEndian<quint16>(bytes.constData() + at);
}
quint32 le32(const QByteArray& bytes, int at) {
  return qFromLittleEndian<quint32>(bytes.constData() + at);
}

bool fail(QString* error, const QString& message) {
  if (error) *error = message;
  return false;
}

}  // namespace

// Truncates to whole milliseconds: 16-bit stereo at 44100 Hz is 176400 bytes a second, so 1764000
// data bytes give 10000 ms; a zero rate, channel count or depth gives 0.
qint64 WavFormat::lengthMs() const {
  const qint64 perSecond = bytesPerSecond();
  return perSecond > 0 ? dataBytes * 1000 / perSecond : 0;
}

QString WavFormat::rawCaps() const {
  QString format;
  // Any tag other than float is read as integer PCM; float has only the 32- and 64-bit forms.
  if (audioFormat == kFloat) {
    if (bitsPerSample == 32) format = QStringLiteral("F32LE");
    if (bitsPerSample == 64) format = QStringLiteral("F64LE");
  } else {
    switch (bitsPerSample) {
      case 8:
        format = QStringLiteral("U8");  // 8-bit WAV samples are unsigned
        break;
      case 16:
        format = QStringLiteral("S16LE");
        break;
      case 24:
        format = QStringLiteral("S24LE");
        break;
      case 32:
        format = QStringLiteral("S32LE");
        break;
    }
  }
  // Example: 16-bit PCM mono at 48000 Hz gives
  // audio/x-raw,format=S16LE,rate=48000,channels=1,layout=interleaved.
  if (format.isEmpty() || channels < 1 || sampleRate < 1) return {};
  return QStringLiteral("audio/x-raw,format=%1,rate=%2,channels=%3,layout=interleaved")
      .arg(format)
      .arg(sampleRate)
      .arg(channels);
}

std::optional<WavFormat> readWavFormat(const QString& path, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    fail(error, QStringLiteral("%1: %2").arg(path, file.errorString()));
    return std::nullopt;
  }
  const QByteArray riff = file.read(12);
  if (riff.size() < 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE") {
    fail(error, QStringLiteral("%1 is not a WAV file").arg(path));
    return std::nullopt;
  }
  WavFormat format;
  bool haveFormat = false;
  // Each chunk is an 8-byte header, a four-letter id and a little-endian size, then its body; the
  // walk stops at the data chunk, so a fmt chunk placed after data is never seen and the file is
  // rejected.
  while (!file.atEnd()) {
    const QByteArray header = file.read(8);
    if (header.size() < 8) break;
    const quint32 size = le32(header, 4);
    if (header.startsWith("fmt ")) {
      const QByteArray body = file.read(size);
      // Sixteen bytes cover the tag, channels, rate, byte rate, block align and depth read below.
      if (size < 16 || body.size() < 16) break;
      quint16 tag = le16(body, 0);
      // The extensible header names the real format in its sub-format GUID.
      if (tag == kExtensible && body.size() >= 26) tag = le16(body, 24);
      format.audioFormat = tag;
      format.channels = le16(body, 2);
      format.sampleRate = static_cast<int>(le32(body, 4));
      format.bitsPerSample = le16(body, 14);
      // Only PCM and float count; any other tag, including an extensible header too short to name
      // its sub-format, ends the walk unrecognized.
      haveFormat = tag == kPcm || tag == kFloat;
      if (!haveFormat) break;
    } else if (header.startsWith("data")) {
      format.dataOffset = file.pos();
      const qint64 rest = file.size() - format.dataOffset;
      // A size of 0 or 0xFFFFFFFF, or one running past the end of the file, is taken as never
      // filled in and replaced by the bytes that remain.
      format.dataBytes = (size == 0 || size == 0xFFFFFFFFu || size > rest) ? rest : size;
      break;
    } else if (!file.seek(file.pos() + size + (size & 1))) {
      break;
    }
  }
  // dataOffset stays 0 only when no data chunk was found, since a real one starts at least 20
  // bytes in; bytesPerSecond rejects a zero rate, channel count or depth.
  if (!haveFormat || format.dataOffset == 0 || format.bytesPerSecond() <= 0) {
    fail(error, QStringLiteral("%1 is not a PCM WAV file with sound in it").arg(path));
    return std::nullopt;
  }
  return format;
}

}  // namespace belvane
