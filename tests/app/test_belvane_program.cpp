/*
 * Runs the built program as a child process against a private sound server and records what that
 * server plays. From the recording it checks when the 880 Hz tone of the table's one item began
 * and ended, and that the pitch is right.
 */
#include <QDateTime>
#include <QProcess>
#include <QTest>

#include "core/table_storage.h"
#include "program_run.h"
#include "support/pulse_rig.h"
#include "support/temp_program_folder.h"
#include "support/wav_clip.h"

using namespace belvane;
using namespace belvane::test;

// The real program, started in a program folder, plays its table's item in
// the second after the item's start time and stops it at its end.
class TestBelvaneProgram : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void playsTheDaysItemAtItsTime() {
    PulseRig rig;
    BELVANE_START_PULSE_RIG_OR_SKIP(rig);
    const QTime now = QTime::currentTime();
    // Skipped near midnight, because the due second and the 5 s wait after it must both stay
    // within today.
    if (now > QTime(23, 59, 40)) QSKIP("too close to midnight for a one-day table");

    TempProgramFolder folder;
    const QString tone = folder.file("tone.wav");
    // The tone is 4000 ms long and the item lasts 3 s, so the sound must stop at the item's end,
    // before the file would end on its own.
    QVERIFY(writeSineWav(tone, 880, 4000));
    const QDateTime due = QDateTime::currentDateTime().addSecs(4);
    // Drops the milliseconds, because the table holds whole seconds. For example, if now is
    // 10:00:00.700, due is 10:00:04.700 and dueSecond is 10:00:04.000.
    const QDateTime dueSecond = due.addMSecs(-due.time().msec());
    ProgramItem item = makeItem(dueSecond.time().toString("HH:mm:ss"), 3, "Bell");
    item.file1 = tone;
    folder.writeTable("list.mdb", {item});

    const QString recording = folder.file("heard.wav");
    QString error;
    QVERIFY2(rig.startRecording(recording, &error), qPrintable(error));
    // Times in the clip count from this moment, so adding them to it and subtracting dueSecond
    // gives milliseconds after the due second.
    const qint64 recordingStartMs = QDateTime::currentMSecsSinceEpoch();

    QProcess belvane;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    setSanitizerOptions(environment, ProgramRun::Ending::Stopped);
    belvane.setProcessEnvironment(environment);
    belvane.setWorkingDirectory(folder.path());
    belvane.setProcessChannelMode(QProcess::ForwardedChannels);
    belvane.start(QStringLiteral(BELVANE_BINARY), {});
    QVERIFY(belvane.waitForStarted());
    // Waits until 5 s after the due second, past the item's 3 s and the server's latency.
    QTest::qWait(int(QDateTime::currentDateTime().msecsTo(dueSecond.addSecs(5))));
    belvane.terminate();
    if (!belvane.waitForFinished(5000)) belvane.kill();
    belvane.waitForFinished(2000);
    QVERIFY2(rig.stopRecording(&error), qPrintable(error));

    const std::optional<WavClip> clip = WavClip::read(recording, &error);
    QVERIFY2(clip, qPrintable(error));
    const std::optional<double> first = clip->firstTimeAboveMs(0.05);
    const std::optional<double> last = clip->lastTimeAboveMs(0.05);
    QVERIFY2(first && last, "nothing was heard");
    // Seconds of the wall clock, with room for the sound server's latency.
    const double onset = recordingStartMs + *first - dueSecond.toMSecsSinceEpoch();
    const double end = recordingStartMs + *last - dueSecond.toMSecsSinceEpoch();
    // The onset must fall within 800 to 1600 ms, since the program starts the item in the second
    // after its start time and the server adds latency. For the same reason the end must fall
    // within 2800 to 3600 ms.
    QVERIFY2(onset >= 800 && onset < 1600,
             qPrintable(QStringLiteral("heard from %1 ms").arg(onset)));
    QVERIFY2(end >= 2800 && end < 3600, qPrintable(QStringLiteral("heard until %1 ms").arg(end)));
    // Measured from 200 to 700 ms after the onset, clear of the start of the sound, and rounded to
    // 10 Hz. For example, 881.7 / 10 = 88.17, qRound gives 88, and 88 × 10 = 880.
    QCOMPARE(qRound(clip->dominantFrequencyHz(*first + 200, *first + 700) / 10) * 10, 880);
  }
};

QTEST_GUILESS_MAIN(TestBelvaneProgram)
#include "test_belvane_program.moc"
