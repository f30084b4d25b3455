#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

#include "core/file_look.h"

typedef struct _GError GError;
typedef struct _GstBus GstBus;
typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;

namespace belvane::gst {

/// Releases whatever GStreamer or GLib handed over.
struct Release {
  void operator()(GstElement* element) const;
  void operator()(GstBus* bus) const;
  void operator()(GstMessage* message) const;
  void operator()(GError* error) const;
  void operator()(char* text) const;  // g_free
};
using ElementPtr = std::unique_ptr<GstElement, Release>;
using BusPtr = std::unique_ptr<GstBus, Release>;
using MessagePtr = std::unique_ptr<GstMessage, Release>;
using ErrorPtr = std::unique_ptr<GError, Release>;
using CharPtr = std::unique_ptr<char, Release>;

/// Whether an element of that factory is installed.
bool haveElement(const char* factory);

/// A pipeline built from a gst-launch description, owned by the caller; null,
/// with GStreamer's reason in `error`, when it cannot be made.
ElementPtr launch(const QByteArray& description, QString* error);

/// A pipeline that decodes the file at `uri` into samples of `caps`, at
/// most `queuedBuffers` of them waiting in its appsink, whose pointer (held
/// by the pipeline) goes to `samples`; not yet started. Null, with the
/// reason in `error`, when it cannot be made.
ElementPtr launchDecoding(const QByteArray& uri, const QByteArray& caps, int queuedBuffers,
                          GstElement** samples, QString* error);

/// The URI that GStreamer should read `path` through; empty, with the reason
/// in `error`, when the name cannot be one, names something other than a
/// regular file (whose opening could block for good) or lies on a file system
/// that does not answer. What the look at the file found goes to `seen`.
/// AIFF files are read in push mode: aiffparse in pull mode now and then
/// starts pushing from its own thread before decodebin has linked it, and the
/// file then never starts, silently.
QByteArray fileUri(const QString& path, QString* error, FileLook* seen = nullptr);

/// The text of an error or warning message.
QString messageText(GstMessage* message);

}  // namespace belvane::gst
