#include "sound/gst_line_relay.h"

#include <gst/gst.h>

#include <QLoggingCategory>

#include "platform/gst_init.h"

Q_LOGGING_CATEGORY(lcRelay, "belvane.relay")

namespace belvane {

namespace {

using gst::haveElement;

// Small buffers on both ends: the server's default of 200 ms each way would
// make the relay lag audibly behind the line.
QString defaultSource() {
  return haveElement("pulsesrc") ? QStringLiteral("pulsesrc buffer-time=40000 latency-time=10000")
                                 : QStringLiteral("autoaudiosrc");
}

QString defaultSink() {
  return haveElement("pulsesink")
             ? QStringLiteral("pulsesink buffer-time=40000 latency-time=10000 sync=false")
             : QStringLiteral("autoaudiosink sync=false");
}

// A sound server's own mute of the relay's stream switches within its
// latency both ways. Silencing the samples instead starves the stream, and
// the server then waits for a long refill before it is heard again.
GstElement* outputMute(GstBin* pipeline) {
  GstIterator* sinks = gst_bin_iterate_sinks(pipeline);
  GValue item = G_VALUE_INIT;
  GstElement* found = nullptr;
  while (!found && gst_iterator_next(sinks, &item) == GST_ITERATOR_OK) {
    auto* sink = GST_ELEMENT(g_value_get_object(&item));
    GParamSpec* mute = g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "mute");
    if (mute && mute->value_type == G_TYPE_BOOLEAN && (mute->flags & G_PARAM_WRITABLE)) {
      found = GST_ELEMENT(gst_object_ref(sink));
    }
    g_value_reset(&item);
  }
  g_value_unset(&item);
  gst_iterator_free(sinks);
  return found;
}

}  // namespace

GstLineRelay::GstLineRelay(QString source, QString sink)
    : m_source(std::move(source)), m_sink(std::move(sink)) {}

GstLineRelay::~GstLineRelay() { tearDown(); }

void GstLineRelay::setHeard(bool heard) {
  m_heard = heard;
  // Silencing a relay that could not start needs no second try: that waits
  // for the next time the line is to be heard.
  if (!heard && !m_pipeline && m_failed) return;
  m_failed = !ensurePipeline();
  if (m_failed) return;
  g_object_set(m_gate, "mute", heard ? FALSE : TRUE, nullptr);
}

bool GstLineRelay::ensurePipeline() {
  if (m_pipeline) return true;
  if (!ensureGstInitialised()) return false;
  const QByteArray description =
      ((m_source.isEmpty() ? defaultSource() : m_source) +
       QStringLiteral(" ! queue max-size-time=100000000 leaky=downstream ! audioconvert ! "
                      "audioresample ! volume name=gate ! ") +
       (m_sink.isEmpty() ? defaultSink() : m_sink))
          .toUtf8();
  QString error;
  m_pipeline = gst::launch(description, &error);
  if (!m_pipeline) {
    qCWarning(lcRelay) << "the line relay cannot be made:" << error;
    return false;
  }
  GstElement* pipeline = m_pipeline.get();
  m_gate = outputMute(GST_BIN(pipeline));
  if (!m_gate) m_gate = gst_bin_get_by_name(GST_BIN(pipeline), "gate");
  // The pipeline holds the gate for as long as we do.
  gst_object_unref(m_gate);
  g_object_set(m_gate, "mute", TRUE, nullptr);

  // Qt's event loop on Linux is GLib's, so this watch on the default main
  // context runs on the Qt thread.
  const gst::BusPtr bus(gst_element_get_bus(pipeline));
  gst_bus_add_watch(bus.get(), &GstLineRelay::onBusMessage, this);
  if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    qCWarning(lcRelay) << "the line relay does not start";
    tearDown();
    return false;
  }
  return true;
}

int GstLineRelay::onBusMessage(GstBus*, GstMessage* message, void* self) {
  static_cast<GstLineRelay*>(self)->handleBusMessage(message);
  return G_SOURCE_CONTINUE;
}

void GstLineRelay::handleBusMessage(GstMessage* message) {
  if (GST_MESSAGE_TYPE(message) != GST_MESSAGE_ERROR) return;
  qCWarning(lcRelay) << "the line relay stopped:" << gst::messageText(message);
  // Built again at the next switch; the watch goes with the pipeline, which
  // GLib allows from inside the watch itself.
  tearDown();
}

void GstLineRelay::tearDown() {
  if (!m_pipeline) return;
  const gst::BusPtr bus(gst_element_get_bus(m_pipeline.get()));
  gst_bus_remove_watch(bus.get());
  gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
  m_gate = nullptr;
  m_pipeline.reset();
}

}  // namespace belvane
