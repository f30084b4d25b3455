#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace belvane::test {

/// Writes the sound of the WAV file `wav` as `target`, in the format that the
/// target's suffix names: wav, au, snd, aif, aiff (through sox), mp3 or wma
/// (through GStreamer's encoders). False, with the reason in `error`, when
/// the tool is missing or fails.
bool convertWav(const QString& wav, const QString& target, QString* error);

/// Decodes `file` through the gst-launch elements `decoder` into `target`, a
/// 44.1 kHz stereo WAV file. False, with the reason in `error`, on failure.
bool decodeToWav(const QString& file, const QStringList& decoder, const QString& target,
                 QString* error);

/// A Standard MIDI File that plays `notes` (MIDI note numbers) one after
/// another on a piano, each `noteMs` long.
QByteArray midiFile(const QList<int>& notes, int noteMs);
/// `midi` wrapped in a RIFF "RMID" file, as .rmi files are.
QByteArray rmidFile(const QByteArray& midi);

bool writeBytes(const QString& path, const QByteArray& bytes);

}  // namespace belvane::test
