// The real programs on a private sound server and bus: a window started
// while the service broadcasts on its folder attaches to it instead of
// ringing a second time, and a service killed outright leaves the folder
// free for the next one at once.

#include <QDateTime>
#include <QTest>

#include "../app/program_run.h"
#include "support/private_bus.h"
#include "support/pulse_rig.h"
#include "support/temp_program_folder.h"
#include "support/test_media.h"
#include "support/timing_slack.h"
#include "support/wav_clip.h"

using namespace belvane;
using namespace belvane::test;

namespace {

constexpr double kLoud = 0.05;
constexpr int kBridgeMs = 500 * kTimingSlack;
const QDate kMonday(2026, 12, 14);

/// Everything a run said, kept across reads.
struct Said {
  ProgramRun& run;
  QString all;
  const QString& now() {
    all += run.output();
    return all;
  }
};

/// The two bells, 440 Hz from second 4 and 660 Hz from `secondFromS` of the
/// faked clock, each heard once: nothing rang twice.
void expectEachBellOnce(const QString& recording, qint64 clipStartFakeMs, double secondFromS,
                        const QString& said) {
  QString error;
  std::optional<WavClip> clip = WavClip::read(recording, &error);
  QVERIFY2(clip, qPrintable(error));
  const QVector<WavClip::Span> spans = clip->soundingSpans(kLoud, kBridgeMs);
  QStringList heard;
  for (const WavClip::Span& span : spans) {
    heard << QStringLiteral("%1-%2 s at %3 Hz")
                 .arg((clipStartFakeMs + span.fromMs) / 1000.0, 0, 'f', 2)
                 .arg((clipStartFakeMs + span.toMs) / 1000.0, 0, 'f', 2)
                 .arg(clip->dominantFrequencyHz(span.fromMs + 100, span.fromMs + 900), 0, 'f', 0);
  }
  const QString all = heard.join(QStringLiteral(", ")) + QStringLiteral("\nthey said:\n") + said;
  QVERIFY2(spans.size() == 2, qPrintable(all));
  const double expectedHz[] = {440, 660};
  const double expectedFromS[] = {4, secondFromS};
  for (int i = 0; i < 2; ++i) {
    const double from = (clipStartFakeMs + spans[i].fromMs) / 1000.0;
    QVERIFY2(from >= expectedFromS[i] - 0.15 && from <= expectedFromS[i] + 0.75, qPrintable(all));
    const double hz = clip->dominantFrequencyHz(spans[i].fromMs + 100, spans[i].fromMs + 900);
    QVERIFY2(qAbs(hz - expectedHz[i]) < expectedHz[i] * 0.03, qPrintable(all));
  }
}

/// First at 08:00:03 and Second at `second`, two seconds each.
void writeTwoBells(const TempProgramFolder& folder, const QString& second) {
  ProgramItem first = makeItem(QStringLiteral("08:00:03"), 2, QStringLiteral("First"));
  first.file1 = folder.file(QStringLiteral("first.wav"));
  QVERIFY(writeSineWav(first.file1, 440, 3000));
  ProgramItem last = makeItem(second, 2, QStringLiteral("Second"));
  last.file1 = folder.file(QStringLiteral("second.wav"));
  QVERIFY(writeSineWav(last.file1, 660, 3000));
  folder.writeTable(QStringLiteral("list.mdb"), {first, last});
}

void waitUntilFake(const ProgramRun& run, QTime time) {
  QTest::qWait(int(std::max<qint64>(
      0, run.fakeTimeAt(QDateTime::currentMSecsSinceEpoch()).msecsTo(QDateTime(kMonday, time)))));
}

/// The moment on `reference`'s faked clock, `aheadS` whole seconds on, at
/// which a run started now keeps in step with it: libfaketime starts a
/// clock on a whole second, so the start waits for `reference` to show one.
QDateTime inStepWith(const ProgramRun& reference, int aheadS) {
  const QDateTime now = reference.fakeTimeAt(QDateTime::currentMSecsSinceEpoch());
  QTest::qWait((1000 - now.time().msec()) % 1000);
  const QDateTime whole = reference.fakeTimeAt(QDateTime::currentMSecsSinceEpoch() + 500);
  return whole.addMSecs(-whole.time().msec()).addSecs(aheadS);
}

}  // namespace

class TestWindowAttaches : public QObject {
  Q_OBJECT

  PulseRig m_rig;
  PrivateBus m_bus;

 private Q_SLOTS:
  void initTestCase() {
    BELVANE_START_PULSE_RIG_OR_SKIP(m_rig);
    BELVANE_START_PRIVATE_BUS_OR_SKIP(m_bus);
    if (ProgramRun::fakeTimeLibrary().isEmpty()) QSKIP("libfaketime is not installed");
  }

  void aWindowAttachesToTheServiceAndOnlyTheServiceRings() {
    TempProgramFolder folder;
    writeTwoBells(folder, QStringLiteral("08:00:10"));
    if (QTest::currentTestFailed()) return;

    const QString recording = folder.file(QStringLiteral("heard.wav"));
    QString error;
    QVERIFY2(m_rig.startRecording(recording, &error), qPrintable(error));
    const qint64 recordingStartMs = QDateTime::currentMSecsSinceEpoch();
    ProgramRun service;
    QVERIFY2(service.start(QStringLiteral(BELVANE_SERVICE_BINARY), folder.path(),
                           QDateTime(kMonday, QTime(8, 0)), m_bus.address(), &error),
             qPrintable(error));
    Said serviceSaid{service};
    QTRY_VERIFY_WITH_TIMEOUT(serviceSaid.now().contains(QStringLiteral("broadcasting from")),
                             10000);

    // Its clock 2 s ahead, so that a bell it rang would be heard apart.
    ProgramRun window;
    QVERIFY2(window.start(QStringLiteral(BELVANE_BINARY), folder.path(), inStepWith(service, 2),
                          m_bus.address(), &error),
             qPrintable(error));
    Said windowSaid{window};
    waitUntilFake(service, QTime(8, 0, 6));
    QVERIFY2(windowSaid.now().contains(QStringLiteral("The Belvane service broadcasts")),
             qPrintable(windowSaid.all));
    QVERIFY2(windowSaid.now().contains(QStringLiteral("state: The playing program:First")),
             qPrintable(windowSaid.all));

    service.kill();
    ProgramRun next;
    QVERIFY2(next.start(QStringLiteral(BELVANE_SERVICE_BINARY), folder.path(),
                        inStepWith(service, 0), m_bus.address(), &error),
             qPrintable(error));
    waitUntilFake(service, QTime(8, 0, 14));
    const QString nextSaid = next.output();
    QVERIFY2(windowSaid.now().contains(QStringLiteral("service broadcasting this folder is back")),
             qPrintable(windowSaid.all));
    QVERIFY2(windowSaid.now().contains(QStringLiteral("state: The playing program:Second")),
             qPrintable(windowSaid.all));
    QVERIFY2(window.stop(), qPrintable(windowSaid.now()));
    QVERIFY2(next.stop(), qPrintable(nextSaid));
    QVERIFY2(m_rig.stopRecording(&error), qPrintable(error));

    // Each bell once, from the service, on its second: none from the window.
    expectEachBellOnce(recording, recordingStartMs - service.realStartMs(), 11,
                       serviceSaid.all + nextSaid + windowSaid.all);
  }

  // A window started at login holds the folder: the service started after
  // it waits, rings nothing, and takes over as soon as the window ends.
  void aServiceWaitsForTheWindowAndTakesOver() {
    TempProgramFolder folder;
    writeTwoBells(folder, QStringLiteral("08:00:14"));
    if (QTest::currentTestFailed()) return;
    const QString recording = folder.file(QStringLiteral("heard.wav"));
    QString error;
    QVERIFY2(m_rig.startRecording(recording, &error), qPrintable(error));
    const qint64 recordingStartMs = QDateTime::currentMSecsSinceEpoch();
    ProgramRun window;
    QVERIFY2(window.start(QStringLiteral(BELVANE_BINARY), folder.path(),
                          QDateTime(kMonday, QTime(8, 0)), m_bus.address(), &error),
             qPrintable(error));
    waitUntilFake(window, QTime(8, 0, 1));
    // Its clock 2 s ahead, so that a bell it rang would be heard apart.
    ProgramRun service;
    QVERIFY2(service.start(QStringLiteral(BELVANE_SERVICE_BINARY), folder.path(),
                           inStepWith(window, 2), m_bus.address(), &error),
             qPrintable(error));
    Said serviceSaid{service};
    waitUntilFake(window, QTime(8, 0, 7));
    QVERIFY2(serviceSaid.now().contains(QStringLiteral("waits and takes the broadcast over")),
             qPrintable(serviceSaid.all));
    const QString windowSaid = window.output();
    QVERIFY2(window.stop(), qPrintable(windowSaid));
    waitUntilFake(window, QTime(8, 0, 17));
    QVERIFY2(serviceSaid.now().contains(QStringLiteral("broadcasting from")),
             qPrintable(serviceSaid.all));
    QVERIFY2(service.stop(), qPrintable(serviceSaid.now()));
    QVERIFY2(m_rig.stopRecording(&error), qPrintable(error));
    // Second is due at 08:00:14 on the service's clock, 2 s ahead.
    expectEachBellOnce(recording, recordingStartMs - window.realStartMs(), 13,
                       windowSaid + serviceSaid.all);
  }
};

QTEST_GUILESS_MAIN(TestWindowAttaches)
#include "test_window_attaches.moc"
