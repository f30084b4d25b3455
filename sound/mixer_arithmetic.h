#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace belvane {

/// The raw value written for `value` (0..100 on a fader, 0 or 1 on a switch)
/// to a control with these bounds. Above 100 the factor is maximum / 100 as
/// an integer, so a fader of 0..65535 tops out at 65500, never 65535.
inline long RawForWrite(long value, long minimum, long maximum) {
  long raw = maximum <= 100 ? value : value * (maximum / 100);
  if (raw > maximum) raw = maximum;
  if (raw < minimum) raw = minimum;
  return raw;
}

/// The value read back from a raw control value, halves rounded to even.
inline long ValueFromRaw(long raw, long minimum, long maximum) {
  if (maximum <= 100) return raw;
  return std::lrint(static_cast<double>(raw) * 100.0 / static_cast<double>(maximum) -
                    static_cast<double>(minimum));
}

/// What `SetControl` writes for `value`: the magnitude of its low 16 bits.
inline int ControlMagnitude(int value) {
  return std::abs(static_cast<int>(static_cast<std::int16_t>(value)));
}

inline bool IsMixerDeviceNumber(int device, int deviceCount) {
  return device >= 0 && device < deviceCount;
}

}  // namespace belvane
