/*
 * Checks the program-table helpers. It covers time arithmetic that carries whole days, extension
 * and time-of-day parsing, and how each text field of a row is read as a number or a time. It also
 * covers file and folder checks that refuse pipes and devices, the choice of the day's table by
 * the cycle setting, weekday numbers and names, and lookups in the text table. Most cases are
 * QTest data rows, fetched by column name and compared.
 */
#include <sys/stat.h>

#include <QDir>
#include <QTest>

#include "core/day_resolution.h"
#include "core/program_table.h"
#include "core/table_storage.h"
#include "core/text_table.h"
#include "support/temp_program_folder.h"

using namespace belvane;

class TestProgramTable : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void addSeconds_data() {
    QTest::addColumn<QString>("time");
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("days");
    QTest::newRow("same day") << "10:00:50" << qint64(30) << "10:01:20" << 0;
    QTest::newRow("past midnight") << "22:30:00" << qint64(7200) << "00:30:00" << 1;
    QTest::newRow("seconds carry") << "23:59:30" << qint64(45) << "00:00:15" << 1;
    QTest::newRow("zero") << "12:34:56" << qint64(0) << "12:34:56" << 0;
    QTest::newRow("25 hours") << "00:00:00" << qint64(25 * 3600) << "01:00:00" << 1;
    QTest::newRow("a full day") << "08:00:00" << qint64(86400) << "08:00:00" << 1;
    // 2147483647 s is 24855 whole days (24855 × 86400 = 2147472000) plus 11647 s, which is
    // 03:14:07. days is a qint16, and 24855 fits in it.
    QTest::newRow("32-bit maximum") << "00:00:00" << qint64(2147483647) << "03:14:07" << 24855;
  }
  void addSeconds() {
    QFETCH(QString, time);
    QFETCH(qint64, seconds);
    QTime t = *parseTimeOfDay(time);
    // Preset to -1 so the check can see that AddSeconds writes days even when the answer is 0.
    qint16 days = -1;
    AddSeconds(t, seconds, days);
    QFETCH(QString, expected);
    QCOMPARE(formatTimeOfDay(t), expected);
    QTEST(int(days), "days");
  }

  void getFileExt_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ext");
    QTest::newRow("several dots") << "a.b.mp3"
                                  << "mp3";
    QTest::newRow("case kept") << "song.WAV"
                               << "WAV";
    QTest::newRow("no dot") << "readme"
                            << "readme";
    QTest::newRow("ends in a dot") << "name."
                                   << "";
    // The extension is everything after the last dot in the whole path, even when that dot is in a
    // folder name: "/music.d/bell" gives "d/bell". With no dot at all, the whole name comes back.
    QTest::newRow("dot in folder only") << "/music.d/bell"
                                        << "d/bell";
  }
  void getFileExt() {
    QFETCH(QString, name);
    QTEST(GetFileExt(name), "ext");
  }

  // How every reader interprets what it finds in a row.
  void fieldInterpretation_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("duration");
    QTest::addColumn<bool>("yes");    // off and WaitToEnd
    QTest::addColumn<int>("source");  // 0 files, 1 folder, 2 relay
    QTest::addColumn<bool>("sequential");
    QTest::newRow("empty") << "" << 0 << false << 0 << false;
    QTest::newRow("one") << "1" << 1 << true << 1 << true;
    QTest::newRow("zero") << "0" << 0 << false << 0 << false;
    QTest::newRow("two") << "2" << 2 << false << 2 << true;
    // Readers take a leading number and ignore what follows it, so "600 seconds" gives 600.
    QTest::newRow("leading number") << "600 seconds" << 600 << false << 2 << true;
    QTest::newRow("blanks first") << "  1x" << 1 << true << 1 << true;
    // Fractions round half to even: 12.5 gives 12 and 13.5 gives 14. 0.6 rounds to 1 and then
    // counts as yes.
    QTest::newRow("half to even down") << "12.5" << 12 << false << 2 << true;
    QTest::newRow("half to even up") << "13.5" << 14 << false << 2 << true;
    QTest::newRow("rounds to one") << "0.6" << 1 << true << 1 << true;
    QTest::newRow("exponent") << "1e2" << 100 << false << 2 << true;
    QTest::newRow("not a number") << "abc" << 0 << false << 0 << false;
    // A negative value, or one beyond 32 bits, gives a length of 0. source still gives 2 and
    // sequential gives true for these texts.
    QTest::newRow("negative") << "-5" << 0 << false << 2 << true;
    QTest::newRow("beyond 32 bits") << "3000000000" << 0 << false << 2 << true;
    QTest::newRow("32-bit maximum") << "2147483647" << 2147483647 << false << 2 << true;
  }
  void fieldInterpretation() {
    QFETCH(QString, text);
    ProgramItem item;
    // The same text goes into all five fields, so one row checks every reader on identical input.
    item.long_ = item.off = item.WaitToEnd = item.FileOrDir = item.BFSX = text;
    QTEST(int(item.durationSeconds()), "duration");
    QFETCH(bool, yes);
    // Only a value that reads as 1 gives yes for both shutsDownAfter and waitsToEnd; 2 and 600
    // give no.
    QCOMPARE(item.shutsDownAfter(), yes);
    QCOMPARE(item.waitsToEnd(), yes);
    QTEST(int(item.source()), "source");
    QTEST(item.sequentialOrder(), "sequential");
  }

  void startTime_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");  // empty: not a time
    QTest::newRow("two-digit hour") << "07:05:00"
                                    << "07:05:00";
    QTest::newRow("one-digit hour") << "7:05:00"
                                    << "07:05:00";
    QTest::newRow("no seconds") << "7:05"
                                << "07:05:00";
    QTest::newRow("last second") << "23:59:59"
                                 << "23:59:59";
    // Hours run from 0 to 23 and minutes from 0 to 59. A one-digit hour and missing seconds are
    // still accepted.
    QTest::newRow("hour 24") << "24:00:00"
                             << "";
    QTest::newRow("minute 60") << "10:60:00"
                               << "";
    QTest::newRow("words") << "noon"
                           << "";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("typed letters") << "7a:00:00"
                                   << "";
  }
  void startTime() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    ProgramItem item;
    item.time = text;
    const std::optional<QTime> time = item.startTime();
    QCOMPARE(time.has_value(), !expected.isEmpty());
    if (time) QCOMPARE(formatTimeOfDay(*time), expected);
  }

  void fileAndFolderExist() {
    TempProgramFolder folder;
    const QString file = folder.touch("bell.wav");
    QVERIFY(FileExist(file));
    QVERIFY(!FileExist(folder.path()));
    QVERIFY(!FileExist(QString()));
    QVERIFY(!FileExist(folder.file("missing.wav")));
    // An over-long name that cannot exist gives false.
    QVERIFY(!FileExist(QString(5000, QLatin1Char('x'))));
    // Only regular files: opening a pipe or a device could block for good.
    QVERIFY(QFile::link(file, folder.file("link.wav")));
    QVERIFY(FileExist(folder.file("link.wav")));
    const QByteArray fifo = QFile::encodeName(folder.file("pipe.wav"));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    QVERIFY(!FileExist(folder.file("pipe.wav")));
    QVERIFY(!FileExist(QStringLiteral("/dev/zero")));
    // Links are followed: the link to a regular file counts, but the link to /dev/zero does not.
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), folder.file("zero.wav")));
    QVERIFY(!FileExist(folder.file("zero.wav")));
    QVERIFY(FolderExist(folder.path()));
    // FolderExist holds for any existing path, the file here included; only an empty or missing
    // path gives false.
    QVERIFY(FolderExist(file));
    QVERIFY(!FolderExist(QString()));
    QVERIFY(!FolderExist(folder.file("nowhere")));
  }

  // The cycle picks the kind of table; only a table of the current cycle counts.
  void selectDayTable_data() {
    QTest::addColumn<QString>("cycle");  // "-" for no file
    QTest::addColumn<QDate>("today");
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("status");
    const QDate april5(2008, 4, 5);    // a Saturday
    const QDate april13(2008, 4, 13);  // a Sunday
    QTest::newRow("date table, no leading zeros")
        << "2" << april5 << QStringList{"listjm2008-4-5.mdb", "listjm2008-04-05.mdb"}
        << "listjm2008-4-5.mdb"
        << "The program table using:2008-4-5日's program table";
    QTest::newRow("zero-padded name is not found")
        << "2" << april5 << QStringList{"listjm2008-04-05.mdb"} << "list.mdb"
        << "The program table using:the default program table";
    QTest::newRow("cycle 0 means by date")
        << "0" << april13 << QStringList{"listjm2008-4-13.mdb"} << "listjm2008-4-13.mdb"
        << "The program table using:2008-4-13日's program table";
    QTest::newRow("no cycle file means by date")
        << "-" << april13 << QStringList{"listjm2008-4-13.mdb", "listjm1.mdb"}
        << "listjm2008-4-13.mdb"
        << "The program table using:2008-4-13日's program table";
    QTest::newRow("Sunday by week") << "1" << april13 << QStringList{"listjm1.mdb"} << "listjm1.mdb"
                                    << "The program table using:Sunday's program table";
    QTest::newRow("Saturday by week")
        << "1" << april5 << QStringList{"listjm7.mdb", "listjm1.mdb"} << "listjm7.mdb"
        << "The program table using:Saturday's program table";
    QTest::newRow("by week ignores a date table")
        << "1" << april5 << QStringList{"listjm2008-4-5.mdb"} << "list.mdb"
        << "The program table using:the default program table";
    QTest::newRow("a broken table of the day gives the default")
        << "2" << april5 << QStringList{"!listjm2008-4-5.mdb"} << "list.mdb"
        << "The program table using:the default program table";
  }
  void selectDayTable() {
    QFETCH(QString, cycle);
    QFETCH(QDate, today);
    QFETCH(QStringList, tables);
    TempProgramFolder folder;
    // The cycle file holds one number. Rows marked "-" write no cycle file at all.
    if (cycle != "-") folder.writeSettings("BoFangZhouQi.txt", {cycle.toLongLong()});
    folder.writeTable("list.mdb", {});
    for (const QString& table : tables) {
      if (table.startsWith('!')) {
        // A leading '!' marks a table written as plain text rather than as a database, under the
        // name that follows the '!'.
        folder.writeRaw(table.mid(1), "this is not a database");
      } else {
        folder.writeTable(table, {});
      }
    }
    // Cycles 0 and 2, and a missing cycle file, pick the table named by the date without zero
    // padding. Cycle 1 picks the table named by the weekday number, with Sunday as 1 and Saturday
    // as 7. When that table is missing or unreadable, list.mdb is chosen.
    const DayResolution choice = tableByCycle(folder.path(), today);
    QFETCH(QString, chosen);
    // tablePath is compared as a full path inside the folder.
    QCOMPARE(choice.tablePath, folder.file(chosen));
    QTEST(choice.statusText, "status");
  }

  void weekdayNames() {
    const QStringList expected{"Sunday",   "Monday", "Tuesday", "Wednesday",
                               "Thursday", "Friday", "Saturday"};
    for (int offset = 0; offset < 7; ++offset) {
      // Counting from a Sunday, weekdayNumber runs from 1 to 7, so Saturday is 7.
      const QDate day = QDate(2026, 12, 13).addDays(offset);  // a Sunday
      QCOMPARE(weekdayNumber(day), offset + 1);
      QCOMPARE(GetWeekdayName(day), expected[offset]);
    }
  }

  // Texts that callers build on or that look alike but stay apart.
  void textTable() {
    // Texts 1012 and 1014 also appear inside the status lines that selectDayTable checks.
    QCOMPARE(LoadText(1001), QString("Belvane"));
    QCOMPARE(LoadText(1014), QString::fromUtf8("日"));
    QCOMPARE(LoadText(1012), QString("'s program table"));
    QCOMPARE(LoadText(2006), LoadText(2008));
    QCOMPARE(LoadText(1002), LoadText(1034));
    QCOMPARE(LoadText(2025), QString("program source"));
    QCOMPARE(LoadText(10003), QString("Failue time:"));
    QCOMPARE(LoadText(20003), QString("No"));
    QCOMPARE(LoadText(2024),
             QString("The start time of the new program is the same with the old one.Will you want "
                     "to overwrite the old program with the new one?"));
    QVERIFY(LoadText(1005).isEmpty());  // no such row
  }
};

QTEST_GUILESS_MAIN(TestProgramTable)
#include "test_program_table.moc"
