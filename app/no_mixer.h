#pragma once

#include "core/mixer.h"

namespace belvane {

/// The mixer of a machine without mixer switches: nothing reads as muted
/// and switching does nothing.
class NoMixer final : public Mixer {
 public:
  void MuteLine(int) override {}
  void UnmuteLine(int) override {}
  bool IsLineMuted(int) override { return false; }
  void PrepareLine(bool) override {}
};

}  // namespace belvane
