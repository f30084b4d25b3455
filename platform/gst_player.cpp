#include "platform/gst_player.h"

#include <gst/gst.h>

#include <QAbstractEventDispatcher>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaObject>
#include <algorithm>

#include "core/output_devices.h"
#include "platform/gst_init.h"
#include "platform/m3u_playlist.h"

Q_LOGGING_CATEGORY(lcPlayer, "belvane.player")

namespace belvane {

namespace {

// playbin's GstPlayFlags; GStreamer installs no header for them.
constexpr guint kPlayFlagVideo = 1u << 0;
constexpr guint kPlayFlagAudio = 1u << 1;
constexpr guint kPlayFlagText = 1u << 2;
constexpr guint kPlayFlagVis = 1u << 3;

struct Report {
  QString text;
  bool fromOutput = false;
};

bool isPlaylistName(const QString& path) {
  return path.endsWith(QLatin1String(".m3u"), Qt::CaseInsensitive);
}

QString factoryName(GstObject* object) {
  if (!GST_IS_ELEMENT(object)) return {};
  GstElementFactory* factory = gst_element_get_factory(GST_ELEMENT(object));
  return factory ? QString::fromUtf8(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)))
                 : QString();
}

// An error raised by a sink means that the output failed, not the file.
bool isOutputElement(GstObject* source) {
  return GST_IS_ELEMENT(source) && GST_OBJECT_FLAG_IS_SET(source, GST_ELEMENT_FLAG_SINK);
}

Report parseReport(GstMessage* message) {
  GError* rawError = nullptr;
  gchar* rawDebug = nullptr;
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
    gst_message_parse_error(message, &rawError, &rawDebug);
  } else {
    gst_message_parse_warning(message, &rawError, &rawDebug);
  }
  const gst::ErrorPtr error(rawError);
  const gst::CharPtr debug(rawDebug);
  qCDebug(lcPlayer) << "from" << GST_MESSAGE_SRC_NAME(message) << ":"
                    << (debug ? debug.get() : "no details");
  return {QString::fromUtf8(error ? error->message : "unknown error"),
          isOutputElement(GST_MESSAGE_SRC(message))};
}

// autoaudiosink warns only when it found no usable output and plugged a
// silent fakesink in its place.
bool isFallbackToSilence(GstMessage* message) {
  return GST_MESSAGE_TYPE(message) == GST_MESSAGE_WARNING &&
         factoryName(GST_MESSAGE_SRC(message)) == QLatin1String("autoaudiosink");
}

}  // namespace

GstPlayer::GstPlayer(const QString& audioSink, QObject* parent)
    : Player(parent), m_audioSink(audioSink) {
  m_startWatchdog.setSingleShot(true);
  m_startWatchdog.setInterval(kDefaultStartTimeout);
  connect(&m_startWatchdog, &QTimer::timeout, this, &GstPlayer::onStartStalled);
  if (!ensureGstInitialised()) {
    m_setupError = tr("GStreamer could not be started");
    return;
  }
  GstElement* playbin = gst_element_factory_make("playbin", "belvane-player");
  if (!playbin) {
    m_setupError = tr("GStreamer's playbin element is not installed");
    qCCritical(lcPlayer) << m_setupError;
    return;
  }
  m_playbin.reset(GST_ELEMENT(gst_object_ref_sink(playbin)));

  guint flags = 0;
  g_object_get(playbin, "flags", &flags, nullptr);
  flags = (flags | kPlayFlagAudio) & ~(kPlayFlagVideo | kPlayFlagText | kPlayFlagVis);
  g_object_set(playbin, "flags", flags, nullptr);

  if (!audioSink.isEmpty()) {
    const QByteArray description = audioSink.toUtf8();
    GError* rawError = nullptr;
    GstElement* sink = gst_parse_bin_from_description(description.constData(), TRUE, &rawError);
    const gst::ErrorPtr error(rawError);
    if (error || !sink) {
      m_setupError = tr("The audio output \"%1\" cannot be made: %2")
                         .arg(audioSink, QString::fromUtf8(error ? error->message : "unknown"));
      qCCritical(lcPlayer) << m_setupError;
      if (sink) gst_object_unref(gst_object_ref_sink(sink));
    } else {
      g_object_set(playbin, "audio-sink", sink, nullptr);
    }
  }

  m_elementSetupHandler =
      g_signal_connect(playbin, "element-setup", G_CALLBACK(&GstPlayer::onElementSetup), this);

  // On Linux Qt's event loop is GLib's main loop, so a watch on the default
  // main context runs on the Qt thread, between other events, and never
  // blocks it.
  const gst::BusPtr bus(gst_element_get_bus(playbin));
  gst_bus_add_watch(bus.get(), &GstPlayer::onBusMessage, this);
  const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  if (dispatcher && !dispatcher->inherits("QEventDispatcherGlib")) {
    qCCritical(lcPlayer) << "Qt's event loop is not GLib's: the end of a file will never arrive";
  }
}

GstPlayer::~GstPlayer() {
  m_ahead.reset();
  m_playingAhead.reset();
  if (!m_playbin) return;
  const gst::BusPtr bus(gst_element_get_bus(m_playbin.get()));
  gst_bus_remove_watch(bus.get());
  // Going to NULL joins the streaming threads, so no element-setup callback
  // is still running once the handler is disconnected.
  gst_element_set_state(m_playbin.get(), GST_STATE_NULL);
  g_signal_handler_disconnect(m_playbin.get(), m_elementSetupHandler);
  m_playbin.reset();
}

int GstPlayer::onBusMessage(GstBus*, GstMessage* message, void* self) {
  static_cast<GstPlayer*>(self)->handleBusMessage(message);
  return G_SOURCE_CONTINUE;
}

void GstPlayer::onElementSetup(GstElement*, GstElement* element, void* self) {
  static_cast<const GstPlayer*>(self)->configureElement(element);
}

// Runs on GStreamer's streaming threads: it must touch nothing but `element`.
void GstPlayer::configureElement(GstElement* element) const {
  static const bool haveSoundFont = QFile::exists(QLatin1String(kGeneralMidiSoundFont));
  // Left to itself fluiddec takes whatever the default-GM alternative points at.
  if (factoryName(GST_OBJECT(element)) != QLatin1String("fluiddec")) return;
  if (haveSoundFont) g_object_set(element, "soundfont", kGeneralMidiSoundFont, nullptr);
  // The synthesiser's own gain leaves a tune some 20 dB below other content;
  // this one brings a full chord of sixteen voices just short of clipping.
  if (g_object_class_find_property(G_OBJECT_GET_CLASS(element), "synth-gain"))
    g_object_set(element, "synth-gain", kMidiGain, nullptr);
}

void GstPlayer::setFileName(const QString& path) {
  ++m_generation;
  if (m_playbin) stopPipeline();
  m_fileName = path;
  m_isPlaylist = false;
  m_entries.clear();
  m_entryIndex = 0;
  m_anyEntryPlayed = false;
  m_lastEntryError.clear();
  m_noOutputReported = false;
  if (path.isEmpty()) return;

  if (!m_setupError.isEmpty() || !m_playbin) {
    const QString error = m_setupError;
    deliver([this, path, error] { Q_EMIT playbackError(path, error); });
    return;
  }
  m_device = chooseOutputDevice();
  const QString absolute = QFileInfo(path).absoluteFilePath();
  if (isPlaylistName(path)) {
    m_isPlaylist = true;
    m_entries = readM3uPlaylist(absolute);
    if (m_entries.isEmpty()) {
      QFile probe(absolute);
      m_lastEntryError = probe.open(QIODevice::ReadOnly) ? tr("the playlist names no local files")
                                                         : probe.errorString();
      qCWarning(lcPlayer) << "playlist" << path << ":" << m_lastEntryError;
    } else if (startDecodedAhead(m_entries.first())) {
      return;
    }
  } else {
    m_entries = {absolute};
    if (startDecodedAhead(absolute)) return;
  }
  playFrom(0);
}

void GstPlayer::prepare(const QString& path) {
  if (path.isEmpty() || !m_setupError.isEmpty()) return;
  QString absolute = QFileInfo(path).absoluteFilePath();
  if (isPlaylistName(path)) {
    const QStringList entries = readM3uPlaylist(absolute);
    if (entries.isEmpty() || isPlaylistName(entries.first())) return;
    absolute = entries.first();
  }
  if (m_ahead && m_ahead->path() == absolute && !m_ahead->failed() && m_ahead->fileUnchanged())
    return;
  m_ahead = std::make_unique<GstDecodedAhead>(
      absolute, m_audioSink, [this](GstElement* element) { configureElement(element); });
}

bool GstPlayer::startDecodedAhead(const QString& absolutePath) {
  if (!m_ahead || m_ahead->path() != absolutePath) return false;
  m_playingAhead = std::move(m_ahead);
  // A file that cannot be decoded takes the usual way, which says why; one
  // replaced since it was decoded is played as it is now.
  if (m_playingAhead->failed() || !m_playingAhead->fileUnchanged()) {
    m_playingAhead.reset();
    return false;
  }
  QString error;
  m_entryOnSilence = false;
  if (m_playingAhead->start([this](GstMessage* message) { handleBusMessage(message); }, m_device,
                            &error)) {
    return true;
  }
  qCWarning(lcPlayer) << "cannot open the output for" << absolutePath << ":" << error;
  m_playingAhead.reset();
  return false;
}

// Asks the sound server afresh each time: a device unplugged and plugged in
// again, or a server restarted, is used again from the next file on.
QString GstPlayer::chooseOutputDevice() {
  if (m_choiceFolder.isEmpty() || !m_audioSink.isEmpty()) return {};
  const QString chosen = storedOutputDevice(m_choiceFolder).name;
  if (chosen.isEmpty()) return {};
  if (GstOutputDevices::isPresent(chosen)) {
    if (m_missingDevice == chosen)
      qCInfo(lcPlayer).noquote() << "the output device" << chosen << "is back";
    m_missingDevice.clear();
    return chosen;
  }
  qCWarning(lcPlayer).noquote() << "the output device" << chosen
                                << "is missing: playing on the default output";
  m_missingDevice = chosen;
  deliver([this, chosen] { Q_EMIT playingOnDefaultOutput(chosen); });
  return {};
}

// Changed only while the playbin is stopped, as its output must be.
void GstPlayer::setPlaybinOutput(const QString& device) {
  if (!m_audioSink.isEmpty() || device == m_playbinDevice) return;
  GstElement* sink = nullptr;
  if (!device.isEmpty()) {
    sink = gst_element_factory_make(GstOutputDevices::kSinkFactory, nullptr);
    const QByteArray name = device.toUtf8();
    if (sink) g_object_set(sink, "device", name.constData(), nullptr);
  }
  // Without a sink of its own the playbin goes back to autoaudiosink.
  g_object_set(m_playbin.get(), "audio-sink", sink, nullptr);
  m_playbinDevice = device;
}

void GstPlayer::playFrom(int index) {
  for (m_entryIndex = index; m_entryIndex < m_entries.size(); ++m_entryIndex) {
    m_startAttempt = 1;
    const Started started = startEntry(m_entries.at(m_entryIndex));
    if (started.ok) return;
    if (!continueAfterFailure(started.error, started.outputFailed)) return;
  }
  // Every entry has had its turn.
  if (m_anyEntryPlayed) {
    deliver([this] { Q_EMIT endOfFile(); });
    return;
  }
  const QString path = m_fileName;
  const QString error =
      tr("None of the playlist's entries could be played: %1").arg(m_lastEntryError);
  qCWarning(lcPlayer) << path << ":" << error;
  deliver([this, path, error] { Q_EMIT playbackError(path, error); });
}

GstPlayer::Started GstPlayer::startEntry(const QString& path) {
  if (m_isPlaylist && isPlaylistName(path)) {
    return {false, tr("a playlist inside a playlist is not played"), false};
  }
  QString uriError;
  const QByteArray uri = gst::fileUri(path, &uriError);
  if (uri.isEmpty()) return {false, uriError, false};

  g_object_set(m_playbin.get(), "uri", uri.constData(), nullptr);
  setPlaybinOutput(m_device);
  m_entryOnSilence = false;
  const GstStateChangeReturn change = gst_element_set_state(m_playbin.get(), GST_STATE_PLAYING);
  if (change == GST_STATE_CHANGE_ASYNC) m_startWatchdog.start();
  if (change != GST_STATE_CHANGE_FAILURE) return {true, {}, false};
  // The element that failed has posted why; read it before the bus is drained.
  Started failed{false, tr("GStreamer could not start playing"), false};
  bool haveError = false;
  const gst::BusPtr bus(gst_element_get_bus(m_playbin.get()));
  while (const gst::MessagePtr message{gst_bus_pop(bus.get())}) {
    if (isFallbackToSilence(message.get())) {
      m_entryOnSilence = true;
      reportNoAudioOutput(parseReport(message.get()).text);
    } else if (!haveError && GST_MESSAGE_TYPE(message.get()) == GST_MESSAGE_ERROR) {
      const Report report = parseReport(message.get());
      failed.error = report.text;
      failed.outputFailed = report.fromOutput;
      haveError = true;
    }
  }
  return failed;
}

bool GstPlayer::continueAfterFailure(const QString& error, bool outputFailed) {
  stopPipeline();
  const QString entry = m_entries.value(m_entryIndex);
  if (outputFailed) {
    m_entryOnSilence = true;
    reportNoAudioOutput(error);
  } else if (m_isPlaylist) {
    qCWarning(lcPlayer) << "skipping" << entry << "in playlist" << m_fileName << ":" << error;
    m_lastEntryError = error;
    return true;
  } else {
    qCWarning(lcPlayer) << "cannot play" << entry << ":" << error;
  }
  m_entryIndex = static_cast<int>(m_entries.size());
  const QString path = m_fileName;
  deliver([this, path, error] { Q_EMIT playbackError(path, error); });
  return false;
}

void GstPlayer::reportNoAudioOutput(const QString& message) {
  if (m_noOutputReported) return;
  m_noOutputReported = true;
  const QString text = tr("No audio output: %1").arg(message);
  qCWarning(lcPlayer).noquote() << text;
  deliver([this, text] {
    m_outputMissing = true;
    Q_EMIT noAudioOutput(text);
  });
}

// The outage ends, as far as the owner knows, only once it has been told of
// it: a report dropped with its file leaves nothing to take back, and the
// news that the output is back, dropped with its file, waits for the next.
void GstPlayer::noteEntryHeard() {
  deliver([this] {
    if (!m_outputMissing) return;
    m_outputMissing = false;
    qCInfo(lcPlayer) << "the audio output is back";
    Q_EMIT audioOutputBack();
  });
}

void GstPlayer::handleBusMessage(GstMessage* message) {
  if (m_fileName.isEmpty() || m_entryIndex >= m_entries.size()) return;
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ASYNC_DONE:
      // From the playbin or the output of a file decoded ahead: the entry
      // has started, on whatever output was found for it.
      if (GST_OBJECT_PARENT(GST_MESSAGE_SRC(message)) != nullptr) break;
      m_startWatchdog.stop();
      if (!m_entryOnSilence) noteEntryHeard();
      break;
    case GST_MESSAGE_EOS:
      m_anyEntryPlayed = true;
      stopPipeline();
      playFrom(m_entryIndex + 1);
      break;
    case GST_MESSAGE_ERROR: {
      const Report report = parseReport(message);
      if (continueAfterFailure(report.text, report.fromOutput)) playFrom(m_entryIndex + 1);
      break;
    }
    case GST_MESSAGE_WARNING: {
      const Report report = parseReport(message);
      if (isFallbackToSilence(message)) {
        m_entryOnSilence = true;
        reportNoAudioOutput(report.text);
      } else {
        qCWarning(lcPlayer) << "while playing" << m_entries.value(m_entryIndex) << ":"
                            << report.text;
      }
      break;
    }
    default:
      break;
  }
}

void GstPlayer::onStartStalled() {
  if (m_entryIndex >= m_entries.size()) return;
  const QString entry = m_entries.at(m_entryIndex);
  const QString error = tr("GStreamer did not start playing within %1 ms")
                            .arg(m_startWatchdog.intervalAsDuration().count());
  if (m_startAttempt < kStartAttempts) {
    ++m_startAttempt;
    qCWarning(lcPlayer) << entry << ":" << error << "- starting it once more";
    stopPipeline();
    const Started started = startEntry(entry);
    if (started.ok || !continueAfterFailure(started.error, started.outputFailed)) return;
  } else if (!continueAfterFailure(error, false)) {
    return;
  }
  playFrom(m_entryIndex + 1);
}

void GstPlayer::stopPipeline() {
  m_startWatchdog.stop();
  m_playingAhead.reset();
  gst_element_set_state(m_playbin.get(), GST_STATE_NULL);
  // Going to NULL flushes the bus already; draining it here as well makes
  // sure that no message about the file just left can reach the owner.
  const gst::BusPtr bus(gst_element_get_bus(m_playbin.get()));
  while (const gst::MessagePtr message{gst_bus_pop(bus.get())}) {
  }
}

// Signals always leave through the event loop, never from inside
// setFileName() or a bus callback, and only while their file is still the
// current one.
void GstPlayer::deliver(std::function<void()> emitSignal) {
  const quint64 generation = m_generation;
  QMetaObject::invokeMethod(
      this,
      [this, generation, emitSignal = std::move(emitSignal)] {
        if (generation == m_generation) emitSignal();
      },
      Qt::QueuedConnection);
}

}  // namespace belvane
