#pragma once

#include <QObject>
#include <QString>

#include "platform/gst_support.h"

namespace belvane {

/// The preview's own playbin: play, pause, stop and seek within one file.
/// Separate from the broadcast player, so that a preview never touches
/// what the scheduler plays.
class PreviewPlayer : public QObject {
  Q_OBJECT
 public:
  enum class State { Stopped, Playing, Paused };

  /// `audioSink` is a gst-launch description of the output; empty means
  /// the system's default output.
  explicit PreviewPlayer(const QString& audioSink = {}, QObject* parent = nullptr);
  ~PreviewPlayer() override;

  /// Opens `path` and starts playing it. Anything but a regular file (a
  /// missing one, a folder, a pipe, a device) fails at once, unopened.
  void open(const QString& path);
  QString fileName() const { return m_fileName; }
  void play();
  void pause();
  /// Stops and goes back to the start.
  void stop();
  void seek(qint64 ms);
  State state() const { return m_state; }
  /// Position and length in milliseconds; -1 when not known (yet).
  qint64 position() const;
  qint64 duration() const;

 Q_SIGNALS:
  void stateChanged(belvane::PreviewPlayer::State state);
  void ended();
  void failed(const QString& message);

 private:
  static int onBusMessage(GstBus* bus, GstMessage* message, void* self);
  void handleBusMessage(GstMessage* message);
  void setState(State state);

  gst::ElementPtr m_playbin;
  QString m_fileName;
  State m_state = State::Stopped;
};

}  // namespace belvane
