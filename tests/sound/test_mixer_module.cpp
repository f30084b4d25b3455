/*
 * Tests Module1, the mixer control table over a FakeMixerBackend, and the arithmetic helpers
 * RawForWrite, ValueFromRaw and ControlMagnitude. Each helper case is checked directly and again
 * through Module1, by reading what reached the fake card's raw map. OpenMixer fills the table with
 * one lookup per entry in kFillOrder. Mute and unmute leave the card closed and the handle at 0.
 * On a card without a Line element, the line-in switch goes to a FakeLineRelay.
 */
#include <QTest>

#include "fakes/fake_mixer_backend.h"
#include "sound/mixer_arithmetic.h"
#include "sound/mixer_module.h"

using namespace belvane;

namespace {

constexpr MixerControlType kVolume = MixerControlType::Volume;
constexpr MixerControlType kMute = MixerControlType::Mute;

// A card with a fader and a switch on every line.
void offerEveryLine(FakeMixerBackend& card) {
  const char* names[] = {"Master", "Line", "Mic", "Synth", "CD", "PCM", "Aux"};
  for (int line = 0; line < 7; ++line) {
    card.offer(MixerLine(line), kVolume, names[line], 0, 65535);
    card.offer(MixerLine(line), kMute, names[line], 0, 1);
  }
}

}  // namespace

class TestMixerModule : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // For a 0..65535 range the factor is 65535 / 100 = 655 in integer division, so 100 writes 65500
  // and 50 writes 32750. 101 gives 66155, which clamps to 65535. A 0..100 range has factor 1, and
  // results outside the range are clamped to its bounds.
  void rescaling_data() {
    QTest::addColumn<long>("minimum");
    QTest::addColumn<long>("maximum");
    QTest::addColumn<long>("value");
    QTest::addColumn<long>("written");
    QTest::newRow("65535: 100 by the integer factor") << 0L << 65535L << 100L << 65500L;
    QTest::newRow("65535: 0") << 0L << 65535L << 0L << 0L;
    QTest::newRow("65535: 50") << 0L << 65535L << 50L << 32750L;
    QTest::newRow("65535: above 100 clamps") << 0L << 65535L << 101L << 65535L;
    QTest::newRow("100: unchanged") << 0L << 100L << 37L << 37L;
    QTest::newRow("100: above max clamps") << 0L << 100L << 150L << 100L;
    QTest::newRow("switch: 1") << 0L << 1L << 1L << 1L;
    QTest::newRow("switch: above clamps") << 0L << 1L << 5L << 1L;
    QTest::newRow("below min clamps") << 10L << 100L << 3L << 10L;
    QTest::newRow("negative min kept") << -60L << 0L << -80L << -60L;
  }
  void rescaling() {
    QFETCH(long, minimum);
    QFETCH(long, maximum);
    QFETCH(long, value);
    QFETCH(long, written);
    QCOMPARE(RawForWrite(value, minimum, maximum), written);

    // Through the table too: what SetControlValue hands the card.
    FakeMixerBackend card;
    // The row's range on the Master fader, which is table entry 0 once the mixer is open.
    card.offer(MixerLine::Speakers, kVolume, "Master", minimum, maximum);
    Module1 mixer(card);
    QVERIFY(mixer.OpenMixer(0));
    QVERIFY(mixer.SetControlValue(0, value));
    // The extra parentheses keep the comma in the brace-initialised key from splitting the macro
    // arguments.
    QCOMPARE((card.raw[{"Master", kVolume}]), written);
  }

  // Raw values scale back to 0..100 with rounding: 32768 gives 50.0008, so 50, and 65500 gives
  // 99.95, so 100, which means a written 100 reads back as 100. On 0..200, raw 1 and 3 give 0.5
  // and 1.5, which round to the even 0 and 2.
  void readBack_data() {
    QTest::addColumn<long>("minimum");
    QTest::addColumn<long>("maximum");
    QTest::addColumn<long>("raw");
    QTest::addColumn<long>("value");
    QTest::newRow("65535: full") << 0L << 65535L << 65535L << 100L;
    QTest::newRow("65535: half") << 0L << 65535L << 32768L << 50L;
    QTest::newRow("65535: written 100") << 0L << 65535L << 65500L << 100L;
    QTest::newRow("65535: zero") << 0L << 65535L << 0L << 0L;
    QTest::newRow("100: unchanged") << 0L << 100L << 73L << 73L;
    QTest::newRow("200: half rounds to even, down") << 0L << 200L << 1L << 0L;
    QTest::newRow("200: half rounds to even, up") << 0L << 200L << 3L << 2L;
    QTest::newRow("minimum is subtracted") << 10L << 1000L << 500L << 40L;
  }
  void readBack() {
    QFETCH(long, minimum);
    QFETCH(long, maximum);
    QFETCH(long, raw);
    QFETCH(long, value);
    QCOMPARE(ValueFromRaw(raw, minimum, maximum), value);

    FakeMixerBackend card;
    card.offer(MixerLine::Speakers, kVolume, "Master", minimum, maximum, raw);
    Module1 mixer(card);
    QVERIFY(mixer.OpenMixer(0));
    QCOMPARE(mixer.GetControlValue(0), value);
  }

  // The value written is the magnitude kept to the low 16 bits: -1 writes 1, -75 writes 75 and
  // 65536 + 40 writes 40.
  void setControlWritesTheMagnitude_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<long>("written");
    QTest::newRow("-1 mutes") << -1 << 1L;
    QTest::newRow("0") << 0 << 0L;
    QTest::newRow("-75") << -75 << 75L;
    QTest::newRow("low 16 bits only") << 65536 + 40 << 40L;
  }
  void setControlWritesTheMagnitude() {
    QFETCH(int, value);
    QFETCH(long, written);
    QCOMPARE(long(ControlMagnitude(value)), written);
    FakeMixerBackend card;
    card.offer(MixerLine::Speakers, kVolume, "Master", 0, 100);
    Module1 mixer(card);
    QVERIFY(mixer.OpenMixer(0));
    QVERIFY(mixer.SetControl(0, value));
    QCOMPARE((card.raw[{"Master", kVolume}]), written);
  }

  // With one device present only device 0 opens; -1, the device count itself and a card with no
  // mixer are refused.
  void openMixerChecksTheDeviceNumber_data() {
    QTest::addColumn<bool>("present");
    QTest::addColumn<int>("device");
    QTest::addColumn<bool>("opened");
    QTest::newRow("-1") << true << -1 << false;
    QTest::newRow("the device count") << true << 1 << false;
    QTest::newRow("0") << true << 0 << true;
    QTest::newRow("0 without a mixer") << false << 0 << false;
  }
  void openMixerChecksTheDeviceNumber() {
    QFETCH(bool, present);
    QFETCH(int, device);
    QFETCH(bool, opened);
    FakeMixerBackend card;
    offerEveryLine(card);
    card.present = present;
    Module1 mixer(card);
    QCOMPARE(mixer.OpenMixer(device), opened);
    // A refused open makes no backend call and leaves the handle 0 and the table unfilled;
    // CloseMixer closes the card either way.
    QCOMPARE(mixer.MixerHandle(), opened ? 1 : 0);
    QCOMPARE(card.calls.isEmpty(), !opened);
    QCOMPARE(mixer.MixerControls()[7].element.empty(), !opened);
    mixer.CloseMixer();
    QCOMPARE(mixer.MixerHandle(), 0);
    QVERIFY(!card.isOpen);
  }

  // Entry n looks up line n % 7, the fader for entries 0–6 and the switch for 7–13, so entry 8 is
  // Line's switch and 13 is Aux's.
  void fillsTheTableInItsOrder() {
    FakeMixerBackend card;
    offerEveryLine(card);
    Module1 mixer(card);
    QVERIFY(mixer.OpenMixer(0));
    QStringList expected{QStringLiteral("open 0")};
    for (const int entry : Module1::kFillOrder)
      expected << QStringLiteral("find %1 %2").arg(entry % 7).arg(entry < 7 ? 0 : 1);
    QCOMPARE(card.calls, expected);
    QCOMPARE(mixer.MixerControls()[0].element, std::string("Master"));
    QCOMPARE(mixer.MixerControls()[8].element, std::string("Line"));
    QCOMPARE(mixer.MixerControls()[9].element, std::string("Mic"));
    QCOMPARE(mixer.MixerControls()[13].element, std::string("Aux"));
    QCOMPARE(mixer.MixerControls()[13].type, kMute);
  }

  // On reopening, a lookup that fails keeps the entry's old element, CD, while a successful one
  // replaces it, giving Capture.
  void aFailedLookUpKeepsTheEntry() {
    FakeMixerBackend card;
    offerEveryLine(card);
    Module1 mixer(card);
    QVERIFY(mixer.OpenMixer(0));
    mixer.CloseMixer();
    // The card is replaced by one without a CD line and another microphone.
    card.controls.erase({MixerLine::CompactDisc, kMute});
    card.offer(MixerLine::Microphone, kMute, "Capture", 0, 1);
    QVERIFY(mixer.OpenMixer(0));
    QCOMPARE(mixer.MixerControls()[11].element, std::string("CD"));
    QCOMPARE(mixer.MixerControls()[9].element, std::string("Capture"));
  }

  // The three switch entries that MuteLine and UnmuteLine are checked on.
  void muteAndUnmuteEachSwitch_data() {
    QTest::addColumn<int>("entry");
    QTest::addColumn<std::string>("element");
    QTest::newRow("speakers") << int(kMasterMute) << std::string("Master");
    QTest::newRow("line") << int(kLineInMute) << std::string("Line");
    QTest::newRow("microphone") << int(kMicrophoneMute) << std::string("Mic");
  }
  void muteAndUnmuteEachSwitch() {
    QFETCH(int, entry);
    QFETCH(std::string, element);
    FakeMixerBackend card;
    offerEveryLine(card);
    FakeLineRelay relay;
    // A relay is supplied, but this card has a Line element, so the relay must stay untouched.
    Module1 mixer(card, &relay);
    mixer.MuteLine(entry);
    QCOMPARE((card.raw[{element, kMute}]), 1L);
    QVERIFY(mixer.IsLineMuted(entry));
    // MuteLine opens and closes the card on its own, leaving the handle at 0.
    QVERIFY(!card.isOpen);
    QCOMPARE(mixer.MixerHandle(), 0);
    mixer.UnmuteLine(entry);
    QCOMPARE((card.raw[{element, kMute}]), 0L);
    QVERIFY(!mixer.IsLineMuted(entry));
    // Another switch is left alone, and a card with a line never needs the relay.
    const std::string other = entry == kMasterMute ? "Line" : "Master";
    QCOMPARE((card.raw[{other, kMute}]), 0L);
    mixer.PrepareLine(true);
    QCOMPARE(relay.switches, 0);
    QVERIFY(!relay.ready);
  }

  // The switch is read again on every question, also when changed elsewhere.
  void isLineMutedReadsTheCard() {
    // Nothing is cached: the card's switch is read again on each call.
    FakeMixerBackend card;
    offerEveryLine(card);
    Module1 mixer(card);
    mixer.UnmuteLine(kMasterMute);
    card.raw[{"Master", kMute}] = 1;
    QVERIFY(mixer.IsLineMuted(kMasterMute));
    QVERIFY(!card.isOpen);
  }

  // The card has only a Master fader. Muting the missing microphone switch writes nothing and
  // reads as unmuted, and SetControl reports false.
  void aSwitchTheCardLacksIsSkippedAndReadsOn() {
    FakeMixerBackend card;
    card.offer(MixerLine::Speakers, kVolume, "Master", 0, 65535);
    Module1 mixer(card);
    mixer.MuteLine(kMicrophoneMute);
    QVERIFY(!mixer.IsLineMuted(kMicrophoneMute));
    QVERIFY(!card.calls.join(' ').contains(QLatin1String("write")));
    QVERIFY(!mixer.SetControl(kMicrophoneMute, -1));
  }

  // With no mixer, muting and unmuting make no backend call at all, and the lines read as unmuted.
  void noMixerChangesNothing() {
    FakeMixerBackend card;
    offerEveryLine(card);
    card.present = false;
    Module1 mixer(card);
    for (const int entry : {kMasterMute, kMicrophoneMute}) {
      mixer.MuteLine(entry);
      QVERIFY(!mixer.IsLineMuted(entry));
      mixer.UnmuteLine(entry);
    }
    QVERIFY(card.calls.isEmpty());
  }

  // MuteLine gives no sign of the refused write; only SetControl returns false.
  void aRefusedWriteIsReportedOnlyToTheCaller() {
    FakeMixerBackend card;
    offerEveryLine(card);
    card.refusesWrites = true;
    Module1 mixer(card);
    mixer.MuteLine(kMasterMute);
    QVERIFY(!mixer.IsLineMuted(kMasterMute));
    QVERIFY(mixer.OpenMixer(0));
    QVERIFY(!mixer.SetControl(kMasterMute, -1));
  }

  // Without a line element (PulseAudio's mixer offers only Master and
  // Capture), entry 8 switches the software relay.
  void aCardWithoutLineSwitchesTheRelay() {
    // Mute, unmute, mute: three relay switches that toggle heard. Muting the master line still
    // writes the card and leaves the relay count at 3.
    FakeMixerBackend card;
    card.offer(MixerLine::Speakers, kMute, "Master", 0, 1);
    card.offer(MixerLine::Microphone, kMute, "Capture", 0, 1);
    FakeLineRelay relay;
    Module1 mixer(card, &relay);
    mixer.PrepareLine(true);
    QVERIFY(relay.ready);
    mixer.MuteLine(kLineInMute);
    QCOMPARE(relay.switches, 1);
    QVERIFY(!relay.heard);
    QVERIFY(mixer.IsLineMuted(kLineInMute));
    mixer.UnmuteLine(kLineInMute);
    QVERIFY(relay.heard);
    QVERIFY(!mixer.IsLineMuted(kLineInMute));
    mixer.MuteLine(kLineInMute);
    QVERIFY(!relay.heard);
    mixer.PrepareLine(false);
    QVERIFY(!relay.ready);
    // The other switches still go to the card.
    mixer.MuteLine(kMasterMute);
    QCOMPARE((card.raw[{"Master", kMute}]), 1L);
    QCOMPARE(relay.switches, 3);
  }
};

// No QApplication is needed, since no widgets are made.
QTEST_GUILESS_MAIN(TestMixerModule)
#include "test_mixer_module.moc"
