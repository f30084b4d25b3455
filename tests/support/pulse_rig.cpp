/*
 * Runs a PulseAudio server of the test's own in a temporary folder with two null sinks, points
 * this process's PulseAudio client variables at it, and records monitor sources with parec into
 * raw files that become WAV clips. start writes the server script and client config, sets the
 * environment, starts the server, then a recorder on the output sink's monitor. Recorders are kept
 * per source in m_recorders and reused: a recording notes only the raw file's size when it begins,
 * and stopRecording copies the bytes written since into a WAV. pactl drives the server for queries
 * and module changes, and m_loadedSinks maps module indices to sink names so that unloading a sink
 * stops its recorder.
 */
#include "support/pulse_rig.h"

#include <signal.h>
#include <sys/prctl.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QThread>
#include <algorithm>

#include "support/logged_process.h"
#include "support/wav_clip.h"

namespace belvane::test {

namespace {

// Limit for a server, recorder or player to come up.
constexpr int kStartTimeoutMs = 10000;
// Limit for one pactl run and for each wait while stopping a process.
constexpr int kCommandTimeoutMs = 5000;
constexpr char kLineStreamName[] = "belvane-rig-line";

// True only when the whole text was written over any earlier contents.
bool writeText(const QString& path, const QByteArray& text) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

}  // namespace

PulseRig::PulseRig() : m_dir(QDir::tempPath() + QStringLiteral("/belvane-pulse-XXXXXX")) {}

// Players and recorders stop before the server they talk to; the client variables are restored
// last.
PulseRig::~PulseRig() {
  stop(m_linePlayer);
  for (auto& [source, recorder] : m_recorders) stop(recorder.process);
  stop(m_server);
  for (const auto& [name, value] : m_savedEnvironment) {
    if (value) {
      qputenv(name.constData(), *value);
    } else {
      qunsetenv(name.constData());
    }
  }
}

QString PulseRig::serverAddress() const { return QStringLiteral("unix:") + m_socket; }

bool PulseRig::start(QString* error, const QString& socketPath) {
  if (!m_dir.isValid()) {
    *error = QStringLiteral("PulseRig: no temporary folder: ") + m_dir.errorString();
    return false;
  }
  const QDir dir(m_dir.path());
  // runtime, home and state are the folders startProcess points HOME, XDG_RUNTIME_DIR and
  // PULSE_STATE_PATH at.
  for (const char* sub : {"runtime", "home", "state"}) dir.mkpath(QLatin1String(sub));
  m_socket = socketPath.isEmpty() ? dir.filePath(QStringLiteral("runtime/native")) : socketPath;
  const QString script = dir.filePath(QStringLiteral("rig.pa"));
  const QString clientConfig = dir.filePath(QStringLiteral("client.conf"));
  // The script opens the native protocol on the socket without authentication, makes both null
  // sinks, and sets the output sink as default sink and the line sink's monitor as default source.
  const QByteArray commands =
      "load-module module-native-protocol-unix auth-anonymous=1 socket=" +
      QFile::encodeName(m_socket) + "\nload-module module-null-sink sink_name=" + kOutputSink +
      "\nload-module module-null-sink sink_name=" + kLineSink + "\nset-default-sink " +
      kOutputSink + "\nset-default-source " + kLineSink + ".monitor\n";
  // autospawn = no keeps clients from starting a server of their own when the rig's cannot be
  // reached.
  if (!writeText(script, commands) || !writeText(clientConfig, "autospawn = no\n")) {
    *error = QStringLiteral("PulseRig: cannot write its files in ") + dir.path();
    return false;
  }

  // Clients of this process and of every process the rig starts see only the
  // private server; the server sees neither the user's home nor a D-Bus.
  setEnvironment("PULSE_SERVER", serverAddress().toUtf8());
  // setEnvironment saves each old value once, for the destructor to restore.
  setEnvironment("PULSE_CLIENTCONFIG", QFile::encodeName(clientConfig));
  setEnvironment("PULSE_COOKIE", QFile::encodeName(dir.filePath(QStringLiteral("state/cookie"))));
  setEnvironment("PULSE_RUNTIME_PATH", QFile::encodeName(dir.filePath(QStringLiteral("runtime"))));

  // The output monitor's recorder starts now, so that later recordings only need to note where the
  // raw file stands.
  if (!startServer(error)) return false;
  return recorderFor(monitorOf(QLatin1String(kOutputSink)), error) != nullptr;
}

bool PulseRig::startServer(QString* error) {
  const QDir dir(m_dir.path());
  // pulseaudio warns that it is not meant to run as root outside --system,
  // and runs all the same; a per-user server is what the tests need.
  m_server = startProcess(QStringLiteral("pulseaudio"),
                          {QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                           QStringLiteral("--disallow-exit=yes"), QStringLiteral("-n"),
                           QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"),
                           QStringLiteral("--high-priority=no"), QStringLiteral("--realtime=no"),
                           QStringLiteral("--log-target=stderr"), QStringLiteral("-F"),
                           dir.filePath(QStringLiteral("rig.pa"))},
                          QStringLiteral("pulseaudio.log"));
  // The wait also ends if the server exits; the state check below tells that apart from an answer
  // to pactl info.
  const bool answered = m_server && waitUntil(
                                        [this] {
                                          return m_server->state() != QProcess::Running ||
                                                 pactl({QStringLiteral("info")});
                                        },
                                        kStartTimeoutMs);
  if (!answered || m_server->state() != QProcess::Running) {
    *error = QStringLiteral("PulseRig: pulseaudio did not start: ") +
             logTail(QStringLiteral("pulseaudio.log"));
    stop(m_server);
    return false;
  }
  return true;
}

void PulseRig::killServer() {
  if (!m_server) return;
  // Killed outright, without the shutdown that terminate would ask for.
  m_server->kill();
  m_server->waitForFinished(kCommandTimeoutMs);
  m_server.reset();
  // Its sinks are gone with it, and so are their recorders.
  for (auto& [source, recorder] : m_recorders) stop(recorder.process);
  // Module indices belonged to the dead server and mean nothing to the next.
  m_loadedSinks.clear();
}

bool PulseRig::restartServer(QString* error) {
  killServer();
  // A killed server leaves its socket file behind; the new one takes it over.
  return startServer(error);
}

int PulseRig::loadNullSink(const QString& name, const QString& description, QString* error) {
  QByteArray output;
  // The description sits in double quotes inside the single-quoted property list so that one with
  // spaces stays one value.
  if (!pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
              QStringLiteral("sink_name=") + name,
              QStringLiteral("sink_properties='device.description=\"%1\"'").arg(description)},
             &output)) {
    *error = QStringLiteral("PulseRig: cannot load a null sink named ") + name;
    return -1;
  }
  bool ok = false;
  // pactl prints the new module's index, e.g. "27\n", which gives 27.
  const int index = output.trimmed().toInt(&ok);
  if (!ok) {
    *error = QStringLiteral("PulseRig: pactl load-module said ") + output;
    return -1;
  }
  m_loadedSinks[index] = name;
  return index;
}

bool PulseRig::unloadModule(int index, QString* error) {
  if (!pactl({QStringLiteral("unload-module"), QString::number(index)})) {
    *error = QStringLiteral("PulseRig: cannot unload module %1").arg(index);
    return false;
  }
  // The server moves a record stream whose source went away to another
  // source: a parec left running would go on recording the wrong one.
  const auto sink = m_loadedSinks.find(index);
  if (sink != m_loadedSinks.end()) {
    const auto recorder = m_recorders.find(monitorOf(sink->second));
    if (recorder != m_recorders.end()) stop(recorder->second.process);
    m_loadedSinks.erase(sink);
  }
  return true;
}

PulseRig::Recorder* PulseRig::recorderFor(const QString& source, QString* error) {
  // operator[] adds an empty Recorder for a new source; a running one is handed back as it is, so
  // successive recordings share one parec.
  Recorder& recorder = m_recorders[source];
  if (recorder.process && recorder.process->state() == QProcess::Running) return &recorder;
  stop(recorder.process);
  // A fresh file for each parec: one that died with its sink or server may
  // still be read by the recording it served.
  recorder.rawPath =
      QDir(m_dir.path()).filePath(QStringLiteral("recorder-%1.raw").arg(++m_recorderFiles));
  QFile::remove(recorder.rawPath);
  // Raw samples on stdout rather than parec's own WAV writing, which loses
  // what it still holds when it is stopped.
  recorder.process = startProcess(
      QStringLiteral("parec"),
      {QStringLiteral("--device=") + source, QStringLiteral("--raw"),
       QStringLiteral("--rate=") + QString::number(kRecordingRate), QStringLiteral("--channels=1"),
       QStringLiteral("--format=s16le"), QStringLiteral("--latency-msec=20")},
      QStringLiteral("parec.log"), recorder.rawPath);
  // A monitor delivers silence too: once samples arrive, nothing played from
  // now on is missed.
  const bool recording =
      recorder.process && waitUntil(
                              [&recorder] {
                                // The wait ends at the first recorded byte or when parec exits;
                                // the state check below tells the two apart.
                                return recorder.process->state() != QProcess::Running ||
                                       QFileInfo(recorder.rawPath).size() > 0;
                              },
                              kStartTimeoutMs);
  if (!recording || recorder.process->state() != QProcess::Running) {
    *error = QStringLiteral("PulseRig: parec does not record ") + source + QStringLiteral(": ") +
             logTail(QStringLiteral("parec.log"));
    stop(recorder.process);
    return nullptr;
  }
  return &recorder;
}

QString PulseRig::sourceOrOutput(const QString& source) {
  // An empty source means the output sink's monitor.
  return source.isEmpty() ? monitorOf(QLatin1String(kOutputSink)) : source;
}

bool PulseRig::startRecording(const QString& wavPath, QString* error, const QString& source) {
  Recorder* recorder = recorderFor(sourceOrOutput(source), error);
  if (!recorder) return false;
  const qint64 size = QFileInfo(recorder->rawPath).size();
  // The start is rounded down to a whole sample: a file of 1001 bytes starts the recording at byte
  // 1000. A second start on the same source replaces the first recording.
  m_recordings[sourceOrOutput(source)] = Recording{recorder, wavPath, size - size % 2};
  return true;
}

bool PulseRig::stopRecording(QString* error, const QString& source) {
  QString ignored;
  // error may be null; messages then go to a local that is dropped.
  if (!error) error = &ignored;
  // Without a source, the one recording under way, whatever it records.
  const auto found = source.isEmpty() && m_recordings.size() == 1
                         ? m_recordings.begin()
                         : m_recordings.find(sourceOrOutput(source));
  if (found == m_recordings.end()) {
    *error = QStringLiteral("PulseRig: nothing is being recorded from ") + sourceOrOutput(source);
    return false;
  }
  const Recording recording = found->second;
  // Erased before the checks below, so a failed stop still ends the recording.
  m_recordings.erase(found);
  // A parec that has stopped fails the recording rather than giving a clip whose end may be
  // missing.
  if (!recording.recorder->process || recording.recorder->process->state() != QProcess::Running) {
    *error = QStringLiteral("PulseRig: parec stopped: ") + logTail(QStringLiteral("parec.log"));
    return false;
  }
  QFile raw(recording.recorder->rawPath);
  if (!raw.open(QIODevice::ReadOnly) || !raw.seek(recording.fromByte)) {
    *error = QStringLiteral("PulseRig: cannot read ") + raw.fileName();
    return false;
  }
  QByteArray samples = raw.readAll();
  // Drops a trailing half sample: 4801 bytes become 4800.
  samples.truncate(samples.size() - samples.size() % 2);
  if (!writePcmWav(recording.wavPath, samples, kRecordingRate, 1)) {
    *error = QStringLiteral("PulseRig: cannot write ") + recording.wavPath;
    return false;
  }
  return true;
}

bool PulseRig::playIntoLine(const QString& file, QString* error) {
  // Only one line player runs at a time; an earlier one is stopped first.
  stop(m_linePlayer);
  m_linePlayer =
      startProcess(QStringLiteral("paplay"),
                   {QStringLiteral("--device=") + QLatin1String(kLineSink),
                    QStringLiteral("--stream-name=") + QLatin1String(kLineStreamName), file},
                   QStringLiteral("paplay.log"));
  const bool running =
      m_linePlayer &&
      waitUntil(
          [this] {
            QByteArray streams;
            // Ready when the stream shows up among the server's sink inputs under kLineStreamName,
            // or when paplay has exited.
            return m_linePlayer->state() != QProcess::Running ||
                   (pactl({QStringLiteral("list"), QStringLiteral("sink-inputs")}, &streams) &&
                    streams.contains(kLineStreamName));
          },
          kStartTimeoutMs);
  // A paplay that already ended with exit code 0 counts as success, since a short file can finish
  // before its stream is seen.
  if (!running || (m_linePlayer->state() != QProcess::Running && m_linePlayer->exitCode() != 0)) {
    if (error)
      *error = QStringLiteral("PulseRig: paplay failed: ") + logTail(QStringLiteral("paplay.log"));
    stop(m_linePlayer);
    return false;
  }
  return true;
}

bool PulseRig::waitForLinePlayback(int timeoutMs) {
  // True when nothing plays, or playback ends within timeoutMs.
  return !m_linePlayer || m_linePlayer->state() == QProcess::NotRunning ||
         m_linePlayer->waitForFinished(timeoutMs);
}

int PulseRig::playbackStreamCount() {
  QByteArray streams;
  if (!pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")},
             &streams)) {
    return -1;
  }
  // One line per stream: two streams trimmed leave one '\n', giving 2; -1 when pactl fails.
  return static_cast<int>(streams.trimmed().isEmpty() ? 0 : streams.trimmed().count('\n') + 1);
}

int PulseRig::loadedModuleCount(const QString& name) {
  QByteArray modules;
  if (!pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")},
             &modules)) {
    return -1;
  }
  int count = 0;
  for (const QByteArray& line : modules.split('\n')) {
    const QList<QByteArray> fields = line.split('\t');
    // The second tab-separated field of a short module line is the module's name; -1 when pactl
    // fails.
    if (fields.size() > 1 && fields[1] == name.toUtf8()) ++count;
  }
  return count;
}

std::unique_ptr<QProcess> PulseRig::startProcess(const QString& program,
                                                 const QStringList& arguments,
                                                 const QString& logName,
                                                 const QString& outputPath) {
  // The environment is read when called, so it carries the PULSE_* values start set; home,
  // runtime, config and state folders all point into the temporary folder, and the D-Bus and
  // display variables are dropped.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  const QDir dir(m_dir.path());
  environment.insert(QStringLiteral("HOME"), dir.filePath(QStringLiteral("home")));
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("runtime")));
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"),
                     dir.filePath(QStringLiteral("home/.config")));
  environment.insert(QStringLiteral("PULSE_STATE_PATH"), dir.filePath(QStringLiteral("state")));
  environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  environment.remove(QStringLiteral("DISPLAY"));

  return startLoggedProcess(environment, program, arguments, dir.filePath(logName), outputPath);
}

bool PulseRig::pactl(const QStringList& arguments, QByteArray* output) {
  QProcess process;
  process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
  process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
  // The server is named with --server as well as through PULSE_SERVER.
  process.start(QStringLiteral("pactl"),
                QStringList{QStringLiteral("--server=") + serverAddress()} + arguments);
  // A pactl that runs past 5 s is killed and counts as failed, with no output returned.
  if (!process.waitForFinished(kCommandTimeoutMs)) {
    process.kill();
    process.waitForFinished(kCommandTimeoutMs);
    return false;
  }
  if (output) *output = process.readAllStandardOutput();
  // Success needs a normal exit with code 0.
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool PulseRig::waitUntil(const std::function<bool()>& ready, int timeoutMs) {
  const QDeadlineTimer deadline(timeoutMs);
  // ready is asked at least once, even with a timeout that has already run out; then every 20 ms.
  while (!ready()) {
    if (deadline.hasExpired()) return false;
    QThread::msleep(20);
  }
  return true;
}

QString PulseRig::logTail(const QString& logName) const {
  QFile file(QDir(m_dir.path()).filePath(logName));
  // "(no log)" when the file cannot be opened; otherwise the last 1500 bytes of the trimmed log.
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("(no log)");
  const QByteArray text = file.readAll().trimmed();
  return QString::fromLocal8Bit(text.right(1500));
}

void PulseRig::setEnvironment(const char* name, const QByteArray& value) {
  // Only the first call for a name saves its value, so the destructor restores what was there
  // before the rig.
  const bool known = std::any_of(m_savedEnvironment.cbegin(), m_savedEnvironment.cend(),
                                 [name](const auto& saved) { return saved.first == name; });
  if (!known) {
    m_savedEnvironment.append({QByteArray(name), qEnvironmentVariableIsSet(name)
                                                     ? std::optional<QByteArray>(qgetenv(name))
                                                     : std::nullopt});
  }
  qputenv(name, value);
}

// terminate, up to 5 s, then kill and up to 5 s more; the pointer is reset either way.
void PulseRig::stop(std::unique_ptr<QProcess>& process) {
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

}  // namespace belvane::test
