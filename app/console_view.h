#pragma once

#include <QDateTime>
#include <QTextStream>

#include "core/broadcast_view.h"
#include "core/mixer.h"

namespace belvane {

/// Shows the broadcast on standard output, for running without windows.
class ConsoleView final : public BroadcastView {
 public:
  void showTableName(const QString& text) override { say(text); }
  void showPlayingProgram(const QString& text) override { say(text); }
  void showMuteQuestion() override { say(QStringLiteral("The speakers are muted.")); }
  void showShutdownCountdown() override {
    say(QStringLiteral(
        "This item asks to power the computer off; without windows nothing is powered off."));
  }
  void showPlayFailure() override {
    say(QStringLiteral("Failure: the file does not exist or cannot be played."));
  }

 private:
  void say(const QString& text) {
    m_out << QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz ")) << text
          << Qt::endl;
  }
  QTextStream m_out{stdout};
};

/// The mixer of a machine without mixer switches: nothing reads as muted
/// and switching does nothing.
class NoMixer final : public Mixer {
 public:
  void MuteLine(int) override {}
  void UnmuteLine(int) override {}
  bool IsLineMuted(int) override { return false; }
};

}  // namespace belvane
