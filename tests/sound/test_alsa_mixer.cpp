#include <signal.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>

#include "sound/alsa_mixer_backend.h"
#include "sound/mixer_module.h"
#include "sound/pulse_loopback_relay.h"
#include "sound/relay_measure.h"
#include "support/pulse_rig.h"
#include "support/wav_clip.h"

using namespace belvane;
using belvane::test::PulseRig;
using belvane::test::WavClip;

namespace {

// What the sound server itself says of a sink's mute switch.
QString sinkMute(const PulseRig& rig, const char* sink) {
  QProcess pactl;
  pactl.start(QStringLiteral("pactl"), {QStringLiteral("--server=") + rig.serverAddress(),
                                        QStringLiteral("get-sink-mute"), QLatin1String(sink)});
  if (!pactl.waitForFinished(5000)) return QStringLiteral("(pactl hangs)");
  return QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
}

// Mean RMS of the recording between two times.
double loudness(const WavClip& clip, double fromMs, double toMs) {
  const QVector<double> windows = clip.rmsPerWindow(10);
  double sum = 0;
  int count = 0;
  for (int i = int(fromMs / 10); i < int(toMs / 10) && i < windows.size(); ++i, ++count)
    sum += windows[i];
  return count ? sum / count : -1;
}

}  // namespace

/// The mixer on ALSA's "default" card. Where the machine has no card, the
/// private sound server's ALSA plugin offers one (Master and Capture, no Line).
class TestAlsaMixer : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() {
    // Before any ALSA call: ALSA decides once whether "default" is the pulse plugin.
    BELVANE_START_PULSE_RIG_OR_SKIP(m_rig);
    if (AlsaMixerBackend().deviceCount() != 1)
      QSKIP("ALSA's \"default\" mixer does not open: no sound card and no pulse plugin");
  }

  void speakersMuteReachesTheSoundServer() {
    AlsaMixerBackend card;
    Module1 mixer(card);
    QVERIFY(mixer.OpenMixer(0));
    mixer.CloseMixer();
    if (mixer.MixerControls()[kMasterMute].element.empty())
      QSKIP("the default mixer has no Master switch");
    mixer.MuteLine(kMasterMute);
    QVERIFY(mixer.IsLineMuted(kMasterMute));
    QCOMPARE(sinkMute(m_rig, PulseRig::kOutputSink), QStringLiteral("Mute: yes"));
    mixer.UnmuteLine(kMasterMute);
    QVERIFY(!mixer.IsLineMuted(kMasterMute));
    QCOMPARE(sinkMute(m_rig, PulseRig::kOutputSink), QStringLiteral("Mute: no"));
    QCOMPARE(mixer.MixerHandle(), 0);
  }

  void masterVolumeRoundTrips() {
    AlsaMixerBackend card;
    Module1 mixer(card);
    QVERIFY(mixer.OpenMixer(0));
    if (mixer.MixerControls()[0].element.empty()) QSKIP("the default mixer has no Master volume");
    const long before = mixer.GetControlValue(0);
    QVERIFY(mixer.SetControlValue(0, 40));
    QCOMPARE(mixer.GetControlValue(0), 40L);
    QVERIFY(mixer.SetControlValue(0, before));
    mixer.CloseMixer();
  }

  // The sound server's mixer has no Line: entry 8 relays the default input
  // (the line sink's monitor) to the output, and only while unmuted.
  void lineInputIsHeardOnlyWhileRelayed() {
    AlsaMixerBackend card;
    PulseLoopbackRelay relay;
    Module1 mixer(card, &relay);
    mixer.MuteLine(kLineInMute);
    if (!mixer.MixerControls()[kLineInMute].element.empty())
      QSKIP("the default mixer routes the line input itself");
    // Switched off and not made ready, the relay leaves the server alone.
    QTest::qWait(300);
    QCOMPARE(m_rig.loadedModuleCount(QStringLiteral("module-loopback")), 0);
    mixer.PrepareLine(true);
    QTRY_VERIFY_WITH_TIMEOUT(relay.isLoaded(), 5000);
    QVERIFY(mixer.IsLineMuted(kLineInMute));

    QTemporaryDir dir;
    const QString tone = dir.filePath(QStringLiteral("tone.wav"));
    QVERIFY(test::writeSineWav(tone, 440, 6000, 0.5));
    const QString heard = dir.filePath(QStringLiteral("heard.wav"));
    QString error;
    QVERIFY2(m_rig.playIntoLine(tone, &error), qPrintable(error));
    QTest::qWait(300);  // the relay's own start, not part of any switch
    QVERIFY2(m_rig.startRecording(heard, &error), qPrintable(error));
    QTest::qWait(1000);
    mixer.UnmuteLine(kLineInMute);
    QVERIFY(!mixer.IsLineMuted(kLineInMute));
    QTest::qWait(1500);
    mixer.MuteLine(kLineInMute);
    QVERIFY(mixer.IsLineMuted(kLineInMute));
    QTest::qWait(1000);
    QVERIFY2(m_rig.stopRecording(&error), qPrintable(error));

    const auto clip = WavClip::read(heard, &error);
    QVERIFY2(clip, qPrintable(error));
    const double before = loudness(*clip, 0, 900);
    const double during = loudness(*clip, 1500, 2400);
    const double after = loudness(*clip, 2900, 3400);
    qInfo("RMS before %.4f, relayed %.4f, after %.4f", before, during, after);
    QVERIFY(during > 0.1);
    QVERIFY(before < 0.01);
    QVERIFY(after < 0.01);
    QVERIFY(qAbs(clip->dominantFrequencyHz(1500, 2400) - 440) < 20);
    mixer.PrepareLine(false);
    QTRY_VERIFY_WITH_TIMEOUT(!relay.isLoaded(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_rig.loadedModuleCount(QStringLiteral("module-loopback")), 0, 5000);
  }

  // A copy of the program that died leaves its loopback loaded in the sound
  // server; the next relay to reach the server unloads it, and leaves alone
  // the one of a copy still running (on another program folder).
  void aLoopbackLeftByADeadCopyIsUnloaded() {
    QProcess gone;
    gone.start(QStringLiteral("sleep"), {QStringLiteral("0.1")});
    QVERIFY(gone.waitForStarted(5000));
    const qint64 deadPid = gone.processId();
    QVERIFY(gone.waitForFinished(5000));
    auto loadFor = [this](qint64 pid) {
      const QString name = QStringLiteral("media.name=belvane-line-relay-%1").arg(pid);
      return m_rig.pactl({QStringLiteral("load-module"), QStringLiteral("module-loopback"),
                          QStringLiteral("sink_input_properties=") + name,
                          QStringLiteral("source_output_properties=") + name});
    };
    // Looked up after the process is reaped: a reused number would be alive.
    if (::kill(pid_t(deadPid), 0) == 0) QSKIP("the dead copy's process id is already reused");
    QVERIFY(loadFor(deadPid));
    QVERIFY(loadFor(m_rig.serverProcessId()));
    QCOMPARE(m_rig.loadedModuleCount(QStringLiteral("module-loopback")), 2);

    AlsaMixerBackend card;
    PulseLoopbackRelay relay;
    Module1 mixer(card, &relay);
    mixer.MuteLine(kLineInMute);
    if (!mixer.MixerControls()[kLineInMute].element.empty())
      QSKIP("the default mixer routes the line input itself");
    mixer.PrepareLine(true);
    QTRY_VERIFY_WITH_TIMEOUT(relay.isLoaded(), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(m_rig.loadedModuleCount(QStringLiteral("module-loopback")), 2, 5000);
    QByteArray modules;
    QVERIFY(m_rig.pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")},
                        &modules));
    QVERIFY2(!modules.contains("belvane-line-relay-" + QByteArray::number(deadPid)), modules);
    QVERIFY2(modules.contains("belvane-line-relay-" + QByteArray::number(m_rig.serverProcessId())),
             modules);
    mixer.PrepareLine(false);
    QTRY_COMPARE_WITH_TIMEOUT(m_rig.loadedModuleCount(QStringLiteral("module-loopback")), 1, 5000);
    QVERIFY(m_rig.pactl({QStringLiteral("unload-module"), QStringLiteral("module-loopback")}));
  }

  // A machine whose every core is busy must not make the relayed line lose
  // or repeat samples: the relay runs where the sound server mixes.
  void relayedLineStaysCleanWhileEveryCoreIsBusy() {
    AlsaMixerBackend card;
    PulseLoopbackRelay relay;
    Module1 mixer(card, &relay);
    mixer.MuteLine(kLineInMute);
    if (!mixer.MixerControls()[kLineInMute].element.empty())
      QSKIP("the default mixer routes the line input itself");
    mixer.PrepareLine(true);
    QTRY_VERIFY_WITH_TIMEOUT(relay.isLoaded(), 5000);

    constexpr int kRelayedMs = 20000;
    constexpr double kToneHz = 1000;
    QTemporaryDir dir;
    const QString tone = dir.filePath(QStringLiteral("tone.wav"));
    QVERIFY(test::writeSineWav(tone, kToneHz, kRelayedMs + 4000, 0.5));
    const QString heard = dir.filePath(QStringLiteral("heard.wav"));
    QString error;
    QVERIFY2(m_rig.playIntoLine(tone, &error), qPrintable(error));
    QTest::qWait(1500);  // a loopback just loaded passes nothing for about a second
    const int cores = std::max(2, QThread::idealThreadCount());
    test::BusyCores busy(cores);
    QCOMPARE(busy.running(), cores);
    QVERIFY2(m_rig.startRecording(heard, &error), qPrintable(error));
    QElapsedTimer recording;
    recording.start();
    QTest::qWait(200);
    const double onAt = double(recording.elapsed());
    mixer.UnmuteLine(kLineInMute);
    QTest::qWait(kRelayedMs + 500);
    const double offAt = double(recording.elapsed());
    mixer.MuteLine(kLineInMute);
    QTest::qWait(200);
    QVERIFY2(m_rig.stopRecording(&error), qPrintable(error));

    const auto pcm = test::Pcm::read(heard, &error);
    QVERIFY2(pcm, qPrintable(error));
    // The first 500 ms hold the switch itself and the recorder's own delay.
    const test::ToneReport report = test::checkTone(*pcm, onAt + 500, offAt, kToneHz);
    qInfo("%d of %d frames damaged, pitch %.0f .. %.0f Hz", report.damaged, report.frames,
          report.lowestPitch(), report.highestPitch());
    QVERIFY(report.frames >= kRelayedMs / 10 - 10);
    QCOMPARE(report.damaged, 0);
    QVERIFY(report.lowestPitch() >= kToneHz - 10);
    QVERIFY(report.highestPitch() <= kToneHz + 10);
  }

 private:
  PulseRig m_rig;
};

QTEST_GUILESS_MAIN(TestAlsaMixer)
#include "test_alsa_mixer.moc"
