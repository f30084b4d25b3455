#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

namespace belvane {

/// Plays one sound file at a time.
///
/// Signals are only ever emitted from the event loop, never from inside
/// setFileName(), and never for a file that has since been replaced or stopped.
class Player : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  ~Player() override = default;

  /// Opens `path` and starts playing it at once; the empty path stops playback.
  virtual void setFileName(const QString& path) = 0;
  /// `path` is to be played soon: whatever is slow about starting it is
  /// done now, so that setFileName() of it starts the sound at once.
  virtual void prepare(const QString& path) { Q_UNUSED(path); }
  /// Plays `path` in the zones named, or everywhere when none is. A player
  /// that knows no zones plays it as setFileName() does.
  virtual void playIn(const QString& path, const QStringList& zones) {
    Q_UNUSED(zones);
    setFileName(path);
  }
  /// `path` is the first file of an item heard from `start` until `end` (or
  /// until it has played, when `end` is not valid) in `zones`: outputs heard
  /// only after a buffer of their own start it that much early, and end what
  /// follows it in the item on time; the rest prepare it.
  virtual void prepareAt(const QString& path, const QStringList& zones, const QDateTime& start,
                         const QDateTime& end) {
    Q_UNUSED(zones);
    Q_UNUSED(start);
    Q_UNUSED(end);
    prepare(path);
  }
  /// The file last given to setFileName(), or empty when stopped.
  virtual QString fileName() const = 0;

 Q_SIGNALS:
  /// The file that was playing has played to its end.
  void endOfFile();
  /// The file could not be played; playback of it has stopped.
  void playbackError(const QString& path, const QString& message);
  /// There is nowhere to send sound: what plays would not be heard.
  void noAudioOutput(const QString& message);
  /// Sound is heard again after noAudioOutput() was reported.
  void audioOutputBack();
  /// The output device chosen for the broadcast is missing: the file that
  /// has just started plays on the default output instead.
  void playingOnDefaultOutput(const QString& missingDevice);
  /// A zone does not hear (all of) what plays, and why; the others do.
  void zoneMissed(const QString& zone, const QString& why);
};

}  // namespace belvane
