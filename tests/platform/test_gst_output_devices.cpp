#include <QSet>
#include <QTest>

#include "platform/gst_init.h"
#include "platform/gst_output_devices.h"
#include "support/pulse_rig.h"

using namespace belvane;
using namespace belvane::test;

namespace {

QSet<QString> namesOf(const QList<OutputDevice>& devices) {
  QSet<QString> names;
  for (const OutputDevice& device : devices) names.insert(device.name);
  return names;
}

}  // namespace

// The outputs offered for choice are the sound server's sinks, by the names
// pulsesink opens them by, as they are at each call: a sink plugged in or
// pulled out, and a server that restarted, show at the next call.
class TestGstOutputDevices : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void initTestCase() { QVERIFY(ensureGstInitialised()); }

  void listsTheServersSinksAsTheyAreNow() {
    PulseRig rig;
    BELVANE_START_PULSE_RIG_OR_SKIP(rig);
    const QSet<QString> rigSinks{PulseRig::kOutputSink, PulseRig::kLineSink};
    const GstOutputDevices devices;
    QCOMPARE(namesOf(devices.list()), rigSinks);

    QString error;
    const int usb = rig.loadNullSink("belvane_usb", "USB amplifier", &error);
    QVERIFY2(usb >= 0, qPrintable(error));
    const QList<OutputDevice> withUsb = devices.list();
    QCOMPARE(namesOf(withUsb), rigSinks + QSet<QString>{"belvane_usb"});
    QVERIFY(withUsb.contains(OutputDevice{"belvane_usb", "USB amplifier"}));
    // The check before each file asks for the one sink by the same name.
    QVERIFY(GstOutputDevices::isPresent("belvane_usb"));
    QVERIFY(!GstOutputDevices::isPresent("belvane_usb_other"));

    QVERIFY2(rig.unloadModule(usb, &error), qPrintable(error));
    QCOMPARE(namesOf(devices.list()), rigSinks);
    QVERIFY(!GstOutputDevices::isPresent("belvane_usb"));

    rig.killServer();
    QVERIFY(devices.list().isEmpty());
    QVERIFY(!GstOutputDevices::isPresent(PulseRig::kOutputSink));
    QVERIFY2(rig.restartServer(&error), qPrintable(error));
    QCOMPARE(namesOf(devices.list()), rigSinks);
    QVERIFY(GstOutputDevices::isPresent(PulseRig::kOutputSink));
  }
};

QTEST_GUILESS_MAIN(TestGstOutputDevices)
#include "test_gst_output_devices.moc"
