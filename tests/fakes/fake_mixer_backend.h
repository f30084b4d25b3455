#pragma once

#include <QStringList>
#include <map>
#include <utility>

#include "sound/mixer_module.h"

namespace belvane {

/// A sound card's mixer as Module1 sees it: the controls it offers by line
/// and type, their raw values, and a log of the calls made.
class FakeMixerBackend final : public MixerBackend {
 public:
  using Key = std::pair<MixerLine, MixerControlType>;

  /// Offers a control on `line`, named `element`, with these bounds.
  void offer(MixerLine line, MixerControlType type, const std::string& element, long minimum,
             long maximum, long value = 0) {
    MixerControl control;
    control.element = element;
    control.type = type;
    control.minimum = minimum;
    control.maximum = maximum;
    controls[{line, type}] = control;
    raw[{element, type}] = value;
  }

  int deviceCount() override { return present ? 1 : 0; }
  bool open(int device) override {
    calls.append(QStringLiteral("open %1").arg(device));
    isOpen = opens && device == 0;
    return isOpen;
  }
  bool close() override {
    calls.append(QStringLiteral("close"));
    const bool was = isOpen;
    isOpen = false;
    return was;
  }
  bool findControl(MixerLine line, MixerControlType type, MixerControl* control) override {
    calls.append(QStringLiteral("find %1 %2").arg(int(line)).arg(int(type)));
    const auto found = controls.find({line, type});
    if (!isOpen || found == controls.end()) return false;
    *control = found->second;
    return true;
  }
  std::optional<long> readRaw(const MixerControl& control) override {
    const auto found = raw.find({control.element, control.type});
    if (!present || found == raw.end()) return std::nullopt;
    return found->second;
  }
  bool writeRaw(const MixerControl& control, long value) override {
    calls.append(
        QStringLiteral("write %1 %2").arg(QString::fromStdString(control.element)).arg(value));
    if (!isOpen || refusesWrites) return false;
    raw[{control.element, control.type}] = value;
    return true;
  }

  std::map<Key, MixerControl> controls;
  std::map<std::pair<std::string, MixerControlType>, long> raw;
  bool present = true;
  bool opens = true;
  bool refusesWrites = false;
  bool isOpen = false;
  QStringList calls;
};

/// A software relay that only remembers whether it is heard.
class FakeLineRelay final : public LineRelay {
 public:
  void setReady(bool on) override { ready = on; }
  void setHeard(bool on) override {
    heard = on;
    ++switches;
  }
  bool isHeard() const override { return heard; }

  bool ready = false;
  bool heard = false;
  int switches = 0;
};

}  // namespace belvane
