#pragma once

#include <array>
#include <optional>
#include <string>

#include "core/mixer.h"

namespace belvane {

/// The sound card's lines, in the order of the control table's rows.
enum class MixerLine { Speakers, Line, Microphone, Synthesizer, CompactDisc, WaveOut, Auxiliary };
enum class MixerControlType { Volume, Mute };

/// What the control table keeps of one control: enough to find it again
/// later on a closed device. An entry whose `element` is empty was never found.
struct MixerControl {
  std::string element;
  unsigned index = 0;
  MixerControlType type = MixerControlType::Volume;
  bool capture = false;
  long minimum = 0;
  long maximum = 0;
  bool operator==(const MixerControl&) const = default;
};

/// The mixer calls Module1 makes; AlsaMixerBackend makes them on ALSA.
class MixerBackend {
 public:
  virtual ~MixerBackend() = default;
  virtual int deviceCount() = 0;
  virtual bool open(int device) = 0;
  virtual bool close() = 0;
  /// The first control of `type` on `line` of the open device.
  virtual bool findControl(MixerLine line, MixerControlType type, MixerControl* control) = 0;
  /// The raw value (a switch reads 1 when off), open device or not.
  virtual std::optional<long> readRaw(const MixerControl& control) = 0;
  /// Writes a raw value (a switch is switched off by 1).
  virtual bool writeRaw(const MixerControl& control, long raw) = 0;
};

/// Line input played to the output in software, for cards that cannot route it.
class LineRelay {
 public:
  virtual ~LineRelay() = default;
  /// Ready: switching it on is heard at once. Not ready: it costs nothing
  /// and switching it on takes a moment more. A relay that is heard stays
  /// ready until it is switched off.
  virtual void setReady(bool ready) = 0;
  virtual void setHeard(bool heard) = 0;
  virtual bool isHeard() const = 0;
};

/// The mixer switches over a fourteen-entry table of controls: volumes of
/// speakers, line, microphone, synthesizer, CD, wave output and auxiliary in
/// entries 0..6, their mutes in 7..13. Where the card has no line control,
/// entry 8 switches `relay` instead.
class Module1 final : public Mixer {
 public:
  static constexpr int kEntries = 14;
  /// The order in which OpenMixer looks the entries up.
  static constexpr std::array<int, kEntries> kFillOrder{0, 2, 6,  4,  3,  5,  1,
                                                        7, 9, 13, 11, 10, 12, 8};

  explicit Module1(MixerBackend& backend, LineRelay* relay = nullptr);

  void MuteLine(int entry) override;
  void UnmuteLine(int entry) override;
  bool IsLineMuted(int entry) override;
  void PrepareLine(bool ready) override;

  /// False, doing nothing, for a device that does not exist or will not
  /// open; otherwise refills the table and leaves the device open.
  bool OpenMixer(int device);
  bool CloseMixer();
  /// Copies the control into `entry` when the open device has it.
  bool GetMixerControl(MixerLine line, MixerControlType type, int entry);
  /// The entry's value on the 0..100 scale; 0 when it cannot be read.
  long GetControlValue(int entry);
  /// False for an entry never found, or when the device refused the value.
  bool SetControlValue(int entry, long value);
  bool SetControl(int entry, int value);

  /// 1 while the device is open, else 0.
  int MixerHandle() const { return m_open ? 1 : 0; }
  const std::array<MixerControl, kEntries>& MixerControls() const { return m_controls; }

 private:
  static bool isEntry(int entry) { return entry >= 0 && entry < kEntries; }
  bool relaysLine(int entry) const;
  void switchLine(int entry, int value);

  MixerBackend& m_backend;
  LineRelay* m_relay;
  bool m_open = false;
  std::array<MixerControl, kEntries> m_controls{};
};

}  // namespace belvane
