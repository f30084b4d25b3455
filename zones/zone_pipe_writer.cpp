#include "zones/zone_pipe_writer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QLoggingCategory>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>

Q_DECLARE_LOGGING_CATEGORY(lcZones)

namespace belvane {

namespace {

constexpr int kBlockFrames = PcmSource::kRate / 100;  // 10 ms
constexpr int kBlockBytes = kBlockFrames * PcmSource::kBytesPerFrame;
// Looked at every 10 to 20 ms, topped up to the lead each time: the lead
// outlasts a few missed looks on a busy machine, and an idle broadcaster
// wakes only so often for each zone. The looks fall at random against the
// server's chunked reads, so that their mean is not biased by one phase.
constexpr auto kPollInterval = std::chrono::milliseconds(10);
// While a sound's first samples are being decoded, or a sound has just ended
// and what follows it in the item may come at once, the pipe is only kept
// this full, looked at this often: what comes is then written right after
// what was, without silence put in between.
constexpr int kHoldFillMs = 30;
constexpr auto kHoldPollInterval = std::chrono::milliseconds(5);
constexpr auto kFollowUpWait = std::chrono::milliseconds(150);
// A pipe that is not there yet is looked for again this often: the server
// makes it when it starts.
constexpr auto kMissingPipeRetry = std::chrono::seconds(1);
// The server's reads come in chunks, so one look at the fill is off by up
// to a chunk; the mean of many is as steady as the server's clock.
constexpr double kFillSmoothing = 0.05;
constexpr double kNsPerFrame = 1e9 / PcmSource::kRate;

double nanoseconds(ZonePipeWriter::Clock::time_point at) {
  return double(
      std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count());
}

ZonePipeWriter::Clock::time_point timePoint(double ns) {
  return ZonePipeWriter::Clock::time_point(
      std::chrono::duration_cast<ZonePipeWriter::Clock::duration>(
          std::chrono::nanoseconds(qint64(ns))));
}

// When the server reaches the frame `byteOffset` bytes into a block.
ZonePipeWriter::Clock::time_point frameAt(ZonePipeWriter::Clock::time_point blockAt,
                                          qsizetype byteOffset) {
  const double ns = double(byteOffset / PcmSource::kBytesPerFrame) * kNsPerFrame;
  return blockAt + std::chrono::duration_cast<ZonePipeWriter::Clock::duration>(
                       std::chrono::nanoseconds(qint64(ns)));
}

bool writeAll(int fd, const char* data, qsizetype size) {
  qsizetype done = 0;
  while (done < size) {
    const ssize_t written = ::write(fd, data + done, size_t(size - done));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += written;
  }
  return true;
}

}  // namespace

ZonePipeWriter::ZonePipeWriter(QString fifoPath, Events events, int leadMs)
    : m_path(std::move(fifoPath)),
      m_events(std::move(events)),
      m_leadMs(leadMs),
      m_thread([this] { run(); }) {}

ZonePipeWriter::~ZonePipeWriter() {
  m_stopping = true;
  // The thread may sit in open() until somebody reads the pipe: be that
  // somebody until it has left.
  const QByteArray path = QFile::encodeName(m_path);
  const int reader = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  m_thread.join();
  if (reader >= 0) ::close(reader);
}

void ZonePipeWriter::play(int id, std::unique_ptr<PcmSource> sound, Clock::time_point firstFrameAt,
                          Clock::time_point cutAt) {
  std::lock_guard lock(m_mutex);
  m_handedOver.push_back(Sound{id, std::move(sound), firstFrameAt, cutAt});
}

void ZonePipeWriter::stop(int id) {
  std::lock_guard lock(m_mutex);
  m_stopsAsked.append(id);
}

std::optional<ZonePipeWriter::Clock::time_point> ZonePipeWriter::nextFrameAt() const {
  std::lock_guard lock(m_mutex);
  if (!m_reading || !m_frameZeroAtNs) return std::nullopt;
  return timePoint(*m_frameZeroAtNs + double(m_framesWritten) * kNsPerFrame);
}

void ZonePipeWriter::run() {
  // A server that goes away must cost this pipe its writer, not the whole
  // program: write() then fails with EPIPE instead.
  sigset_t pipeSignal;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);

  while (!m_stopping) {
    const int fd = openPipe();
    if (fd < 0) break;
    {
      std::lock_guard lock(m_mutex);
      m_framesWritten = 0;
      m_frameZeroAtNs.reset();
    }
    m_reading = true;
    qCInfo(lcZones).noquote() << "the Snapcast server reads" << m_path;
    std::minstd_rand jitter(std::random_device{}());
    while (!m_stopping && feed(fd)) {
      std::this_thread::sleep_for(m_holding ? kHoldPollInterval
                                            : kPollInterval +
                                                  std::chrono::microseconds(jitter() % 10000));
    }
    m_reading = false;
    ::close(fd);
    if (m_stopping) break;
    qCWarning(lcZones).noquote() << "the Snapcast server stopped reading" << m_path;
    takeRequests();
    const QString why = QStringLiteral("the Snapcast server stopped reading %1").arg(m_path);
    if (m_current && m_events.failed) m_events.failed(m_current->id, why);
    m_current.reset();
    for (const Sound& sound : std::exchange(m_waiting, {})) {
      if (m_events.failed) m_events.failed(sound.id, why);
    }
  }
}

int ZonePipeWriter::openPipe() {
  const QByteArray path = QFile::encodeName(m_path);
  bool complained = false;
  while (!m_stopping) {
    struct stat seen {};
    if (::stat(path.constData(), &seen) == 0 && S_ISFIFO(seen.st_mode)) {
      // Blocks until the server opens the pipe for reading.
      const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
      struct stat opened {};
      if (fd >= 0 && ::fstat(fd, &opened) == 0 && S_ISFIFO(opened.st_mode) && !m_stopping)
        return fd;
      if (fd >= 0) ::close(fd);
      if (m_stopping) break;
    } else if (!complained) {
      // Never write into anything else: a regular file would fill the disk.
      qCWarning(lcZones).noquote() << m_path << "is not a named pipe (yet): waiting for it";
      complained = true;
    }
    for (auto waited = Clock::duration::zero(); waited < kMissingPipeRetry && !m_stopping;
         waited += kPollInterval * 10)
      std::this_thread::sleep_for(kPollInterval * 10);
  }
  return -1;
}

void ZonePipeWriter::noteFill(Clock::time_point now, qint64 waitingBytes) {
  std::lock_guard lock(m_mutex);
  const double framesReached =
      double(m_framesWritten) - double(waitingBytes) / PcmSource::kBytesPerFrame;
  const double frameZeroAt = nanoseconds(now) - framesReached * kNsPerFrame;
  if (!m_frameZeroAtNs)
    m_frameZeroAtNs = frameZeroAt;
  else
    *m_frameZeroAtNs += kFillSmoothing * (frameZeroAt - *m_frameZeroAtNs);
}

bool ZonePipeWriter::feed(int fd) {
  // A reader gone is told by the pipe at once, not only by the next write,
  // which a full pipe would put off.
  pollfd state{fd, POLLOUT, 0};
  if (::poll(&state, 1, 0) < 0 || (state.revents & (POLLERR | POLLHUP | POLLNVAL))) return false;
  int waiting = 0;
  if (::ioctl(fd, FIONREAD, &waiting) != 0) return false;
  noteFill(Clock::now(), waiting);
  const int leadBytes = PcmSource::kRate * PcmSource::kBytesPerFrame * m_leadMs / 1000;
  const int holdBytes = PcmSource::kRate * PcmSource::kBytesPerFrame * kHoldFillMs / 1000;
  char block[kBlockBytes];
  for (;;) {
    Clock::time_point blockAt;
    {
      std::lock_guard lock(m_mutex);
      blockAt = timePoint(*m_frameZeroAtNs + double(m_framesWritten) * kNsPerFrame);
    }
    takeRequests();
    m_holding = shouldHold(blockAt);
    if (waiting >= (m_holding ? holdBytes : leadBytes)) break;
    const qsizetype bytes = composeBlock(block, blockAt);
    if (!writeAll(fd, block, bytes)) return false;
    std::lock_guard lock(m_mutex);
    m_framesWritten += bytes / PcmSource::kBytesPerFrame;
    waiting += int(bytes);
  }
  return true;
}

bool ZonePipeWriter::shouldHold(Clock::time_point blockAt) {
  if (!m_waiting.empty() &&
      m_waiting.front().firstFrameAt < blockAt + std::chrono::milliseconds(10))
    return !m_waiting.front().source->ready();
  if (m_current) return !m_current->source->ready();
  return m_waiting.empty() && Clock::now() - m_lastEndAt < kFollowUpWait;
}

void ZonePipeWriter::takeRequests() {
  std::vector<Sound> handedOver;
  QList<int> stops;
  {
    std::lock_guard lock(m_mutex);
    handedOver = std::exchange(m_handedOver, {});
    stops = std::exchange(m_stopsAsked, {});
  }
  for (Sound& sound : handedOver) m_waiting.push_back(std::move(sound));
  for (const int id : stops) {
    if (m_current && m_current->id == id) m_current.reset();
    std::erase_if(m_waiting, [id](const Sound& sound) { return sound.id == id; });
  }
  std::stable_sort(m_waiting.begin(), m_waiting.end(),
                   [](const Sound& a, const Sound& b) { return a.firstFrameAt < b.firstFrameAt; });
}

// Returns how much of the block is to be written.
qsizetype ZonePipeWriter::composeBlock(char* block, Clock::time_point blockAt) {
  std::memset(block, 0, kBlockBytes);
  qsizetype waitingFrom = kBlockBytes;
  if (!m_waiting.empty()) {
    const auto early = std::chrono::duration_cast<std::chrono::nanoseconds>(
        m_waiting.front().firstFrameAt - blockAt);
    const qint64 framesAhead = qint64(double(early.count()) / kNsPerFrame);
    if (early < -std::chrono::milliseconds(kLatestStartMs)) {
      const qint64 lateMs = -std::chrono::duration_cast<std::chrono::milliseconds>(early).count();
      if (m_events.failed)
        m_events.failed(m_waiting.front().id,
                        QStringLiteral("it reached the Snapcast server %1 ms late").arg(lateMs));
      m_waiting.erase(m_waiting.begin());
    } else if (framesAhead < kBlockFrames) {
      waitingFrom = std::max<qint64>(framesAhead, 0) * PcmSource::kBytesPerFrame;
    }
  }
  const bool hadCurrent = m_current.has_value();
  const qsizetype currentTo = m_current ? fillFrom(*m_current, block, 0, blockAt) : 0;
  if (waitingFrom >= kBlockBytes) {
    // A sound that ended here and has nothing after it yet: the stream stops
    // where it did, so that what follows in the item goes right after it.
    return hadCurrent && !m_current ? currentTo : kBlockBytes;
  }
  // The sound that waited takes over at its frame, over whatever played.
  std::memset(block + waitingFrom, 0, size_t(std::max<qsizetype>(currentTo - waitingFrom, 0)));
  if (m_current && m_events.finished)
    m_events.finished(m_current->id, frameAt(blockAt, waitingFrom));
  m_current = std::move(m_waiting.front());
  m_waiting.erase(m_waiting.begin());
  fillFrom(*m_current, block, waitingFrom, blockAt);
  return kBlockBytes;
}

// Returns where the sound's samples end in the block.
qsizetype ZonePipeWriter::fillFrom(Sound& sound, char* block, qsizetype offset,
                                   Clock::time_point blockAt) {
  qsizetype end = kBlockBytes;
  if (sound.cutAt != Clock::time_point::max()) {
    const double framesToCut =
        double(
            std::chrono::duration_cast<std::chrono::nanoseconds>(sound.cutAt - blockAt).count()) /
        kNsPerFrame;
    end = std::clamp<qsizetype>(qsizetype(std::max(framesToCut, 0.0)) * PcmSource::kBytesPerFrame,
                                offset, kBlockBytes);
  }
  while (offset < end) {
    const qsizetype got = sound.source->read(block + offset, end - offset);
    if (got <= 0) break;
    offset += got;
  }
  const int id = sound.id;
  if (end < kBlockBytes && offset >= end) {
    m_current.reset();
    m_lastEndAt = Clock::now();
    if (m_events.finished) m_events.finished(id, frameAt(blockAt, offset));
    return offset;
  }
  if (offset >= kBlockBytes) return offset;
  const QString error = sound.source->error();
  if (!error.isEmpty()) {
    m_current.reset();
    if (m_events.failed) m_events.failed(id, error);
  } else if (sound.source->atEnd()) {
    m_current.reset();
    m_lastEndAt = Clock::now();
    if (m_events.finished) m_events.finished(id, frameAt(blockAt, offset));
  } else if (!std::exchange(sound.underrunLogged, true)) {
    // Played on with a gap rather than late: the next bells keep their time.
    qCWarning(lcZones).noquote() << "the sound for" << m_path << "was not decoded in time: a gap";
  }
  return offset;
}

}  // namespace belvane
