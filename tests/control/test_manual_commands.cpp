// Stop now, ring now and the alarm, asked of the real program with the real
// belvanectl on a private bus, and checked on the recorded sound of a
// private sound server.

#include <QDateTime>
#include <QProcess>
#include <QTest>

#include "../app/program_run.h"
#include "support/private_bus.h"
#include "support/pulse_rig.h"
#include "support/temp_program_folder.h"
#include "support/timing_slack.h"
#include "support/wav_clip.h"

using namespace belvane;
using namespace belvane::test;

namespace {

// The loudness threshold and the bridge length passed to soundingSpans. The bridge grows with
// kTimingSlack on slower machines.
constexpr double kLoud = 0.05;
constexpr int kBridgeMs = 500 * kTimingSlack;
// A sound asked for at a moment is heard within this; an item due at second
// S is heard from S + 1 on the same bounds.
constexpr double kEarly = 0.15;
// A sound may be heard up to 0.15 s early and up to 0.75 s late. Items due at second S are
// therefore checked against S + 1 with the same bounds.
constexpr double kLate = 0.75;

// A recording plus the fake-clock time at which it began, so that span offsets turn into seconds
// of the program's faked clock.
struct Heard {
  WavClip clip;
  // The recording start minus the program's real start. For example, if recording began 800 ms
  // before the program, this is -800, and a span from 4800 ms gives fromS of 4.0.
  qint64 startFakeMs = 0;
  QVector<WavClip::Span> spans;
  double fromS(int i) const { return (startFakeMs + spans[i].fromMs) / 1000.0; }
  double toS(int i) const { return (startFakeMs + spans[i].toMs) / 1000.0; }
  // The dominant frequency over a 400 ms window centred on the given fake second. It tells which
  // of the sounds was playing at that moment.
  double hzAt(double fakeS) const {
    const double ms = fakeS * 1000 - startFakeMs;
    return clip.dominantFrequencyHz(ms - 200, ms + 200);
  }
  QString describe() const {
    QStringList parts;
    for (int i = 0; i < spans.size(); ++i) {
      parts << QStringLiteral("%1-%2 s").arg(fromS(i), 0, 'f', 2).arg(toS(i), 0, 'f', 2);
    }
    return parts.join(QStringLiteral(", "));
  }
};

}  // namespace

class TestManualCommands : public QObject {
  Q_OBJECT

  PulseRig m_rig;
  PrivateBus m_bus;
  TempProgramFolder m_folder;
  // A fresh run for each test. cleanup resets it, so one test's program never outlives that test.
  std::unique_ptr<ProgramRun> m_run;
  // Everything the run and belvanectl have printed. It is kept across reads because said() appends
  // each new piece of output.
  QString m_said;
  qint64 m_recordingStartMs = 0;

  // Recording starts first, so the opening of the broadcast is captured. Both waits make sure the
  // program has chosen its table and answers belvanectl before any command is sent.
  void startBelvane(const QDateTime& fakeStart) {
    QString error;
    QVERIFY2(m_rig.startRecording(m_folder.file(QStringLiteral("heard.wav")), &error),
             qPrintable(error));
    m_recordingStartMs = QDateTime::currentMSecsSinceEpoch();
    m_run = std::make_unique<ProgramRun>();
    QVERIFY2(m_run->start(QStringLiteral(BELVANE_BINARY), m_folder.path(), fakeStart,
                          m_bus.address(), &error),
             qPrintable(error));
    QTRY_VERIFY_WITH_TIMEOUT(said().contains(QStringLiteral("table in use")), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(belvanectl({QStringLiteral("status")}) == 0, 10000);
  }

  const QString& said() {
    if (m_run) m_said += m_run->output();
    return m_said;
  }

  // The target is the given time on the date the program started on. The wait is clamped to zero
  // when that moment has already passed.
  void waitUntilFake(QTime time) {
    const QDateTime wanted(m_run->fakeTimeAt(m_run->realStartMs()).date(), time);
    QTest::qWait(int(std::max<qint64>(
        0, m_run->fakeTimeAt(QDateTime::currentMSecsSinceEpoch()).msecsTo(wanted))));
  }

  // The session bus address is pointed at the private bus, so the command reaches the program
  // under test. Returns -1 when belvanectl does not finish within 10 s, otherwise its exit code.
  // Its output is added to m_said.
  int belvanectl(const QStringList& arguments) {
    QProcess control;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
    control.setProcessEnvironment(environment);
    control.setProcessChannelMode(QProcess::MergedChannels);
    control.start(QStringLiteral(BELVANECTL_BINARY), arguments);
    if (!control.waitForFinished(10000)) return -1;
    m_said += QStringLiteral("belvanectl %1: %2")
                  .arg(arguments.join(' '), QString::fromLocal8Bit(control.readAll()));
    return control.exitCode();
  }

  QString sinkMute() {
    QByteArray output;
    m_rig.pactl({QStringLiteral("get-sink-mute"), QLatin1String(PulseRig::kOutputSink)}, &output);
    // pactl's answer with whitespace trimmed, e.g. "Mute: yes".
    return QString::fromUtf8(output).trimmed();
  }

  // Stops the program before stopping the recording, so the end of the broadcast is captured. On
  // any failure it records the test failure with the collected output and returns an empty Heard.
  Heard stopAndListen() {
    Heard heard;
    QString error;
    const bool ran = m_run->stop();
    said();
    if (!m_rig.stopRecording(&error) || !ran) {
      QTest::qFail(qPrintable(error + m_said), __FILE__, __LINE__);
      return heard;
    }
    std::optional<WavClip> clip = WavClip::read(m_folder.file(QStringLiteral("heard.wav")), &error);
    if (!clip) {
      QTest::qFail(qPrintable(error), __FILE__, __LINE__);
      return heard;
    }
    heard.clip = *clip;
    heard.startFakeMs = m_recordingStartMs - m_run->realStartMs();
    heard.spans = heard.clip.soundingSpans(kLoud, kBridgeMs);
    return heard;
  }

 private Q_SLOTS:
  void initTestCase() {
    BELVANE_START_PULSE_RIG_OR_SKIP(m_rig);
    BELVANE_START_PRIVATE_BUS_OR_SKIP(m_bus);
    if (ProgramRun::fakeTimeLibrary().isEmpty()) QSKIP("libfaketime is not installed");
  }

  // Prints everything that was said when the test failed. It then unmutes the sink, so a test that
  // failed while muted does not silence the next one.
  void cleanup() {
    if (QTest::currentTestFailed()) qInfo().noquote() << "they said:\n" << said();
    m_run.reset();
    m_said.clear();
    m_rig.pactl({QStringLiteral("set-sink-mute"), QLatin1String(PulseRig::kOutputSink),
                 QStringLiteral("0")});
  }

  // Music stopped by hand falls silent at once and the bell due within its
  // span still rings on its second; a ring on muted speakers is heard and
  // leaves them muted; an item that comes due cuts a ring short.
  void stopAndRingNow() {
    // Music would play from 4 to 34 on the fake clock but is stopped by hand at 7. Bell is due at
    // 12 and heard from 13. Gong is due at 25 and heard from 26.
    ProgramItem music = makeItem(QStringLiteral("08:00:03"), 30, QStringLiteral("Music"));
    music.file1 = m_folder.file(QStringLiteral("music.wav"));
    QVERIFY(writeSineWav(music.file1, 440, 40000));
    ProgramItem bell = makeItem(QStringLiteral("08:00:12"), 2, QStringLiteral("Bell"));
    bell.file1 = m_folder.file(QStringLiteral("bell.wav"));
    QVERIFY(writeSineWav(bell.file1, 660, 3000));
    ProgramItem gong = makeItem(QStringLiteral("08:00:25"), 2, QStringLiteral("Gong"));
    gong.file1 = m_folder.file(QStringLiteral("gong.wav"));
    QVERIFY(writeSineWav(gong.file1, 550, 3000));
    m_folder.writeTable(QStringLiteral("list.mdb"), {music, bell, gong});
    const QString shortRing = m_folder.file(QStringLiteral("ring.wav"));
    QVERIFY(writeSineWav(shortRing, 880, 2000));
    const QString longRing = m_folder.file(QStringLiteral("long.wav"));
    QVERIFY(writeSineWav(longRing, 1000, 10000));

    startBelvane(QDateTime(QDate(2026, 12, 14), QTime(8, 0)));
    if (QTest::currentTestFailed()) return;
    // The stop at 7 falls while Music plays. The Bell due at 12 must still ring afterwards.
    waitUntilFake(QTime(8, 0, 7));
    QCOMPARE(belvanectl({QStringLiteral("stop")}), 0);
    waitUntilFake(QTime(8, 0, 17));
    // The sink is muted before the 2 s ring at 17, so the ring must be heard anyway. The mute
    // state is read at 21, after the ring ends, and must still be muted.
    QVERIFY(m_rig.pactl({QStringLiteral("set-sink-mute"), QLatin1String(PulseRig::kOutputSink),
                         QStringLiteral("1")}));
    QCOMPARE(belvanectl({QStringLiteral("ring"), shortRing}), 0);
    waitUntilFake(QTime(8, 0, 21));
    const QString muteAfterRing = sinkMute();
    // Unmuted again: an item that comes due during a ring on muted speakers
    // plays muted, as it would have without the ring.
    QVERIFY(m_rig.pactl({QStringLiteral("set-sink-mute"), QLatin1String(PulseRig::kOutputSink),
                         QStringLiteral("0")}));
    // A 10 s ring from 21 would last until 31. Gong, due at 25, cuts it short.
    QCOMPARE(belvanectl({QStringLiteral("ring"), longRing}), 0);
    waitUntilFake(QTime(8, 0, 30));
    const Heard heard = stopAndListen();
    if (QTest::currentTestFailed()) return;

    QCOMPARE(muteAfterRing, QStringLiteral("Mute: yes"));
    const QString all = heard.describe() + QLatin1Char('\n') + m_said;
    // Music 4..7, Bell 13..14, ring 17..19, long ring from 21, cut by Gong 26..27.
    QVERIFY2(heard.spans.size() == 4, qPrintable(all));
    QVERIFY2(qAbs(heard.fromS(0) - 4) < kLate && qAbs(heard.toS(0) - 7) < kLate, qPrintable(all));
    QVERIFY2(heard.fromS(1) > 13 - kEarly && heard.fromS(1) < 13 + kLate, qPrintable(all));
    QVERIFY2(heard.fromS(2) > 17 - kEarly && heard.fromS(2) < 17 + kLate, qPrintable(all));
    // The frequency checks tell the sounds apart: 880 Hz for the short ring, 1000 Hz for the long
    // ring, then 550 Hz once Gong has cut in.
    QVERIFY2(qAbs(heard.hzAt(18) - 880) < 25, qPrintable(all));
    QVERIFY2(heard.fromS(3) > 21 - kEarly && heard.fromS(3) < 21 + kLate, qPrintable(all));
    QVERIFY2(qAbs(heard.hzAt(24) - 1000) < 30, qPrintable(all));
    QVERIFY2(qAbs(heard.hzAt(26.5) - 550) < 20, qPrintable(all));
    // The long ring and Gong sound back to back, so together they form the one fourth span, which
    // ends when Gong's 2 s end at 27.
    QVERIFY2(heard.toS(3) > 27 - kEarly && heard.toS(3) < 27 + kLate, qPrintable(all));
  }

  // On a day off the alarm sounds, through an item that comes due, until it
  // is stopped.
  void theAlarmSoundsOnADayOffUntilStopped() {
    ProgramItem bell = makeItem(QStringLiteral("08:00:08"), 2, QStringLiteral("Bell"));
    bell.file1 = m_folder.file(QStringLiteral("bell.wav"));
    QVERIFY(writeSineWav(bell.file1, 300, 3000));
    m_folder.writeTable(QStringLiteral("list.mdb"), {bell});
    // The settings file lists the date of the run, so on this day the Bell would not ring by
    // itself.
    m_folder.writeSettings(QStringLiteral("jieri.txt"),
                           {SettingsItem(QStringLiteral("2026-12-25"))});
    startBelvane(QDateTime(QDate(2026, 12, 25), QTime(8, 0)));
    if (QTest::currentTestFailed()) return;
    // The alarm runs from 4 to 13 and covers the Bell due at 08:00:08. Only one span is expected.
    waitUntilFake(QTime(8, 0, 4));
    QCOMPARE(belvanectl({QStringLiteral("alarm"), QStringLiteral("start")}), 0);
    waitUntilFake(QTime(8, 0, 13));
    QCOMPARE(belvanectl({QStringLiteral("stop")}), 0);
    waitUntilFake(QTime(8, 0, 16));
    const Heard heard = stopAndListen();
    if (QTest::currentTestFailed()) return;
    const QString all = heard.describe() + QLatin1Char('\n') + m_said;
    QVERIFY2(heard.spans.size() == 1, qPrintable(all));
    QVERIFY2(heard.fromS(0) > 4 - kEarly && heard.fromS(0) < 4 + kLate, qPrintable(all));
    QVERIFY2(heard.toS(0) > 13 - kEarly && heard.toS(0) < 13 + kLate, qPrintable(all));
    // The alarm's sweep between 600 and 1200 Hz, never the day's bell.
    for (double second : {6.0, 9.5, 11.5}) {
      const double hz = heard.hzAt(second);
      QVERIFY2(hz > 550 && hz < 1250,
               qPrintable(QStringLiteral("%1 Hz at %2 s: ").arg(hz).arg(second) + all));
    }
  }
};

QTEST_GUILESS_MAIN(TestManualCommands)
#include "test_manual_commands.moc"
