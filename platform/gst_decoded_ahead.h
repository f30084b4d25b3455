#pragma once

#include <QString>
#include <atomic>
#include <functional>
#include <memory>

#include "platform/gst_support.h"

typedef struct _GstBus GstBus;
typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;

namespace belvane {

/// One sound file decoded ahead of its start into a bounded queue of
/// samples, so that starting it at its second only opens the sound output:
/// a MIDI synthesiser loading its soundfont, a decoder finding its way into
/// a file, all of that has been done before. The decoder keeps the queue
/// filled while the file plays; memory stays bounded however long the file.
class GstDecodedAhead {
 public:
  /// Configures each element the decoder creates; runs on GStreamer's
  /// streaming threads.
  using Configure = std::function<void(GstElement*)>;
  /// A message from the output (end of stream, errors), on the event loop.
  using OutputMessage = std::function<void(GstMessage*)>;

  /// Starts decoding `path` at once. `audioSink` is a gst-launch description
  /// of the output, empty for the system's default.
  GstDecodedAhead(const QString& path, const QString& audioSink, const Configure& configure);
  ~GstDecodedAhead();
  GstDecodedAhead(const GstDecodedAhead&) = delete;
  GstDecodedAhead& operator=(const GstDecodedAhead&) = delete;

  const QString& path() const { return m_path; }
  /// The file is still the one that was decoded: not replaced, not written
  /// to since (an announcement recorded again under the same name must not
  /// play its old take).
  bool fileUnchanged() const;
  /// The decoder could not be built or has stopped with an error.
  bool failed() const { return m_failed.load(); }

  /// Opens the output and plays: the sound server's device named `device`,
  /// or its default output when that is empty (an `audioSink` given at
  /// construction is used whatever the device). False, with the reason, when
  /// the output cannot be opened; the decoding is then of no more use.
  bool start(const OutputMessage& onOutputMessage, const QString& device, QString* error);

 private:
  static int onOutputBus(GstBus* bus, GstMessage* message, void* self);
  static void onNeedData(GstElement* appsrc, unsigned length, void* self);
  void feed(GstElement* appsrc);

  QString m_path;
  FileIdentity m_identity;
  QString m_audioSink;
  gst::ElementPtr m_decoder;
  GstElement* m_samples = nullptr;  // the decoder's appsink, owned by m_decoder
  gst::ElementPtr m_output;
  OutputMessage m_onOutputMessage;
  std::atomic<bool> m_failed{false};
  std::atomic<bool> m_stopping{false};
  long long m_firstPts = -1;  // touched by the output's streaming thread only
};

}  // namespace belvane
