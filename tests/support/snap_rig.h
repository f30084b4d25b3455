#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <map>
#include <memory>
#include <optional>

namespace belvane::test {

class PulseRig;

/// A private Snapcast system on top of a running PulseRig: one snapserver on
/// loopback ports of its own, with a named pipe source per stream (a zone's
/// sound), and one snapclient per client (a building), each playing into a
/// sink of its own on the PulseRig. It never meets a snapserver or snapclient
/// of the machine's.
///
/// The client sinks are channels of one multi-channel null sink, so that one
/// recording hears every client on one clock: the moment two clients play
/// the same sample can be compared to the sample. Each client's sink can
/// still be recorded alone through PulseRig::monitorOf(sinkOf(client)).
///
/// The clients play through ALSA's PulseAudio plugin, as a snapclient with
/// its default ALSA player would on a real machine; snapclient 0.26's own
/// PulseAudio player crashes when its stream is changed.
///
/// Every process the rig starts is stopped by its process id when the rig is
/// destroyed; should the test program die, the kernel stops them.
class SnapRig {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kRate = 48000;

  struct Setup {
    QStringList streams;  ///< stream names: letters, digits, '_' and '-'
    QStringList clients;  ///< client (host) ids: letters, digits, '_' and '-'
    int bufferMs = 1000;  ///< snapserver's end-to-end buffer; its default
    QString codec = QStringLiteral("pcm");
  };

  /// Why the rig cannot run on this machine (a program it needs is not
  /// installed), or empty when it can.
  static QString unavailableReason();

  explicit SnapRig(PulseRig& pulse);
  ~SnapRig();
  SnapRig(const SnapRig&) = delete;
  SnapRig& operator=(const SnapRig&) = delete;

  /// Loads the sinks, starts the server and the clients, and returns once
  /// every client plays (see waitUntilConnected()). False, with the reason,
  /// when something does not come up.
  bool start(const Setup& setup, QString* error);

  /// The named pipe a stream's sound is written to: 16-bit little-endian
  /// 48 kHz stereo, as PipeFeeder writes it.
  QString pipePath(const QString& stream) const;
  /// The PulseAudio sink a client plays into.
  static QString sinkOf(const QString& client);
  /// How long snapserver holds sound before its clients play it, in ms.
  int bufferMs() const { return m_setup.bufferMs; }
  quint16 streamPort() const { return m_streamPort; }
  quint16 controlPort() const { return m_controlPort; }
  qint64 serverProcessId() const;
  qint64 clientProcessId(const QString& client) const;

  /// Waits until the server counts the client as connected and the client
  /// has its stream open on its sink; false on timeout.
  bool waitUntilConnected(const QString& client, int timeoutMs);
  /// The `server` object of Server.GetStatus: its groups (with their
  /// clients and stream_id), streams and the server's own description.
  /// Empty, with the reason, when the server does not answer.
  QJsonObject status(QString* error = nullptr);
  /// Sets the stream of the client's group. Each client keeps a group of its
  /// own, as the server gives it: the rig never joins groups.
  bool setStream(const QString& client, const QString& stream, QString* error);
  /// One JSON-RPC 2.0 call on the control port; its `result`, or nullopt
  /// with the server's error or the reason it did not answer.
  std::optional<QJsonValue> call(const QString& method, const QJsonObject& params, QString* error);

  /// Kills a client as a crash or a power cut would.
  void killClient(const QString& client);
  bool restartClient(const QString& client, QString* error);
  /// Stops the server as a shutdown would; clients and pipe writers lose it.
  void stopServer();
  /// Starts it again on the same ports, pipes and saved groups.
  bool startServer(QString* error);

  /// Records every client's sink from now on, on one clock.
  bool startRecording(QString* error);
  /// Ends the recording and writes what each client's sink played as
  /// `folder`/<client>.wav (mono, 16-bit, 48 kHz).
  bool stopRecording(const QString& folder, QString* error);
  /// When the first sample of the last recording was played, give or take
  /// the sink's block (about 10 ms).
  Clock::time_point recordingStartedAt() const { return m_recordingStartedAt; }

 private:
  bool loadSinks(QString* error);
  bool writeClientSoundConfig(QString* error);
  bool writeServerConfig(QString* error);
  bool launchServer(QString* error);
  bool startRecorder(QString* error);
  std::unique_ptr<QProcess> startProcess(const QString& program, const QStringList& arguments,
                                         const QString& logName, const QString& outputPath = {});
  QString logTail(const QString& logName) const;
  bool clientHasStream(const QString& client);

  PulseRig& m_pulse;
  QTemporaryDir m_dir;
  Setup m_setup;
  quint16 m_streamPort = 0;
  quint16 m_controlPort = 0;
  int m_nextRequestId = 0;
  std::unique_ptr<QProcess> m_server;
  std::map<QString, std::unique_ptr<QProcess>> m_clients;
  QList<int> m_modules;
  std::unique_ptr<QProcess> m_recorder;
  QString m_recorderPath;
  qint64 m_recordingFromByte = -1;
  Clock::time_point m_recordingStartedAt;
};

}  // namespace belvane::test
