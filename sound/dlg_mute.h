#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QPushButton;

namespace belvane {

class Mixer;

/// Asks whether to switch the muted speakers back on. `YesButton` unmutes
/// them, closes and calls `onSoundOn` (the main window shows its Mute button
/// as heard); `NoButton` and the title bar only close. Modeless.
class DlgMute final : public QDialog {
  Q_OBJECT
 public:
  DlgMute(Mixer& mixer, std::function<void()> onSoundOn, QWidget* parent = nullptr);

 private:
  void onYes();

  Mixer& m_mixer;
  std::function<void()> m_onSoundOn;
};

}  // namespace belvane
