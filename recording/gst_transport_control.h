#pragma once

#include <QTemporaryDir>
#include <memory>

#include "platform/gst_support.h"
#include "recording/transport_control.h"
#include "recording/wav_format.h"

typedef struct _GstBus GstBus;
typedef struct _GstElement GstElement;
typedef struct _GstMessage GstMessage;

namespace belvane {

/// The transport over GStreamer: a capture of the default input, converted
/// to the open file's format and written by wavenc into a take in a private
/// temporary folder; playback through playbin. Save copies the take over the
/// open file. Everything runs on the caller's thread and event loop; only
/// stopping a recording waits, briefly, for wavenc to finish the file.
class GstTransportControl final : public TransportControl {
  Q_OBJECT
 public:
  /// `source` and `sink` are gst-launch descriptions of the input and the
  /// output; empty means the sound server's defaults.
  explicit GstTransportControl(QString source = {}, QString sink = {}, QObject* parent = nullptr);
  ~GstTransportControl() override;

  bool open(const QString& path) override;
  void close() override;
  bool save() override;
  void record() override;
  void play() override;
  void pause() override;
  void stop() override;

  Mode mode() const override { return m_mode; }
  bool pausedRecording() const override { return m_mode == Mode::Paused && m_capture; }
  qint64 positionMs() const override;
  qint64 lengthMs() const override;
  double level() const override { return m_level; }

  /// Longest wait for wavenc to finish a take when recording stops.
  static constexpr int kStopTimeoutMs = 2000;

 private:
  using ElementPtr = gst::ElementPtr;

  static int onBusMessage(GstBus* bus, GstMessage* message, void* self);
  void handleBusMessage(GstMessage* message);
  ElementPtr makePipeline(const QByteArray& description);
  void startRecording();
  void finishRecording();
  void adoptTake();
  void startPlayback();
  void endPlayback();
  void release(ElementPtr& pipeline);
  void setMode(Mode mode);
  void report(const QString& message);

  QString m_source;
  QString m_sink;
  QString m_file;
  WavFormat m_format;
  QTemporaryDir m_scratch;
  QString m_recording;  // the take being recorded
  QString m_take;       // the finished take not yet saved, or empty
  qint64 m_takeMs = 0;
  int m_takeCount = 0;

  ElementPtr m_capture;
  ElementPtr m_playback;
  Mode m_mode = Mode::Closed;
  qint64 m_recordedMs = 0;
  bool m_captureStarted = false;  // the source has delivered sound
  double m_level = 0;
};

}  // namespace belvane
