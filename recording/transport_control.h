#pragma once

#include <QObject>
#include <QString>

namespace belvane {

/// The recorder's transport: one WAV file is open; the user records into
/// it, plays it back, pauses and stops, and the owner saves it.
///
/// Recording from a stop starts a new take that replaces the last take not
/// yet saved; the take has the open file's format. Play plays the take, or
/// the file when there is none. Pause holds what runs; pause again, or the
/// button of what was paused, goes on. The control's failures are its own
/// to show: it reports them through failed() and stays usable.
class TransportControl : public QObject {
  Q_OBJECT
 public:
  enum class Mode { Closed, Stopped, Recording, Playing, Paused };
  Q_ENUM(Mode)

  using QObject::QObject;

  /// Opens the WAV file at `path`; false when it cannot be read as one.
  virtual bool open(const QString& path) = 0;
  /// Stops and closes the file; a take not yet saved is lost.
  virtual void close() = 0;
  /// Stops, then writes the take into the open file. True also when there
  /// was nothing new to write.
  virtual bool save() = 0;

  virtual void record() = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void stop() = 0;

  virtual Mode mode() const = 0;
  /// True while paused in the middle of a recording.
  virtual bool pausedRecording() const = 0;
  /// How far the recording or the playback has come.
  virtual qint64 positionMs() const = 0;
  /// The length of the take, or of the open file when there is none.
  virtual qint64 lengthMs() const = 0;
  /// The loudness of what is recorded or played now: 0 silence, 1 full scale.
  virtual double level() const = 0;

 Q_SIGNALS:
  void modeChanged(TransportControl::Mode mode);
  void failed(const QString& message);
};

}  // namespace belvane
