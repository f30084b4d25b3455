/*
 * Tests the sound tools the other tests rely on. WavClip's length, level, onset and pitch
 * measurements are checked against a sine file of known shape. PulseRig is checked on three
 * points: a tone played into its line input is heard on the default source, its sound server is
 * stopped when it is destroyed, and PULSE_SERVER and PULSE_COOKIE are put back as they were.
 */
#include <signal.h>

#include <QTemporaryDir>
#include <QTest>

#include "support/pulse_rig.h"
#include "support/test_media.h"
#include "support/wav_clip.h"

using namespace belvane::test;

// Every sound test trusts the rig's ears; these prove them.
class TestPulseRig : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void measuresToneLengthAndPitch_data() {
    QTest::addColumn<double>("hz");
    QTest::addColumn<int>("channels");
    QTest::newRow("220 Hz mono") << 220.0 << 1;
    QTest::newRow("1 kHz stereo") << 1000.0 << 2;
    QTest::newRow("3 kHz mono") << 3000.0 << 1;
  }
  void measuresToneLengthAndPitch() {
    QFETCH(double, hz);
    QFETCH(int, channels);
    QTemporaryDir dir;
    const QString path = dir.filePath("tone.wav");
    // The 500 and 0.5 match the 500 ms length and the RMS of a 0.5 amplitude checked below.
    QVERIFY(writeSineWav(path, hz, 500, 0.5, 44100, channels));
    QString error;
    const std::optional<WavClip> clip = WavClip::read(path, &error);
    QVERIFY2(clip, qPrintable(error));
    QCOMPARE(clip->sampleRate(), 44100);
    QCOMPARE(clip->durationMs(), 500.0);
    QCOMPARE(clip->firstTimeAboveMs(0.1), 0.0);
    QCOMPARE(clip->lastTimeAboveMs(0.1), 500.0);
    // A sine of amplitude 0.5 has an RMS of 0.5/√2, about 0.354.
    QVERIFY(qAbs(clip->peakRms() - 0.5 / std::sqrt(2.0)) < 0.01);
    // Within 1 percent, for example 30 Hz at 3 kHz.
    QVERIFY2(qAbs(clip->dominantFrequencyHz(0, 500) - hz) < 0.01 * hz,
             qPrintable(QString::number(clip->dominantFrequencyHz(0, 500))));
    // No window reaches 0.5 when the peak RMS is about 0.354, so no time is returned.
    QVERIFY(!clip->firstTimeAboveMs(0.5));
  }

  void hearsTheLineInputOnTheDefaultSource() {
    PulseRig rig;
    BELVANE_START_PULSE_RIG_OR_SKIP(rig);
    QTemporaryDir dir;
    const QString tone = dir.filePath("line.wav");
    const QString heardPath = dir.filePath("heard.wav");
    QVERIFY(writeSineWav(tone, 1200, 400));
    QString error;
    QVERIFY2(rig.startRecording(heardPath, &error, "@DEFAULT_SOURCE@"), qPrintable(error));
    QVERIFY2(rig.playIntoLine(tone, &error), qPrintable(error));
    QVERIFY(rig.waitForLinePlayback(10000));
    // Leaves time for the end of the tone to pass through the server into the recording.
    QTest::qWait(300);
    QVERIFY2(rig.stopRecording(&error), qPrintable(error));

    const std::optional<WavClip> heard = WavClip::read(heardPath, &error);
    QVERIFY2(heard, qPrintable(error));
    const auto start = heard->firstTimeAboveMs(0.01);
    const auto end = heard->lastTimeAboveMs(0.01);
    QVERIFY2(start && end, "nothing was heard");
    // The window around the 400 ms tone allows for the threshold edges and for the server's
    // latency.
    QVERIFY2(*end - *start > 300 && *end - *start < 550,
             qPrintable(QString("heard for %1 ms").arg(*end - *start)));
    // Dropping 50 ms at each end keeps the onset and the fade out of the pitch estimate.
    const double hz = heard->dominantFrequencyHz(*start + 50, *end - 50);
    QVERIFY2(qAbs(hz - 1200) < 30, qPrintable(QString("heard %1 Hz").arg(hz)));
  }

  void leavesNothingBehind() {
    // Starting from a set PULSE_SERVER and no cookie proves the rig restores earlier values rather
    // than simply unsetting them.
    qputenv("PULSE_SERVER", "unix:/elsewhere");
    qunsetenv("PULSE_COOKIE");
    qint64 server = 0;
    {
      PulseRig rig;
      BELVANE_START_PULSE_RIG_OR_SKIP(rig);
      server = rig.serverProcessId();
      QVERIFY(server > 0);
      // Signal 0 only checks that the process exists.
      QCOMPARE(::kill(pid_t(server), 0), 0);
      QCOMPARE(qgetenv("PULSE_SERVER"), rig.serverAddress().toUtf8());
      QVERIFY(qEnvironmentVariableIsSet("PULSE_COOKIE"));
    }
    // The rig went out of scope at the closing brace, so its server must be gone.
    QCOMPARE(::kill(pid_t(server), 0), -1);
    QCOMPARE(qgetenv("PULSE_SERVER"), QByteArray("unix:/elsewhere"));
    QVERIFY(!qEnvironmentVariableIsSet("PULSE_COOKIE"));
    qunsetenv("PULSE_SERVER");
  }
};

QTEST_GUILESS_MAIN(TestPulseRig)
#include "test_pulse_rig.moc"
