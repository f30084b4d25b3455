#pragma once

#include <QList>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "zones/pcm_source.h"

namespace belvane {

/// Feeds a Snapcast server's pipe source from a thread of its own: silence
/// between sounds, so that the server's timeline never breaks (a pipe that
/// goes quiet for a few seconds and resumes plays garbled), and each sound
/// placed in the stream at the frame the server reaches at a given moment.
///
/// The server reads its pipe at the pace of its clock. The writer keeps
/// about `leadMs` of sound waiting in the pipe, no more, so that the server
/// never runs dry and the moment it reaches each frame can be told from the
/// pipe's fill. A server that goes away costs the writer its pipe; it waits
/// for the next reader and goes on.
class ZonePipeWriter {
 public:
  using Clock = std::chrono::steady_clock;
  /// Called on the writer's thread. `finished`: the last frame of sound `id`
  /// is reached by the server at `lastFrameAt`. `failed`: nothing more of
  /// sound `id` will be sent, and why.
  struct Events {
    std::function<void(int id, Clock::time_point lastFrameAt)> finished;
    std::function<void(int id, const QString& why)> failed;
  };

  ZonePipeWriter(QString fifoPath, Events events, int leadMs = 150);
  ~ZonePipeWriter();
  ZonePipeWriter(const ZonePipeWriter&) = delete;
  ZonePipeWriter& operator=(const ZonePipeWriter&) = delete;

  /// Plays `sound` from the frame the server reaches at `firstFrameAt`:
  /// the sound playing until then goes on up to that frame, so that one
  /// item can follow another to the frame. A moment already past starts it
  /// at once, or drops it (as failed) when it is more than kLatestStartMs
  /// past. Sounds wait for their moments in turn. The sound ends at the
  /// frame the server reaches at `cutAt`, if it lasts that long.
  void play(int id, std::unique_ptr<PcmSource> sound, Clock::time_point firstFrameAt,
            Clock::time_point cutAt = Clock::time_point::max());
  /// Drops sound `id`, waiting or playing, without an event.
  void stop(int id);
  /// A server has the pipe open and reads it.
  bool serverReading() const { return m_reading.load(); }
  /// When the server will reach the next frame to be written, as measured
  /// from the pipe's fill; nullopt while no server reads.
  std::optional<Clock::time_point> nextFrameAt() const;

  static constexpr int kLatestStartMs = 1000;

 private:
  struct Sound {
    int id = 0;
    std::unique_ptr<PcmSource> source;
    Clock::time_point firstFrameAt;
    Clock::time_point cutAt;
    bool underrunLogged = false;
  };

  void run();
  int openPipe();
  bool feed(int fd);
  void takeRequests();
  bool shouldHold(Clock::time_point blockAt);
  qsizetype composeBlock(char* block, Clock::time_point blockAt);
  qsizetype fillFrom(Sound& sound, char* block, qsizetype offset, Clock::time_point blockAt);
  void noteFill(Clock::time_point now, qint64 waitingBytes);

  const QString m_path;
  const Events m_events;
  const int m_leadMs;
  std::atomic<bool> m_stopping{false};
  std::atomic<bool> m_reading{false};
  mutable std::mutex m_mutex;
  std::vector<Sound> m_handedOver;  // by play(), taken by the thread
  QList<int> m_stopsAsked;
  // The thread's own: what plays, and what waits for its frame.
  std::optional<Sound> m_current;
  std::vector<Sound> m_waiting;  // earliest first
  Clock::time_point m_lastEndAt;
  bool m_holding = false;
  // Where the server stands: the moment it reaches frame 0 of this opening
  // of the pipe, smoothed over the sawtooth of its chunked reads.
  std::optional<double> m_frameZeroAtNs;
  qint64 m_framesWritten = 0;
  Clock::time_point m_openedAt;
  std::thread m_thread;
};

}  // namespace belvane
