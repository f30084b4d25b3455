#include <QDateTime>
#include <QTest>
#include <functional>

#include "core/output_devices.h"
#include "program_run.h"
#include "support/private_bus.h"
#include "support/pulse_rig.h"
#include "support/temp_program_folder.h"
#include "support/timing_slack.h"
#include "support/wav_clip.h"

using namespace belvane;
using namespace belvane::test;

// The real belvane program on a private sound server that goes away and
// comes back under it: the server is killed and started again, the chosen
// output is unplugged (its module unloaded) and plugged in again. What
// counts is what the recorded outputs heard; no restart of belvane is
// allowed. With BELVANE_TEST_HEADLESS=1 (a ctest entry of its own) the
// service is run instead of the window program.
//
// An item due at second S is heard from S+1, so its sound must begin within
// [S+1 - kEarly, S+1 + kLate] of the faked clock.
namespace {

constexpr double kEarly = 0.15;
constexpr double kLate = 0.75;
constexpr double kLoud = 0.05;  // RMS; the tones are at 0.5
constexpr int kBridgeMs = 500 * kTimingSlack;
constexpr char kChosenSink[] = "belvane_chosen";
constexpr char kChosenDescription[] = "Chosen speakers";
const QDate kDay(2026, 12, 14);

bool serviceMode() { return qEnvironmentVariableIntValue("BELVANE_TEST_HEADLESS") == 1; }

QString programBinary() {
  return serviceMode() ? QStringLiteral(BELVANE_SERVICE_BINARY) : QStringLiteral(BELVANE_BINARY);
}

QString tone(const TempProgramFolder& folder, double hz, int ms, const QString& name) {
  const QString wav = folder.file(name + QStringLiteral(".wav"));
  return writeSineWav(wav, hz, ms) ? wav : QString();
}

/// A sound expected on one output: a tone that begins at a second of the
/// faked clock (seconds after 08:00:00) and lasts `forS`, as long as its
/// item plays (an item of N seconds due at S plays from S+1 to S+N).
struct Expected {
  const char* what;
  double fromS;
  double forS;
  double hz;
};

/// One recording of one output, placed on the faked clock.
class Ear {
 public:
  Ear(PulseRig& rig, QString source, QString wavPath)
      : m_rig(rig), m_source(std::move(source)), m_wavPath(std::move(wavPath)) {}

  bool start(QString* error) {
    if (!m_rig.startRecording(m_wavPath, error, m_source)) return false;
    m_startMs = QDateTime::currentMSecsSinceEpoch();
    return true;
  }
  bool stop(QString* error) {
    if (!m_rig.stopRecording(error, m_source)) return false;
    std::optional<WavClip> clip = WavClip::read(m_wavPath, error);
    if (!clip) return false;
    m_clip = *clip;
    return true;
  }

  /// What was heard, as seconds after 08:00:00 with its pitch, for messages.
  QString describe(const ProgramRun& run) const {
    QStringList parts;
    for (const WavClip::Span& span : m_clip.soundingSpans(kLoud, kBridgeMs)) {
      parts << QStringLiteral("%1-%2 s at %3 Hz")
                   .arg(fakeSeconds(run, span.fromMs), 0, 'f', 2)
                   .arg(fakeSeconds(run, span.toMs), 0, 'f', 2)
                   .arg(m_clip.dominantFrequencyHz(span.fromMs + 100,
                                                   std::min(span.toMs, span.fromMs + 600)),
                        0, 'f', 0);
    }
    return m_source + QStringLiteral(" heard ") +
           (parts.isEmpty() ? QStringLiteral("silence") : parts.join(QStringLiteral(", ")));
  }

  /// Exactly the sounds expected, in order: each on its second, at its pitch.
  void expect(const ProgramRun& run, const QList<Expected>& expected) const {
    const QVector<WavClip::Span> spans = m_clip.soundingSpans(kLoud, kBridgeMs);
    const QString all = describe(run);
    QVERIFY2(spans.size() == expected.size(), qPrintable(all));
    for (qsizetype i = 0; i < expected.size(); ++i) {
      const Expected& want = expected[i];
      const double from = fakeSeconds(run, spans[i].fromMs);
      const double length = (spans[i].toMs - spans[i].fromMs) / 1000.0;
      QVERIFY2(
          from >= want.fromS - kEarly && from <= want.fromS + kLate,
          qPrintable(QStringLiteral("%1 began at %2 s; %3").arg(want.what).arg(from).arg(all)));
      QVERIFY2(
          length >= want.forS - kLate,
          qPrintable(QStringLiteral("%1 lasted %2 s; %3").arg(want.what).arg(length).arg(all)));
      const double hz = m_clip.dominantFrequencyHz(spans[i].fromMs + 100, spans[i].fromMs + 900);
      QVERIFY2(qAbs(hz - want.hz) < want.hz * 0.03,
               qPrintable(QStringLiteral("%1 at %2 Hz; %3").arg(want.what).arg(hz).arg(all)));
    }
  }

 private:
  // Seconds after 08:00:00 on the program's faked clock.
  double fakeSeconds(const ProgramRun& run, double clipMs) const {
    const qint64 realMs = m_startMs + qint64(clipMs);
    return QDateTime(kDay, QTime(8, 0)).msecsTo(run.fakeTimeAt(realMs)) / 1000.0;
  }

  PulseRig& m_rig;
  QString m_source;
  QString m_wavPath;
  qint64 m_startMs = 0;
  WavClip m_clip;
};

}  // namespace

class TestOutputRecovery : public QObject {
  Q_OBJECT

  PulseRig m_rig;
  PrivateBus m_bus;

  /// Runs belvane in `folder` from 07:59:57 on the faked clock; `steps` are
  /// done at their seconds after 08:00:00, in order, and the run ends at
  /// `endS`. What the program said goes to `said`.
  void run(const TempProgramFolder& folder,
           const QList<std::pair<double, std::function<void()>>>& steps, double endS, QString& said,
           ProgramRun& program) {
    QString error;
    QVERIFY2(program.start(programBinary(), folder.path(), QDateTime(kDay, QTime(7, 59, 57)),
                           m_bus.address(), &error),
             qPrintable(error));
    const auto waitUntil = [&program](double secondsAfterEight) {
      const QDateTime wanted =
          QDateTime(kDay, QTime(8, 0)).addMSecs(qint64(secondsAfterEight * 1000));
      QTest::qWait(int(std::max<qint64>(
          0, program.fakeTimeAt(QDateTime::currentMSecsSinceEpoch()).msecsTo(wanted))));
    };
    for (const auto& [atS, step] : steps) {
      waitUntil(atS);
      step();
      said += program.output();
      if (QTest::currentTestFailed()) return;
    }
    waitUntil(endS);
    const bool ranThroughout = program.stop();
    said += program.output();
    QVERIFY2(ranThroughout, qPrintable(QStringLiteral("belvane ended by itself:\n") + said));
  }

 private Q_SLOTS:
  void initTestCase() {
    BELVANE_START_PULSE_RIG_OR_SKIP(m_rig);
    BELVANE_START_PRIVATE_BUS_OR_SKIP(m_bus);
    if (ProgramRun::fakeTimeLibrary().isEmpty()) QSKIP("libfaketime is not installed");
    qInfo().noquote() << "broadcasting with" << programBinary();
  }

  // The sound server is killed after an item has played and started again
  // two seconds before the next: that item, decoded ahead while the old
  // server ran, is heard on its second.
  void ringsOnTimeAfterTheSoundServerRestarted() {
    TempProgramFolder folder;
    ProgramItem before = makeItem(QStringLiteral("08:00:00"), 2, QStringLiteral("Before"));
    before.file1 = tone(folder, 440, 3000, QStringLiteral("before"));
    ProgramItem after = makeItem(QStringLiteral("08:00:12"), 2, QStringLiteral("After"));
    after.file1 = tone(folder, 660, 3000, QStringLiteral("after"));
    folder.writeTable(QStringLiteral("list.mdb"), {before, after});

    const QString output = PulseRig::monitorOf(QLatin1String(PulseRig::kOutputSink));
    Ear first(m_rig, output, folder.file(QStringLiteral("first.wav")));
    Ear second(m_rig, output, folder.file(QStringLiteral("second.wav")));
    QString error;
    QVERIFY2(first.start(&error), qPrintable(error));
    QString said;
    ProgramRun program;
    const auto showOutput = qScopeGuard([&said] {
      if (QTest::currentTestFailed()) qInfo().noquote() << "belvane said:\n" << said;
    });
    run(folder,
        {{7,
          [&] {
            QVERIFY2(first.stop(&error), qPrintable(error));
            m_rig.killServer();
          }},
         {10,
          [&] {
            QVERIFY2(m_rig.restartServer(&error), qPrintable(error));
            QVERIFY2(second.start(&error), qPrintable(error));
          }},
         {15, [&] { QVERIFY2(second.stop(&error), qPrintable(error)); }}},
        15, said, program);
    if (QTest::currentTestFailed()) return;
    first.expect(program, {{"Before", 1, 1, 440}});
    second.expect(program, {{"After", 13, 1, 660}});
  }

  // The chosen output is missing at the first item, which plays on the
  // default output and says so; plugged in, it plays the second; pulled out
  // in the middle of the second and plugged in again, it plays the third.
  void playsOnTheChosenDeviceWheneverItIsThere() {
    TempProgramFolder folder;
    folder.writeSettings(
        QLatin1String(kOutputDeviceFile),
        {QString::fromLatin1(kChosenSink), QString::fromLatin1(kChosenDescription)});
    ProgramItem missing = makeItem(QStringLiteral("08:00:00"), 2, QStringLiteral("Missing"));
    missing.file1 = tone(folder, 440, 3000, QStringLiteral("missing"));
    ProgramItem pulled = makeItem(QStringLiteral("08:00:05"), 6, QStringLiteral("Pulled out"));
    pulled.file1 = tone(folder, 523, 7000, QStringLiteral("pulled"));
    ProgramItem back = makeItem(QStringLiteral("08:00:13"), 2, QStringLiteral("Back"));
    back.file1 = tone(folder, 660, 3000, QStringLiteral("back"));
    folder.writeTable(QStringLiteral("list.mdb"), {missing, pulled, back});

    const QString chosen = PulseRig::monitorOf(QLatin1String(kChosenSink));
    Ear fallback(m_rig, PulseRig::monitorOf(QLatin1String(PulseRig::kOutputSink)),
                 folder.file(QStringLiteral("default.wav")));
    Ear beforePulled(m_rig, chosen, folder.file(QStringLiteral("chosen-1.wav")));
    Ear afterPulled(m_rig, chosen, folder.file(QStringLiteral("chosen-2.wav")));
    QString error;
    QVERIFY2(fallback.start(&error), qPrintable(error));
    int module = -1;
    const auto unplug = qScopeGuard([&] {
      if (module >= 0) m_rig.unloadModule(module, &error);
    });
    const auto plugIn = [&](Ear& ear) {
      module =
          m_rig.loadNullSink(QLatin1String(kChosenSink), QLatin1String(kChosenDescription), &error);
      QVERIFY2(module >= 0, qPrintable(error));
      QVERIFY2(ear.start(&error), qPrintable(error));
    };
    QString said;
    ProgramRun program;
    const auto showOutput = qScopeGuard([&said] {
      if (QTest::currentTestFailed()) qInfo().noquote() << "belvane said:\n" << said;
    });
    run(folder,
        {{3, [&] { plugIn(beforePulled); }},
         {8,
          [&] {
            QVERIFY2(beforePulled.stop(&error), qPrintable(error));
            QVERIFY2(m_rig.unloadModule(module, &error), qPrintable(error));
            module = -1;
          }},
         {10, [&] { plugIn(afterPulled); }},
         {16,
          [&] {
            QVERIFY2(afterPulled.stop(&error), qPrintable(error));
            QVERIFY2(fallback.stop(&error), qPrintable(error));
          }}},
        16, said, program);
    if (QTest::currentTestFailed()) return;
    // The server moves the stream of the item pulled out to its default output,
    // where it goes on to its end.
    fallback.expect(program, {{"Missing", 1, 1, 440}, {"Pulled out, moved", 8, 3, 523}});
    // Until it was pulled out, two seconds into the item.
    beforePulled.expect(program, {{"Pulled out", 6, 2, 523}});
    afterPulled.expect(program, {{"Back", 14, 1, 660}});
    QVERIFY2(said.contains(QStringLiteral("output device belvane_chosen is missing")),
             qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("output device belvane_chosen is back")),
             qPrintable(said));
  }
};

QTEST_GUILESS_MAIN(TestOutputRecovery)
#include "test_output_recovery.moc"
