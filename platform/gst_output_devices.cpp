/*
 * Lists the sound server's playback outputs and checks whether one named output exists. list()
 * probes GStreamer's device monitor once per call, keeps only devices whose element comes from the
 * pulsesink factory, and names each by that element's device property. isPresent() opens its own
 * PulseAudio main loop and context, asks for one sink by name, and spins the loop until an answer,
 * a failure or the deadline; SinkQuestion is the state the callbacks share with that loop.
 */
#include "platform/gst_output_devices.h"

#include <gst/gst.h>
#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

#include <QDeadlineTimer>
#include <algorithm>
#include <memory>

#include "platform/gst_init.h"
#include "platform/gst_support.h"

namespace belvane {

namespace {

struct MonitorUnref {
  void operator()(GstDeviceMonitor* monitor) const { gst_object_unref(monitor); }
};

// The value of the element's "device" property: the stable name that the
// element opens the device by.
QString deviceNameOf(GstDevice* device) {
  // The element is made only to read its factory and property; a null result leaves the device
  // unnamed, and list() skips it.
  GstElement* made = gst_device_create_element(device, nullptr);
  if (!made) return {};
  // Sinking the floating reference lets ElementPtr own the element and release it on every return
  // path.
  const gst::ElementPtr element(GST_ELEMENT(gst_object_ref_sink(made)));
  GstElementFactory* factory = gst_element_get_factory(element.get());
  if (!factory || g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)),
                            GstOutputDevices::kSinkFactory) != 0)
    return {};
  // Checking the property's type first keeps g_object_get from writing a non-string value into
  // raw.
  GParamSpec* property = g_object_class_find_property(G_OBJECT_GET_CLASS(made), "device");
  if (!property || property->value_type != G_TYPE_STRING) return {};
  gchar* raw = nullptr;
  g_object_get(made, "device", &raw, nullptr);
  const gst::CharPtr name(raw);
  return QString::fromUtf8(name ? name.get() : "");
}

struct MainloopFree {
  void operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }
};
struct ContextUnref {
  void operator()(pa_context* context) const {
    pa_context_disconnect(context);
    pa_context_unref(context);
  }
};

/// One question to the sound server: is there a sink of this name?
struct SinkQuestion {
  QByteArray name;
  bool asked = false;
  bool done = false;
  bool present = false;
};

// The server calls this once for each matching sink and once more with eol set, so a lookup that
// ends without info leaves present false but done true.
void onSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* data) {
  auto* question = static_cast<SinkQuestion*>(data);
  if (info) question->present = true;
  if (eol != 0) question->done = true;
}

void onContextState(pa_context* context, void* data) {
  auto* question = static_cast<SinkQuestion*>(data);
  switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
      // The asked flag sends the lookup at most once, however often READY is reported.
      if (question->asked) return;
      question->asked = true;
      if (pa_operation* operation = pa_context_get_sink_info_by_name(
              context, question->name.constData(), onSinkInfo, question)) {
        pa_operation_unref(operation);
      } else {
        // A lookup that cannot be sent ends the wait at once, with present false.
        question->done = true;
      }
      return;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
      question->done = true;
      return;
    default:
      return;
  }
}

}  // namespace

bool GstOutputDevices::isPresent(const QString& name, int timeoutMs) {
  if (name.isEmpty()) return false;
  SinkQuestion question;
  question.name = name.toUtf8();
  const std::unique_ptr<pa_mainloop, MainloopFree> loop(pa_mainloop_new());
  if (!loop) return false;
  const std::unique_ptr<pa_context, ContextUnref> context(
      pa_context_new(pa_mainloop_get_api(loop.get()), "Belvane output check"));
  if (!context) return false;
  pa_context_set_state_callback(context.get(), onContextState, &question);
  if (pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
  const QDeadlineTimer deadline(timeoutMs);
  while (!question.done) {
    const qint64 remainingMs = deadline.remainingTime();
    if (remainingMs <= 0) break;
    // prepare takes its timeout in microseconds, so the remaining milliseconds are scaled: 250 ms
    // left gives 250000.
    if (pa_mainloop_prepare(loop.get(), int(remainingMs * 1000)) < 0 ||
        pa_mainloop_poll(loop.get()) < 0 || pa_mainloop_dispatch(loop.get()) < 0)
      break;
  }
  // Clearing the callback before the context is released keeps a late state change from writing to
  // question, which lives on this stack frame.
  pa_context_set_state_callback(context.get(), nullptr, nullptr);
  return question.done && question.present;
}

QList<OutputDevice> GstOutputDevices::list() const {
  QList<OutputDevice> found;
  if (!ensureGstInitialised()) return found;
  const std::unique_ptr<GstDeviceMonitor, MonitorUnref> monitor(gst_device_monitor_new());
  gst_device_monitor_add_filter(monitor.get(), "Audio/Sink", nullptr);
  // A probe, not a started monitor: a started one keeps the connection it
  // made at its start, which the pulse provider does not make again when the
  // sound server restarts.
  GList* devices = gst_device_monitor_get_devices(monitor.get());
  for (GList* item = devices; item; item = item->next) {
    GstDevice* device = GST_DEVICE(item->data);
    const QString name = deviceNameOf(device);
    if (name.isEmpty()) continue;
    const gst::CharPtr description(gst_device_get_display_name(device));
    // Two devices can share one sink name; only the first one seen is kept, with its display name.
    const bool known = std::any_of(found.cbegin(), found.cend(),
                                   [&name](const OutputDevice& seen) { return seen.name == name; });
    if (!known) found.append({name, QString::fromUtf8(description ? description.get() : "")});
  }
  g_list_free_full(devices, gst_object_unref);
  return found;
}

}  // namespace belvane
