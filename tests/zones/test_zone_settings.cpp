/*
 * Tests that zone settings are read from and stored in a temporary program folder. An empty folder
 * gives no zones and no problem. Stored zones and server details read back unchanged. Damaged or
 * inconsistent files are refused with a reason, and everything falls back to this computer's sound
 * card. An item's zones column splits into names and joins back again. Each test makes its own
 * TempProgramFolder, so no files carry over from one test to the next.
 */
#include <QTest>

#include "support/temp_program_folder.h"
#include "zones/zone_settings.h"

using namespace belvane;

class TestZoneSettings : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void withoutFilesThereAreNoZones() {
    TempProgramFolder folder;
    const ZoneSettings settings = readZoneSettings(folder.path());
    // Having no files is not a problem: nothing is configured, the problem text stays empty and
    // the server compares equal to a default-constructed one.
    QVERIFY(!settings.configured());
    QCOMPARE(settings.problem, QString());
    QCOMPARE(settings.server, SnapcastServer());
  }

  void storedZonesReadBack() {
    TempProgramFolder folder;
    ZoneSettings settings;
    settings.server = {QStringLiteral("bells.school"), 1805, 1200};
    settings.zones = {
        {QStringLiteral("This computer"), {}, {}},
        {QStringLiteral("North hall"), QStringLiteral("north"),
         QStringLiteral("/run/snapserver/north")},
        {QStringLiteral("Gym"), QStringLiteral("gym"), QStringLiteral("/run/snapserver/gym")}};
    QString error;
    // The error text is passed as the failure message, so a refused store shows why it was
    // refused.
    QVERIFY2(storeZoneSettings(folder.path(), settings, &error), qPrintable(error));
    const ZoneSettings read = readZoneSettings(folder.path());
    QCOMPARE(read.problem, QString());
    QCOMPARE(read.server, settings.server);
    QCOMPARE(read.zones, settings.zones);
    QVERIFY(read.zones[0].isLocal());
    // Lookup by name ignores case: "north HALL" finds the zone stored as "North hall".
    QCOMPARE(read.zoneNamed(QStringLiteral("north HALL"))->stream, QStringLiteral("north"));
    // A name that matches no zone gives a null result rather than a default zone.
    QVERIFY(!read.zoneNamed(QStringLiteral("Library")));
  }

  // A file that cannot be used leaves every item on this computer's sound
  // card and says why; a store that would write one is refused.
  void unusableZonesAreRefused_data() {
    // Each row writes raw contents for the zones file and the server file, plus a fragment that
    // the problem text must contain.
    QTest::addColumn<QByteArray>("zones");
    QTest::addColumn<QByteArray>("server");
    QTest::addColumn<QString>("why");
    // A well-formed server line, so in the zone rows only the zones content is at fault.
    const QByteArray server = "\"127.0.0.1\",\"1705\",\"1000\"\r\n";
    QTest::newRow("two fields") << QByteArray("\"North\",\"north\"\r\n") << server << "damaged";
    QTest::newRow("no name") << QByteArray("\"\",\"north\",\"/run/north\"\r\n") << server
                             << "no name";
    QTest::newRow("separator in name")
        << QByteArray("\"North;South\",\"north\",\"/run/north\"\r\n") << server << "';'";
    // "North" and "north" count as the same name, so the second line clashes with the first.
    QTest::newRow("same name twice")
        << QByteArray("\"North\",\"north\",\"/run/n\"\r\n\"north\",\"n2\",\"/run/n2\"\r\n")
        << server << "two zones";
    QTest::newRow("relative pipe")
        << QByteArray("\"North\",\"north\",\"north.fifo\"\r\n") << server << "full path";
    // 70000 is above the largest TCP port, 65535, so the port is refused even though it is a
    // number.
    QTest::newRow("port out of range")
        << QByteArray("\"North\",\"north\",\"/run/north\"\r\n")
        << QByteArray("\"127.0.0.1\",\"70000\",\"1000\"\r\n") << "port";
    QTest::newRow("buffer not a number")
        << QByteArray("\"North\",\"north\",\"/run/north\"\r\n")
        << QByteArray("\"127.0.0.1\",\"1705\",\"soon\"\r\n") << "buffer";
  }
  void unusableZonesAreRefused() {
    QFETCH(QByteArray, zones);
    QFETCH(QByteArray, server);
    QFETCH(QString, why);
    TempProgramFolder folder;
    // writeRaw bypasses storeZoneSettings, so these rows test the checks done on reading, not on
    // storing.
    folder.writeRaw(QLatin1String(kZonesFile), zones);
    folder.writeRaw(QLatin1String(kSnapcastFile), server);
    const ZoneSettings read = readZoneSettings(folder.path());
    QVERIFY(!read.configured());
    QVERIFY2(read.problem.contains(why), qPrintable(read.problem));
    // Every refusal, whatever its cause, must also say that playback falls back to this computer.
    QVERIFY(read.problem.contains(QStringLiteral("everything plays on this computer")));
  }

  void anItemsColumnNamesItsZones_data() {
    QTest::addColumn<QString>("column");
    QTest::addColumn<QStringList>("zones");
    // An empty column names no zones; the row name records that the player treats this as
    // everywhere.
    QTest::newRow("none: everywhere") << QString() << QStringList();
    QTest::newRow("one") << "Gym" << QStringList{"Gym"};
    QTest::newRow("two") << "North hall;Gym" << QStringList{"North hall", "Gym"};
    // Parts are trimmed and empty ones dropped: " North hall ;; Gym;" gives exactly two names.
    QTest::newRow("blanks and empty parts")
        << " North hall ;; Gym;" << QStringList{"North hall", "Gym"};
  }
  void anItemsColumnNamesItsZones() {
    QFETCH(QString, column);
    QFETCH(QStringList, zones);
    QCOMPARE(zonesOfColumn(column), zones);
    // Joining the list and splitting it again must give the same list, so the stored form loses
    // nothing.
    QCOMPARE(zonesOfColumn(zonesColumn(zones)), zones);
  }
};

QTEST_GUILESS_MAIN(TestZoneSettings)
#include "test_zone_settings.moc"
