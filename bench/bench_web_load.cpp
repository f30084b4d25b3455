// Whether a flood of requests at the web page delays a bell. The real
// scheduler, player and second ticker ring a short tone every four seconds
// on a private sound server, with the web page served over them as the
// program serves it; every /api/status crosses to the bells' thread. After
// a quiet stretch, a load generator on a thread of its own opens a new
// connection for every request, spread evenly: the page's status and plan,
// about one wrong password a second from a few made-up addresses
// (127.0.0.2 to .5, which the login delay tells apart), and a few uploads
// that declare 10 MB. The recorded sound gives each bell's onset after its
// due moment (the second after its start second, when the ticker starts
// it), before, under and after the load.
//
// What is recorded comes later than it sounded, by a delay of the
// recording's own, so each bell is also compared with a bare paplay of
// another pitch, started two and a half seconds after it by a thread of its
// own, half a second away from the password checks that start with the
// clock's seconds: the difference cancels that delay and keeps every
// hold-up of the bells' thread.
//
//   bench_web_load [seconds-of-load] [requests-per-second] [--check-in-process]
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>
#include <vector>

#include "bench/bench_figures.h"
#include "core/manual_sounds.h"
#include "core/scheduler.h"
#include "fakes/fake_broadcast_view.h"
#include "fakes/fake_mixer.h"
#include "platform/gst_player.h"
#include "platform/second_ticker.h"
#include "platform/system_clock.h"
#include "protection/password_store.h"
#include "support/pulse_rig.h"
#include "support/temp_program_folder.h"
#include "support/wav_clip.h"
#include "web/web_broadcast.h"
#include "web/web_server.h"

extern char** environ;

using namespace belvane;
using namespace belvane::test;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr int kSpacingSeconds = 4;
constexpr int kQuietItems = 8;
constexpr int kItemsAfterLoad = 2;
constexpr int kToneMs = 300;
constexpr double kBellHz = 880;
constexpr double kReferenceHz = 587;
constexpr double kLoud = 0.02;
constexpr int kWindowMs = 2;
// What the decoded-ahead output asks of the sound server, asked by the
// reference too: the monitor loses more of a new stream's start the deeper
// its buffer.
constexpr int kPlayerOutputLatencyMs = 500;
constexpr const char* kPassword = "bells-at-eight";
constexpr int kMadeUpPeers = 4;
constexpr int kOversizedPerSecond = 3;
constexpr qint64 kOversizedBytes = 10 * 1024 * 1024;
constexpr int kRequestTimeoutMs = 10000;

/// The broadcast as the page sees it, answered by the real scheduler on
/// the thread that rings the bells.
class SchedulerWebBroadcast final : public WebBroadcast {
 public:
  explicit SchedulerWebBroadcast(Scheduler& scheduler) : m_scheduler(scheduler) {}

  Status status() override {
    Status now;
    now.table = m_scheduler.tableStatus();
    if (const std::optional<ProgramItem> playing = m_scheduler.playingItem()) {
      now.playing = playing->title;
    } else {
      now.playing = m_scheduler.ringing();
    }
    if (const std::optional<Scheduler::Upcoming> next = m_scheduler.upcoming()) {
      now.nextTitle = next->item.title;
      now.nextStart = next->start;
    }
    now.outputState = QStringLiteral("available");
    now.noBroadcastToday = m_scheduler.noBroadcastToday();
    now.alarm = m_scheduler.alarm();
    return now;
  }
  QString ring(const QString& path) override {
    return m_scheduler.ringNow(path) ? QString() : QStringLiteral("the alarm sounds");
  }
  bool stop() override { return m_scheduler.stopNow(); }
  void startAlarm() override { m_scheduler.startAlarm(alarmSound(m_scheduler.programFolder())); }
  bool stopAlarm() override { return m_scheduler.stopAlarm(); }
  void daysOffChanged() override {}

 private:
  Scheduler& m_scheduler;
};

enum class RequestKind { Status, Plan, WrongLogin, Oversized };
constexpr std::array<RequestKind, 4> kKinds = {RequestKind::Status, RequestKind::Plan,
                                               RequestKind::WrongLogin, RequestKind::Oversized};

QString nameOf(RequestKind kind) {
  switch (kind) {
    case RequestKind::Status:
      return QStringLiteral("GET /api/status");
    case RequestKind::Plan:
      return QStringLiteral("GET /api/plan");
    case RequestKind::WrongLogin:
      return QStringLiteral("wrong password");
    case RequestKind::Oversized:
      return QStringLiteral("10 MB upload");
  }
  return {};
}

/// The request at place `place` of each second, spread evenly: one wrong
/// password at its start, the uploads at a sixth, a half and five sixths,
/// and status and plan in turn between them. The seconds are the clock's,
/// so a password check, the slowest thing the page does, meets the tick
/// that starts a bell whenever the login delay lets one through.
RequestKind kindAt(int place, int perSecond) {
  if (place == 0) return RequestKind::WrongLogin;
  for (int k = 0; k < kOversizedPerSecond && perSecond > 2 * kOversizedPerSecond; ++k) {
    if (place == (2 * k + 1) * perSecond / (2 * kOversizedPerSecond)) return RequestKind::Oversized;
  }
  return place % 2 == 0 ? RequestKind::Status : RequestKind::Plan;
}

QByteArray requestText(RequestKind kind, quint16 port, const QByteArray& cookie, qint64 serial) {
  const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(port) + "\r\n";
  const QByteArray session = "Cookie: " + cookie + "\r\n";
  switch (kind) {
    case RequestKind::Status:
      return "GET /api/status HTTP/1.1\r\n" + host + session + "\r\n";
    case RequestKind::Plan:
      return "GET /api/plan HTTP/1.1\r\n" + host + session + "\r\n";
    case RequestKind::WrongLogin: {
      const QByteArray body = "{\"password\":\"guess-" + QByteArray::number(serial) + "\"}";
      return "POST /api/login HTTP/1.1\r\n" + host +
             "Content-Type: application/json\r\nContent-Length: " +
             QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }
    case RequestKind::Oversized:
      return "POST /api/days-off/add HTTP/1.1\r\n" + host + session +
             "Content-Type: application/json\r\nContent-Length: " +
             QByteArray::number(kOversizedBytes) + "\r\n\r\n";
  }
  return {};
}

/// The status of a complete answer in `received`; 0 while it is incomplete
/// (or, once the connection has ended, when none came).
int completeAnswerStatus(const QByteArray& received) {
  const qsizetype headEnd = received.indexOf("\r\n\r\n");
  if (headEnd < 0 || !received.startsWith("HTTP/1.")) return 0;
  qint64 length = 0;
  for (const QByteArray& line : received.left(headEnd).split('\n')) {
    if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
  }
  if (received.size() < headEnd + 4 + length) return 0;
  return received.mid(9, 3).toInt();
}

int openConnection(quint16 port, const char* fromAddress) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (fromAddress) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, fromAddress, &local.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
  }
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(port);
  server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) < 0 &&
      errno != EINPROGRESS) {
    ::close(fd);
    return -1;
  }
  return fd;
}

/// One request, sent and read whole; for the login before the flood.
QByteArray exchange(quint16 port, const QByteArray& text) {
  const int fd = openConnection(port, nullptr);
  if (fd < 0) return {};
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  pollfd writable{fd, POLLOUT, 0};
  ::poll(&writable, 1, 5000);
  QByteArray received;
  if (::send(fd, text.constData(), size_t(text.size()), MSG_NOSIGNAL) == text.size()) {
    char buffer[4096];
    while (completeAnswerStatus(received) == 0) {
      const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
      if (got <= 0) break;
      received.append(buffer, got);
    }
  }
  ::close(fd);
  return received;
}

struct RequestResult {
  RequestKind kind = RequestKind::Status;
  int status = 0;  // 0: no answer
  double latencyMs = 0;
};

struct FloodSetup {
  quint16 port = 0;
  int perSecond = 0;
  int seconds = 0;
  QByteArray cookie;
  qint64 startMs = 0;  // wall clock
};

struct FloodOutcome {
  std::vector<RequestResult> results;
  double sendingSeconds = 0;  // from the first request opened to the last
};

/// Opens a connection for every request at its moment, on one thread, and
/// follows them all at once: a slow answer never holds up the next request.
FloodOutcome flood(const FloodSetup& setup) {
  struct Connection {
    int fd = -1;
    RequestKind kind = RequestKind::Status;
    SteadyClock::time_point opened;
    QByteArray toSend;
    qint64 sent = 0;
    qint64 bodyStillToSend = 0;
    QByteArray received;
  };
  static const QByteArray kFiller(64 * 1024, 'x');
  static const std::array<const char*, kMadeUpPeers> kPeers = {"127.0.0.2", "127.0.0.3",
                                                               "127.0.0.4", "127.0.0.5"};
  FloodOutcome outcome;
  std::this_thread::sleep_until(
      std::chrono::system_clock::time_point(std::chrono::milliseconds(setup.startMs)));
  const SteadyClock::time_point start = SteadyClock::now();
  const qint64 total = qint64(setup.seconds) * setup.perSecond;
  const auto momentOf = [&](qint64 serial) {
    return start + std::chrono::nanoseconds(serial * 1'000'000'000LL / setup.perSecond);
  };
  const auto msSince = [](SteadyClock::time_point from) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - from).count();
  };
  std::vector<Connection> open;
  const auto finish = [&](Connection& connection, int status) {
    ::close(connection.fd);
    outcome.results.push_back({connection.kind, status, msSince(connection.opened)});
    connection.fd = -1;
  };

  qint64 next = 0;
  SteadyClock::time_point lastOpened = start;
  while (next < total || !open.empty()) {
    while (next < total && SteadyClock::now() >= momentOf(next)) {
      Connection connection;
      connection.kind = kindAt(int(next % setup.perSecond), setup.perSecond);
      connection.opened = lastOpened = SteadyClock::now();
      connection.toSend = requestText(connection.kind, setup.port, setup.cookie, next);
      if (connection.kind == RequestKind::Oversized) connection.bodyStillToSend = kOversizedBytes;
      const char* peer = connection.kind == RequestKind::WrongLogin
                             ? kPeers[size_t(next / setup.perSecond % kMadeUpPeers)]
                             : nullptr;
      connection.fd = openConnection(setup.port, peer);
      if (connection.fd < 0) {
        outcome.results.push_back({connection.kind, 0, 0});
      } else {
        open.push_back(std::move(connection));
      }
      ++next;
    }

    std::vector<pollfd> watched;
    for (const Connection& connection : open) {
      const bool writing =
          connection.sent < connection.toSend.size() || connection.bodyStillToSend > 0;
      watched.push_back({connection.fd, short(POLLIN | (writing ? POLLOUT : 0)), 0});
    }
    int waitMs = 10;
    if (next < total) {
      const auto untilNext = std::chrono::duration_cast<std::chrono::milliseconds>(
          momentOf(next) - SteadyClock::now());
      waitMs = int(std::clamp<qint64>(untilNext.count(), 0, 10));
    }
    ::poll(watched.data(), watched.size(), waitMs);

    for (size_t i = 0; i < open.size(); ++i) {
      Connection& connection = open[i];
      const short events = watched[i].revents;
      if (events & POLLOUT) {
        if (connection.sent < connection.toSend.size()) {
          const ssize_t wrote =
              ::send(connection.fd, connection.toSend.constData() + connection.sent,
                     size_t(connection.toSend.size() - connection.sent), MSG_NOSIGNAL);
          if (wrote > 0) connection.sent += wrote;
          if (wrote < 0 && errno != EAGAIN) {
            connection.sent = connection.toSend.size();
            connection.bodyStillToSend = 0;
          }
        } else if (connection.bodyStillToSend > 0) {
          const ssize_t wrote = ::send(
              connection.fd, kFiller.constData(),
              size_t(std::min<qint64>(kFiller.size(), connection.bodyStillToSend)), MSG_NOSIGNAL);
          if (wrote > 0) connection.bodyStillToSend -= wrote;
          if (wrote < 0 && errno != EAGAIN) connection.bodyStillToSend = 0;
        }
      }
      if (events & (POLLIN | POLLHUP | POLLERR)) {
        char buffer[16384];
        const ssize_t got = ::recv(connection.fd, buffer, sizeof buffer, 0);
        if (got > 0) {
          connection.received.append(buffer, got);
          // An answer before the upload is through ends the upload.
          connection.bodyStillToSend = 0;
          if (const int status = completeAnswerStatus(connection.received))
            finish(connection, status);
        } else if (got == 0 || errno != EAGAIN) {
          finish(connection, completeAnswerStatus(connection.received));
        }
      }
      if (connection.fd >= 0 && msSince(connection.opened) > kRequestTimeoutMs)
        finish(connection, 0);
    }
    open.erase(std::remove_if(open.begin(), open.end(),
                              [](const Connection& connection) { return connection.fd < 0; }),
               open.end());
  }
  outcome.sendingSeconds = std::chrono::duration<double>(lastOpened - start).count();
  return outcome;
}

double percentile(std::vector<double> values, double fraction) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, size_t(fraction * double(values.size())))];
}

QString latencies(const std::vector<double>& values) {
  if (values.empty()) return QStringLiteral("none");
  return QStringLiteral("median %1 ms, p99 %2 ms")
      .arg(percentile(values, 0.5), 0, 'f', 1)
      .arg(percentile(values, 0.99), 0, 'f', 1);
}

/// Starts paplay and waits for it; false when it could not start.
bool playAndWait(const QString& file) {
  const QByteArray device = QByteArray("--device=") + PulseRig::kOutputSink;
  const QByteArray latency = "--latency-msec=" + QByteArray::number(kPlayerOutputLatencyMs);
  const QByteArray path = file.toLocal8Bit();
  char* arguments[] = {const_cast<char*>("paplay"), const_cast<char*>(device.constData()),
                       const_cast<char*>(latency.constData()), const_cast<char*>(path.constData()),
                       nullptr};
  pid_t child = 0;
  if (::posix_spawnp(&child, "paplay", nullptr, nullptr, arguments, environ) != 0) return false;
  int status = 0;
  ::waitpid(child, &status, 0);
  return true;
}

enum Phase { Quiet, Load, After, kPhases };
const std::array<QString, kPhases> kPhaseNames = {QStringLiteral("quiet"), QStringLiteral("load"),
                                                  QStringLiteral("after")};

}  // namespace

int main(int argc, char* argv[]) {
  QCoreApplication app(argc, argv);
  QLoggingCategory::setFilterRules(QStringLiteral("belvane.*.info=false"));
  QTextStream out(stdout);
  QStringList arguments = app.arguments();
  arguments.removeAll(QStringLiteral("--check-in-process"));
  const int loadSeconds = arguments.size() > 1 ? std::max(8, arguments[1].toInt()) : 60;
  const int perSecond = arguments.size() > 2 ? std::max(1, arguments[2].toInt()) : 200;

  // Every request may hold a descriptor for its ten seconds.
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  files.rlim_cur = files.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &files);

  PulseRig rig;
  QString error;
  if (!rig.start(&error)) {
    out << "no sound server: " << error << "\n";
    return 1;
  }
  TempProgramFolder folder;
  const QString bell = folder.file(QStringLiteral("bell.wav"));
  const QString reference = folder.file(QStringLiteral("reference.wav"));
  writeSineWav(bell, kBellHz, kToneMs);
  writeSineWav(reference, kReferenceHz, kToneMs);
  QTemporaryDir sysDir;
  const QString passwordFile = PasswordStore::filePath(sysDir.path());
  if (!PasswordStore::writeStored(passwordFile, PasswordStore::EncodePassword(kPassword), &error)) {
    out << "cannot write the password: " << error << "\n";
    return 1;
  }

  SystemClock clock;
  GstPlayer player;
  FakeMixer mixer;
  FakeBroadcastView view;
  Scheduler scheduler(clock, player, mixer, view, folder.path());
  SchedulerWebBroadcast broadcast(scheduler);
  WebServer::Setup setup;
  setup.programFolder = folder.path();
  setup.passwordFile = passwordFile;
  setup.clock = &clock;
  setup.broadcast = &broadcast;
  // As the program does: the hash's working memory in a process of its own.
  // With --check-in-process, in this one, to see what that costs the bells.
  if (!app.arguments().contains(QStringLiteral("--check-in-process")))
    setup.passwordMatches = passwordCheckApart(QStringLiteral(PASSWORD_CHECKER));
  WebServer server(setup);
  if (!server.start(&error)) {
    out << error << "\n";
    return 1;
  }
  const QByteArray loginBody = QByteArray("{\"password\":\"") + kPassword + "\"}";
  const QByteArray login =
      exchange(server.port(),
               "POST /api/login HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server.port()) +
                   "\r\nContent-Type: application/json\r\nContent-Length: " +
                   QByteArray::number(loginBody.size()) + "\r\n\r\n" + loginBody);
  QByteArray cookie;
  for (const QByteArray& line : login.split('\n')) {
    if (line.toLower().startsWith("set-cookie:"))
      cookie = line.mid(11).split(';').first().trimmed();
  }
  if (completeAnswerStatus(login) != 200 || cookie.isEmpty()) {
    out << "the login before the flood failed:\n" << login << "\n";
    return 1;
  }

  if (!rig.startRecording(folder.file(QStringLiteral("heard.wav")), &error)) {
    out << "cannot record: " << error << "\n";
    return 1;
  }
  const qint64 recordingStartMs = QDateTime::currentMSecsSinceEpoch();

  // Item i starts in second base + 4i, is due (heard) from the second after
  // it for a second, and its reference plays two and a half seconds after
  // that. The load begins two seconds before the first loaded item's start
  // second.
  const QDateTime now = QDateTime::currentDateTime();
  const QDateTime base = now.addMSecs(-now.time().msec()).addSecs(3);
  const qint64 baseMs = base.toMSecsSinceEpoch();
  const auto startMsOf = [baseMs](int item) {
    return baseMs + qint64(item) * kSpacingSeconds * 1000;
  };
  const qint64 loadStartMs = startMsOf(kQuietItems) - 2000;
  const qint64 loadEndMs = loadStartMs + qint64(loadSeconds) * 1000;
  int items = 0;
  while (startMsOf(items) < loadEndMs + kItemsAfterLoad * kSpacingSeconds * 1000) ++items;
  const auto phaseOf = [&](int item) {
    if (startMsOf(item) + 2000 <= loadStartMs) return Quiet;
    return startMsOf(item) + 2000 <= loadEndMs ? Load : After;
  };
  if (base.date() != QDateTime::fromMSecsSinceEpoch(startMsOf(items)).date()) {
    out << "too close to midnight\n";
    return 1;
  }
  QList<ProgramItem> rows;
  for (int i = 0; i < items; ++i) {
    ProgramItem row = makeItem(
        QDateTime::fromMSecsSinceEpoch(startMsOf(i)).time().toString(QStringLiteral("HH:mm:ss")), 1,
        QStringLiteral("bell %1").arg(i));
    row.file1 = bell;
    rows.append(row);
  }
  folder.writeTable(QStringLiteral("list.mdb"), rows);
  scheduler.SelectDayTable();
  scheduler.planFromNow();

  // The bells' thread seen from within: how late each tick, and each
  // item's start, came after the moment it was aimed at.
  std::map<int, double> startedAfterDue;
  QObject::connect(&scheduler, &Scheduler::itemStarted, &scheduler, [&](const QString& title) {
    const int item = title.mid(5).toInt();
    startedAfterDue[item] = double(QDateTime::currentMSecsSinceEpoch() - (startMsOf(item) + 1000));
  });
  std::array<std::vector<double>, kPhases> tickLateness;
  SecondTicker ticker;
  QObject::connect(&ticker, &SecondTicker::tick, &scheduler, [&] {
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    scheduler.tick();
    const Phase phase = nowMs < loadStartMs ? Quiet : nowMs < loadEndMs ? Load : After;
    if (nowMs >= baseMs) tickLateness[phase].push_back(double(nowMs % 1000));
  });
  ticker.start();

  FloodOutcome outcome;
  std::atomic<bool> floodDone{false};
  std::thread loadGenerator([&] {
    outcome = flood({server.port(), perSecond, loadSeconds, cookie, loadStartMs});
    floodDone = true;
  });
  std::vector<qint64> referenceStartMs(size_t(items), 0);
  std::thread referencePlayer([&] {
    for (int i = 0; i < items; ++i) {
      std::this_thread::sleep_until(
          std::chrono::system_clock::time_point(std::chrono::milliseconds(startMsOf(i) + 3500)));
      referenceStartMs[size_t(i)] = QDateTime::currentMSecsSinceEpoch();
      if (!playAndWait(reference)) referenceStartMs[size_t(i)] = 0;
    }
  });

  out << items << " bells, one every " << kSpacingSeconds << " s from " << base.time().toString()
      << "; " << loadSeconds << " s of " << perSecond << " requests/s from "
      << QDateTime::fromMSecsSinceEpoch(loadStartMs).time().toString() << "\n";
  out.flush();
  const qint64 runEndMs = startMsOf(items) + 1000;
  QTimer ending;
  QObject::connect(&ending, &QTimer::timeout, &app, [&] {
    if (floodDone && QDateTime::currentMSecsSinceEpoch() >= runEndMs) app.quit();
  });
  ending.start(200);
  app.exec();
  ticker.stop();
  loadGenerator.join();
  referencePlayer.join();
  if (!rig.stopRecording(&error)) {
    out << "recording failed: " << error << "\n";
    return 1;
  }

  const std::optional<WavClip> clip =
      WavClip::read(folder.file(QStringLiteral("heard.wav")), &error);
  if (!clip) {
    out << "cannot read the recording: " << error << "\n";
    return 1;
  }
  // A sound belongs to the item in whose four seconds it starts; its pitch
  // tells a bell from a reference, and only the first of each counts (a
  // tone shorter than its item plays again).
  std::map<int, double> bellOnset;       // after the due moment
  std::map<int, double> referenceOnset;  // after paplay was started
  QStringList unexpected;
  for (const WavClip::Span& span : clip->soundingSpans(kLoud, 150, kWindowMs)) {
    const double heardMs = double(recordingStartMs) + span.fromMs;
    const auto item = int(std::floor((heardMs - double(baseMs)) / (kSpacingSeconds * 1000)));
    const double pitch =
        clip->dominantFrequencyHz(span.fromMs, std::min(span.toMs, span.fromMs + 200));
    const auto noteUnexpected = [&] {
      unexpected.append(QStringLiteral("%1 Hz for %2 ms at %3")
                            .arg(pitch, 0, 'f', 0)
                            .arg(span.toMs - span.fromMs, 0, 'f', 0)
                            .arg(QDateTime::fromMSecsSinceEpoch(qint64(heardMs))
                                     .time()
                                     .toString(QStringLiteral("HH:mm:ss.zzz"))));
    };
    if (item < 0 || item >= items) {
      noteUnexpected();
    } else if (std::abs(pitch - kBellHz) < 60) {
      if (!bellOnset.count(item)) bellOnset[item] = heardMs - double(startMsOf(item) + 1000);
    } else if (std::abs(pitch - kReferenceHz) < 60 && referenceStartMs[size_t(item)] > 0) {
      if (!referenceOnset.count(item))
        referenceOnset[item] = heardMs - double(referenceStartMs[size_t(item)]);
    } else {
      noteUnexpected();
    }
  }

  std::array<int, kPhases> expected{};
  std::array<std::vector<double>, kPhases> heard, relative, references, started;
  for (int i = 0; i < items; ++i) {
    const Phase phase = phaseOf(i);
    ++expected[phase];
    if (startedAfterDue.count(i)) started[phase].push_back(startedAfterDue[i]);
    if (!bellOnset.count(i)) continue;
    heard[phase].push_back(bellOnset[i]);
    if (!referenceOnset.count(i)) continue;
    references[phase].push_back(referenceOnset[i]);
    relative[phase].push_back(bellOnset[i] - referenceOnset[i]);
  }
  const auto perPhase = [&](const char* title,
                            const std::array<std::vector<double>, kPhases>& values,
                            const QString& counted) {
    out << title << "\n";
    for (int phase = 0; phase < kPhases; ++phase)
      out << "  " << kPhaseNames[phase] << ": " << bench::medianAndMax(values[phase], counted)
          << "\n";
  };
  out << "bells heard: ";
  for (int phase = 0; phase < kPhases; ++phase)
    out << (phase ? ", " : "") << heard[phase].size() << " of " << expected[phase] << " "
        << kPhaseNames[phase];
  out << "\n";
  QStringList missed;
  for (int i = 0; i < items; ++i) {
    if (!bellOnset.count(i))
      missed.append(QDateTime::fromMSecsSinceEpoch(startMsOf(i) + 1000).time().toString());
  }
  if (!missed.isEmpty()) out << "  not heard: the bells due at " << missed.join(", ") << "\n";
  if (!unexpected.isEmpty())
    out << "  heard outside any bell or reference: " << unexpected.join("; ") << "\n";
  perPhase("bell onset after its due moment, less that of the reference:", relative,
           QStringLiteral("bells"));
  perPhase("bell onset after its due moment, with the recording's own delay:", heard,
           QStringLiteral("bells"));
  perPhase("reference onset after paplay was started (the recording's own delay):", references,
           QStringLiteral("plays"));
  perPhase("the scheduler's start of an item after its due moment:", started,
           QStringLiteral("items"));
  perPhase("ticks after their second:", tickLateness, QStringLiteral("ticks"));

  const std::vector<RequestResult>& results = outcome.results;
  const auto tally = [&](const std::vector<const RequestResult*>& chosen) {
    std::array<int, 6> byClass{};  // by the status's first digit; 0: no answer
    std::vector<double> answered;
    for (const RequestResult* result : chosen) {
      ++byClass[size_t(std::clamp(result->status / 100, 0, 5))];
      if (result->status) answered.push_back(result->latencyMs);
    }
    const int other = byClass[1] + byClass[3];
    std::map<int, int> byStatus;
    for (const RequestResult* result : chosen) ++byStatus[result->status];
    QStringList statuses;
    for (const auto& [status, count] : byStatus) {
      if (status) statuses.append(QStringLiteral("%1 %2").arg(count).arg(status));
    }
    return QStringLiteral("%1 sent: %2 2xx, %3 4xx, %4 5xx, %5 no answer%6 (%7); latency %8")
        .arg(chosen.size())
        .arg(byClass[2])
        .arg(byClass[4])
        .arg(byClass[5])
        .arg(byClass[0])
        .arg(other ? QStringLiteral(", %1 other").arg(other) : QString())
        .arg(statuses.join(QStringLiteral(", ")))
        .arg(latencies(answered));
  };
  std::vector<const RequestResult*> all;
  for (const RequestResult& result : results) all.push_back(&result);
  out << "requests: " << tally(all) << "\n"
      << "  achieved "
      << QString::number(double(results.size()) / std::max(0.001, outcome.sendingSeconds), 'f', 1)
      << " requests/s over " << QString::number(outcome.sendingSeconds, 'f', 1) << " s\n";
  for (RequestKind kind : kKinds) {
    std::vector<const RequestResult*> chosen;
    for (const RequestResult& result : results) {
      if (result.kind == kind) chosen.push_back(&result);
    }
    out << "  " << nameOf(kind) << ": " << tally(chosen) << "\n";
  }
  return 0;
}
