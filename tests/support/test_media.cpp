/*
 * Makes sound and MIDI files for tests, either by running external tools or by writing the bytes
 * directly. run() drives each tool as a child process with a time limit and turns a failure into
 * an error string. convertWav picks sox, GStreamer or a plain copy from the target's suffix, while
 * decodeToWav always uses GStreamer. midiFile assembles a one-track Standard MIDI File from
 * big-endian fields and variable-length delta times, and rmidFile wraps it in a RIFF container.
 */
#include "support/test_media.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QtEndian>

namespace belvane::test {

namespace {

// The limit applies separately to starting and to finishing, so one tool call can take up to twice
// this long.
constexpr int kToolTimeoutMs = 30000;

bool run(const QString& program, const QStringList& arguments, QString* error) {
  QProcess process;
  // Merged channels put the tool's error messages into readAll() for the failure text.
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program, arguments);
  if (!process.waitForStarted(kToolTimeoutMs)) {
    *error = program + QStringLiteral(": ") + process.errorString();
    return false;
  }
  if (!process.waitForFinished(kToolTimeoutMs)) {
    process.kill();
    process.waitForFinished();
    *error = program + QStringLiteral(" did not finish");
    return false;
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    *error = program + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAll());
    return false;
  }
  return true;
}

// gst-launch-1.0 escapes each argument as one token of its pipeline, so a
// path needs no quoting and an element is a list of arguments.
bool encodeWithGStreamer(const QString& wav, const QString& target, const QStringList& encoder,
                         QString* error) {
  // The pipeline reads and parses the WAV file and converts the samples to what the encoder
  // accepts. It then writes the encoder's output to target.
  const QStringList pipeline = QStringList{QStringLiteral("-q"),
                                           QStringLiteral("filesrc"),
                                           QStringLiteral("location=") + wav,
                                           QStringLiteral("!"),
                                           QStringLiteral("wavparse"),
                                           QStringLiteral("!"),
                                           QStringLiteral("audioconvert"),
                                           QStringLiteral("!")} +
                               encoder +
                               QStringList{QStringLiteral("!"), QStringLiteral("filesink"),
                                           QStringLiteral("location=") + target};
  return run(QStringLiteral("gst-launch-1.0"), pipeline, error);
}

void appendBigEndian(QByteArray& bytes, quint32 value, int size) {
  // Writes the low size bytes of value, most significant first: 480 with size 2 gives 0x01 0xE0.
  for (int shift = 8 * (size - 1); shift >= 0; shift -= 8) {
    bytes.append(static_cast<char>((value >> shift) & 0xFF));
  }
}

// MIDI delta times are big-endian base-128 numbers, 7 bits a byte.
void appendVariableLength(QByteArray& bytes, quint32 value) {
  // Seven-bit groups are gathered low first, with the continuation bit on every group but the
  // lowest, then written in reverse. For example, 200 becomes 0x48 and then 0x81, and is written
  // as 0x81 0x48; 0 is the single byte 0x00.
  QByteArray reversed;
  reversed.append(static_cast<char>(value & 0x7F));
  while ((value >>= 7) != 0) reversed.append(static_cast<char>((value & 0x7F) | 0x80));
  for (qsizetype i = reversed.size() - 1; i >= 0; --i) bytes.append(reversed[i]);
}

}  // namespace

bool decodeToWav(const QString& file, const QStringList& decoder, const QString& target,
                 QString* error) {
  // The decoder's output is converted and resampled, and the caps filter forces 44.1 kHz stereo
  // before wavenc, so every source gives the same WAV layout.
  const QStringList pipeline =
      QStringList{QStringLiteral("-q"), QStringLiteral("filesrc"),
                  QStringLiteral("location=") + file, QStringLiteral("!")} +
      decoder +
      QStringList{QStringLiteral("!"),
                  QStringLiteral("audioconvert"),
                  QStringLiteral("!"),
                  QStringLiteral("audioresample"),
                  QStringLiteral("!"),
                  QStringLiteral("audio/x-raw,rate=44100,channels=2"),
                  QStringLiteral("!"),
                  QStringLiteral("wavenc"),
                  QStringLiteral("!"),
                  QStringLiteral("filesink"),
                  QStringLiteral("location=") + target};
  return run(QStringLiteral("gst-launch-1.0"), pipeline, error);
}

bool convertWav(const QString& wav, const QString& target, QString* error) {
  const QString suffix = QFileInfo(target).suffix().toLower();
  if (suffix == QLatin1String("wav")) {
    // QFile::copy does not overwrite an existing file, so the target is removed first.
    QFile::remove(target);
    if (QFile::copy(wav, target)) return true;
    *error = QStringLiteral("cannot copy ") + wav;
    return false;
  }
  // The explicit -t au writes .snd targets in the same format as .au.
  if (suffix == QLatin1String("au") || suffix == QLatin1String("snd")) {
    return run(QStringLiteral("sox"), {wav, QStringLiteral("-t"), QStringLiteral("au"), target},
               error);
  }
  if (suffix == QLatin1String("aif") || suffix == QLatin1String("aiff")) {
    return run(QStringLiteral("sox"), {wav, QStringLiteral("-t"), QStringLiteral("aiff"), target},
               error);
  }
  if (suffix == QLatin1String("mp3")) {
    return encodeWithGStreamer(wav, target, {QStringLiteral("lamemp3enc")}, error);
  }
  if (suffix == QLatin1String("wma")) {
    return encodeWithGStreamer(
        wav, target, {QStringLiteral("avenc_wmav2"), QStringLiteral("!"), QStringLiteral("asfmux")},
        error);
  }
  *error = QStringLiteral("no converter for .") + suffix;
  return false;
}

QByteArray midiFile(const QList<int>& notes, int noteMs) {
  constexpr int kTicksPerQuarter = 480;
  constexpr int kMicrosecondsPerQuarter = 500000;
  // At 500000 µs per quarter note and 480 ticks per quarter, a tick is about 1.04 ms: 500 ms notes
  // are 500 * 1000 * 480 / 500000 = 480 ticks.
  const quint32 noteTicks =
      static_cast<quint32>(noteMs * 1000LL * kTicksPerQuarter / kMicrosecondsPerQuarter);

  QByteArray events;
  appendVariableLength(events, 0);
  events.append("\xFF\x51\x03", 3);  // tempo
  appendBigEndian(events, kMicrosecondsPerQuarter, 3);
  appendVariableLength(events, 0);
  events.append("\xC0\x00", 2);  // channel 1: acoustic grand piano
  // Each note starts with a zero delta, right where the previous one ends, and ends noteTicks
  // later, so the notes play back to back.
  for (const int note : notes) {
    appendVariableLength(events, 0);
    events.append('\x90').append(static_cast<char>(note)).append('\x64');
    appendVariableLength(events, noteTicks);
    events.append('\x80').append(static_cast<char>(note)).append('\x00');
  }
  appendVariableLength(events, 0);
  events.append("\xFF\x2F\x00", 3);  // end of track

  // The header's length field is 6, for the three 16-bit fields that follow; the track length
  // counts only the event bytes, without the MTrk header.
  QByteArray file("MThd");
  appendBigEndian(file, 6, 4);
  appendBigEndian(file, 0, 2);  // format 0: one track
  appendBigEndian(file, 1, 2);
  appendBigEndian(file, kTicksPerQuarter, 2);
  file.append("MTrk");
  appendBigEndian(file, static_cast<quint32>(events.size()), 4);
  return file + events;
}

QByteArray rmidFile(const QByteArray& midi) {
  QByteArray data("data");
  char size[4];
  qToLittleEndian(static_cast<quint32>(midi.size()), size);
  data.append(size, 4).append(midi);
  // RIFF chunks are padded to an even size; the pad byte follows the data but is not counted in
  // the chunk's own size.
  if (midi.size() % 2 != 0) data.append('\0');
  QByteArray file("RIFF");
  // The RIFF size covers the RMID form type and the whole data chunk, padding included.
  qToLittleEndian(static_cast<quint32>(4 + data.size()), size);
  return file.append(size, 4).append("RMID").append(data);
}

bool writeBytes(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

}  // namespace belvane::test
