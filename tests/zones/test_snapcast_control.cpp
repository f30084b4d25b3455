/*
 * Tests SnapcastControl against a real snapserver run by SnapRig on a private PulseRig sound
 * server. Client hall plays stream north and client gym plays south. askStatus turns the control's
 * asynchronous signals into a single answer or a failure reason. initTestCase skips the whole
 * class when the rig cannot run. All tests share one server; the server-gone test stops it and
 * starts it again before it ends.
 */
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include "support/pulse_rig.h"
#include "support/snap_rig.h"
#include "zones/snapcast_control.h"

using namespace belvane;
using namespace belvane::test;

// The control interface of a real snapserver with two clients, one per
// stream, each at its own amplifier (a sink of the private sound server).
class TestSnapcastControl : public QObject {
  Q_OBJECT

  PulseRig m_pulse;
  // Built only after the pulse rig has started, because it needs that rig.
  std::unique_ptr<SnapRig> m_snap;

  std::optional<SnapcastStatus> askStatus(SnapcastControl& control, QString* why) {
    // Spies are attached before the request, so a signal emitted during requestStatus is still
    // recorded.
    QSignalSpy arrived(&control, &SnapcastControl::statusArrived);
    QSignalSpy failed(&control, &SnapcastControl::failed);
    control.requestStatus();
    // Waits two seconds past the control's own answer limit, so a timeout in the control shows up
    // as a failure signal.
    if (!QTest::qWaitFor([&] { return !arrived.isEmpty() || !failed.isEmpty(); },
                         SnapcastControl::kAnswerMs + 2000)) {
      *why = QStringLiteral("neither an answer nor a failure");
      return std::nullopt;
    }
    if (!failed.isEmpty()) {
      *why = failed.first().first().toString();
      return std::nullopt;
    }
    // The value can be taken out only because SnapcastStatus is registered in initTestCase.
    return arrived.first().first().value<SnapcastStatus>();
  }

 private Q_SLOTS:
  void initTestCase() {
    // QSignalSpy can record SnapcastStatus arguments only once the type is registered.
    qRegisterMetaType<SnapcastStatus>();
    if (const QString reason = SnapRig::unavailableReason(); !reason.isEmpty())
      QSKIP(qPrintable(reason));
    BELVANE_START_PULSE_RIG_OR_SKIP(m_pulse);
    m_snap = std::make_unique<SnapRig>(m_pulse);
    QString error;
    QVERIFY2(m_snap->start({{"north", "south"}, {"hall", "gym"}}, &error), qPrintable(error));
    QVERIFY2(m_snap->setStream("hall", "north", &error), qPrintable(error));
    QVERIFY2(m_snap->setStream("gym", "south", &error), qPrintable(error));
  }

  // Which clients play which zone's stream, and whether each is there; a
  // client that went away shows as not connected.
  void tellsEachZonesClientsAndWhetherTheyAreThere() {
    SnapcastControl control(QStringLiteral("127.0.0.1"), m_snap->controlPort());
    QString why;
    std::optional<SnapcastStatus> status = askStatus(control, &why);
    QVERIFY2(status, qPrintable(why));
    QCOMPARE(status->streams, (QStringList{"north", "south"}));
    QCOMPARE(status->clientsOf("north").size(), 1);
    QCOMPARE(status->clientsOf("north").first().id, QStringLiteral("hall"));
    QVERIFY(status->clientsOf("north").first().connected);
    QCOMPARE(status->clientsOf("south").first().id, QStringLiteral("gym"));

    // The server notices a lost client only after a delay, so the status is polled for up to 15
    // seconds.
    m_snap->killClient("gym");
    QVERIFY(QTest::qWaitFor(
        [&] {
          status = askStatus(control, &why);
          return status && !status->clientsOf("south").isEmpty() &&
                 !status->clientsOf("south").first().connected;
        },
        15000));
    // Killing one client leaves the other connected.
    QVERIFY(status->clientsOf("north").first().connected);
    QString error;
    QVERIFY2(m_snap->restartClient("gym", &error), qPrintable(error));
    // Waiting here makes sure the next status reflects the reconnect.
    QVERIFY(m_snap->waitUntilConnected("gym", 15000));
    status = askStatus(control, &why);
    QVERIFY2(status, qPrintable(why));
    QVERIFY(status->clientsOf("south").first().connected);
  }

  // A server that is gone, or that never answers, is a failure in a few
  // seconds, never a wait of the thread that asks.
  void aServerThatIsNotThereFails() {
    // Accepts connections but never answers, which tests the timeout path.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    SnapcastControl mute(QStringLiteral("127.0.0.1"), silent.serverPort());
    QString why;
    QVERIFY(!askStatus(mute, &why));
    QVERIFY2(why.contains(QStringLiteral("did not answer")), qPrintable(why));

    m_snap->stopServer();
    // Created while the server is stopped. The final check shows that the same object succeeds
    // once the server is back.
    SnapcastControl gone(QStringLiteral("127.0.0.1"), m_snap->controlPort());
    QVERIFY(!askStatus(gone, &why));
    QVERIFY2(why.contains(QStringLiteral("cannot be reached")), qPrintable(why));
    QString error;
    QVERIFY2(m_snap->startServer(&error), qPrintable(error));
    QVERIFY(askStatus(gone, &why));
  }

  void aStatusOfAnotherShapeIsRefused() {
    QString error;
    // groups is a number rather than an array, so the shape is refused.
    QVERIFY(!parseSnapcastStatus(QJsonDocument::fromJson("{\"server\":{\"groups\":3}}").object(),
                                 &error));
    QVERIFY(error.contains(QStringLiteral("no groups or streams")));
  }
};

QTEST_GUILESS_MAIN(TestSnapcastControl)
#include "test_snapcast_control.moc"
