#pragma once

namespace belvane {

/// Entries of the mixer control table that the rest of the program switches.
enum MixerEntry : int {
  kMasterMute = 7,
  kLineInMute = 8,
  kMicrophoneMute = 9,
};

/// The sound card's mute switches. Failures are silent: a missing switch
/// reads as "not muted" and writes to it do nothing.
class Mixer {
 public:
  virtual ~Mixer() = default;
  virtual void MuteLine(int entry) = 0;
  virtual void UnmuteLine(int entry) = 0;
  virtual bool IsLineMuted(int entry) = 0;
  /// Makes ready, or releases, whatever carries the line input to the
  /// output where that costs something while it waits: ready shortly before
  /// a line-input item, released after it.
  virtual void PrepareLine(bool ready) = 0;
};

}  // namespace belvane
