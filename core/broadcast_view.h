#pragma once

#include <QString>

namespace belvane {

/// What the scheduler shows. Every call returns at once: the scheduler never
/// waits for a window and reads nothing back from one.
class BroadcastView {
 public:
  virtual ~BroadcastView() = default;
  /// Status panel naming the table in use.
  virtual void showTableName(const QString& text) = 0;
  /// Status panel naming the item playing.
  virtual void showPlayingProgram(const QString& text) = 0;
  /// Asks the user to switch the speakers back on.
  virtual void showMuteQuestion() = 0;
  /// Starts the countdown to powering the computer off.
  virtual void showShutdownCountdown() = 0;
  /// Reports that an item's content could not be found or played.
  virtual void showPlayFailure() = 0;
  /// Says what went wrong, in a line of its own (a zone that missed an item).
  virtual void showProblem(const QString& text) {
    Q_UNUSED(text);
    showPlayFailure();
  }
};

}  // namespace belvane
