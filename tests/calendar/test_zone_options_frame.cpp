#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <memory>

#include "calendar/zone_options_frame.h"
#include "support/logged_process.h"
#include "support/pulse_rig.h"
#include "support/snap_rig.h"
#include "zones/snapcast_control.h"

using namespace belvane;
using namespace belvane::test;

// "Check the server" asks a real snapserver with two clients: one plays the
// stream of a zone, the other was killed as a power cut would.
class TestZoneOptionsFrame : public QObject {
  Q_OBJECT

  PulseRig m_pulse;
  std::unique_ptr<SnapRig> m_snap;

  /// Presses the check and waits for what it shows.
  static QString check(ZoneOptionsFrame& frame) {
    auto* button = frame.findChild<QPushButton*>("CmdCheckSnapserver");
    auto* result = frame.findChild<QLabel*>("LblSnapStatus");
    button->click();
    if (button->isEnabled()) return QStringLiteral("<the check did not start>");
    if (!QTest::qWaitFor([&] { return button->isEnabled(); }, SnapcastControl::kAnswerMs + 2000))
      return QStringLiteral("<no answer and no failure>");
    return result->text();
  }

  ZoneSettings zonesOn(quint16 port) const {
    ZoneSettings settings;
    settings.server.host = QStringLiteral("127.0.0.1");
    settings.server.controlPort = port;
    settings.zones = {{"Office", "", ""},
                      {"Hall", "north", m_snap ? m_snap->pipePath("north") : QString()},
                      {"Gym", "south", m_snap ? m_snap->pipePath("south") : QString()},
                      {"Yard", "west", "/run/snapserver/west"}};
    return settings;
  }

 private Q_SLOTS:
  void initTestCase() {
    qRegisterMetaType<SnapcastStatus>();
    if (const QString reason = SnapRig::unavailableReason(); !reason.isEmpty())
      QSKIP(qPrintable(reason));
    BELVANE_START_PULSE_RIG_OR_SKIP(m_pulse);
    m_snap = std::make_unique<SnapRig>(m_pulse);
    QString error;
    QVERIFY2(m_snap->start({{"north", "south"}, {"hall", "gym"}}, &error), qPrintable(error));
    QVERIFY2(m_snap->setStream("hall", "north", &error), qPrintable(error));
    QVERIFY2(m_snap->setStream("gym", "south", &error), qPrintable(error));
    // Named as people name their amplifiers; the rig's clients would
    // otherwise all carry this computer's name.
    for (const char* client : {"hall", "gym"}) {
      const QJsonObject params{{"id", client}, {"name", QString("%1 amplifier").arg(client)}};
      QVERIFY2(m_snap->call("Client.SetName", params, &error), qPrintable(error));
    }
  }

  void showsEachZonesClients() {
    m_snap->killClient("gym");
    ZoneOptionsFrame frame;
    frame.setSettings(zonesOn(m_snap->controlPort()));
    QString shown;
    // The server notices a client gone only after a while.
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                   shown = check(frame);
                   return shown.contains("gym amplifier not connected");
                 },
                 15000),
             qPrintable(shown));
    QCOMPARE(shown.split('\n'), (QStringList{"Office: this computer's sound card",
                                             "Hall (stream north): hall amplifier connected",
                                             "Gym (stream south): gym amplifier not connected",
                                             "Yard (stream west): no client plays this stream"}));
  }

  // The check asks the server as shown, before anything is stored.
  void aServerThatIsNotThereIsSaidToBe() {
    ZoneOptionsFrame frame;
    frame.setSettings(zonesOn(m_snap->controlPort()));
    frame.findChild<QSpinBox*>("SpnSnapPort")->setValue(freeLoopbackPort());
    const QString shown = check(frame);
    QVERIFY2(shown.startsWith("The server did not answer: ") && shown.contains("cannot be reached"),
             qPrintable(shown));
  }
};

QTEST_MAIN(TestZoneOptionsFrame)
#include "test_zone_options_frame.moc"
