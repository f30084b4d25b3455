/*
 * Previews one file at a time through a GStreamer playbin that the PreviewPlayer owns. open()
 * resets the pipeline, checks that the path is a regular file, sets the playbin's uri and plays
 * it. play, pause, stop and seek change the pipeline state and mirror it in m_state; setState
 * emits stateChanged only when the value really changes. End-of-stream and error messages come
 * through a bus watch, and the player stops before it emits ended or failed.
 */
#include "editing/preview_player.h"

#include <gst/gst.h>

#include <QLoggingCategory>

#include "platform/gst_init.h"

Q_LOGGING_CATEGORY(lcPreview, "belvane.preview")

namespace belvane {

PreviewPlayer::PreviewPlayer(const QString& audioSink, QObject* parent) : QObject(parent) {
  // When GStreamer cannot start, m_playbin stays null; open, play, pause, stop, seek, position and
  // duration then return early.
  if (!ensureGstInitialised()) return;
  QString error;
  m_playbin = gst::launch("playbin", &error);
  if (!m_playbin) {
    qCWarning(lcPreview) << "no playbin:" << error;
    return;
  }
  if (!audioSink.isEmpty()) {
    const QByteArray description = audioSink.toUtf8();
    GError* rawError = nullptr;
    // TRUE ghosts the unlinked pads, so a description made of a chain of elements works as one
    // sink element.
    GstElement* made = gst_parse_bin_from_description(description.constData(), TRUE, &rawError);
    const gst::ErrorPtr sinkError(rawError);
    // Sunk here, so that the playbin takes a reference of its own.
    const gst::ElementPtr sink(made ? GST_ELEMENT(gst_object_ref_sink(made)) : nullptr);
    if (sink) {
      g_object_set(m_playbin.get(), "audio-sink", sink.get(), nullptr);
    } else {
      qCWarning(lcPreview) << "audio output" << audioSink
                           << (sinkError ? sinkError->message : "unknown error");
    }
  }
  // The watch sits on GLib's default context, which is Qt's event loop:
  // messages arrive on the Qt thread.
  const gst::BusPtr bus(gst_element_get_bus(m_playbin.get()));
  // The watch carries `this` as its data, which is why the destructor removes it before the player
  // goes away.
  gst_bus_add_watch(bus.get(), &PreviewPlayer::onBusMessage, this);
}

PreviewPlayer::~PreviewPlayer() {
  if (!m_playbin) return;
  // The watch is removed first, so that no later message reaches a deleted object; NULL then frees
  // the pipeline's resources.
  gst_bus_remove_watch(gst::BusPtr(gst_element_get_bus(m_playbin.get())).get());
  gst_element_set_state(m_playbin.get(), GST_STATE_NULL);
}

void PreviewPlayer::open(const QString& path) {
  m_fileName = path;
  if (!m_playbin) return Q_EMIT failed(tr("GStreamer is not available"));
  // Back to NULL first, so that a file already playing is released before the new uri is set.
  gst_element_set_state(m_playbin.get(), GST_STATE_NULL);
  setState(State::Stopped);
  QString refused;
  FileLook look;
  const QByteArray uri = gst::fileUri(path, &refused, &look);
  // An empty uri means fileUri refused the path; `look` tells a folder, pipe or device apart from
  // a regular file.
  if (uri.isEmpty() || !look.isRegularFile()) {
    qCWarning(lcPreview) << path << (refused.isEmpty() ? QStringLiteral("no such file") : refused);
    return Q_EMIT failed(tr("\"%1\" cannot be opened").arg(path));
  }
  g_object_set(m_playbin.get(), "uri", uri.constData(), nullptr);
  play();
}

void PreviewPlayer::play() {
  if (!m_playbin || m_fileName.isEmpty()) return;
  // Only an outright failure counts here; a change that completes asynchronously is already
  // reported as Playing.
  if (gst_element_set_state(m_playbin.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    stop();
    return Q_EMIT failed(tr("\"%1\" cannot be played").arg(m_fileName));
  }
  setState(State::Playing);
}

void PreviewPlayer::pause() {
  // No pause from Stopped, so Stopped keeps meaning that playback starts again from the top.
  if (!m_playbin || m_state == State::Stopped) return;
  gst_element_set_state(m_playbin.get(), GST_STATE_PAUSED);
  setState(State::Paused);
}

void PreviewPlayer::stop() {
  if (!m_playbin) return;
  // READY drops the position, so that playing again starts from the top.
  gst_element_set_state(m_playbin.get(), GST_STATE_READY);
  setState(State::Stopped);
}

void PreviewPlayer::seek(qint64 ms) {
  if (!m_playbin || m_state == State::Stopped) return;
  // FLUSH drops queued data so that the jump is heard at once, and KEY_UNIT lands on the nearest
  // key frame. A negative ms is clamped to 0; for example, 1500 ms becomes 1,500,000,000 ns.
  gst_element_seek_simple(m_playbin.get(), GST_FORMAT_TIME,
                          GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT),
                          qMax<qint64>(ms, 0) * GST_MSECOND);
}

qint64 PreviewPlayer::position() const {
  if (!m_playbin) return -1;
  // In Stopped the pipeline is at READY or NULL and has no position, so 0 is reported without a
  // query.
  if (m_state == State::Stopped) return 0;
  gint64 ns = 0;
  if (!gst_element_query_position(m_playbin.get(), GST_FORMAT_TIME, &ns)) return -1;
  // Integer division drops the rest: 2,345,678,901 ns gives 2345 ms.
  return ns / GST_MSECOND;
}

qint64 PreviewPlayer::duration() const {
  gint64 ns = 0;
  if (!m_playbin || !gst_element_query_duration(m_playbin.get(), GST_FORMAT_TIME, &ns)) return -1;
  return ns / GST_MSECOND;
}

void PreviewPlayer::setState(State state) {
  if (state == m_state) return;
  m_state = state;
  Q_EMIT stateChanged(state);
}

int PreviewPlayer::onBusMessage(GstBus*, GstMessage* message, void* self) {
  static_cast<PreviewPlayer*>(self)->handleBusMessage(message);
  // Returning TRUE keeps the watch installed for later messages.
  return TRUE;
}

void PreviewPlayer::handleBusMessage(GstMessage* message) {
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
      // Stopped first, so that a listener of ended already sees the player Stopped and back at the
      // start.
      stop();
      Q_EMIT ended();
      break;
    case GST_MESSAGE_ERROR: {
      // One failure per file: elements after the first one report too.
      if (m_state == State::Stopped) break;
      const QString text = gst::messageText(message);
      qCWarning(lcPreview) << m_fileName << text;
      stop();
      Q_EMIT failed(text);
      break;
    }
    default:
      break;
  }
}

}  // namespace belvane
