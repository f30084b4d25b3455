#include <signal.h>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "platform/gst_init.h"
#include "platform/gst_pcm_decoder.h"
#include "support/gst_leak_check.h"
#include "support/pulse_rig.h"
#include "support/snap_rig.h"
#include "support/timing_slack.h"
#include "support/wav_clip.h"
#include "zones/snapcast_zone_output.h"

using namespace belvane;
using namespace belvane::test;

// A zone's output as the program has it, a file decoded by GStreamer into
// a real snapserver's pipe, heard on the real snapclient's sink.
namespace {

constexpr double kToneHz = 1000;
constexpr int kToneMs = 300;
constexpr double kLoud = 0.05;
const QString kClient = QStringLiteral("north");

}  // namespace

class TestSnapcastZoneOutput : public QObject {
  Q_OBJECT

  PulseRig m_pulse;
  std::unique_ptr<SnapRig> m_snap;
  QTemporaryDir m_dir;
  QString m_tone;
  std::unique_ptr<GstLeakCheck> m_leaks;

  std::unique_ptr<SnapcastZoneOutput> makeOutput() {
    SnapcastServer server;
    server.controlPort = m_snap->controlPort();
    server.bufferMs = m_snap->bufferMs();
    return std::make_unique<SnapcastZoneOutput>(
        Zone{QStringLiteral("North"), QStringLiteral("A"), m_snap->pipePath("A")}, server,
        [](const QString& path) { return std::make_unique<GstPcmDecoder>(path); });
  }

 private Q_SLOTS:
  void initTestCase() {
    if (const QString reason = SnapRig::unavailableReason(); !reason.isEmpty())
      QSKIP(qPrintable(reason));
    BELVANE_START_PULSE_RIG_OR_SKIP(m_pulse);
    QVERIFY(ensureGstInitialised());
    m_snap = std::make_unique<SnapRig>(m_pulse);
    QString error;
    QVERIFY2(m_snap->start({{"A"}, {kClient}}, &error), qPrintable(error));
    m_tone = m_dir.filePath(QStringLiteral("tone.wav"));
    QVERIFY(writeSineWav(m_tone, kToneHz, kToneMs));
    {
      // GStreamer's clock and task pool are made once, at the first decoding.
      GstPcmDecoder warmUp(m_tone);
      char samples[4096];
      QTRY_VERIFY_WITH_TIMEOUT(warmUp.read(samples, sizeof samples) == 0 && warmUp.atEnd(), 5000);
    }
    m_leaks = std::make_unique<GstLeakCheck>();
  }
  void cleanupTestCase() { m_snap.reset(); }
  void init() { m_leaks->reset(); }
  void cleanup() {
    const QStringList alive = m_leaks->alive();
    QVERIFY2(alive.isEmpty(), qPrintable(QStringLiteral("GStreamer objects outlive the test:\n") +
                                         alive.join(QLatin1Char('\n'))));
  }

  // Handed over well before, the file is heard at the moment asked for,
  // whole, and its end is told once all of it has been sent.
  void isHeardAtTheMomentAskedFor() {
    auto output = makeOutput();
    QTRY_VERIFY_WITH_TIMEOUT(output->serverReading(), 10000);
    QSignalSpy finished(output.get(), &ZoneOutput::finished);
    QSignalSpy missed(output.get(), &ZoneOutput::missed);
    QString error;
    QVERIFY2(m_snap->startRecording(&error), qPrintable(error));
    const auto heardAt = ZoneOutput::Clock::now() + std::chrono::milliseconds(output->leadMs());
    output->play(7, m_tone, heardAt);
    QVERIFY(finished.wait(output->leadMs() + kToneMs + 2000));
    QCOMPARE(finished.first().at(0).toInt(), 7);
    QTest::qWait(m_snap->bufferMs() + 500);
    QVERIFY2(m_snap->stopRecording(m_dir.path(), &error), qPrintable(error));
    std::optional<WavClip> clip = WavClip::read(m_dir.filePath(kClient + ".wav"), &error);
    QVERIFY2(clip, qPrintable(error));
    const auto onset = clip->firstTimeAboveMs(kLoud, 1);
    const auto end = clip->lastTimeAboveMs(kLoud, 1);
    QVERIFY2(onset && end, "nothing was heard");
    const double dueMs =
        std::chrono::duration<double, std::milli>(heardAt - m_snap->recordingStartedAt()).count();
    qInfo("heard %.1f ms from the moment asked for, for %.0f ms", *onset - dueMs, *end - *onset);
    // The rig's recording starts within its sink's block (10 ms).
    QVERIFY2(qAbs(*onset - dueMs) < 40 * kTimingSlack, qPrintable(QString::number(*onset - dueMs)));
    QVERIFY(qAbs(*end - *onset - kToneMs) < 30);
    QVERIFY(qAbs(clip->dominantFrequencyHz(*onset + 20, *end - 20) - kToneHz) < 30);
    // The server answered that the client is there.
    QTest::qWait(500);
    QCOMPARE(missed.size(), 0);
  }

  // A zone whose clients are away is told at once; one whose server is
  // away fails, and its next sound is heard once the server is back.
  void tellsWhatTheZoneMisses() {
    auto output = makeOutput();
    QTRY_VERIFY_WITH_TIMEOUT(output->serverReading(), 10000);
    QSignalSpy missed(output.get(), &ZoneOutput::missed);
    QSignalSpy failed(output.get(), &ZoneOutput::failed);
    m_snap->killClient(kClient);
    QTRY_VERIFY_WITH_TIMEOUT(!m_snap->status().isEmpty(), 5000);
    QTest::qWait(500);  // the server notices the client has gone
    output->play(1, m_tone, ZoneOutput::Clock::now());
    QVERIFY(missed.wait(5000));
    QVERIFY2(missed.first().at(1).toString().contains(QLatin1String("no client")),
             qPrintable(missed.first().at(1).toString()));
    QString error;
    QVERIFY2(m_snap->restartClient(kClient, &error), qPrintable(error));
    QVERIFY(m_snap->waitUntilConnected(kClient, 15000));

    m_snap->stopServer();
    QTRY_VERIFY_WITH_TIMEOUT(!output->serverReading(), 5000);
    output->play(2, m_tone, ZoneOutput::Clock::now());
    QVERIFY(failed.wait(2000));
    QCOMPARE(failed.last().at(0).toInt(), 2);
    QVERIFY2(m_snap->startServer(&error), qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(output->serverReading(), 10000);
    QVERIFY(m_snap->waitUntilConnected(kClient, 15000));
    QSignalSpy finished(output.get(), &ZoneOutput::finished);
    output->play(3, m_tone, ZoneOutput::Clock::now());
    QVERIFY(finished.wait(5000));
    QCOMPARE(finished.first().at(0).toInt(), 3);
  }
};

QTEST_GUILESS_MAIN(TestSnapcastZoneOutput)
#include "test_snapcast_zone_output.moc"
