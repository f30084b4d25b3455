#pragma once

#include "core/output_devices.h"

namespace belvane {

/// The sound server's outputs as GStreamer's device monitor finds them.
///
/// Only outputs that pulsesink can open are listed: that is how Belvane
/// plays (PipeWire serves it too), and a device's name is the value of
/// pulsesink's "device" property for it, which is what the server calls the
/// sink. Each call asks the server afresh, which takes a few milliseconds.
class GstOutputDevices final : public OutputDevices {
 public:
  QList<OutputDevice> list() const override;

  /// Whether the sound server has the output `name` now. Asked before every
  /// file, so it asks the server for that one sink by name rather than
  /// probing every device (the device monitor's probe leaks inside
  /// GStreamer's pulse provider each time), and gives up after `timeoutMs`
  /// on a server that does not answer: a missing answer counts as missing.
  static bool isPresent(const QString& name, int timeoutMs = 1000);

  /// The element that plays on a listed device.
  static constexpr char kSinkFactory[] = "pulsesink";
};

}  // namespace belvane
