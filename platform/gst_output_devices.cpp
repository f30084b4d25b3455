#include "platform/gst_output_devices.h"

#include <gst/gst.h>

#include <algorithm>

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
  GstElement* made = gst_device_create_element(device, nullptr);
  if (!made) return {};
  const gst::ElementPtr element(GST_ELEMENT(gst_object_ref_sink(made)));
  GstElementFactory* factory = gst_element_get_factory(element.get());
  if (!factory || g_strcmp0(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)),
                            GstOutputDevices::kSinkFactory) != 0)
    return {};
  GParamSpec* property = g_object_class_find_property(G_OBJECT_GET_CLASS(made), "device");
  if (!property || property->value_type != G_TYPE_STRING) return {};
  gchar* raw = nullptr;
  g_object_get(made, "device", &raw, nullptr);
  const gst::CharPtr name(raw);
  return QString::fromUtf8(name ? name.get() : "");
}

}  // namespace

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
    const bool known = std::any_of(found.cbegin(), found.cend(),
                                   [&name](const OutputDevice& seen) { return seen.name == name; });
    if (!known) found.append({name, QString::fromUtf8(description ? description.get() : "")});
  }
  g_list_free_full(devices, gst_object_unref);
  return found;
}

}  // namespace belvane
