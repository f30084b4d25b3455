/*
 * Carries out the Mixer's line switches over a fourteen-entry control table filled from a
 * MixerBackend. Each switch opens device 0, which refills the table, then writes the entry or
 * drives the line relay, then closes the device. Reads use the table from the last opening, since
 * readRaw works on a closed device. Values pass through mixer_arithmetic's scaling in both
 * directions.
 */
#include "sound/mixer_module.h"

#include "sound/mixer_arithmetic.h"

namespace belvane {

Module1::Module1(MixerBackend& backend, LineRelay* relay) : m_backend(backend), m_relay(relay) {}

bool Module1::OpenMixer(int device) {
  if (!IsMixerDeviceNumber(device, m_backend.deviceCount())) return false;
  if (!m_backend.open(device)) return false;
  m_open = true;
  for (const int entry : kFillOrder) {
    // The remainder picks the line and the half of the table picks the type: entry 9 gives 9 % 7 =
    // 2, Microphone, and because 9 ≥ 7 it is the Mute control.
    GetMixerControl(static_cast<MixerLine>(entry % 7),
                    entry < 7 ? MixerControlType::Volume : MixerControlType::Mute, entry);
  }
  return true;
}

bool Module1::CloseMixer() {
  // Closes the backend only if this module opened it, but clears the flag either way.
  const bool closed = m_open && m_backend.close();
  m_open = false;
  return closed;
}

bool Module1::GetMixerControl(MixerLine line, MixerControlType type, int entry) {
  if (!isEntry(entry) || !m_open) return false;
  MixerControl found;
  if (!m_backend.findControl(line, type, &found)) return false;
  m_controls[entry] = found;
  return true;
}

long Module1::GetControlValue(int entry) {
  if (!isEntry(entry) || m_controls[entry].element.empty()) return 0;
  const MixerControl& control = m_controls[entry];
  const std::optional<long> raw = m_backend.readRaw(control);
  return ValueFromRaw(raw.value_or(0), control.minimum, control.maximum);
}

bool Module1::SetControlValue(int entry, long value) {
  if (!isEntry(entry) || m_controls[entry].element.empty()) return false;
  const MixerControl& control = m_controls[entry];
  return m_backend.writeRaw(control, RawForWrite(value, control.minimum, control.maximum));
}

bool Module1::SetControl(int entry, int value) {
  // MuteLine passes -1, which is written as 1 and switches a control off; UnmuteLine passes 0.
  return SetControlValue(entry, ControlMagnitude(value));
}

bool Module1::relaysLine(int entry) const {
  return entry == kLineInMute && m_relay && m_controls[kLineInMute].element.empty();
}

void Module1::switchLine(int entry, int value) {
  OpenMixer(0);
  if (relaysLine(entry)) {
    m_relay->setHeard(value == 0);
  } else {
    SetControl(entry, value);
  }
  CloseMixer();
}

void Module1::MuteLine(int entry) { switchLine(entry, -1); }

void Module1::UnmuteLine(int entry) { switchLine(entry, 0); }

void Module1::PrepareLine(bool ready) {
  OpenMixer(0);
  if (relaysLine(kLineInMute)) m_relay->setReady(ready);
  CloseMixer();
}

bool Module1::IsLineMuted(int entry) {
  if (relaysLine(entry)) return !m_relay->isHeard();
  // A switch reads 1 when it is off, so any non-zero value counts as muted.
  return GetControlValue(entry) != 0;
}

}  // namespace belvane
