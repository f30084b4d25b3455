/*
 * Decodes a file into 48 kHz 16-bit stereo samples held in a bounded appsink queue that a reader
 * drains without blocking. Bus errors are caught by a synchronous handler on GStreamer's threads
 * and stored under a mutex. read() and ready() share one partly consumed sample and its offset, so
 * a buffer larger than a request is handed out over several calls.
 */
#include "platform/gst_pcm_decoder.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>

#include <QLoggingCategory>
#include <cstring>

#include "platform/gst_init.h"

Q_DECLARE_LOGGING_CATEGORY(lcPlayer)

namespace belvane {

namespace {

// Snapcast's default sample format, which a zone's pipe source expects.
constexpr char kZoneCaps[] = "audio/x-raw,format=S16LE,layout=interleaved,rate=48000,channels=2";
// About 1.5 s at typical decoder buffer sizes, as for the local card.
constexpr int kQueuedBuffers = 64;

}  // namespace

GstPcmDecoder::GstPcmDecoder(const QString& path) : m_path(path) {
  if (!ensureGstInitialised()) {
    fail(QStringLiteral("GStreamer could not be started"));
    return;
  }
  QString error;
  const QByteArray uri = gst::fileUri(path, &error);
  GstElement* samples = nullptr;
  if (!uri.isEmpty())
    m_pipeline = gst::launchDecoding(uri, kZoneCaps, kQueuedBuffers, &samples, &error);
  if (!m_pipeline) {
    fail(QStringLiteral("%1 cannot be decoded: %2").arg(path, error));
    return;
  }
  m_samples = samples;
  GstElement* pipeline = m_pipeline.get();
  // Nobody reads the pipeline's bus: errors are noted as they are posted.
  const gst::BusPtr bus(gst_element_get_bus(pipeline));
  gst_bus_set_sync_handler(
      bus.get(),
      [](GstBus*, GstMessage* message, gpointer self) {
        if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
          auto* decoder = static_cast<GstPcmDecoder*>(self);
          decoder->fail(QStringLiteral("%1 cannot be decoded: %2")
                            .arg(decoder->m_path, gst::messageText(message)));
        }
        // Returning DROP leaves the handler to release the message itself.
        gst_message_unref(message);
        return GST_BUS_DROP;
      },
      this, nullptr);
  if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE)
    fail(QStringLiteral("%1 cannot be decoded").arg(path));
}

GstPcmDecoder::~GstPcmDecoder() {
  // The partly read sample holds its own reference and is released apart from the pipeline.
  if (m_pending) gst_sample_unref(m_pending);
  if (!m_pipeline) return;
  gst_element_set_state(m_pipeline.get(), GST_STATE_NULL);
  const gst::BusPtr bus(gst_element_get_bus(m_pipeline.get()));
  gst_bus_set_sync_handler(bus.get(), nullptr, nullptr, nullptr);
}

void GstPcmDecoder::fail(const QString& why) {
  qCWarning(lcPlayer).noquote() << why;
  std::lock_guard lock(m_errorMutex);
  // Only the first failure is kept, so a later error does not replace the cause.
  if (m_error.isEmpty()) m_error = why;
}

QString GstPcmDecoder::error() const {
  std::lock_guard lock(m_errorMutex);
  return m_error;
}

qsizetype GstPcmDecoder::read(char* out, qsizetype size) {
  if (!m_samples) return 0;
  // Rounding down to whole frames means a frame is never split between calls: were frames 4 bytes,
  // a request of 10 would read at most 8.
  size -= size % kBytesPerFrame;
  qsizetype done = 0;
  while (done < size) {
    if (!m_pending) {
      // A zero timeout only polls, so an empty queue ends the loop and read returns fewer bytes
      // than asked, possibly none.
      m_pending = gst_app_sink_try_pull_sample(GST_APP_SINK(m_samples), 0);
      m_pendingOffset = 0;
      if (!m_pending) break;
    }
    GstBuffer* buffer = gst_sample_get_buffer(m_pending);
    const qsizetype available = qsizetype(gst_buffer_get_size(buffer)) - m_pendingOffset;
    const qsizetype taken = std::min(available, size - done);
    gst_buffer_extract(buffer, gsize(m_pendingOffset), out + done, gsize(taken));
    done += taken;
    m_pendingOffset += taken;
    if (m_pendingOffset >= qsizetype(gst_buffer_get_size(buffer))) {
      gst_sample_unref(m_pending);
      m_pending = nullptr;
    }
  }
  return done;
}

bool GstPcmDecoder::ready() {
  if (!m_samples) return true;
  if (!m_pending) {
    m_pending = gst_app_sink_try_pull_sample(GST_APP_SINK(m_samples), 0);
    m_pendingOffset = 0;
  }
  // True when a read would not just wait: a sample is held, the stream has ended, or decoding
  // failed.
  return m_pending || atEnd() || !error().isEmpty();
}

bool GstPcmDecoder::atEnd() const {
  // The end counts only once the held sample is used up and the appsink has reached end of stream.
  return !m_pending && m_samples && gst_app_sink_is_eos(GST_APP_SINK(m_samples));
}

}  // namespace belvane
