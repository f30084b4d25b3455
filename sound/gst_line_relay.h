#pragma once

#include <QString>
#include <memory>

#include "platform/gst_support.h"
#include "sound/mixer_module.h"

typedef struct _GstBus GstBus;
typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;

namespace belvane {

/// The default capture source played to the default output through
/// GStreamer. The path runs from the first switch on and stays running,
/// silenced while not heard, so that switching it is immediate; a capture
/// that first has to reach the sound server would take far longer.
class GstLineRelay final : public LineRelay {
 public:
  /// `source` and `sink` are gst-launch descriptions; empty means the
  /// sound server's default input and output.
  explicit GstLineRelay(QString source = {}, QString sink = {});
  ~GstLineRelay() override;

  void setHeard(bool heard) override;
  bool isHeard() const override { return m_heard; }
  /// Whether the path is built and set running.
  bool isReady() const { return m_pipeline != nullptr; }

 private:
  static int onBusMessage(GstBus* bus, GstMessage* message, void* self);
  void handleBusMessage(GstMessage* message);
  bool ensurePipeline();
  void tearDown();

  QString m_source;
  QString m_sink;
  gst::ElementPtr m_pipeline;
  GstElement* m_gate = nullptr;  // owned by m_pipeline
  bool m_heard = false;
  bool m_failed = false;
};

}  // namespace belvane
