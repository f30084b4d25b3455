#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace belvane::test {

/// A private PulseAudio server for one test program, in user mode, with its
/// own socket, runtime folder and home under a temporary folder, so that it
/// never meets the machine's own sound server.
///
/// Its default sink is the output (what Belvane broadcasts), a null sink whose
/// monitor a test records to hear what was played. A second null sink stands
/// for the line input: a test plays into it, and its monitor is the default
/// source. While the rig runs, this process's PulseAudio clients (GStreamer's
/// pulsesink and autoaudiosink among them) use it through PULSE_SERVER.
///
/// Every process the rig starts is stopped by its process id when the rig is
/// destroyed, also when a test fails; should the test program itself die, the
/// kernel stops them (parent-death signal).
class PulseRig {
 public:
  static constexpr char kOutputSink[] = "belvane_out";
  static constexpr char kLineSink[] = "belvane_line";
  static constexpr int kRecordingRate = 44100;

  PulseRig();
  ~PulseRig();
  PulseRig(const PulseRig&) = delete;
  PulseRig& operator=(const PulseRig&) = delete;

  /// Starts the server and points this process at it. False, with the reason
  /// in `error`, when it cannot start. The server listens on `socketPath`
  /// when one is given, so that a program can be pointed at it before it
  /// runs (as at a sound server that comes up after the program); by default
  /// on a socket in the rig's own folder.
  bool start(QString* error, const QString& socketPath = {});
  /// "unix:" and the socket's path.
  QString serverAddress() const;
  /// The server's process id, or 0 when it does not run.
  qint64 serverProcessId() const { return m_server ? m_server->processId() : 0; }

  /// Records `source` (by default the output sink's monitor) as a mono,
  /// 16-bit, 44.1 kHz WAV file, from now until stopRecording(). Several
  /// sources may be recorded at once.
  bool startRecording(const QString& wavPath, QString* error, const QString& source = {});
  /// Ends the recording of `source` and writes its WAV file. Without a
  /// source: the only recording under way, or else the output sink's monitor.
  bool stopRecording(QString* error = nullptr, const QString& source = {});
  /// The monitor source of a sink.
  static QString monitorOf(const QString& sink) { return sink + QStringLiteral(".monitor"); }

  /// Kills the server as a crash would; its clients lose their streams.
  void killServer();
  /// Starts the server again on the same socket, with the rig's sinks as at
  /// first; false, with the reason, when it does not come up.
  bool restartServer(QString* error);
  /// Loads a null sink named `name`; the module's index, or -1 on failure.
  int loadNullSink(const QString& name, const QString& description, QString* error);
  /// Unloads a module, as when a USB sound card is pulled out.
  bool unloadModule(int index, QString* error);

  /// Plays `file` into the line-input sink; returns once the stream runs.
  bool playIntoLine(const QString& file, QString* error);
  /// Waits until the line playback has ended; false on timeout.
  bool waitForLinePlayback(int timeoutMs);

  /// How many playback streams the server has open now, or -1 when unknown.
  int playbackStreamCount();
  /// How many modules of this name the server has loaded now, or -1 when unknown.
  int loadedModuleCount(const QString& name);
  /// Runs pactl on the server; false when it fails.
  bool pactl(const QStringList& arguments, QByteArray* output = nullptr);

 private:
  bool startServer(QString* error);
  std::unique_ptr<QProcess> startProcess(const QString& program, const QStringList& arguments,
                                         const QString& logName, const QString& outputPath = {});
  bool waitUntil(const std::function<bool()>& ready, int timeoutMs);
  QString logTail(const QString& logName) const;
  void setEnvironment(const char* name, const QByteArray& value);
  void stop(std::unique_ptr<QProcess>& process);

  // parec runs for the rig's whole life, one per source: a new record stream
  // on an idle null sink may wait up to two seconds for its first samples.
  struct Recorder {
    std::unique_ptr<QProcess> process;
    QString rawPath;
  };
  Recorder* recorderFor(const QString& source, QString* error);
  struct Recording {
    Recorder* recorder = nullptr;
    QString wavPath;
    qint64 fromByte = 0;
  };
  static QString sourceOrOutput(const QString& source);

  QTemporaryDir m_dir;
  QString m_socket;
  std::unique_ptr<QProcess> m_server;
  std::map<QString, Recorder> m_recorders;
  std::map<QString, Recording> m_recordings;
  std::map<int, QString> m_loadedSinks;  // by module index
  int m_recorderFiles = 0;
  std::unique_ptr<QProcess> m_linePlayer;
  QList<std::pair<QByteArray, std::optional<QByteArray>>> m_savedEnvironment;
};

}  // namespace belvane::test

/// Starts `rig` or skips the test (or, in initTestCase, the whole program)
/// with the reason.
#define BELVANE_START_PULSE_RIG_OR_SKIP(rig)                              \
  do {                                                                    \
    QString pulseRigError_;                                               \
    if (!(rig).start(&pulseRigError_)) QSKIP(qPrintable(pulseRigError_)); \
  } while (false)
