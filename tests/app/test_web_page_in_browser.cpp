/*
 * Runs one end-to-end pass of the web page. The test writes a default table with two items, a
 * ring-now list holding one bell, web page settings and an encoded password into a temporary
 * program folder, then starts the real program under a faked clock on the private bus while the
 * sound rig records. Once the page's port accepts connections, a browser-session script gets the
 * URL, the password, the expected next item, a day to declare off and a fresh profile, and its
 * output is gathered until it exits. The checks then cover the script's exit and printed lines,
 * the single sounding span against the reported ring moment and the bell's pitch, and the stored
 * no-broadcast range.
 */
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include "calendar/calendar_rules.h"
#include "core/manual_sounds.h"
#include "program_run.h"
#include "protection/password_store.h"
#include "support/logged_process.h"
#include "support/private_bus.h"
#include "support/pulse_rig.h"
#include "support/temp_program_folder.h"
#include "support/wav_clip.h"
#include "web/web_page_settings.h"

using namespace belvane;
using namespace belvane::test;

// The web page as a caretaker meets it: the real belvane broadcasting on a
// private sound server, and a real browser (headless Chromium driven through
// chromedriver) that logs in, reads what comes next, rings, declares a day
// off and logs out. The ring is checked on the recorded sound.
namespace {

// Threshold passed to soundingSpans: recorded sound above it counts as sounding.
constexpr double kLoud = 0.05;
// Pitch of the generated bell. The heard dominant frequency must lie within 3% of it, so roughly
// between 569.4 and 604.6 Hz.
constexpr double kBellHz = 587;
// Used twice: encoded into the password file and handed to the browser script, so both sides agree
// by sharing this one constant.
constexpr const char* kPassword = "caretaker-2026";

}  // namespace

class TestWebPageInBrowser : public QObject {
  Q_OBJECT

  PulseRig m_rig;
  // Started once in initTestCase; its address is handed to the program run.
  PrivateBus m_bus;

 private Q_SLOTS:
  // Any absent prerequisite skips the whole test case instead of failing it: the browser or its
  // driver binary, the sound rig, the private bus, or the fake-time library.
  void initTestCase() {
    for (const char* needed : {"/usr/bin/chromium", "/usr/bin/chromedriver"}) {
      if (!QFile::exists(QLatin1String(needed)))
        QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(needed))));
    }
    BELVANE_START_PULSE_RIG_OR_SKIP(m_rig);
    BELVANE_START_PRIVATE_BUS_OR_SKIP(m_bus);
    // The fake-time library is needed because run.start is given a wall-clock moment to start
    // from, not the real time.
    if (ProgramRun::fakeTimeLibrary().isEmpty()) QSKIP("libfaketime is not installed");
  }

  void logInRingDeclareADayOffAndLogOut() {
    TempProgramFolder folder;
    const QString bell = folder.file(QStringLiteral("bell.wav"));
    // A 1500 ms sine at the bell pitch; its length is why the test waits 2500 ms after the browser
    // exits before it stops recording.
    QVERIFY(writeSineWav(bell, kBellHz, 1500));
    // Monday 14 December, 09:30: the next item is at 09:45.
    folder.writeTable(QStringLiteral("list.mdb"),
                      {makeItem(QStringLiteral("08:00:00"), 2, QStringLiteral("First bell")),
                       makeItem(QStringLiteral("09:45:00"), 2, QStringLiteral("Morning break"))});
    QString error;
    // The bell becomes the ring-now list, so the ring pressed on the page is expected to sound at
    // the bell's pitch.
    QVERIFY(setRingNowList(folder.path(), {bell}, &error));
    // Picked at run time. The same number goes into the stored settings, the readiness probe and
    // the browser URL.
    const quint16 port = freeLoopbackPort();
    WebPageSettings page;
    page.enabled = true;
    page.port = port;
    QVERIFY(storeWebPageSettings(folder.path(), page, &error));

    ProgramRun run;
    // The password file lives under the run's config folder, so it must be written before
    // run.start; mkpath creates its parent folder first.
    const QString passwordFile =
        PasswordStore::filePath(run.configFolder() + QStringLiteral("/Belvane"));
    QVERIFY(QDir().mkpath(QFileInfo(passwordFile).path()));
    QVERIFY(PasswordStore::writeStored(
        passwordFile,
        PasswordStore::EncodePassword(QLatin1String(kPassword), PasswordStore::minimumCost())));

    const QString recording = folder.file(QStringLiteral("heard.wav"));
    QVERIFY2(m_rig.startRecording(recording, &error), qPrintable(error));
    // Wall-clock moment the recording began. It is later subtracted from the script's RANG time to
    // place the click on the recording's own timeline.
    const qint64 recordingStartMs = QDateTime::currentMSecsSinceEpoch();
    // The faked clock starts at 09:30 on a Monday, a quarter hour before the 09:45 item that the
    // script expects to see named as next.
    QVERIFY2(run.start(QStringLiteral(BELVANE_BINARY), folder.path(),
                       QDateTime(QDate(2026, 12, 14), QTime(9, 30)), m_bus.address(), &error),
             qPrintable(error));

    // A fresh browser profile for each run, removed together with the QTemporaryDir.
    QTemporaryDir profile;
    QProcess browser;
    // Merged channels let readAll gather the script's stdout and stderr as one stream.
    browser.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments{QStringLiteral(BROWSER_SESSION),
                          QStringLiteral("--url"),
                          QStringLiteral("http://127.0.0.1:%1/").arg(port),
                          QStringLiteral("--password"),
                          QLatin1String(kPassword),
                          QStringLiteral("--expect-next"),
                          QStringLiteral("Morning break"),
                          QStringLiteral("--day-off"),
                          QStringLiteral("2026-12-16"),
                          QStringLiteral("--profile"),
                          profile.path()};
    // When this environment variable is set, the script is also asked to save screenshots in that
    // folder.
    const QString pictures = qEnvironmentVariable("BELVANE_WEB_PICTURES");
    if (!pictures.isEmpty()) arguments << QStringLiteral("--screenshots") << pictures;
    // The page is served once the program has planned its day.
    QTest::qWaitFor(
        [port] {
          // Each poll opens a new socket and waits up to 200 ms for it to connect; the outer wait
          // gives up after 15 s.
          QTcpSocket probe;
          probe.connectToHost(QHostAddress::LocalHost, port);
          return probe.waitForConnected(200);
        },
        15000);
    // The session script is run by the system Python; the first argument is the script's path.
    browser.start(QStringLiteral("/usr/bin/python3"), arguments);
    QVERIFY(browser.waitForStarted(10000));
    QByteArray said;
    qint64 rangAtMs = 0;
    QTest::qWaitFor(
        [&] {
          said += browser.readAll();
          // The first time a line "RANG <ms>" appears, the number is parsed up to its newline.
          // Example: said = "RANG 123456\n" at offset 0 has its newline at 11, so mid(5, 11 - 0 -
          // 5) takes the six digits 123456.
          const int at = said.indexOf("RANG ");
          // The rangAtMs == 0 test keeps only the first RANG that was seen.
          if (at >= 0 && rangAtMs == 0)
            rangAtMs = said.mid(at + 5, said.indexOf('\n', at) - at - 5).toLongLong();
          // The loop ends when the script exits, or after 90 s.
          return browser.state() == QProcess::NotRunning;
        },
        90000);
    // One last read picks up any output that arrived after the final poll.
    said += browser.readAll();
    QTest::qWait(2500);  // the bell is a second and a half long
    QVERIFY2(m_rig.stopRecording(&error), qPrintable(error));
    // stop reports whether the program kept running the whole time; the program's output is kept
    // for failure messages.
    const bool ranThroughout = run.stop();
    const QString programSaid = run.output();
    // Builds the failure text from both processes' output, so a failing check shows what each side
    // printed.
    auto context = [&] {
      return QStringLiteral("browser said:\n%1\nbelvane said:\n%2")
          .arg(QString::fromUtf8(said), programSaid);
    };
    QVERIFY2(browser.exitStatus() == QProcess::NormalExit && browser.exitCode() == 0,
             qPrintable(context()));
    QVERIFY2(ranThroughout, qPrintable(context()));
    qInfo().noquote() << "browser said:\n" << said;
    QVERIFY(said.contains("status names the next item: Morning break at 09:45:00"));
    // The label comes from the script, not from this test's arguments, and is checked again in the
    // stored range below.
    QVERIFY(said.contains("plan after: No broadcast: break Staff training"));

    // The ring is heard after the click, as the bell's own tone.
    std::optional<WavClip> clip = WavClip::read(recording, &error);
    QVERIFY2(clip, qPrintable(error));
    const QVector<WavClip::Span> spans = clip->soundingSpans(kLoud);
    // Exactly one span is allowed, so the ring must be the only sound in the whole recording.
    QVERIFY2(spans.size() == 1, qPrintable(context()));
    // Places the click on the recording's timeline. The onset may lead it by up to 200 ms and lag
    // it by under 3 s. Example: recording started at 1000 and RANG said 4000, so clickMs is 3000
    // and the span must start between 2800 and 6000 ms.
    const double clickMs = double(rangAtMs - recordingStartMs);
    QVERIFY2(spans[0].fromMs > clickMs - 200 && spans[0].fromMs < clickMs + 3000,
             qPrintable(QStringLiteral("heard from %1 ms, clicked at %2 ms")
                            .arg(spans[0].fromMs)
                            .arg(clickMs)));
    // Pitch is measured 200 to 1000 ms into the span, past the onset and well inside the 1500 ms
    // tone.
    const double hz = clip->dominantFrequencyHz(spans[0].fromMs + 200, spans[0].fromMs + 1000);
    QVERIFY2(qAbs(hz - kBellHz) < kBellHz * 0.03, qPrintable(QString::number(hz)));

    // The day off the page declared is stored as the Holiday window stores a
    // break, with its label.
    const QList<NoBroadcastRange> ranges = readRanges(folder.path());
    QCOMPARE(ranges.size(), 1);
    QCOMPARE(ranges[0].from, QDate(2026, 12, 16));
    QCOMPARE(ranges[0].to, QDate(2026, 12, 16));
    QCOMPARE(ranges[0].label, QStringLiteral("Staff training"));
  }
};

QTEST_GUILESS_MAIN(TestWebPageInBrowser)
#include "test_web_page_in_browser.moc"
