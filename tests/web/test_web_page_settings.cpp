/*
 * Tests the round trip of the web page settings through a temporary program folder, with a new
 * folder for each test. A missing file reads as the default settings and reports no problem.
 * Stored settings read back equal, and some rows also check the exact bytes: one CRLF-ended line
 * per item. A damaged or unreadable file reads as the defaults and names its fault in the problem
 * text and a logged warning. Storing refuses settings that would not read back the same, and
 * leaves the file already stored in place.
 */
#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include "support/temp_program_folder.h"
#include "web/web_page_settings.h"

using namespace belvane;

// Registers WebPageSettings with the meta-type system so that it can serve as a data column and be
// taken out with QFETCH.
Q_DECLARE_METATYPE(WebPageSettings)

namespace {

// Returns a marker instead of an empty array when the file cannot be opened, so a failed
// comparison shows what went wrong.
QByteArray bytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

}  // namespace

class TestWebPageSettings : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void missingFileGivesTheDefaults() {
    TempProgramFolder folder;
    // Starts non-empty, so the check that it ends empty proves the read cleared it.
    QString problem = "stale";
    const WebPageSettings settings = readWebPageSettings(folder.path(), &problem);
    QCOMPARE(settings, WebPageSettings{});
    QVERIFY(!settings.enabled);
    QCOMPARE(settings.port, quint16(8080));
    QVERIFY(!settings.allowNetwork);
    QVERIFY(problem.isEmpty());
  }

  void storedSettingsReadBack_data() {
    QTest::addColumn<WebPageSettings>("settings");
    QTest::addColumn<QByteArray>("bytes");  // empty: not compared
    // Flags are written as 0 or 1 and the port in decimal. When both file names are empty, only
    // these three lines are written.
    QTest::newRow("defaults") << WebPageSettings{} << QByteArray("0\r\n8080\r\n0\r\n");
    // Port 1 is the lowest port accepted; port 0 is refused further down.
    QTest::newRow("on this computer, lowest port")
        << WebPageSettings{true, 1, false, {}, {}} << QByteArray("1\r\n1\r\n0\r\n");
    // With a certificate and key, two more lines hold each name in double quotes.
    QTest::newRow("network with a named pair")
        << WebPageSettings{true, 65535, true, "/etc/ssl/bells.pem", "/etc/ssl/private/bells.key"}
        << QByteArray(
               "1\r\n65535\r\n1\r\n\"/etc/ssl/bells.pem\"\r\n"
               "\"/etc/ssl/private/bells.key\"\r\n");
    // Gives no bytes. This row only proves that leading and trailing blanks, commas and accented
    // letters survive a store and read.
    QTest::newRow("names with commas, blanks and accents")
        << WebPageSettings{false, 8443, true, " /srv/Schule, Süd/cert.pem", "/srv/a,b/key.pem "}
        << QByteArray();
  }
  void storedSettingsReadBack() {
    QFETCH(WebPageSettings, settings);
    QFETCH(QByteArray, bytes);
    TempProgramFolder folder;
    QString error;
    QVERIFY2(storeWebPageSettings(folder.path(), settings, &error), qPrintable(error));
    // Bytes are compared only for rows that give them.
    if (!bytes.isEmpty()) QCOMPARE(bytesOf(folder.file(kWebPageFile)), bytes);
    QString problem;
    QCOMPARE(readWebPageSettings(folder.path(), &problem), settings);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
  }

  // Whatever else the file says, a damaged one leaves the page off, and says
  // what is wrong.
  void damagedFileLeavesThePageOff_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("why");
    // An empty file counts as zero items, against the three that are required.
    QTest::newRow("empty") << QByteArray() << "holds 0 of at least 3 items";
    QTest::newRow("too few items") << QByteArray("1\r\n8080\r\n") << "holds 2 of";
    QTest::newRow("port 0") << QByteArray("1\r\n0\r\n0\r\n") << "\"0\" is no port";
    // The valid range is 1 to 65535, the most a quint16 holds, so 65536 is refused.
    QTest::newRow("port too large") << QByteArray("1\r\n65536\r\n0\r\n") << "\"65536\" is no port";
    QTest::newRow("negative port") << QByteArray("1\r\n-80\r\n0\r\n") << "\"-80\" is no port";
    QTest::newRow("port not a number") << QByteArray("1\r\nhttp\r\n0\r\n") << "\"http\" is no port";
    QTest::newRow("served neither 0 nor 1") << QByteArray("yes\r\n8080\r\n0\r\n") << "\"yes\"";
    QTest::newRow("network neither 0 nor 1") << QByteArray("1\r\n8080\r\n2\r\n") << "\"2\"";
    QTest::newRow("certificate without key")
        << QByteArray("1\r\n8443\r\n1\r\n\"/etc/ssl/bells.pem\"\r\n") << "without the other";
    // An empty quoted certificate name counts as missing, so a key given alone is damage.
    QTest::newRow("key without certificate")
        << QByteArray("1\r\n8443\r\n1\r\n\"\"\r\n\"/etc/ssl/bells.key\"\r\n")
        << "without the other";
  }
  void damagedFileLeavesThePageOff() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, why);
    TempProgramFolder folder;
    folder.writeRaw(kWebPageFile, bytes);
    QString problem;
    // Must be set before the read, which logs the warning during the call.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("webpage.txt is damaged"));
    QCOMPARE(readWebPageSettings(folder.path(), &problem), WebPageSettings{});
    QVERIFY2(problem.startsWith("webpage.txt is damaged: "), qPrintable(problem));
    QVERIFY2(problem.contains(why), qPrintable(problem));
  }

  void unreadableFileIsDamaged() {
    TempProgramFolder folder;
    // Creates a file inside a folder named webpage.txt, so the settings path is a directory that
    // cannot be read as a file.
    folder.touch(QStringLiteral("webpage.txt/in-the-way"));
    QString problem;
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot be read"));
    QCOMPARE(readWebPageSettings(folder.path(), &problem), WebPageSettings{});
    QVERIFY2(problem.contains("cannot be read"), qPrintable(problem));
  }

  // What cannot be read back as given is refused, and the stored file stays.
  void storeRefusesWhatWouldNotReadBack_data() {
    QTest::addColumn<WebPageSettings>("settings");
    QTest::addColumn<QString>("why");
    QTest::newRow("certificate without key")
        << WebPageSettings{true, 8443, true, "/etc/ssl/bells.pem", {}} << "both";
    QTest::newRow("key without certificate")
        << WebPageSettings{true, 8443, true, {}, "/etc/ssl/bells.key"} << "both";
    QTest::newRow("port 0") << WebPageSettings{true, 0, false, {}, {}} << "1 to 65535";
    QTest::newRow("quote in a file name")
        << WebPageSettings{true, 8443, true, "/srv/\"bells\".pem", "/srv/key.pem"} << "quote";
  }
  void storeRefusesWhatWouldNotReadBack() {
    QFETCH(WebPageSettings, settings);
    QFETCH(QString, why);
    TempProgramFolder folder;
    // Stored first so that the refused store can be shown to leave these settings readable.
    const WebPageSettings before{true, 9000, false, {}, {}};
    QString error;
    QVERIFY(storeWebPageSettings(folder.path(), before, &error));
    QVERIFY(!storeWebPageSettings(folder.path(), settings, &error));
    QVERIFY2(error.contains(why), qPrintable(error));
    QCOMPARE(readWebPageSettings(folder.path()), before);
  }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestWebPageSettings)
#include "test_web_page_settings.moc"
