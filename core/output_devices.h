#pragma once

#include <QList>
#include <QString>
#include <optional>

#include "core/program_table.h"
#include "core/settings_file.h"

namespace belvane {

/// The output chosen for the broadcast: the sound server's name of the
/// device, then its description when it was chosen (so that a device that is
/// missing now can still be named). Missing or empty: the default output.
inline constexpr const char* kOutputDeviceFile = "outputdevice.txt";

/// One output the sound server offers.
struct OutputDevice {
  /// What the sound server calls it, which stays the same when the device is
  /// unplugged and plugged in again, or the server restarts.
  QString name;
  /// What a person calls it ("USB amplifier Analog Stereo").
  QString description;

  bool operator==(const OutputDevice&) const = default;
};

/// The outputs of the sound server as they are now.
class OutputDevices {
 public:
  virtual ~OutputDevices() = default;
  /// Every output that could play now, in the server's order; empty when
  /// there is no server to ask.
  virtual QList<OutputDevice> list() const = 0;
};

/// The output chosen in the program folder; a null name is the default.
inline OutputDevice storedOutputDevice(const QString& programFolder) {
  const std::optional<QStringList> items =
      SettingsFile::readItems(joinPath(programFolder, QLatin1String(kOutputDeviceFile)));
  if (!items || items->isEmpty() || items->first().trimmed().isEmpty()) return {};
  return {items->first().trimmed(), items->value(1).trimmed()};
}

/// Stores `device` as the choice; a device without a name is the default.
inline bool storeOutputDevice(const QString& programFolder, const OutputDevice& device,
                              QString* error) {
  QList<SettingsItem> items;
  if (!device.name.isEmpty()) {
    // The description is only ever shown again, and the format cannot hold
    // a double quote or a line break.
    QString description = device.description;
    description.replace(QLatin1Char('"'), QLatin1Char('\''))
        .replace(QLatin1Char('\r'), QLatin1Char(' '));
    description.replace(QLatin1Char('\n'), QLatin1Char(' '));
    items = {device.name, description};
  }
  return SettingsFile::write(joinPath(programFolder, QLatin1String(kOutputDeviceFile)), items,
                             error);
}

}  // namespace belvane
