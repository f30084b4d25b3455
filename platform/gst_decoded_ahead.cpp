#include "platform/gst_decoded_ahead.h"

#include <gst/app/gstappsink.h>
#include <gst/app/gstappsrc.h>
#include <gst/gst.h>

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPlayer)

namespace belvane {

namespace {

// One format for every file, so that the output never renegotiates.
constexpr char kSampleCaps[] = "audio/x-raw,format=S16LE,layout=interleaved,rate=44100,channels=2";
// About 1.5 s of samples at typical decoder buffer sizes: enough to ride out
// a busy moment, small enough for hours of music.
constexpr int kQueuedBuffers = 64;
constexpr GstClockTime kPullWait = 50 * GST_MSECOND;
constexpr int kOutputBufferUs = 500000;

// The samples are all there when the output opens, so a deep buffer costs
// nothing at the start and rides out a busy machine without a dropout. An
// output that cannot open this way is left to the usual player.
QByteArray defaultOutput() {
  if (!gst::haveElement("pulsesink")) return QByteArrayLiteral("autoaudiosink");
  return QByteArrayLiteral("pulsesink name=output buffer-time=") +
         QByteArray::number(kOutputBufferUs);
}

struct ConfigureHolder {
  GstDecodedAhead::Configure configure;
};

void onDeepElementAdded(GstBin*, GstBin*, GstElement* element, gpointer holder) {
  static_cast<ConfigureHolder*>(holder)->configure(element);
}

}  // namespace

GstDecodedAhead::GstDecodedAhead(const QString& path, const QString& audioSink,
                                 const Configure& configure)
    : m_path(path), m_audioSink(audioSink) {
  QString error;
  FileLook look;
  const QByteArray uri = gst::fileUri(path, &error, &look);
  m_identity = look.identity;
  if (!uri.isEmpty())
    m_decoder = gst::launchDecoding(uri, kSampleCaps, kQueuedBuffers, &m_samples, &error);
  if (!m_decoder) {
    qCWarning(lcPlayer) << "cannot decode" << path << "ahead:" << error;
    m_failed = true;
    return;
  }
  GstElement* decoder = m_decoder.get();
  if (configure) {
    g_signal_connect_data(
        decoder, "deep-element-added", G_CALLBACK(&onDeepElementAdded),
        new ConfigureHolder{configure},
        [](gpointer holder, GClosure*) { delete static_cast<ConfigureHolder*>(holder); },
        GConnectFlags(0));
  }
  // Nobody reads the decoder's bus: errors are noted as they are posted.
  const gst::BusPtr bus(gst_element_get_bus(decoder));
  gst_bus_set_sync_handler(
      bus.get(),
      [](GstBus*, GstMessage* message, gpointer self) {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
          auto* ahead = static_cast<GstDecodedAhead*>(self);
          qCWarning(lcPlayer) << "decoding" << ahead->m_path
                              << "ahead failed:" << gst::messageText(message);
          ahead->m_failed = true;
        }
        // A dropped message is the handler's to release; each one kept
        // would hold the whole pipeline alive.
        gst_message_unref(message);
        return GST_BUS_DROP;
      },
      this, nullptr);
  if (gst_element_set_state(decoder, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    m_failed = true;
  }
}

GstDecodedAhead::~GstDecodedAhead() {
  m_stopping = true;
  if (m_output) {
    const gst::BusPtr bus(gst_element_get_bus(m_output.get()));
    gst_bus_remove_watch(bus.get());
    // Joins the thread that feeds the output, which reads the decoder.
    gst_element_set_state(m_output.get(), GST_STATE_NULL);
  }
  if (m_decoder) {
    gst_element_set_state(m_decoder.get(), GST_STATE_NULL);
    const gst::BusPtr bus(gst_element_get_bus(m_decoder.get()));
    gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
  }
}

bool GstDecodedAhead::fileUnchanged() const {
  if (m_identity.size < 0) return false;
  const FileLook look = lookAtFile(m_path);
  return look.isRegularFile() && look.identity == m_identity;
}

bool GstDecodedAhead::start(const OutputMessage& onOutputMessage, const QString& device,
                            QString* error) {
  if (!m_decoder || m_output) {
    *error = QStringLiteral("nothing decoded to start");
    return false;
  }
  const QByteArray sink = !m_audioSink.isEmpty() ? m_audioSink.toUtf8() : defaultOutput();
  m_output = gst::launch(QByteArrayLiteral("appsrc name=source format=time caps=") + kSampleCaps +
                             " ! audioconvert ! " + sink,
                         error);
  if (!m_output) return false;
  GstElement* output = m_output.get();
  if (!device.isEmpty() && m_audioSink.isEmpty()) {
    if (GstElement* sinkElement = gst_bin_get_by_name(GST_BIN(output), "output")) {
      const QByteArray name = device.toUtf8();
      g_object_set(sinkElement, "device", name.constData(), nullptr);
      gst_object_unref(sinkElement);
    }
  }
  m_onOutputMessage = onOutputMessage;
  GstElement* source = gst_bin_get_by_name(GST_BIN(output), "source");
  GstAppSrcCallbacks callbacks{};
  callbacks.need_data = [](GstAppSrc* appsrc, guint length, gpointer self) {
    onNeedData(GST_ELEMENT(appsrc), length, self);
  };
  gst_app_src_set_callbacks(GST_APP_SRC(source), &callbacks, this, nullptr);
  gst_object_unref(source);

  const gst::BusPtr bus(gst_element_get_bus(output));
  gst_bus_add_watch(bus.get(), &GstDecodedAhead::onOutputBus, this);
  if (gst_element_set_state(output, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) return true;

  *error = QStringLiteral("the sound output cannot be opened");
  while (const gst::MessagePtr message{gst_bus_pop_filtered(bus.get(), GST_MESSAGE_ERROR)}) {
    *error = gst::messageText(message.get());
  }
  gst_bus_remove_watch(bus.get());
  gst_element_set_state(output, GST_STATE_NULL);
  m_output.reset();
  return false;
}

int GstDecodedAhead::onOutputBus(GstBus*, GstMessage* message, void* self) {
  // The handler may well end the playback and destroy this object.
  const OutputMessage handler = static_cast<GstDecodedAhead*>(self)->m_onOutputMessage;
  if (handler) handler(message);
  return G_SOURCE_CONTINUE;
}

void GstDecodedAhead::onNeedData(GstElement* appsrc, unsigned, void* self) {
  static_cast<GstDecodedAhead*>(self)->feed(appsrc);
}

// Runs on the output's streaming thread.
void GstDecodedAhead::feed(GstElement* appsrc) {
  auto* samples = GST_APP_SINK(m_samples);
  while (!m_stopping) {
    if (GstSample* sample = gst_app_sink_try_pull_sample(samples, kPullWait)) {
      GstBuffer* buffer = gst_buffer_make_writable(gst_buffer_ref(gst_sample_get_buffer(sample)));
      gst_sample_unref(sample);
      // Decoders may start counting anywhere; the output starts at once.
      if (GST_BUFFER_PTS_IS_VALID(buffer)) {
        if (m_firstPts < 0) m_firstPts = static_cast<long long>(GST_BUFFER_PTS(buffer));
        const auto pts = static_cast<long long>(GST_BUFFER_PTS(buffer));
        GST_BUFFER_PTS(buffer) = pts > m_firstPts ? GstClockTime(pts - m_firstPts) : 0;
      }
      gst_app_src_push_buffer(GST_APP_SRC(appsrc), buffer);
      return;
    }
    if (gst_app_sink_is_eos(samples)) {
      gst_app_src_end_of_stream(GST_APP_SRC(appsrc));
      return;
    }
    if (m_failed) {
      GST_ELEMENT_ERROR(appsrc, STREAM, DECODE, ("The file could not be decoded"), (nullptr));
      return;
    }
  }
}

}  // namespace belvane
