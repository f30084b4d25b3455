#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "core/program_folder.h"
#include "recording/gst_transport_control.h"
#include "recording/wav_format.h"
#include "support/pulse_rig.h"
#include "support/wav_clip.h"

using namespace belvane;
using belvane::test::PulseRig;
using belvane::test::WavClip;
using Mode = TransportControl::Mode;

namespace {

// The fmt fields of a PCM WAV file's canonical header: tag, channels, rate,
// byte rate, frame size and sample size.
QByteArray formatFields(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "<missing>";
  const QByteArray head = file.read(36);
  return head.mid(12, 4) == "fmt " ? head.mid(20, 16) : "<no fmt chunk first>";
}

bool waitForMode(TransportControl& control, Mode mode, int timeoutMs) {
  return QTest::qWaitFor([&] { return control.mode() == mode; }, timeoutMs);
}

}  // namespace

/// The real capture: the private sound server's default source is the
/// monitor of its line sink, into which the test plays a tone.
class TestGstTransportControl : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() {
    BELVANE_START_PULSE_RIG_OR_SKIP(m_rig);
    // The first record stream on a null sink's monitor waits about two
    // seconds for its first samples; the rig keeps one running from here on.
    QString error;
    QVERIFY2(m_rig.startRecording(m_dir.filePath("warm.wav"), &error,
                                  QLatin1String(PulseRig::kLineSink) + ".monitor"),
             qPrintable(error));
    QVERIFY(m_rig.stopRecording());
    QVERIFY(m_dir.isValid());
    for (const char* name : {"mod.wav", "mod1.wav"}) {
      QFile file(m_dir.filePath(name));
      QVERIFY(file.open(QIODevice::WriteOnly));
      QCOMPARE(file.write(silentWav()), silentWav().size());
    }
  }

  void recordsTheInputInTheTemplatesFormat() {
    const QString mod1 = m_dir.filePath("mod1.wav");
    const QString tone = m_dir.filePath("tone.wav");
    QVERIFY(test::writeSineWav(tone, 660, 4000, 0.5, 22050, 2));
    QString error;
    QVERIFY2(m_rig.playIntoLine(tone, &error), qPrintable(error));

    GstTransportControl mmc;
    QSignalSpy failures(&mmc, &TransportControl::failed);
    QVERIFY(mmc.open(mod1));
    QCOMPARE(mmc.lengthMs(), qint64(100));
    mmc.record();
    QCOMPARE(mmc.mode(), Mode::Recording);
    QTest::qWait(1000);
    mmc.pause();
    QCOMPARE(mmc.mode(), Mode::Paused);
    QVERIFY(mmc.pausedRecording());
    QTest::qWait(500);
    mmc.record();
    QCOMPARE(mmc.mode(), Mode::Recording);
    QTest::qWait(1000);
    QVERIFY(mmc.level() > 0.1);
    QVERIFY(mmc.positionMs() > 0);
    mmc.stop();
    QCOMPARE(mmc.mode(), Mode::Stopped);
    QVERIFY2(failures.isEmpty(), qPrintable(failures.value(0).value(0).toString()));
    // Until saved, the file is still the template.
    QCOMPARE(QFileInfo(mod1).size(), silentWav().size());
    QVERIFY(mmc.save());

    QCOMPARE(formatFields(mod1), formatFields(m_dir.filePath("mod.wav")));
    const auto clip = WavClip::read(mod1, &error);
    QVERIFY2(clip, qPrintable(error));
    QCOMPARE(clip->sampleRate(), 44100);
    // Two seconds recorded around a pause; the sound server takes a moment
    // to deliver the first samples.
    qInfo("recorded %.0f ms", clip->durationMs());
    QVERIFY(clip->durationMs() > 1200 && clip->durationMs() < 2600);
    QCOMPARE(mmc.lengthMs(), qint64(clip->durationMs()));
    const double middle = clip->durationMs() / 2;
    QVERIFY(qAbs(clip->dominantFrequencyHz(middle - 300, middle + 300) - 660) < 20);
    QVERIFY(clip->peakRms() > 0.2);
  }

  // Play sends the recording to the output, and the end of the file stops it.
  void playsTheRecordingBack() {
    const QString mod1 = m_dir.filePath("mod1.wav");
    QVERIFY(m_rig.waitForLinePlayback(15000));
    GstTransportControl mmc;
    QVERIFY(mmc.open(mod1));
    const qint64 length = mmc.lengthMs();
    QVERIFY(length > 1000);
    const QString heard = m_dir.filePath("heard.wav");
    QString error;
    QVERIFY2(m_rig.startRecording(heard, &error), qPrintable(error));
    mmc.play();
    QCOMPARE(mmc.mode(), Mode::Playing);
    QVERIFY(waitForMode(mmc, Mode::Stopped, int(length) + 5000));
    QVERIFY2(m_rig.stopRecording(&error), qPrintable(error));
    const auto clip = WavClip::read(heard, &error);
    QVERIFY2(clip, qPrintable(error));
    const auto start = clip->firstTimeAboveMs(0.1);
    QVERIFY(start);
    QVERIFY(qAbs(clip->dominantFrequencyHz(*start + 200, *start + 700) - 660) < 20);
  }

  // The control's own failures are reported, and it stays usable.
  void aMissingInputIsReported() {
    GstTransportControl mmc(QStringLiteral("pulsesrc device=no_such_input"));
    QSignalSpy failures(&mmc, &TransportControl::failed);
    QVERIFY(mmc.open(m_dir.filePath("mod.wav")));
    mmc.record();
    QVERIFY(!failures.isEmpty() || failures.wait(5000));
    QVERIFY(waitForMode(mmc, Mode::Stopped, 5000));
    QVERIFY(mmc.save());
    QCOMPARE(QFileInfo(m_dir.filePath("mod.wav")).size(), silentWav().size());
    mmc.play();
    QCOMPARE(mmc.mode(), Mode::Playing);
    QVERIFY(waitForMode(mmc, Mode::Stopped, 5000));
  }

  void closeDropsAnUnsavedTake() {
    const QString mod1 = m_dir.filePath("mod1.wav");
    const qint64 before = QFileInfo(mod1).size();
    GstTransportControl mmc;
    QVERIFY(mmc.open(mod1));
    mmc.record();
    QTest::qWait(300);
    mmc.close();
    QCOMPARE(mmc.mode(), Mode::Closed);
    QCOMPARE(QFileInfo(mod1).size(), before);
    QVERIFY(!mmc.save());
  }

 private:
  PulseRig m_rig;
  QTemporaryDir m_dir;
};

QTEST_GUILESS_MAIN(TestGstTransportControl)
#include "test_gst_transport_control.moc"
