/*
 * Data-driven checks of SettingsFile: parseItems splits a text into items, write stores a list
 * with each item ended by CRLF, and readItems and readFirstItem read a file back. The write tests
 * read their own output back, so writing and reading must agree on the format. Each test makes its
 * own TempProgramFolder, so no file is shared between cases.
 */
#include <QTest>

#include "core/settings_file.h"
#include "support/temp_program_folder.h"

using namespace belvane;

class TestSettingsFile : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Each row pairs raw file bytes with the items parseItems must return, covering quoting, blanks,
  // commas and line ends.
  void parse_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("quoted text") << QByteArray("\"0000011\"\r\n") << QStringList{"0000011"};
    QTest::newRow("bare number") << QByteArray("2\r\n") << QStringList{"2"};
    QTest::newRow("blank kept inside quotes")
        << QByteArray("\" 2004-05-01\"\r\n\" 2004-09-09\"\r\n")
        << QStringList{" 2004-05-01", " 2004-09-09"};
    QTest::newRow("leading blanks skipped") << QByteArray("   3  \r\n") << QStringList{"3"};
    QTest::newRow("comma inside quotes") << QByteArray("\"a,b\"\r\n") << QStringList{"a,b"};
    QTest::newRow("several on a line")
        << QByteArray("\"x\",2, y\r\n") << QStringList{"x", "2", "y"};
    QTest::newRow("bare LF and no final line end")
        << QByteArray("1\n\"two\"") << QStringList{"1", "two"};
    // With no closing quote the item takes everything to the end of the text, CR and LF included,
    // so this gives one item "abc\r\n".
    QTest::newRow("unclosed quote runs to the end")
        << QByteArray("\"abc\r\n") << QStringList{"abc\r\n"};
    QTest::newRow("empty quoted item") << QByteArray("\"\"\r\n") << QStringList{""};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    QTest::newRow("UTF-8 path") << QByteArray("\"/srv/música/日\"\r\n")
                                << QStringList{"/srv/música/日"};
  }
  void parse() {
    QFETCH(QByteArray, content);
    // The bytes are decoded as UTF-8 before parsing, which is why the UTF-8 path row matches a
    // list built from the same literal.
    QTEST(SettingsFile::parseItems(QString::fromUtf8(content)), "items");
  }

  void writesQuotedTextsBareNumbersAndCrLf() {
    TempProgramFolder folder;
    const QString path = folder.file("mixed.txt");
    // A QString is written quoted and a qint64 bare, so the first text keeps its leading blank, 3
    // reads back as the text "3", and the empty QString becomes a pair of quotes.
    QVERIFY(SettingsFile::write(path, {QStringLiteral(" 2004-05-01"), qint64(3), QString()}));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("\" 2004-05-01\"\r\n3\r\n\"\"\r\n"));
    QCOMPARE(*SettingsFile::readItems(path), (QStringList{" 2004-05-01", "3", ""}));
  }

  void emptyListWritesAnEmptyFile() {
    TempProgramFolder folder;
    const QString path = folder.file("jieri.txt");
    QVERIFY(SettingsFile::write(path, {}));
    QCOMPARE(QFileInfo(path).size(), 0);
    QCOMPARE(SettingsFile::readItems(path)->size(), 0);
  }

  void refusesTextsTheFormatCannotHold() {
    TempProgramFolder folder;
    const QString path = folder.file("musicdir.txt");
    QVERIFY(SettingsFile::write(path, {QStringLiteral("/old")}));
    QString error;
    // A text holding a double quote is refused with a message, and one holding a line break is
    // refused as well.
    QVERIFY(!SettingsFile::write(path, {QStringLiteral("/a \"quoted\" folder")}, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!SettingsFile::write(path, {QStringLiteral("two\r\nlines")}));
    QCOMPARE(SettingsFile::readFirstItem(path), QString("/old"));  // the old file is untouched
  }

  void unreadableFilesReadAsTheirDefault() {
    TempProgramFolder folder;
    QCOMPARE(SettingsFile::readFirstItem(folder.file("missing.txt"), "3"), QString("3"));
    QVERIFY(!SettingsFile::readItems(folder.file("missing.txt")));
    folder.writeRaw("empty.txt", {});
    QCOMPARE(SettingsFile::readFirstItem(folder.file("empty.txt"), "3"), QString("3"));
    // One byte over kMaxBytes is enough for the file to be refused and the default "3" returned.
    folder.writeRaw("huge.txt", QByteArray(SettingsFile::kMaxBytes + 1, '1'));
    QCOMPARE(SettingsFile::readFirstItem(folder.file("huge.txt"), "3"), QString("3"));
    QCOMPARE(SettingsFile::readFirstItem(folder.path(), "3"), QString("3"));  // a folder
    folder.writeRaw("binary.txt", QByteArray("\x00\xff\xfe\x01,\x02\r\n", 8));
    const QString binary = SettingsFile::readFirstItem(folder.file("binary.txt"), "3");
    QVERIFY(binary != "1" && binary != "3");  // read, but matches no meaningful value
  }
};

QTEST_GUILESS_MAIN(TestSettingsFile)
#include "test_settings_file.moc"
