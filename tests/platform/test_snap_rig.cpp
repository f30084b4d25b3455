#include <signal.h>

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <map>
#include <memory>

#include "support/pipe_feeder.h"
#include "support/pulse_rig.h"
#include "support/snap_rig.h"
#include "support/timing_slack.h"
#include "support/wav_clip.h"

using namespace belvane::test;

namespace {

constexpr double kToneHz = 1000;
constexpr int kToneMs = 300;
constexpr double kHeardRms = 0.05;  // the tone's is about 0.35
constexpr int kOnsetWindowMs = 1;   // one period of the tone
constexpr int kReconnectTimeoutMs = 15000;

const QString kNorth = QStringLiteral("north");
const QString kSouth = QStringLiteral("south");

}  // namespace

// The real snapserver and snapclients that later carry Belvane's sound to
// several buildings at once: two streams (zones A and B), two clients, each
// client heard on its own sink.
class TestSnapRig : public QObject {
  Q_OBJECT

  struct Hearing {
    std::map<QString, WavClip> clips;
    double writtenAtMs = 0;  // when the tone's first sample went into the pipe
    double aheadMs = 0;      // how much sound waited in the pipe before it
  };

  PulseRig m_pulse;
  std::unique_ptr<SnapRig> m_snap;
  std::map<QString, std::unique_ptr<PipeFeeder>> m_feeders;
  QTemporaryDir m_dir;

  // Plays the tone into `stream` and returns what every client played from
  // just before it until it must have ended everywhere.
  std::optional<Hearing> playTone(const QString& stream, QString* error) {
    if (!m_snap->startRecording(error)) return std::nullopt;
    PipeFeeder& feeder = *m_feeders.at(stream);
    feeder.play(PipeFeeder::sineTone(kToneHz, kToneMs));
    QDeadlineTimer written(2000);
    while (!feeder.lastPlayWritten() && !written.hasExpired()) QThread::msleep(5);
    const std::optional<PipeFeeder::Written> start = feeder.lastPlayWritten();
    if (!start) {
      *error = QStringLiteral("the feeder did not write the tone");
      m_snap->stopRecording(m_dir.path(), error);
      return std::nullopt;
    }
    const int heardByMs = m_snap->bufferMs() + int(start->aheadMs) + kToneMs + 600 * kTimingSlack;
    QTest::qWait(heardByMs);
    if (!m_snap->stopRecording(m_dir.path(), error)) return std::nullopt;
    Hearing hearing;
    hearing.writtenAtMs =
        std::chrono::duration<double, std::milli>(start->at - m_snap->recordingStartedAt()).count();
    hearing.aheadMs = start->aheadMs;
    for (const QString& client : {kNorth, kSouth}) {
      std::optional<WavClip> clip = WavClip::read(m_dir.filePath(client + ".wav"), error);
      if (!clip) return std::nullopt;
      hearing.clips.emplace(client, *std::move(clip));
    }
    return hearing;
  }

  // Checks that `clip` holds the whole tone and returns when it began.
  static std::optional<double> toneOnset(const WavClip& clip, const QString& client) {
    const auto start = clip.firstTimeAboveMs(kHeardRms, kOnsetWindowMs);
    const auto end = clip.lastTimeAboveMs(kHeardRms, kOnsetWindowMs);
    if (!start || !end) {
      qWarning("%s heard nothing", qPrintable(client));
      return std::nullopt;
    }
    const double hz = clip.dominantFrequencyHz(*start + 20, *end - 20);
    if (qAbs(*end - *start - kToneMs) > 40 || qAbs(hz - kToneHz) > 30) {
      qWarning("%s heard %.0f ms at %.0f Hz", qPrintable(client), *end - *start, hz);
      return std::nullopt;
    }
    return start;
  }

 private Q_SLOTS:
  void initTestCase() {
    if (const QString reason = SnapRig::unavailableReason(); !reason.isEmpty())
      QSKIP(qPrintable(reason));
    BELVANE_START_PULSE_RIG_OR_SKIP(m_pulse);
    QVERIFY(m_dir.isValid());
    m_snap = std::make_unique<SnapRig>(m_pulse);
    QString error;
    QVERIFY2(m_snap->start({{"A", "B"}, {kNorth, kSouth}}, &error), qPrintable(error));
    QCOMPARE(m_snap->bufferMs(), 1000);
    for (const QString& stream : {QStringLiteral("A"), QStringLiteral("B")}) {
      m_feeders[stream] = std::make_unique<PipeFeeder>(m_snap->pipePath(stream));
      QVERIFY2(m_feeders[stream]->waitUntilFeeding(10000), qPrintable(stream));
    }
  }

  void cleanupTestCase() {
    // The writers first: they hold pipes in the rig's folder.
    m_feeders.clear();
    m_snap.reset();
  }

  void reportsStreamsAndClients() {
    QString error;
    const QJsonObject status = m_snap->status(&error);
    QVERIFY2(!status.isEmpty(), qPrintable(error));
    QStringList streams;
    for (const QJsonValue& stream : status.value("streams").toArray())
      streams << stream.toObject().value("id").toString();
    QCOMPARE(streams, QStringList({"A", "B"}));
    // Each client sits alone in a group of its own.
    QStringList clients;
    for (const QJsonValue& group : status.value("groups").toArray()) {
      const QJsonArray members = group.toObject().value("clients").toArray();
      QCOMPARE(members.size(), 1);
      clients << members.first().toObject().value("id").toString();
      QVERIFY(members.first().toObject().value("connected").toBool());
    }
    clients.sort();
    QCOMPARE(clients, QStringList({kNorth, kSouth}));

    QVERIFY(!m_snap->setStream(kNorth, "C", &error));
    QVERIFY2(error.contains("Stream not found"), qPrintable(error));
    QVERIFY(!m_snap->setStream("west", "A", &error));
    QVERIFY2(error.contains("no client west"), qPrintable(error));
  }

  void zonesHearTheirStreamTogether_data() {
    QTest::addColumn<QString>("northStream");
    QTest::addColumn<QString>("southStream");
    QTest::addColumn<QString>("toneStream");
    QTest::addColumn<bool>("southHears");
    QTest::addColumn<int>("quietMs");
    const auto row = [](const char* name, const char* north, const char* south, const char* tone,
                        bool southHears, int quietMs) {
      QTest::newRow(name) << QString(north) << QString(south) << QString(tone) << southHears
                          << quietMs;
    };
    row("north on A, south on B", "A", "B", "A", false, 0);
    row("both on A", "A", "A", "A", true, 0);
    row("both on B", "B", "B", "B", true, 0);
    row("north on B, south on A", "B", "A", "B", false, 0);
    // Longer than snapserver pads an empty pipe with silence (two seconds)
    // and than the clients then play what they hold (the buffer): everybody
    // starts afresh with the tone. Sound that comes back sooner after the
    // padding ends is played garbled and early by 0.26.
    row("both on A, pipe left empty before", "A", "A", "A", true, 4000);
  }
  void zonesHearTheirStreamTogether() {
    QFETCH(QString, northStream);
    QFETCH(QString, southStream);
    QFETCH(QString, toneStream);
    QFETCH(bool, southHears);
    QFETCH(int, quietMs);
    QString error;
    QVERIFY2(m_snap->setStream(kNorth, northStream, &error), qPrintable(error));
    QVERIFY2(m_snap->setStream(kSouth, southStream, &error), qPrintable(error));
    PipeFeeder& feeder = *m_feeders.at(toneStream);
    feeder.setFeedingSilence(quietMs == 0);
    const auto feedSilenceAgain = qScopeGuard([&feeder] { feeder.setFeedingSilence(true); });
    QTest::qWait(quietMs);

    const std::optional<Hearing> hearing = playTone(toneStream, &error);
    QVERIFY2(hearing, qPrintable(error));
    const std::optional<double> north = toneOnset(hearing->clips.at(kNorth), kNorth);
    QVERIFY(north);
    const double latencyMs = *north - hearing->writtenAtMs;
    // snapserver holds every sample for its buffer, counted from when it reads
    // the sample, which is after what waited in the pipe before it.
    QVERIFY2(latencyMs > m_snap->bufferMs() - 100 &&
                 latencyMs < m_snap->bufferMs() + hearing->aheadMs + 300 * kTimingSlack,
             qPrintable(QString("heard %1 ms after writing").arg(latencyMs)));

    if (southHears) {
      const std::optional<double> south = toneOnset(hearing->clips.at(kSouth), kSouth);
      QVERIFY(south);
      const double skewMs = *south - *north;
      qInfo("heard %.0f ms after writing (%.0f ms waited in the pipe), zones %.1f ms apart",
            latencyMs, hearing->aheadMs, skewMs);
      QVERIFY2(qAbs(skewMs) <= 30, qPrintable(QString("zones %1 ms apart").arg(skewMs)));
    } else {
      qInfo("heard %.0f ms after writing (%.0f ms waited in the pipe)", latencyMs,
            hearing->aheadMs);
      QVERIFY2(hearing->clips.at(kSouth).peakRms() < 0.01,
               qPrintable(QString("south heard %1").arg(hearing->clips.at(kSouth).peakRms())));
    }
  }

  void clientsAndServerComeBack() {
    QString error;
    QVERIFY2(m_snap->setStream(kNorth, "A", &error), qPrintable(error));
    QVERIFY2(m_snap->setStream(kSouth, "B", &error), qPrintable(error));

    m_snap->killClient(kSouth);
    QVERIFY(!m_snap->waitUntilConnected(kSouth, 300));
    QVERIFY2(m_snap->restartClient(kSouth, &error), qPrintable(error));
    QVERIFY(m_snap->waitUntilConnected(kSouth, kReconnectTimeoutMs));

    // The writers hold their pipes while the server goes away, and find the
    // next one; the clients reconnect to it by themselves, in the groups and
    // on the streams the last one saved.
    const qint64 firstServer = m_snap->serverProcessId();
    m_snap->stopServer();
    QCOMPARE(::kill(pid_t(firstServer), 0), -1);
    QVERIFY(m_snap->status().isEmpty());
    QVERIFY2(m_snap->startServer(&error), qPrintable(error));
    for (const QString& client : {kNorth, kSouth})
      QVERIFY2(m_snap->waitUntilConnected(client, kReconnectTimeoutMs), qPrintable(client));
    for (const auto& [stream, feeder] : m_feeders)
      QVERIFY2(feeder->waitUntilFeeding(10000), qPrintable(stream));

    const std::optional<Hearing> hearing = playTone("A", &error);
    QVERIFY2(hearing, qPrintable(error));
    QVERIFY(toneOnset(hearing->clips.at(kNorth), kNorth));
    QVERIFY(hearing->clips.at(kSouth).peakRms() < 0.01);
  }

  void stopsEverythingItStarted() {
    PulseRig pulse;
    BELVANE_START_PULSE_RIG_OR_SKIP(pulse);
    qint64 server = 0;
    qint64 client = 0;
    {
      SnapRig snap(pulse);
      QString error;
      QVERIFY2(snap.start({{"only"}, {"lone"}}, &error), qPrintable(error));
      server = snap.serverProcessId();
      client = snap.clientProcessId("lone");
      QVERIFY(server > 0 && client > 0);
      QCOMPARE(::kill(pid_t(server), 0), 0);
      QCOMPARE(::kill(pid_t(client), 0), 0);
    }
    QCOMPARE(::kill(pid_t(server), 0), -1);
    QCOMPARE(::kill(pid_t(client), 0), -1);
    QCOMPARE(pulse.loadedModuleCount("module-remap-sink"), 0);
  }
};

QTEST_GUILESS_MAIN(TestSnapRig)
#include "test_snap_rig.moc"
