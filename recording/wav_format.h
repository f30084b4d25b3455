#pragma once

#include <QString>
#include <optional>

namespace belvane {

/// What a recording keeps of the template: the sample layout of a PCM or
/// float WAV file, and where its sound lies.
struct WavFormat {
  int audioFormat = 1;  // 1 PCM, 3 IEEE float
  int channels = 0;
  int sampleRate = 0;
  int bitsPerSample = 0;
  qint64 dataOffset = 0;
  qint64 dataBytes = 0;

  qint64 bytesPerSecond() const {
    return qint64(sampleRate) * channels * ((bitsPerSample + 7) / 8);
  }
  qint64 lengthMs() const;
  /// GStreamer caps for raw audio in this layout, or empty when GStreamer
  /// has no raw format for it (wavenc writes all the others).
  QString rawCaps() const;
  bool operator==(const WavFormat&) const = default;
};

/// Reads the header of the WAV file at `path`. A data chunk whose length was
/// never filled in runs to the end of the file. Nullopt, with the reason in
/// `error`, for anything that is not a PCM or float WAV file.
std::optional<WavFormat> readWavFormat(const QString& path, QString* error = nullptr);

}  // namespace belvane
