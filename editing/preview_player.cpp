#include "editing/preview_player.h"

#include <gst/gst.h>

#include <QFileInfo>
#include <QLoggingCategory>
#include <QUrl>

#include "platform/gst_init.h"

Q_LOGGING_CATEGORY(lcPreview, "belvane.preview")

namespace belvane {

void PreviewPlayer::ElementUnref::operator()(GstElement* element) const {
  gst_object_unref(element);
}

PreviewPlayer::PreviewPlayer(const QString& audioSink, QObject* parent) : QObject(parent) {
  if (!ensureGstInitialised()) return;
  m_playbin.reset(gst_element_factory_make("playbin", nullptr));
  if (!m_playbin) {
    qCWarning(lcPreview) << "no playbin";
    return;
  }
  gst_object_ref_sink(m_playbin.get());
  if (!audioSink.isEmpty()) {
    const QByteArray description = audioSink.toUtf8();
    GError* error = nullptr;
    GstElement* sink = gst_parse_bin_from_description(description.constData(), TRUE, &error);
    if (sink) {
      g_object_set(m_playbin.get(), "audio-sink", sink, nullptr);
    } else {
      qCWarning(lcPreview) << "audio output" << audioSink << (error ? error->message : "");
    }
    g_clear_error(&error);
  }
  // The watch sits on GLib's default context, which is Qt's event loop:
  // messages arrive on the Qt thread.
  GstBus* bus = gst_element_get_bus(m_playbin.get());
  gst_bus_add_watch(bus, &PreviewPlayer::onBusMessage, this);
  gst_object_unref(bus);
}

PreviewPlayer::~PreviewPlayer() {
  if (!m_playbin) return;
  GstBus* bus = gst_element_get_bus(m_playbin.get());
  gst_bus_remove_watch(bus);
  gst_object_unref(bus);
  gst_element_set_state(m_playbin.get(), GST_STATE_NULL);
}

void PreviewPlayer::open(const QString& path) {
  m_fileName = path;
  if (!m_playbin) return Q_EMIT failed(tr("GStreamer is not available"));
  gst_element_set_state(m_playbin.get(), GST_STATE_NULL);
  setState(State::Stopped);
  if (!QFileInfo(path).isFile()) return Q_EMIT failed(tr("\"%1\" cannot be opened").arg(path));
  const QByteArray uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded();
  g_object_set(m_playbin.get(), "uri", uri.constData(), nullptr);
  play();
}

void PreviewPlayer::play() {
  if (!m_playbin || m_fileName.isEmpty()) return;
  if (gst_element_set_state(m_playbin.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    stop();
    return Q_EMIT failed(tr("\"%1\" cannot be played").arg(m_fileName));
  }
  setState(State::Playing);
}

void PreviewPlayer::pause() {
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
  gst_element_seek_simple(m_playbin.get(), GST_FORMAT_TIME,
                          GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_KEY_UNIT),
                          qMax<qint64>(ms, 0) * GST_MSECOND);
}

qint64 PreviewPlayer::position() const {
  if (!m_playbin) return -1;
  if (m_state == State::Stopped) return 0;
  gint64 ns = 0;
  if (!gst_element_query_position(m_playbin.get(), GST_FORMAT_TIME, &ns)) return -1;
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
  return TRUE;
}

void PreviewPlayer::handleBusMessage(GstMessage* message) {
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
      stop();
      Q_EMIT ended();
      break;
    case GST_MESSAGE_ERROR: {
      // One failure per file: elements after the first one report too.
      if (m_state == State::Stopped) break;
      GError* error = nullptr;
      gst_message_parse_error(message, &error, nullptr);
      const QString text = QString::fromUtf8(error ? error->message : "unknown error");
      g_clear_error(&error);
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
