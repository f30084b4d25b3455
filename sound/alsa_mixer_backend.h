#pragma once

#include <memory>
#include <string>

#include "sound/mixer_module.h"

typedef struct _snd_mixer snd_mixer_t;

namespace belvane {

/// The simple mixer of one ALSA card ("default" unless told otherwise).
/// Lines are found by element name: speakers `Master`, line `Line`,
/// microphone `Mic` or else `Capture`, synthesizer `Synth`, CD `CD`, wave
/// output `PCM`, auxiliary `Aux`. The microphone uses the capture side.
class AlsaMixerBackend final : public MixerBackend {
 public:
  explicit AlsaMixerBackend(std::string card = "default");
  ~AlsaMixerBackend() override;

  /// 1 when the card's mixer opens, else 0.
  int deviceCount() override;
  bool open(int device) override;
  bool close() override;
  bool findControl(MixerLine line, MixerControlType type, MixerControl* control) override;
  std::optional<long> readRaw(const MixerControl& control) override;
  bool writeRaw(const MixerControl& control, long raw) override;

 private:
  struct MixerClose {
    void operator()(snd_mixer_t* mixer) const;
  };
  using MixerPtr = std::unique_ptr<snd_mixer_t, MixerClose>;

  MixerPtr openCard() const;

  std::string m_card;
  MixerPtr m_mixer;
};

}  // namespace belvane
