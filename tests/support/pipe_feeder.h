#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace belvane::test {

/// Feeds a snapserver pipe source from a thread of its own with 16-bit,
/// 48 kHz stereo samples: silence, or the sound handed to play().
///
/// snapserver reads its pipe at the pace of the clock and pads a read that
/// finds the pipe short with silence, which delays everything after it. The
/// feeder therefore keeps about `leadMs` of sound waiting in the pipe, no
/// more, so that the server never runs dry and the delay the pipe adds stays
/// known. When the server goes away the feeder waits for the next one and goes
/// on feeding it.
class PipeFeeder {
 public:
  static constexpr int kRate = 48000;
  static constexpr int kBytesPerFrame = 4;
  using Clock = std::chrono::steady_clock;

  explicit PipeFeeder(QString fifoPath, int leadMs = 60);
  ~PipeFeeder();
  PipeFeeder(const PipeFeeder&) = delete;
  PipeFeeder& operator=(const PipeFeeder&) = delete;

  /// Waits until a server reads the pipe and the lead is in it; false on timeout.
  bool waitUntilFeeding(int timeoutMs);
  /// Queues `samples` to follow what is already queued.
  void play(const QByteArray& samples);
  /// Whether the gaps between sounds are fed with silence (at first) or
  /// left empty, as by a writer that writes only while it has sound.
  void setFeedingSilence(bool feeding) { m_feedingSilence = feeding; }
  /// When the first sample of the last play() went into the pipe, and how
  /// much sound (in ms) was waiting in front of it; nullopt until it went in.
  struct Written {
    Clock::time_point at;
    double aheadMs = 0;
  };
  std::optional<Written> lastPlayWritten() const;
  int leadMs() const { return m_leadMs; }

  /// `durationMs` of a sine tone as 16-bit stereo samples at the feeder's rate.
  static QByteArray sineTone(double frequencyHz, int durationMs, double amplitude = 0.5);

 private:
  void run();
  int openPipe();
  bool feedOnce(int fd);

  const QString m_path;
  const int m_leadMs;
  std::atomic<bool> m_stopping{false};
  std::atomic<bool> m_feedingSilence{true};
  mutable std::mutex m_mutex;
  std::condition_variable m_fed;
  bool m_leadReached = false;
  QByteArray m_queue;
  bool m_playPending = false;
  std::optional<Written> m_lastPlay;
  std::thread m_thread;
};

}  // namespace belvane::test
