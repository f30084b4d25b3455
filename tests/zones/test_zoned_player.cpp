#include <QSignalSpy>
#include <QTest>

#include "fakes/fake_clock.h"
#include "fakes/fake_player.h"
#include "zones/zoned_player.h"

using namespace belvane;

namespace {

constexpr int kLeadMs = 400;

/// A zone's output that remembers what it was handed; the test says when a
/// sound has been heard or failed.
class FakeZoneOutput final : public ZoneOutput {
 public:
  struct Play {
    int id;
    QString path;
    Clock::time_point heardAt;
    Clock::time_point cutAt;
    Clock::time_point handedAt;
  };
  void play(int id, const QString& path, Clock::time_point heardAt,
            Clock::time_point cutAt) override {
    plays.append({id, path, heardAt, cutAt, Clock::now()});
  }
  void stop(int id) override { stops.append(id); }
  int leadMs() const override { return kLeadMs; }
  int bufferMs() const override { return kLeadMs; }

  QList<Play> plays;
  QList<int> stops;
};

const QDateTime kStart(QDate(2027, 3, 1), QTime(8, 0, 0));

ZoneSettings threeZones() {
  ZoneSettings settings;
  settings.zones = {
      {"North", "A", "/run/snapserver/a"}, {"South", "B", "/run/snapserver/b"}, {"Office", {}, {}}};
  return settings;
}

struct Rig {
  explicit Rig(ZoneSettings zoneSettings = threeZones()) : settings(std::move(zoneSettings)) {
    player = std::make_unique<ZonedPlayer>(
        local, clock, [this] { return settings; },
        [this](const Zone& zone, const SnapcastServer&) {
          auto output = std::make_unique<FakeZoneOutput>();
          outputs[zone.name] = output.get();
          return output;
        });
  }
  FakeZoneOutput& out(const QString& zone) { return *outputs.at(zone); }

  FakeClock clock{kStart};
  FakePlayer local;
  ZoneSettings settings;
  std::map<QString, FakeZoneOutput*> outputs;
  std::unique_ptr<ZonedPlayer> player;
};

}  // namespace

class TestZonedPlayer : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void playsInTheZonesAnItemNames_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QStringList>("remote");
    QTest::addColumn<bool>("local");
    QTest::addColumn<QStringList>("missed");
    QTest::newRow("none named: everywhere")
        << "" << QStringList{"North", "South"} << true << QStringList{};
    QTest::newRow("one building") << "North" << QStringList{"North"} << false << QStringList{};
    QTest::newRow("a building and the card")
        << "South;office" << QStringList{"South"} << true << QStringList{};
    QTest::newRow("a zone since removed")
        << "North;Gym" << QStringList{"North"} << false << QStringList{"Gym"};
  }
  void playsInTheZonesAnItemNames() {
    QFETCH(QString, column);
    QFETCH(QStringList, remote);
    QFETCH(bool, local);
    QFETCH(QStringList, missed);
    Rig rig;
    QSignalSpy misses(rig.player.get(), &Player::zoneMissed);
    rig.local.setFileName("/before.wav");
    rig.player->playIn("/bell.wav", zonesOfColumn(column));
    for (const QString& zone : {QStringLiteral("North"), QStringLiteral("South")}) {
      const bool plays = !rig.out(zone).plays.isEmpty();
      QCOMPARE(plays, remote.contains(zone));
      if (plays) QCOMPARE(rig.out(zone).plays.first().path, QStringLiteral("/bell.wav"));
    }
    QCOMPARE(rig.local.fileName(), local ? QStringLiteral("/bell.wav") : QString());
    QStringList missedZones;
    for (const QList<QVariant>& miss : misses) missedZones << miss.at(0).toString();
    QCOMPARE(missedZones, missed);
  }

  // Without zones the card plays everything, whatever an item names.
  void withoutZonesTheCardPlaysAll() {
    Rig rig{ZoneSettings{}};
    QSignalSpy ends(rig.player.get(), &Player::endOfFile);
    rig.player->playIn("/bell.wav", {"North"});
    QCOMPARE(rig.local.fileName(), QStringLiteral("/bell.wav"));
    QVERIFY(rig.outputs.empty());
    rig.local.finish();
    QCOMPARE(ends.size(), 1);
  }

  // The file goes to the zones a lead before its second, to be cut at the
  // item's end, and the item that starts on it takes that sound rather than
  // sending it again, late. The sound card says when the file has ended.
  void handsAZonesSoundOverEarlyAndTheItemTakesIt() {
    Rig rig;
    const QDateTime start = kStart.addMSecs(kLeadMs + 150);
    const QDateTime end = start.addSecs(10);
    const auto preparedAt = ZoneOutput::Clock::now();
    rig.player->prepareAt("/bell.wav", {"North", "Office"}, start, end);
    QCOMPARE(rig.local.prepared, QStringList{"/bell.wav"});
    QVERIFY(rig.out("North").plays.isEmpty());
    // The wall clock moves on as the real one does.
    rig.clock.advanceMs(150);
    QTRY_COMPARE_WITH_TIMEOUT(rig.out("North").plays.size(), 1, 2000);
    QVERIFY(rig.out("South").plays.isEmpty());
    const FakeZoneOutput::Play play = rig.out("North").plays.first();
    // Handed over no sooner than a lead before; to be heard on the second.
    QVERIFY(play.handedAt - preparedAt >= std::chrono::milliseconds(140));
    const auto heardIn =
        std::chrono::duration_cast<std::chrono::milliseconds>(play.heardAt - preparedAt);
    QVERIFY2(qAbs(heardIn.count() - (kLeadMs + 150)) < 60,
             qPrintable(QString::number(heardIn.count())));
    QCOMPARE(std::chrono::duration_cast<std::chrono::seconds>(play.cutAt - play.heardAt).count(),
             10);

    // Planned again the same (the table was read again): nothing changes.
    rig.player->prepareAt("/bell.wav", {"North", "Office"}, start, end);
    QVERIFY(rig.out("North").stops.isEmpty());

    rig.clock.advanceMs(kLeadMs + 10);
    QSignalSpy ends(rig.player.get(), &Player::endOfFile);
    rig.player->playIn("/bell.wav", {"North", "Office"});
    QCOMPARE(rig.out("North").plays.size(), 1);
    QCOMPARE(rig.local.fileName(), QStringLiteral("/bell.wav"));
    Q_EMIT rig.out("North").finished(play.id);
    QCOMPARE(ends.size(), 0);
    rig.local.finish();
    QCOMPARE(ends.size(), 1);

    // What follows in the item goes to the zones at once, cut at its end.
    rig.player->playIn("/bell.wav", {"North", "Office"});
    QCOMPARE(rig.out("North").plays.size(), 2);
    const FakeZoneOutput::Play again = rig.out("North").plays.last();
    QCOMPARE(std::chrono::round<std::chrono::seconds>(again.cutAt - again.handedAt).count(), 10);
    // A stop ends the item: a ring after it is not cut.
    rig.player->setFileName({});
    QCOMPARE(rig.out("North").stops, QList<int>{again.id});
    rig.player->setFileName("/ring.wav");
    QCOMPARE(rig.out("North").plays.last().cutAt, ZoneOutput::Clock::time_point::max());
  }

  // Without the sound card, the zones say when a file has ended: as soon as
  // all of it has been sent, so that what follows is sent right after it.
  void zonesAloneEndTheFileWhenAllOfItIsSent() {
    Rig rig;
    QSignalSpy ends(rig.player.get(), &Player::endOfFile);
    rig.player->playIn("/bell.wav", {"North", "South"});
    QCOMPARE(rig.local.fileName(), QString());
    const int id = rig.out("North").plays.first().id;
    Q_EMIT rig.out("North").finished(id);
    QCOMPARE(ends.size(), 0);
    Q_EMIT rig.out("South").finished(id);
    QCOMPARE(ends.size(), 1);

    // Within a buffer of the item's end, what follows would be heard only
    // after it: nothing is sent, and the item ends by the clock.
    QSignalSpy errors(rig.player.get(), &Player::playbackError);
    rig.player->prepareAt("/bell.wav", {"North"}, kStart.addMSecs(kLeadMs),
                          kStart.addMSecs(kLeadMs + 500));
    rig.clock.advanceMs(kLeadMs);
    rig.player->playIn("/bell.wav", {"North"});
    const int plays = int(rig.out("North").plays.size());
    rig.clock.advanceMs(150);
    rig.player->playIn("/bell.wav", {"North"});
    QCOMPARE(rig.out("North").plays.size(), plays);
    QTest::qWait(20);
    QCOMPARE(ends.size(), 1);
    QCOMPARE(errors.size(), 0);
  }

  // The next item is handed over while the one before still plays: what
  // follows in that one leaves it be, a ring takes it back.
  void theNextItemsEarlySoundOutlivesTheFilesBeforeIt() {
    Rig rig;
    rig.player->playIn("/music.wav", {"North"});
    rig.player->prepareAt("/bell.wav", {"North"}, kStart.addMSecs(kLeadMs), {});
    QCOMPARE(rig.out("North").plays.size(), 2);
    const int early = rig.out("North").plays.last().id;
    rig.player->playIn("/music.wav", {"North"});
    QVERIFY(!rig.out("North").stops.contains(early));
    rig.clock.advanceMs(kLeadMs);
    rig.player->playIn("/bell.wav", {"North"});
    QCOMPARE(rig.out("North").plays.size(), 3);  // claimed, not sent again

    rig.player->prepareAt("/bell.wav", {"North"}, kStart.addMSecs(3 * kLeadMs), {});
    const int next = rig.out("North").plays.last().id;
    rig.player->setFileName("/ring.wav");
    QVERIFY(rig.out("North").stops.contains(next));
  }

  // Something else played at the second (the alarm), or nothing at all:
  // what was handed over early is taken back from the zones.
  void takesTheEarlySoundBackWhenTheItemDoesNotStart() {
    Rig rig;
    rig.player->prepareAt("/bell.wav", {}, kStart.addMSecs(kLeadMs), {});
    QCOMPARE(rig.out("South").plays.size(), 1);
    const int early = rig.out("South").plays.first().id;
    rig.player->setFileName("/alarm.wav");
    QCOMPARE(rig.out("South").stops, QList<int>{early});
    QCOMPARE(rig.out("South").plays.size(), 2);
    QCOMPARE(rig.out("South").plays.last().path, QStringLiteral("/alarm.wav"));

    rig.player->setFileName({});
    rig.player->prepareAt("/bell.wav", {"North"}, kStart.addMSecs(kLeadMs), {});
    QCOMPARE(rig.out("North").plays.size(), 3);  // the early bell, the alarm, the bell again
    const int unclaimed = rig.out("North").plays.last().id;
    QTRY_VERIFY_WITH_TIMEOUT(rig.out("North").stops.contains(unclaimed),
                             ZonedPlayer::kClaimWindowMs + kLeadMs + 2000);
  }

  // A zone that fails is told and does not hold up the others; an item
  // heard nowhere is a failure.
  void aFailingZoneIsToldAndTheOthersEnd() {
    Rig rig;
    QSignalSpy misses(rig.player.get(), &Player::zoneMissed);
    QSignalSpy ends(rig.player.get(), &Player::endOfFile);
    QSignalSpy errors(rig.player.get(), &Player::playbackError);
    rig.player->playIn("/bell.wav", {});
    const int id = rig.out("North").plays.first().id;
    Q_EMIT rig.out("South").missed(id, "no client of the stream B is connected");
    Q_EMIT rig.out("North").failed(id, "no Snapcast server reads /run/snapserver/a");
    QCOMPARE(misses.size(), 2);
    QCOMPARE(misses.at(1).at(0).toString(), QStringLiteral("North"));
    Q_EMIT rig.out("South").finished(id);
    QCOMPARE(ends.size(), 0);
    rig.local.finish();
    QCOMPARE(ends.size(), 1);
    QCOMPARE(errors.size(), 0);

    rig.player->playIn("/north.wav", {"North"});
    const int northOnly = rig.out("North").plays.last().id;
    Q_EMIT rig.out("North").failed(northOnly, "the Snapcast server stopped reading");
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.first().at(0).toString(), QStringLiteral("/north.wav"));
    QVERIFY(errors.first().at(1).toString().contains("stopped reading"));
    // What a replaced sound reports later concerns nobody.
    Q_EMIT rig.out("South").finished(id);
    QCOMPARE(ends.size(), 1);
  }
};

QTEST_GUILESS_MAIN(TestZonedPlayer)
#include "test_zoned_player.moc"
