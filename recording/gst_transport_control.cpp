/*
 * Drives recording and playback with GStreamer in five modes: Closed, Stopped, Recording, Playing
 * and Paused. open() takes a WAV file whose format becomes the capture format. Each recording goes
 * through a capture pipeline into a numbered take in a scratch folder. After it ends, the take is
 * adopted with its length. Playback plays the take when there is one, else the file, and save()
 * copies the take over the file. Level, end-of-stream and error messages reach handleBusMessage
 * through a bus watch on the Qt thread. Every change of mode is announced through modeChanged.
 */
#include "recording/gst_transport_control.h"

#include <gst/gst.h>

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <algorithm>
#include <cmath>

#include "platform/gst_init.h"
#include "recording/recording_files.h"

Q_LOGGING_CATEGORY(lcTransport, "belvane.recorder")

namespace belvane {

namespace {

// One level message every 50 ms, that is 20 meter updates a second.
constexpr guint64 kLevelInterval = 50 * GST_MSECOND;

using gst::haveElement;

// Why the last state change failed, as the element that failed posted it.
QString failureOn(GstElement* pipeline) {
  // Pops without waiting, so it only finds an error already posted; with none, a general text is
  // returned.
  const gst::BusPtr bus(gst_element_get_bus(pipeline));
  const gst::MessagePtr message(gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR));
  return message ? gst::messageText(message.get()) : QStringLiteral("GStreamer refused to start");
}

// The loudest channel's peak of a level message, from dB to 0..1.
double peakOf(const GstStructure* structure) {
  // Peaks come in dB per channel: 0 dB gives 1.0 and -6 dB gives about 0.50. Positive dB values
  // are clamped to 1. An empty array or all -inf peaks (silence) leave the value at -inf, which
  // gives 0.
  const GValue* peaks = gst_structure_get_value(structure, "peak");
  if (!peaks || !G_VALUE_HOLDS_BOXED(peaks)) return 0;
  double loudest = -HUGE_VAL;
  // level still reports in a GValueArray, which GLib has deprecated.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  const auto* array = static_cast<const GValueArray*>(g_value_get_boxed(peaks));
  for (guint i = 0; array && i < array->n_values; ++i)
    loudest = std::max(
        loudest, g_value_get_double(g_value_array_get_nth(const_cast<GValueArray*>(array), i)));
  G_GNUC_END_IGNORE_DEPRECATIONS
  return std::isfinite(loudest) ? std::clamp(std::pow(10.0, loudest / 20), 0.0, 1.0) : 0;
}

}  // namespace

GstTransportControl::GstTransportControl(QString source, QString sink, QObject* parent)
    : TransportControl(parent),
      m_source(std::move(source)),
      m_sink(std::move(sink)),
      m_scratch(QDir::tempPath() + QStringLiteral("/belvane-recorder-XXXXXX")) {}

// Both pipelines are released so their bus watches, which point at this object, are removed before
// it dies.
GstTransportControl::~GstTransportControl() {
  release(m_capture);
  release(m_playback);
}

bool GstTransportControl::open(const QString& path) {
  // Opening first closes, which discards any unsaved take of the previous file.
  close();
  QString error;
  const std::optional<WavFormat> format = readWavFormat(path, &error);
  // A file whose sample format has no raw caps is refused, because the capture pipeline must be
  // told that format.
  if (!format || format->rawCaps().isEmpty()) {
    report(format ? QStringLiteral("%1: a sample format that cannot be recorded").arg(path)
                  : error);
    return false;
  }
  m_file = path;
  m_format = *format;
  setMode(Mode::Stopped);
  return true;
}

void GstTransportControl::close() {
  stop();
  // The unsaved take is deleted; only save() moves it into the file.
  if (!m_take.isEmpty()) QFile::remove(m_take);
  m_take.clear();
  m_takeMs = 0;
  m_file.clear();
  setMode(Mode::Closed);
}

bool GstTransportControl::save() {
  // Closed gives false; with no take there is nothing to copy, which counts as success.
  if (m_mode == Mode::Closed) return false;
  stop();
  if (m_take.isEmpty()) return true;
  QString error;
  if (!copyFileReplacing(m_take, m_file, &error)) {
    report(error);
    return false;
  }
  QFile::remove(m_take);
  m_take.clear();
  // The file now holds the take, so its format and length are read again for lengthMs.
  if (const auto format = readWavFormat(m_file)) m_format = *format;
  return true;
}

void GstTransportControl::record() {
  switch (m_mode) {
    case Mode::Closed:
    case Mode::Recording:
      return;
    case Mode::Paused:
      // Only a paused capture is resumed. A paused playback is ended instead, and a new take
      // starts.
      if (m_capture) {
        gst_element_set_state(m_capture.get(), GST_STATE_PLAYING);
        setMode(Mode::Recording);
        return;
      }
      // A running playback is ended first so the two pipelines never run together.
      endPlayback();
      break;
    case Mode::Playing:
      endPlayback();
      break;
    case Mode::Stopped:
      break;
  }
  startRecording();
}

void GstTransportControl::play() {
  switch (m_mode) {
    case Mode::Closed:
    case Mode::Playing:
      return;
    // Only a paused playback is resumed. A paused or running capture is finished and adopted
    // first, so play then plays the new take.
    case Mode::Paused:
      if (m_playback) {
        gst_element_set_state(m_playback.get(), GST_STATE_PLAYING);
        setMode(Mode::Playing);
        return;
      }
      finishRecording();
      break;
    case Mode::Recording:
      finishRecording();
      break;
    case Mode::Stopped:
      break;
  }
  startPlayback();
}

void GstTransportControl::pause() {
  // Pause toggles: when already paused, the pipeline that exists is resumed through record() or
  // play().
  if (m_mode == Mode::Paused) {
    if (m_capture) {
      record();
    } else {
      play();
    }
    return;
  }
  GstElement* running = m_mode == Mode::Recording ? m_capture.get()
                        : m_mode == Mode::Playing ? m_playback.get()
                                                  : nullptr;
  // In Stopped or Closed there is nothing to pause, and the mode stays as it is.
  if (!running) return;
  gst_element_set_state(running, GST_STATE_PAUSED);
  setMode(Mode::Paused);
}

void GstTransportControl::stop() {
  // Both ends are called whatever the mode; each does nothing when its pipeline is absent.
  finishRecording();
  endPlayback();
  if (m_mode != Mode::Closed) setMode(Mode::Stopped);
}

qint64 GstTransportControl::positionMs() const {
  // While capturing, the position is the recorded length taken from the level messages.
  if (m_capture) return m_recordedMs;
  gint64 position = 0;
  if (m_playback && gst_element_query_position(m_playback.get(), GST_FORMAT_TIME, &position))
    return position / GST_MSECOND;
  return 0;
}

qint64 GstTransportControl::lengthMs() const {
  if (m_capture) return m_recordedMs;
  if (!m_take.isEmpty()) return m_takeMs;
  // Without a take, the opened file's own length is used; when Closed it is 0.
  return m_mode == Mode::Closed ? 0 : m_format.lengthMs();
}

// Makes a pipeline from a launch description and puts a bus watch on it that calls back into this
// object. Every failure is reported and gives null.
GstTransportControl::ElementPtr GstTransportControl::makePipeline(const QByteArray& description) {
  if (!ensureGstInitialised()) {
    report(QStringLiteral("GStreamer could not be started"));
    return nullptr;
  }
  QString error;
  ElementPtr owned = gst::launch(description, &error);
  if (!owned) {
    report(QStringLiteral("the recorder cannot be made: %1").arg(error));
    return nullptr;
  }
  GstElement* pipeline = owned.get();
  // Qt's event loop on Linux is GLib's, so this watch on the default main
  // context runs on the Qt thread.
  const gst::BusPtr bus(gst_element_get_bus(pipeline));
  // The watch stays until release() removes it, which must happen before the pipeline or this
  // object goes.
  gst_bus_add_watch(bus.get(), &GstTransportControl::onBusMessage, this);
  return owned;
}

void GstTransportControl::startRecording() {
  // A new recording discards the previous unsaved take, so only the latest take can be saved or
  // played.
  if (!m_take.isEmpty()) QFile::remove(m_take);
  m_take.clear();
  m_takeMs = 0;
  if (!m_scratch.isValid()) {
    report(
        QStringLiteral("no temporary folder for the recording: %1").arg(m_scratch.errorString()));
    return;
  }
  // A configured source wins; otherwise pulsesrc is used when installed, and autoaudiosrc
  // otherwise.
  const QString source = !m_source.isEmpty()       ? m_source
                         : haveElement("pulsesrc") ? QStringLiteral("pulsesrc")
                                                   : QStringLiteral("autoaudiosrc");
  // The meter sits before the conversion: level takes fewer formats than
  // a WAV file may hold.
  const QByteArray description =
      (source + QStringLiteral(" ! audioconvert ! level interval=%1 post-messages=true ! "
                               "audioconvert ! audioresample ! %2 ! wavenc ! filesink name=file")
                    .arg(kLevelInterval)
                    .arg(m_format.rawCaps()))
          .toUtf8();
  m_capture = makePipeline(description);
  if (!m_capture) return;
  // A fresh number per take, such as take1.wav then take2.wav, so a new file never reuses an older
  // take's name.
  m_recording = QDir(m_scratch.path()).filePath(QStringLiteral("take%1.wav").arg(++m_takeCount));
  const QByteArray location = QFile::encodeName(m_recording);
  GstElement* file = gst_bin_get_by_name(GST_BIN(m_capture.get()), "file");
  g_object_set(file, "location", location.constData(), nullptr);
  gst_object_unref(file);
  // Reset before the pipeline runs, because level messages that arrive after PLAYING update these.
  m_recordedMs = 0;
  m_captureStarted = false;
  // On failure the pipeline is dropped and any file it began is removed, so no broken take is
  // adopted.
  if (gst_element_set_state(m_capture.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    const QString why = failureOn(m_capture.get());
    release(m_capture);
    QFile::remove(m_recording);
    report(QStringLiteral("recording does not start: %1").arg(why));
    setMode(Mode::Stopped);
    return;
  }
  setMode(Mode::Recording);
}

void GstTransportControl::finishRecording() {
  if (!m_capture) return;
  // m_captureStarted is set by the first level message during capture.
  if (!m_captureStarted) {
    // Nothing has come from the source yet: there is no stream to end, and
    // wavenc would be asked to finish a file it never began.
    release(m_capture);
    adoptTake();
    return;
  }
  // A paused live source sends nothing, not even the end of the stream.
  gst_element_set_state(m_capture.get(), GST_STATE_PLAYING);
  gst_element_send_event(m_capture.get(), gst_event_new_eos());
  const gst::BusPtr bus(gst_element_get_bus(m_capture.get()));
  // Blocks the Qt thread for up to kStopTimeoutMs until the end of stream or an error appears.
  // Messages of other types popped while waiting are discarded, so the bus watch never sees them.
  const gst::MessagePtr message(
      gst_bus_timed_pop_filtered(bus.get(), kStopTimeoutMs * GST_MSECOND,
                                 GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR)));
  // A timeout is only reported: the pipeline is released anyway and whatever was written is still
  // adopted.
  if (!message) {
    report(QStringLiteral("the recording did not end within %1 ms").arg(kStopTimeoutMs));
  } else if (GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR) {
    report(QStringLiteral("recording failed: %1").arg(gst::messageText(message.get())));
  }
  release(m_capture);
  adoptTake();
}

// What the capture wrote, also when it broke off: the header of an unfinished
// file is read up to the end of its data. A capture that never delivered
// sound leaves no take.
void GstTransportControl::adoptTake() {
  // m_recording is emptied by exchange, so a second call for the same capture does nothing.
  m_level = 0;
  const QString path = std::exchange(m_recording, QString());
  if (path.isEmpty()) return;
  // A capture that never delivered sound leaves its file removed and no take.
  if (!m_captureStarted) {
    QFile::remove(path);
    return;
  }
  QString error;
  const std::optional<WavFormat> format = readWavFormat(path, &error);
  // A file whose header cannot be read is removed and reported, and the previous take stays
  // cleared.
  if (!format) {
    QFile::remove(path);
    report(QStringLiteral("nothing was recorded: %1").arg(error));
    return;
  }
  m_take = path;
  m_takeMs = format->lengthMs();
}

void GstTransportControl::startPlayback() {
  if (!ensureGstInitialised()) {
    report(QStringLiteral("GStreamer could not be started"));
    return;
  }
  const QByteArray sink = m_sink.isEmpty() ? QByteArray() : m_sink.toUtf8();
  // playbin picks the decoder and, unless a sink is set below, the output.
  m_playback = makePipeline("playbin name=player");
  if (!m_playback) return;
  // The take is preferred, so after a recording play plays what was just recorded rather than the
  // file.
  const QByteArray path = QFile::encodeName(m_take.isEmpty() ? m_file : m_take);
  gchar* uri = gst_filename_to_uri(path.constData(), nullptr);
  g_object_set(m_playback.get(), "uri", uri, nullptr);
  g_free(uri);
  GstElement* meter = gst_element_factory_make("level", nullptr);
  // Without the level element playback still runs, only without a meter.
  if (meter) {
    g_object_set(meter, "interval", kLevelInterval, "post-messages", TRUE, nullptr);
    g_object_set(m_playback.get(), "audio-filter", meter, nullptr);
  }
  if (!sink.isEmpty()) {
    // TRUE adds ghost pads to the parsed bin so it can serve as the audio sink. A description that
    // does not parse leaves playbin's own sink.
    GstElement* output = gst_parse_bin_from_description(sink.constData(), TRUE, nullptr);
    if (output) g_object_set(m_playback.get(), "audio-sink", output, nullptr);
  }
  // On failure the pipeline is released and the mode returns to Stopped; the take is kept.
  if (gst_element_set_state(m_playback.get(), GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    const QString why = failureOn(m_playback.get());
    release(m_playback);
    report(QStringLiteral("playback does not start: %1").arg(why));
    setMode(Mode::Stopped);
    return;
  }
  setMode(Mode::Playing);
}

void GstTransportControl::endPlayback() {
  // The meter drops to 0 at once rather than keeping the last level seen.
  m_level = 0;
  release(m_playback);
}

void GstTransportControl::release(ElementPtr& pipeline) {
  if (!pipeline) return;
  const gst::BusPtr bus(gst_element_get_bus(pipeline.get()));
  // The watch goes before the state change so no further callback can reach this object for this
  // pipeline.
  gst_bus_remove_watch(bus.get());
  gst_element_set_state(pipeline.get(), GST_STATE_NULL);
  pipeline.reset();
}

int GstTransportControl::onBusMessage(GstBus*, GstMessage* message, void* self) {
  static_cast<GstTransportControl*>(self)->handleBusMessage(message);
  // G_SOURCE_CONTINUE keeps the watch installed; only release() removes it.
  return G_SOURCE_CONTINUE;
}

void GstTransportControl::handleBusMessage(GstMessage* message) {
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ELEMENT: {
      const GstStructure* structure = gst_message_get_structure(message);
      // Only level element messages matter; other element messages are ignored.
      if (!structure || !gst_structure_has_name(structure, "level")) return;
      m_level = peakOf(structure);
      if (m_capture) m_captureStarted = true;
      GstClockTime time = 0;
      GstClockTime duration = 0;
      if (m_capture && gst_structure_get_clock_time(structure, "stream-time", &time) &&
          gst_structure_get_clock_time(structure, "duration", &duration)) {
        // The end of the latest interval is the recorded length, for example stream-time 1.00 s
        // plus duration 0.05 s gives 1050 ms.
        m_recordedMs = qint64((time + duration) / GST_MSECOND);
      }
      return;
    }
    case GST_MESSAGE_EOS:
      // Only a playback ends through the watch; a capture's end of stream is popped by
      // finishRecording. Reaching the end returns to Stopped with the take kept.
      if (!m_playback) return;
      endPlayback();
      setMode(Mode::Stopped);
      return;
    case GST_MESSAGE_ERROR: {
      const QString why = gst::messageText(message);
      // The watch goes with the pipeline, which GLib allows from inside the
      // watch itself.
      if (m_capture) {
        release(m_capture);
        adoptTake();
      }
      endPlayback();
      report(QStringLiteral("the recorder stopped: %1").arg(why));
      setMode(Mode::Stopped);
      return;
    }
    default:
      return;
  }
}

void GstTransportControl::setMode(Mode mode) {
  // Setting the current mode again emits nothing, so listeners only hear real changes.
  if (mode == m_mode) return;
  m_mode = mode;
  Q_EMIT modeChanged(mode);
}

// Each failure is both logged under the recorder category and sent out through failed().
void GstTransportControl::report(const QString& message) {
  qCWarning(lcTransport).noquote() << message;
  Q_EMIT failed(message);
}

}  // namespace belvane
