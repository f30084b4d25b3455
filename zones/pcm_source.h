#pragma once

#include <QString>
#include <QtGlobal>

namespace belvane {

/// Sound as a zone's stream carries it: 16-bit little-endian stereo at
/// 48 kHz, Snapcast's default sample format, read without ever waiting.
class PcmSource {
 public:
  static constexpr int kRate = 48000;
  static constexpr int kBytesPerFrame = 4;

  virtual ~PcmSource() = default;
  /// Copies up to `size` bytes (whole frames) of what is ready into `out`;
  /// 0 when nothing is ready yet or the sound has ended.
  virtual qsizetype read(char* out, qsizetype size) = 0;
  /// Everything has been read.
  virtual bool atEnd() const = 0;
  /// Samples can be read now, or there will be none (the sound is over or
  /// failed): reading would not come back empty-handed and wait.
  virtual bool ready() = 0;
  /// Why the sound cannot be (or could no longer be) decoded; empty while
  /// it can. Safe to ask from any thread.
  virtual QString error() const = 0;
};

}  // namespace belvane
