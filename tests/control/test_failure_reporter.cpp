// Failures seen without looking: the reporter over fakes, and the real
// notifier against a stand-in notification server on a private bus.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include "control/desktop_notifier.h"
#include "control/failure_reporter.h"
#include "core/broadcast_history.h"
#include "core/notifier.h"
#include "core/scheduler.h"
#include "fakes/fake_broadcast_view.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_mixer.h"
#include "fakes/fake_player.h"
#include "support/private_bus.h"
#include "support/temp_program_folder.h"

using namespace belvane;
using namespace belvane::test;

namespace {

const QDate kMonday(2026, 12, 14);

// Each notification is kept as one string, "summary | body" with " | urgent" added when urgent, so
// a test checks a whole message with one comparison.
struct FakeNotifier final : Notifier {
  void notify(const QString& summary, const QString& body, bool urgent) override {
    told << summary + " | " + body + (urgent ? " | urgent" : "");
  }
  QStringList told;
};

}  // namespace

class TestFailureReporter : public QObject {
  Q_OBJECT
  PrivateBus m_bus;

 private Q_SLOTS:
  // Starts the private bus or skips the whole case; only theNotificationServerIsTold uses the bus.
  void initTestCase() { BELVANE_START_PRIVATE_BUS_OR_SKIP(m_bus); }

  // Early is in the history as started, so it is not missed. First, at 07:40, has no record, so it
  // is reported as missed since the last run. Broken's file does not exist, so it fails when due.
  // Later is passed over by a jump of the wall clock.
  void missedFailedAndSilentAreTold() {
    TempProgramFolder folder;
    ProgramItem early = makeItem("07:30:00", 2, "Early");
    early.file1 = folder.touch("early.wav");
    ProgramItem first = makeItem("07:40:00", 2, "First");
    first.file1 = early.file1;
    ProgramItem broken = makeItem("08:00:00", 2, "Broken");
    broken.file1 = folder.file("missing.wav");
    ProgramItem later = makeItem("08:10:00", 2, "Later");
    later.file1 = early.file1;
    folder.writeTable("list.mdb", {early, first, broken, later});
    {
      BroadcastHistory history(folder.path(), kMonday);
      history.add({QDateTime(kMonday, QTime(7, 30, 1)),
                   HistoryEvent::Kind::ItemStarted,
                   "Early",
                   early.file1,
                   {}});
    }
    // 3 ms past 07:59:59, so the first advance(1) lands at 08:00:00.003, just after Broken is due,
    // rather than exactly on the second.
    FakeClock clock(QDateTime(kMonday, QTime(7, 59, 59, 3)));
    FakePlayer player;
    FakeMixer mixer;
    FakeBroadcastView view;
    Scheduler scheduler(clock, player, mixer, view, folder.path());
    scheduler.SelectDayTable();
    scheduler.planFromNow();
    FakeNotifier notifier;
    QStringList shown;
    FailureReporter reporter(scheduler, player, notifier,
                             [&shown](const QString& line) { shown << line; });

    // At 07:59:59 only First lies between the last recorded start and now. Broken and Later are
    // still ahead, so exactly one urgent notice is expected.
    reporter.reportMissedSinceLastRun(folder.path(), clock.now());
    QCOMPARE(notifier.told,
             QStringList{"Bells did not play | First at 07:40 did not play: Belvane or the "
                         "computer was not running | urgent"});
    // Three one-second ticks reach 08:00:02.003. Broken comes due and none of its files can be
    // played, which gives the second notice.
    for (int i = 0; i < 3; ++i) {
      clock.advance(1);
      scheduler.tick();
    }
    QCOMPARE(notifier.told.size(), 2);
    QCOMPARE(notifier.told[1],
             QString("Broken could not be played | none of its files can be played | urgent"));
    // The same message is sent twice in a row. The notifier receives it once, but the status
    // callback receives both copies.
    Q_EMIT player.noAudioOutput("No audio output: the sound server is gone");
    Q_EMIT player.noAudioOutput("No audio output: the sound server is gone");
    QCOMPARE(notifier.told.size(), 3);  // the same news once a minute at most
    // The status callback has had every report so far: the missed item, Broken, and both copies of
    // the audio message.
    QCOMPARE(shown.size(), 4);          // the status says it each time

    // The wall clock jumps to 08:20 without ticking through 08:10, so Later falls in the gap. The
    // one tick afterwards lets the scheduler see the jump and report Later as missed while the
    // computer was asleep.
    clock.jumpWall(QDateTime(kMonday, QTime(8, 20, 0, 3)));
    clock.advance(1);
    scheduler.tick();
    QCOMPARE(notifier.told.size(), 4);
    QVERIFY(
        notifier.told[3].startsWith("Bells did not play | Later at 08:10 did not play: the "
                                    "computer was asleep"));
  }

  // The desktop's own notification server receives what the notifier sends.
  void theNotificationServerIsTold() {
    QProcess server;
    server.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                  QStringLiteral("notification_daemon")});
    QVERIFY(server.waitForStarted());
    // The guard kills and reaps the server on every way out of the test, including the early
    // return of a failing QVERIFY.
    const auto stopServer = qScopeGuard([&server] {
      server.kill();
      server.waitForFinished();
    });
    QDBusConnection bus = m_bus.connection();
    // The mock takes time to claim the Notifications name, so the test polls for up to 10 s before
    // sending.
    QTRY_VERIFY_WITH_TIMEOUT(
        bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.Notifications")),
        10000);
    DesktopNotifier notifier(bus);
    notifier.notify("Bells did not play", "2 items between 10:00 and 10:45 did not play", true);

    QList<QVariantList> calls;
    // Polls the mock's GetMethodCalls for Notify until at least one call is recorded. The reply is
    // an array of (timestamp, array of variants), and each variant array is unpacked into one
    // QVariantList.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
          QDBusMessage get = QDBusMessage::createMethodCall(
              QStringLiteral("org.freedesktop.Notifications"),
              QStringLiteral("/org/freedesktop/Notifications"),
              QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("GetMethodCalls"));
          get << QStringLiteral("Notify");
          const QDBusMessage reply = bus.call(get);
          // Cleared on every attempt, so a retry does not count calls twice.
          calls.clear();
          if (reply.type() != QDBusMessage::ReplyMessage) return false;
          const QDBusArgument all = reply.arguments().constFirst().value<QDBusArgument>();
          all.beginArray();
          while (!all.atEnd()) {
            quint64 stamp = 0;
            QVariantList arguments;
            all.beginStructure();
            all >> stamp;
            all.beginArray();
            while (!all.atEnd()) {
              QDBusVariant argument;
              all >> argument;
              arguments << argument.variant();
            }
            all.endArray();
            all.endStructure();
            calls << arguments;
          }
          all.endArray();
          return !calls.isEmpty();
        }(),
        10000);
    QCOMPARE(calls.size(), 1);
    // In the Notify call the arguments are app_name at 0, replaces_id at 1, app_icon at 2, summary
    // at 3 and body at 4.
    QCOMPARE(calls[0].value(0).toString(), QString("Belvane"));
    QCOMPARE(calls[0].value(3).toString(), QString("Bells did not play"));
    QCOMPARE(calls[0].value(4).toString(), QString("2 items between 10:00 and 10:45 did not play"));
  }
};

QTEST_GUILESS_MAIN(TestFailureReporter)
#include "test_failure_reporter.moc"
