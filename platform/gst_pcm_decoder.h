#pragma once

#include <QString>
#include <mutex>

#include "platform/gst_support.h"
#include "zones/pcm_source.h"

typedef struct _GstSample GstSample;

namespace belvane {

/// A sound file decoded at once into a bounded queue of a zone's samples
/// (16-bit stereo at 48 kHz), read out without waiting by whoever sends
/// them on. Memory stays bounded however long the file; the decoder keeps
/// the queue filled while it is read.
class GstPcmDecoder final : public PcmSource {
 public:
  explicit GstPcmDecoder(const QString& path);
  ~GstPcmDecoder() override;
  GstPcmDecoder(const GstPcmDecoder&) = delete;
  GstPcmDecoder& operator=(const GstPcmDecoder&) = delete;

  qsizetype read(char* out, qsizetype size) override;
  bool atEnd() const override;
  bool ready() override;
  QString error() const override;

 private:
  void fail(const QString& why);

  QString m_path;
  gst::ElementPtr m_pipeline;
  GstElement* m_samples = nullptr;  // the pipeline's appsink, owned by it
  GstSample* m_pending = nullptr;   // a sample read in part
  qsizetype m_pendingOffset = 0;
  mutable std::mutex m_errorMutex;
  QString m_error;
};

}  // namespace belvane
