/*
 * Runs one snapserver and one snapclient per named client on loopback ports. Each client plays
 * through an ALSA pulse device into its own remap sink on the PulseRig's server, and each remap
 * sink is one channel of a multichannel null sink, the room. A single parec records the room's
 * monitor into a raw file for the rig's whole life. start() must come first: it loads the sinks,
 * writes the clients' ALSA devices, starts parec, picks ports, launches the server, then starts
 * the clients and waits until each one plays. startRecording() and stopRecording() only mark and
 * cut byte offsets in parec's file, writing one mono WAV per client; control goes through JSON-RPC
 * on the server's TCP port.
 */
#include "support/snap_rig.h"

#include <signal.h>
#include <sys/prctl.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <functional>

#include "support/logged_process.h"
#include "support/pulse_rig.h"
#include "support/wav_clip.h"

namespace belvane::test {

namespace {

// Limits for a process to come up or a client to connect, and for each control call or process
// stop; kPortAttempts bounds the retries when a probed port is taken before snapserver binds it.
constexpr int kStartTimeoutMs = 10000;
constexpr int kCommandTimeoutMs = 5000;
constexpr int kPortAttempts = 5;
constexpr char kRoomSink[] = "snap_room";
// The format snapserver expects in each stream's FIFO, as rate:bits:channels.
constexpr char kSampleFormat[] = "48000:16:2";

// True only when the file opened and all of the text was written; an existing file is truncated.
bool writeText(const QString& path, const QByteArray& text) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// Polls `ready` every 20 ms on the calling thread, so no Qt events are handled meanwhile; a true
// first check returns at once, even with a zero timeout.
bool waitUntil(const std::function<bool()>& ready, int timeoutMs) {
  const QDeadlineTimer deadline(timeoutMs);
  while (!ready()) {
    if (deadline.hasExpired()) return false;
    QThread::msleep(20);
  }
  return true;
}

// Outgoing connections take their local ports from 32768 up, and one of them
// holding a port makes a later bind() fail even though nothing listens there:
// the rig's ports come from below that range.
quint16 freeLoopbackPort(quint16 besides) {
  // Tries up to 100 random ports in 20000..31999 and skips `besides`, so the stream and control
  // ports differ. The probe closes when it leaves scope, so a port is known to be free only at
  // that moment. Returns 0 when every attempt fails.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto port = quint16(QRandomGenerator::global()->bounded(20000, 32000));
    if (port == besides) continue;
    QTcpServer probe;
    if (probe.listen(QHostAddress::LocalHost, port)) return port;
  }
  return 0;
}

// Names go unquoted into the server config, a pipe URL's query, ALSA device names and sink names,
// so only letters, digits, underscore and hyphen pass; an empty name fails because the pattern
// needs at least one character.
bool isPlainName(const QString& name) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]+$"));
  return plain.match(name).hasMatch();
}

// Channel i is named aux<i>, so 3 channels give "aux0,aux1,aux2". The room sink and parec both use
// this map, so their channel orders match.
QString channelMap(int channels) {
  QStringList names;
  for (int channel = 0; channel < channels; ++channel)
    names << QStringLiteral("aux%1").arg(channel);
  return names.join(u',');
}

// Asks the process to end and kills it if it has not finished within kCommandTimeoutMs. The
// pointer is released in every case; a null pointer is left alone.
void stopProcess(std::unique_ptr<QProcess>& process) {
  if (!process) return;
  if (process->state() != QProcess::NotRunning) {
    process->terminate();
    if (!process->waitForFinished(kCommandTimeoutMs)) {
      process->kill();
      process->waitForFinished(kCommandTimeoutMs);
    }
  }
  process.reset();
}

}  // namespace

// Empty when snapserver, snapclient and parec are all found on PATH; otherwise names the first one
// missing.
QString SnapRig::unavailableReason() {
  for (const char* program : {"snapserver", "snapclient", "parec"}) {
    if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty())
      return QStringLiteral("SnapRig: %1 is not installed (scripts/install-deps.sh installs it)")
          .arg(QLatin1String(program));
  }
  return {};
}

// The temporary folder is made here and start() checks it. `pulse` is held by reference and used
// again in the destructor, so it must outlive this rig.
SnapRig::SnapRig(PulseRig& pulse)
    : m_pulse(pulse), m_dir(QDir::tempPath() + QStringLiteral("/belvane-snap-XXXXXX")) {}

// Clients, parec and the server stop before any module is unloaded, so no stream is left on a sink
// that goes away; unload failures are ignored.
SnapRig::~SnapRig() {
  for (auto& [client, process] : m_clients) stopProcess(process);
  stopProcess(m_recorder);
  stopProcess(m_server);
  // Last loaded first: the client sinks hang on the room sink.
  for (auto module = m_modules.crbegin(); module != m_modules.crend(); ++module)
    m_pulse.pactl({QStringLiteral("unload-module"), QString::number(*module)});
}

bool SnapRig::start(const Setup& setup, QString* error) {
  if (const QString reason = unavailableReason(); !reason.isEmpty()) {
    *error = reason;
    return false;
  }
  if (!m_dir.isValid()) {
    *error = QStringLiteral("SnapRig: no temporary folder: ") + m_dir.errorString();
    return false;
  }
  // With no clients the room sink would get zero channels.
  if (setup.streams.isEmpty() || setup.clients.isEmpty()) {
    *error = QStringLiteral("SnapRig: needs at least one stream and one client");
    return false;
  }
  for (const QString& name : setup.streams + setup.clients) {
    if (!isPlainName(name)) {
      *error = QStringLiteral("SnapRig: not a plain name: ") + name;
      return false;
    }
  }
  // Stored before the steps below, because loadSinks, writeClientSoundConfig and startRecorder
  // read the client list from m_setup.
  m_setup = setup;
  const QDir dir(m_dir.path());
  // home becomes every started program's HOME and holds .asoundrc; server-data is snapserver's
  // datadir.
  for (const char* sub : {"home", "server-data"}) dir.mkpath(QLatin1String(sub));
  // The recorder first: a monitor that starts to record lowers the room
  // sink's latency, and clients that were playing into it take seconds to
  // catch up with the change.
  if (!loadSinks(error) || !writeClientSoundConfig(error) || !startRecorder(error)) return false;

  // A port taken between the probe and the server's bind() costs a retry.
  bool serverRuns = false;
  // Each attempt picks fresh ports and rewrites the config. A zero port skips the launch for that
  // attempt. A failed launch leaves its reason in `error`, and the last attempt's reason is the
  // one returned.
  for (int attempt = 0; attempt < kPortAttempts && !serverRuns; ++attempt) {
    m_streamPort = freeLoopbackPort(0);
    m_controlPort = freeLoopbackPort(m_streamPort);
    serverRuns = m_streamPort && m_controlPort && writeServerConfig(error) && launchServer(error);
  }
  if (!serverRuns) return false;

  // All clients start before any is waited on, so they connect side by side; each wait may take up
  // to kStartTimeoutMs.
  for (const QString& client : setup.clients) {
    if (!restartClient(client, error)) return false;
  }
  for (const QString& client : setup.clients) {
    if (!waitUntilConnected(client, kStartTimeoutMs)) {
      *error = QStringLiteral("SnapRig: snapclient %1 does not play: ").arg(client) +
               logTail(QStringLiteral("snapclient-%1.log").arg(client));
      return false;
    }
  }
  return true;
}

bool SnapRig::loadSinks(QString* error) {
  // One room channel per client, in the order of setup.clients.
  const int channels = int(m_setup.clients.size());
  // Runs pactl load-module and takes its trimmed output as the module index. A failed pactl or
  // output that is not a number is an error that quotes the output. Each index goes into m_modules
  // for the destructor, in load order.
  const auto load = [this, error](const QStringList& arguments) {
    QByteArray output;
    bool ok = false;
    const int module =
        m_pulse.pactl(QStringList{QStringLiteral("load-module")} + arguments, &output)
            ? output.trimmed().toInt(&ok)
            : -1;
    if (!ok) {
      *error = QStringLiteral("SnapRig: cannot load ") + arguments.join(u' ') +
               QStringLiteral(": ") + QString::fromLocal8Bit(output);
      return false;
    }
    m_modules << module;
    return true;
  };
  if (!load({QStringLiteral("module-null-sink"), QStringLiteral("sink_name=") + kRoomSink,
             QStringLiteral("rate=%1").arg(kRate), QStringLiteral("channels=%1").arg(channels),
             QStringLiteral("channel_map=") + channelMap(channels)})) {
    return false;
  }
  // Each client's sink is one channel of the room sink; the client's stereo
  // is mixed down to it.
  for (int channel = 0; channel < channels; ++channel) {
    // Sink i has one mono channel, mapped onto the room's aux<i> only, so the room's channel i
    // carries only client i.
    if (!load({QStringLiteral("module-remap-sink"),
               QStringLiteral("sink_name=") + sinkOf(m_setup.clients[channel]),
               QStringLiteral("master=") + kRoomSink, QStringLiteral("channels=1"),
               QStringLiteral("channel_map=mono"),
               QStringLiteral("master_channel_map=aux%1").arg(channel),
               QStringLiteral("remix=no")})) {
      return false;
    }
  }
  return true;
}

bool SnapRig::writeClientSoundConfig(QString* error) {
  // The clients find their ALSA devices in the rig's home: one device per
  // client, each a PulseAudio stream into the client's own sink.
  QByteArray devices;
  // Each device names the PulseRig's server itself; for client "a" this gives pcm.snap_a, a pulse
  // device that plays into sink snap_a.
  const QByteArray server = m_pulse.serverAddress().toUtf8();
  for (const QString& client : m_setup.clients) {
    devices += "pcm." + sinkOf(client).toUtf8() + " {\n  type pulse\n  server \"" + server +
               "\"\n  device \"" + sinkOf(client).toUtf8() + "\"\n}\n";
  }
  // Written into the home that startProcess gives every program, where the clients' ALSA library
  // reads .asoundrc.
  if (!writeText(QDir(m_dir.path()).filePath(QStringLiteral("home/.asoundrc")), devices)) {
    *error = QStringLiteral("SnapRig: cannot write the clients' ALSA devices");
    return false;
  }
  return true;
}

bool SnapRig::writeServerConfig(QString* error) {
  const QDir dir(m_dir.path());
  QByteArray config =
      "[server]\ndatadir = " + QFile::encodeName(dir.filePath(QStringLiteral("server-data"))) +
      "\n\n[http]\nenabled = false\n\n[tcp]\nenabled = true\n"
      "bind_to_address = 127.0.0.1\nport = " +
      QByteArray::number(m_controlPort) +
      "\n\n[stream]\nbind_to_address = 127.0.0.1\nport = " + QByteArray::number(m_streamPort) +
      "\ncodec = " + m_setup.codec.toUtf8() + "\nbuffer = " + QByteArray::number(m_setup.bufferMs) +
      "\n";
  // One pipe source per stream, reading the FIFO at pipePath(). Its name is the stream_id that
  // setStream() sends.
  for (const QString& stream : m_setup.streams) {
    config += "source = pipe://" + QFile::encodeName(pipePath(stream)) +
              "?name=" + stream.toUtf8() + "&sampleformat=" + kSampleFormat + "\n";
  }
  // Logging goes to stderr at info level, which is where launchServer looks for "error creating".
  config += "\n[logging]\nsink = stderr\nfilter = *:info\n";
  if (!writeText(dir.filePath(QStringLiteral("snapserver.conf")), config)) {
    *error = QStringLiteral("SnapRig: cannot write snapserver.conf");
    return false;
  }
  return true;
}

bool SnapRig::launchServer(QString* error) {
  const QString configPath = QDir(m_dir.path()).filePath(QStringLiteral("snapserver.conf"));
  const QString logName = QStringLiteral("snapserver.log");
  // The old log is removed so that a retry's check reads only this launch's messages.
  QFile::remove(QDir(m_dir.path()).filePath(logName));
  m_server =
      startProcess(QStringLiteral("snapserver"), {QStringLiteral("-c"), configPath}, logName);
  QString callError;
  // The wait ends when Server.GetStatus answers or when the server exits. The test below tells the
  // two apart.
  const bool answered =
      m_server && waitUntil(
                      [this, &callError] {
                        return m_server->state() != QProcess::Running ||
                               call(QStringLiteral("Server.GetStatus"), {}, &callError);
                      },
                      kStartTimeoutMs);
  // snapserver goes on running when it cannot bind its stream port, and says
  // so only in its log; by the time it answers on the control port it has
  // tried.
  const QString log = logTail(logName);
  if (!answered || m_server->state() != QProcess::Running ||
      log.contains(QLatin1String("error creating"))) {
    *error = QStringLiteral("SnapRig: snapserver did not start (%1): %2").arg(callError, log);
    stopProcess(m_server);
    return false;
  }
  return true;
}

// Does nothing while the server runs. Otherwise it launches the server with the config and ports
// already written, for example after stopServer().
bool SnapRig::startServer(QString* error) {
  if (m_server && m_server->state() == QProcess::Running) return true;
  return launchServer(error);
}

void SnapRig::stopServer() { stopProcess(m_server); }

bool SnapRig::restartClient(const QString& client, QString* error) {
  if (!m_setup.clients.contains(client)) {
    *error = QStringLiteral("SnapRig: no client ") + client;
    return false;
  }
  // operator[] makes an empty entry for a client that never ran. A running client is stopped
  // first, so this also brings a client back after killClient().
  std::unique_ptr<QProcess>& process = m_clients[client];
  stopProcess(process);
  // --hostID makes the server list the client under its own name, which waitUntilConnected and
  // setStream look up; --soundcard picks the client's ALSA device from .asoundrc.
  process = startProcess(
      QStringLiteral("snapclient"),
      {QStringLiteral("--host"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
       QString::number(m_streamPort), QStringLiteral("--hostID"), client,
       QStringLiteral("--player"), QStringLiteral("alsa"), QStringLiteral("--soundcard"),
       sinkOf(client), QStringLiteral("--logsink"), QStringLiteral("stderr")},
      QStringLiteral("snapclient-%1.log").arg(client));
  if (!process) {
    *error = QStringLiteral("SnapRig: snapclient does not start: ") +
             logTail(QStringLiteral("snapclient-%1.log").arg(client));
    return false;
  }
  return true;
}

// Kills without terminate, as a crash would, and leaves a null entry so clientProcessId() gives 0;
// unknown or already stopped clients are ignored.
void SnapRig::killClient(const QString& client) {
  const auto found = m_clients.find(client);
  if (found == m_clients.end() || !found->second) return;
  found->second->kill();
  found->second->waitForFinished(kCommandTimeoutMs);
  found->second.reset();
}

qint64 SnapRig::serverProcessId() const { return m_server ? m_server->processId() : 0; }

// 0 for an unknown client or one that was killed.
qint64 SnapRig::clientProcessId(const QString& client) const {
  const auto found = m_clients.find(client);
  return found != m_clients.end() && found->second ? found->second->processId() : 0;
}

// For example, stream "radio" reads <rig folder>/radio.fifo.
QString SnapRig::pipePath(const QString& stream) const {
  return QDir(m_dir.path()).filePath(stream + QStringLiteral(".fifo"));
}

// Client "a" plays into sink snap_a, and snap_a is also its ALSA device name.
QString SnapRig::sinkOf(const QString& client) { return QStringLiteral("snap_") + client; }

// Each call opens a new connection. m_nextRequestId grows with every call, so the reply can be
// told apart from notifications on the same line stream.
std::optional<QJsonValue> SnapRig::call(const QString& method, const QJsonObject& params,
                                        QString* error) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, m_controlPort);
  if (!socket.waitForConnected(kCommandTimeoutMs)) {
    *error = QStringLiteral("SnapRig: control port %1: ").arg(m_controlPort) + socket.errorString();
    return std::nullopt;
  }
  const int id = ++m_nextRequestId;
  QJsonObject request{{QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                      {QStringLiteral("id"), id},
                      {QStringLiteral("method"), method}};
  // An empty params object is left out of the request.
  if (!params.isEmpty()) request.insert(QStringLiteral("params"), params);
  // Each request is sent as one compact JSON line ended by CRLF.
  socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + "\r\n");

  // One JSON document a line; notifications of what changed arrive on the
  // same connection and are passed over.
  const QDeadlineTimer deadline(kCommandTimeoutMs);
  while (true) {
    while (socket.canReadLine()) {
      const QJsonObject reply = QJsonDocument::fromJson(socket.readLine()).object();
      // A line that is not JSON parses to an empty object, whose id reads as -1 and is skipped.
      if (reply.value(QStringLiteral("id")).toInt(-1) != id) continue;
      if (reply.contains(QStringLiteral("error"))) {
        const QJsonObject failure = reply.value(QStringLiteral("error")).toObject();
        *error = QStringLiteral("SnapRig: %1 failed: %2 (%3)")
                     .arg(method, failure.value(QStringLiteral("message")).toString(),
                          failure.value(QStringLiteral("data")).toVariant().toString());
        return std::nullopt;
      }
      // The result may be any JSON value; callers convert it.
      return reply.value(QStringLiteral("result"));
    }
    // waitForReadyRead gets only what is left of the deadline, so after connecting the whole
    // exchange waits about kCommandTimeoutMs at most.
    if (deadline.hasExpired() || !socket.waitForReadyRead(int(deadline.remainingTime()))) {
      *error = QStringLiteral("SnapRig: no answer to ") + method;
      return std::nullopt;
    }
  }
}

// The "server" object of Server.GetStatus, or an empty object when the call fails; with a null
// `error` the reason is dropped.
QJsonObject SnapRig::status(QString* error) {
  QString ignored;
  const std::optional<QJsonValue> result =
      call(QStringLiteral("Server.GetStatus"), {}, error ? error : &ignored);
  return result ? result->toObject().value(QStringLiteral("server")).toObject() : QJsonObject();
}

// The server's verdict for the first entry with this id decides the first check. The client must
// also have a stream playing into its sink in PulseAudio.
bool SnapRig::waitUntilConnected(const QString& client, int timeoutMs) {
  const auto connected = [this, &client] {
    const QJsonArray groups = status().value(QStringLiteral("groups")).toArray();
    for (const QJsonValue& group : groups) {
      for (const QJsonValue& member : group.toObject().value(QStringLiteral("clients")).toArray()) {
        const QJsonObject object = member.toObject();
        if (object.value(QStringLiteral("id")).toString() == client)
          return object.value(QStringLiteral("connected")).toBool();
      }
    }
    return false;
  };
  return waitUntil([&] { return connected() && clientHasStream(client); }, timeoutMs);
}

// pactl's short lists are tab-separated. A sink line holds its index and then its name; a
// sink-input line holds its index, its sink's index and then its client, which is "-" when it has
// none.
bool SnapRig::clientHasStream(const QString& client) {
  QByteArray sinks;
  QByteArray streams;
  if (!m_pulse.pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")},
                     &sinks) ||
      !m_pulse.pactl(
          {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")},
          &streams)) {
    return false;
  }
  QByteArray sinkIndex;
  for (const QByteArray& line : sinks.split('\n')) {
    const QList<QByteArray> fields = line.split('\t');
    // When the sink is missing, sinkIndex stays empty and no stream line matches it.
    if (fields.size() > 1 && fields[1] == sinkOf(client).toUtf8()) sinkIndex = fields[0];
  }
  for (const QByteArray& line : streams.split('\n')) {
    const QList<QByteArray> fields = line.split('\t');
    // The remap sink's own stream into the room sink comes from a module, not a client.
    if (fields.size() > 2 && fields[1] == sinkIndex && fields[2] != "-") return true;
  }
  return false;
}

bool SnapRig::setStream(const QString& client, const QString& stream, QString* error) {
  QString groupId;
  QString statusError;
  // The group is found by searching the status for the client's id. A failed status leaves groupId
  // empty, and the status error is returned in place of "knows no client".
  const QJsonArray groups = status(&statusError).value(QStringLiteral("groups")).toArray();
  for (const QJsonValue& group : groups) {
    for (const QJsonValue& member : group.toObject().value(QStringLiteral("clients")).toArray()) {
      if (member.toObject().value(QStringLiteral("id")).toString() == client)
        groupId = group.toObject().value(QStringLiteral("id")).toString();
    }
  }
  if (groupId.isEmpty()) {
    *error = statusError.isEmpty() ? QStringLiteral("SnapRig: the server knows no client ") + client
                                   : statusError;
    return false;
  }
  const std::optional<QJsonValue> result =
      call(QStringLiteral("Group.SetStream"),
           {{QStringLiteral("id"), groupId}, {QStringLiteral("stream_id"), stream}}, error);
  if (!result) return false;
  // The answer must name the requested stream; any other answer fails and is quoted in the error.
  if (result->toObject().value(QStringLiteral("stream_id")).toString() != stream) {
    *error = QStringLiteral("SnapRig: Group.SetStream answered ") +
             QString::fromUtf8(QJsonDocument(result->toObject()).toJson(QJsonDocument::Compact));
    return false;
  }
  return true;
}

bool SnapRig::startRecorder(QString* error) {
  // parec runs for the rig's whole life: a recording only marks where it
  // starts in what parec has written.
  m_recorderPath = QDir(m_dir.path()).filePath(QStringLiteral("room.raw"));
  const int channels = int(m_setup.clients.size());
  m_recorder =
      startProcess(QStringLiteral("parec"),
                   {QStringLiteral("--device=") + PulseRig::monitorOf(QLatin1String(kRoomSink)),
                    QStringLiteral("--raw"), QStringLiteral("--rate=%1").arg(kRate),
                    QStringLiteral("--channels=%1").arg(channels),
                    QStringLiteral("--channel-map=") + channelMap(channels),
                    QStringLiteral("--format=s16le"), QStringLiteral("--latency-msec=10")},
                   QStringLiteral("parec.log"), m_recorderPath);
  // The wait ends once the file holds data or parec has exited; the test below tells the two
  // apart.
  const bool recording = m_recorder && waitUntil(
                                           [this] {
                                             return m_recorder->state() != QProcess::Running ||
                                                    QFileInfo(m_recorderPath).size() > 0;
                                           },
                                           kStartTimeoutMs);
  if (!recording || m_recorder->state() != QProcess::Running) {
    *error = QStringLiteral("SnapRig: parec does not record the room: ") +
             logTail(QStringLiteral("parec.log"));
    stopProcess(m_recorder);
    return false;
  }
  return true;
}

bool SnapRig::startRecording(QString* error) {
  if (!m_recorder || m_recorder->state() != QProcess::Running) {
    *error = QStringLiteral("SnapRig: parec stopped: ") + logTail(QStringLiteral("parec.log"));
    return false;
  }
  // Mark the recording's start just as parec hands over a block, so that its
  // last byte was played about now.
  const qint64 before = QFileInfo(m_recorderPath).size();
  qint64 size = before;
  const QDeadlineTimer deadline(1000);
  while (size == before && !deadline.hasExpired()) {
    QThread::usleep(500);
    size = QFileInfo(m_recorderPath).size();
  }
  m_recordingStartedAt = Clock::now();
  const qint64 frameBytes = 2 * qint64(m_setup.clients.size());
  m_recordingFromByte = size - size % frameBytes;
  return true;
}

// Only one recording at a time. The mark is cleared first, so a second stop fails even when this
// one fails to write.
bool SnapRig::stopRecording(const QString& folder, QString* error) {
  const qint64 fromByte = m_recordingFromByte;
  m_recordingFromByte = -1;
  if (fromByte < 0) {
    *error = QStringLiteral("SnapRig: no recording under way");
    return false;
  }
  QFile raw(m_recorderPath);
  if (!raw.open(QIODevice::ReadOnly) || !raw.seek(fromByte)) {
    *error = QStringLiteral("SnapRig: cannot read ") + raw.fileName();
    return false;
  }
  // Everything parec has written since the mark; the division drops a partial last frame.
  const QByteArray room = raw.readAll();
  const int channels = int(m_setup.clients.size());
  const qsizetype frames = room.size() / (2 * channels);
  for (int channel = 0; channel < channels; ++channel) {
    QByteArray samples(frames * 2, Qt::Uninitialized);
    for (qsizetype frame = 0; frame < frames; ++frame) {
      // The byte offset of this channel's sample in this frame. With 3 channels, frame 2 of
      // channel 1 starts at (2*3+1)*2 = 14.
      const qsizetype at = (frame * channels + channel) * 2;
      samples[frame * 2] = room[at];
      samples[frame * 2 + 1] = room[at + 1];
    }
    // One mono WAV at kRate per client, named after the client in channel order; client "a" gives
    // <folder>/a.wav.
    const QString path = QDir(folder).filePath(m_setup.clients[channel] + QStringLiteral(".wav"));
    if (!writePcmWav(path, samples, kRate, 1)) {
      *error = QStringLiteral("SnapRig: cannot write ") + path;
      return false;
    }
  }
  return true;
}

std::unique_ptr<QProcess> SnapRig::startProcess(const QString& program,
                                                const QStringList& arguments,
                                                const QString& logName, const QString& outputPath) {
  // The PulseRig's PULSE_* variables come along; the home is the rig's, with
  // the clients' ALSA devices in it.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  const QDir dir(m_dir.path());
  // Setting HOME to the rig's home is what makes the clients find their ALSA devices.
  environment.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
  // The programs run without the session bus and display of the environment the tests run in.
  environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  environment.remove(QStringLiteral("DISPLAY"));

  return startLoggedProcess(environment, program, arguments, dir.filePath(logName), outputPath);
}

// The last 1500 bytes of a trimmed log, used in error messages; "(no log)" when the file cannot be
// opened.
QString SnapRig::logTail(const QString& logName) const {
  QFile file(QDir(m_dir.path()).filePath(logName));
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("(no log)");
  return QString::fromLocal8Bit(file.readAll().trimmed().right(1500));
}

}  // namespace belvane::test
