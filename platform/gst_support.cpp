#include "platform/gst_support.h"

#include <gst/gst.h>

namespace belvane::gst {

void Release::operator()(GstElement* element) const { gst_object_unref(element); }
void Release::operator()(GstBus* bus) const { gst_object_unref(bus); }
void Release::operator()(GstMessage* message) const { gst_message_unref(message); }
void Release::operator()(GError* error) const { g_error_free(error); }
void Release::operator()(char* text) const { g_free(text); }

bool haveElement(const char* factory) {
  GstElementFactory* found = gst_element_factory_find(factory);
  if (found) gst_object_unref(found);
  return found != nullptr;
}

ElementPtr launch(const QByteArray& description, QString* error) {
  GError* rawError = nullptr;
  GstElement* pipeline = gst_parse_launch(description.constData(), &rawError);
  const ErrorPtr parseError(rawError);
  if (pipeline && !parseError) return ElementPtr(GST_ELEMENT(gst_object_ref_sink(pipeline)));
  if (error) *error = QString::fromUtf8(parseError ? parseError->message : "unknown error");
  if (pipeline) gst_object_unref(gst_object_ref_sink(pipeline));
  return nullptr;
}

QString messageText(GstMessage* message) {
  GError* rawError = nullptr;
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
    gst_message_parse_error(message, &rawError, nullptr);
  } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_WARNING) {
    gst_message_parse_warning(message, &rawError, nullptr);
  }
  const ErrorPtr error(rawError);
  return QString::fromUtf8(error ? error->message : "unknown error");
}

}  // namespace belvane::gst
