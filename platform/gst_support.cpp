/*
 * Holds the small GStreamer helpers the players share: Release frees each kind of GStreamer or
 * GLib pointer with its matching call, so the Ptr aliases own what the library hands over.
 * launch() turns a gst-launch description into an owned pipeline, and launchDecoding() builds on
 * it for a decoder that feeds an appsink. fileUri() checks the file's look before GStreamer opens
 * it, and messageText() reads the text of an error or warning.
 */
#include "platform/gst_support.h"

#include <gst/gst.h>

#include <QFile>

namespace belvane::gst {

void Release::operator()(GstElement* element) const { gst_object_unref(element); }
void Release::operator()(GstBus* bus) const { gst_object_unref(bus); }
void Release::operator()(GstMessage* message) const { gst_message_unref(message); }
void Release::operator()(GError* error) const { g_error_free(error); }
void Release::operator()(char* text) const { g_free(text); }

bool haveElement(const char* factory) {
  // A found factory comes back with a reference, dropped at once, since only its presence is
  // reported.
  GstElementFactory* found = gst_element_factory_find(factory);
  if (found) gst_object_unref(found);
  return found != nullptr;
}

ElementPtr launch(const QByteArray& description, QString* error) {
  GError* rawError = nullptr;
  GstElement* pipeline = gst_parse_launch(description.constData(), &rawError);
  const ErrorPtr parseError(rawError);
  // A pipeline returned together with an error counts as a failure; sinking the floating reference
  // lets the ElementPtr, or the unref below, own it.
  if (pipeline && !parseError) return ElementPtr(GST_ELEMENT(gst_object_ref_sink(pipeline)));
  if (error) *error = QString::fromUtf8(parseError ? parseError->message : "unknown error");
  if (pipeline) gst_object_unref(gst_object_ref_sink(pipeline));
  return nullptr;
}

ElementPtr launchDecoding(const QByteArray& uri, const QByteArray& caps, int queuedBuffers,
                          GstElement** samples, QString* error) {
  // The elements are named "decode" and "samples" so that they can be looked up once the pipeline
  // exists.
  ElementPtr pipeline = launch(QByteArrayLiteral("uridecodebin name=decode caps=audio/x-raw ! "
                                                 "audioconvert ! audioresample ! ") +
                                   caps + " ! appsink name=samples sync=false max-buffers=" +
                                   QByteArray::number(queuedBuffers),
                               error);
  if (!pipeline) return nullptr;
  *samples = gst_bin_get_by_name(GST_BIN(pipeline.get()), "samples");
  gst_object_unref(*samples);  // the pipeline holds it for as long as it lives
  GstElement* decode = gst_bin_get_by_name(GST_BIN(pipeline.get()), "decode");
  g_object_set(decode, "uri", uri.constData(), nullptr);
  gst_object_unref(decode);
  return pipeline;
}

QByteArray fileUri(const QString& path, QString* error, FileLook* seen) {
  const FileLook look = lookAtFile(path);
  if (seen) *seen = look;
  // These checks come before gst_filename_to_uri, so a stalled file system or a non-regular file
  // never reaches GStreamer.
  if (look.kind == FileLook::Kind::Stalled) {
    if (error) *error = QStringLiteral("the file system does not answer");
    return {};
  }
  if (look.kind == FileLook::Kind::Folder || look.kind == FileLook::Kind::Other) {
    if (error) *error = QStringLiteral("not a regular file (a folder, pipe, device or socket)");
    return {};
  }
  GError* rawError = nullptr;
  const CharPtr uri(gst_filename_to_uri(QFile::encodeName(path).constData(), &rawError));
  const ErrorPtr uriError(rawError);
  if (!uri) {
    if (error) *error = QString::fromUtf8(uriError ? uriError->message : "invalid file name");
    return {};
  }
  QByteArray result(uri.get());
  const QByteArray& head = look.head;
  if (head.size() == 12 && head.startsWith("FORM") &&
      (head.mid(8) == "AIFF" || head.mid(8) == "AIFC")) {
    result.prepend("push");
  }
  return result;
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
