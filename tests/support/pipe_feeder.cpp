/*
 * Runs a writer thread that keeps a named pipe topped up with 10 ms blocks of queued sound or
 * silence. The thread loops: openPipe blocks until a reader opens the pipe, feedOnce tops the pipe
 * up to the lead every 4 ms until a write fails or stopping is set, and then the loop waits for
 * the next reader. play() and lastPlayWritten() share the queue and the timing record with the
 * thread under m_mutex. waitUntilFeeding sleeps on m_fed until feedOnce first reaches the lead for
 * the current reader.
 */
#include "support/pipe_feeder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QFile>
#include <QtEndian>
#include <cerrno>
#include <cmath>
#include <numbers>

namespace belvane::test {

namespace {

// 48000 × 4 / 100 = 1920 bytes, which is 480 stereo frames.
constexpr int kBlockBytes = PipeFeeder::kRate * PipeFeeder::kBytesPerFrame / 100;  // 10 ms
constexpr auto kPollInterval = std::chrono::milliseconds(4);
constexpr auto kMissingPipeRetry = std::chrono::milliseconds(20);

double msOfBytes(int bytes) {
  return bytes * 1000.0 / (PipeFeeder::kRate * PipeFeeder::kBytesPerFrame);
}

bool writeAll(int fd, const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
    // An interrupted write is retried; any other failure, including EPIPE once the reader has
    // gone, returns false so the caller drops this descriptor.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += written;
  }
  return true;
}

}  // namespace

PipeFeeder::PipeFeeder(QString fifoPath, int leadMs)
    : m_path(std::move(fifoPath)), m_leadMs(leadMs), m_thread([this] { run(); }) {}

PipeFeeder::~PipeFeeder() {
  m_stopping = true;
  // The thread may sit in open() until somebody reads the pipe: be that
  // somebody until it has left.
  const QByteArray path = QFile::encodeName(m_path);
  // A non-blocking read open succeeds without a writer and releases a writer blocked in open(); it
  // stays open until the thread has joined.
  const int reader = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  m_thread.join();
  if (reader >= 0) ::close(reader);
}

void PipeFeeder::run() {
  // A server that goes away must cost this pipe its writer, not the whole
  // test program: write() then fails with EPIPE instead.
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

  while (!m_stopping) {
    const int fd = openPipe();
    // openPipe returns -1 only when stopping.
    if (fd < 0) break;
    while (!m_stopping && feedOnce(fd)) std::this_thread::sleep_for(kPollInterval);
    ::close(fd);
    std::lock_guard lock(m_mutex);
    // Cleared so that waitUntilFeeding waits again for the next reader to get its lead.
    m_leadReached = false;
  }
}

int PipeFeeder::openPipe() {
  const QByteArray path = QFile::encodeName(m_path);
  while (!m_stopping) {
    // Blocks until the server opens the pipe for reading: it retries every
    // 100 ms while nobody writes.
    const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
      if (!m_stopping) return fd;
      ::close(fd);
      break;
    }
    // Other errors, such as a pipe not yet created, are retried after 20 ms.
    if (errno != EINTR) std::this_thread::sleep_for(kMissingPipeRetry);
  }
  return -1;
}

bool PipeFeeder::feedOnce(int fd) {
  int waiting = 0;
  // FIONREAD gives the bytes already waiting in the pipe. With the default 60 ms lead, leadBytes
  // is 48000 × 4 × 60 / 1000 = 11520, so an empty pipe gets six blocks.
  if (::ioctl(fd, FIONREAD, &waiting) != 0) return false;
  const int leadBytes = kRate * kBytesPerFrame * m_leadMs / 1000;
  while (waiting < leadBytes) {
    QByteArray block;
    bool startsPlay = false;
    {
      std::lock_guard lock(m_mutex);
      block = m_queue.left(kBlockBytes);
      m_queue.remove(0, block.size());
      // Only the first non-empty block after play() marks its start.
      startsPlay = m_playPending && !block.isEmpty();
      if (startsPlay) m_playPending = false;
    }
    // With silence feeding off and nothing queued, the pipe is left to drain.
    if (block.isEmpty() && !m_feedingSilence) break;
    // Pads the tail of a sound, or an empty block, with zero samples to a full block.
    block.append(QByteArray(kBlockBytes - block.size(), '\0'));
    const Clock::time_point at = Clock::now();
    if (!writeAll(fd, block)) return false;
    if (startsPlay) {
      std::lock_guard lock(m_mutex);
      // aheadMs is the sound in front of this block: 5760 waiting bytes give 30 ms.
      m_lastPlay = Written{at, msOfBytes(waiting)};
    }
    // Counted here rather than asked again, so each pass adds exactly what it wrote.
    waiting += kBlockBytes;
  }
  std::lock_guard lock(m_mutex);
  if (!m_leadReached) {
    m_leadReached = true;
    m_fed.notify_all();
  }
  return true;
}

bool PipeFeeder::waitUntilFeeding(int timeoutMs) {
  std::unique_lock lock(m_mutex);
  return m_fed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                        [this] { return m_leadReached; });
}

void PipeFeeder::play(const QByteArray& samples) {
  std::lock_guard lock(m_mutex);
  // Only whole frames are queued: 10 bytes become 8.
  m_queue.append(samples.left(samples.size() - samples.size() % kBytesPerFrame));
  m_playPending = true;
  // Cleared so lastPlayWritten reports nullopt until this sound's first block is written.
  m_lastPlay.reset();
}

std::optional<PipeFeeder::Written> PipeFeeder::lastPlayWritten() const {
  std::lock_guard lock(m_mutex);
  return m_lastPlay;
}

QByteArray PipeFeeder::sineTone(double frequencyHz, int durationMs, double amplitude) {
  // 500 ms at 48000 Hz gives 24000 frames of 4 bytes. The default amplitude 0.5 peaks at about
  // ±16384; each value is written to both channels.
  const int frames = kRate * durationMs / 1000;
  QByteArray samples(qsizetype(frames) * kBytesPerFrame, Qt::Uninitialized);
  auto* out = reinterpret_cast<uchar*>(samples.data());
  for (int frame = 0; frame < frames; ++frame) {
    const auto value = qint16(std::lround(
        amplitude * 32767.0 * std::sin(2.0 * std::numbers::pi * frequencyHz * frame / kRate)));
    qToLittleEndian(value, out + frame * kBytesPerFrame);
    qToLittleEndian(value, out + frame * kBytesPerFrame + 2);
  }
  return samples;
}

}  // namespace belvane::test
