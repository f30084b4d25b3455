#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "calendar/calendar_rules.h"
#include "calendar/holiday_import.h"
#include "calendar/ics_import.h"
#include "support/temp_program_folder.h"

using namespace belvane;

namespace {

// The window every fixture is read over: from the first school day of
// autumn 2025, 400 days, up to 2026-10-05.
const QDate kFrom(2025, 9, 1);

QString fixture(const QString& name) { return QStringLiteral(ICS_FIXTURES "/") + name; }

// "2025-10-27..2025-10-31 | Autumn break | ics:autumn-2025@hillside.example/2025-10-27"; the
// hashed key of an event without UID shows as no-uid-*.
QStringList described(const QList<NoBroadcastRange>& ranges) {
  static const QRegularExpression hashed(QStringLiteral("no-uid-[0-9a-f]{16}/"));
  QStringList lines;
  for (const NoBroadcastRange& range : ranges) {
    QString origin = range.origin;
    origin.replace(hashed, QStringLiteral("no-uid-*/"));
    lines.append(QStringLiteral("%1..%2 | %3 | %4")
                     .arg(range.from.toString(Qt::ISODate), range.to.toString(Qt::ISODate),
                          range.label, origin));
    if (range.everyYear) lines.last() += QStringLiteral(" | every year");
  }
  return lines;
}

}  // namespace

class TestIcsImport : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void imports_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("ranges");
    QTest::addColumn<QStringList>("leftOut");

    QTest::newRow("all-day events") << "all_day.ics"
        << QStringList{
               "2025-10-10..2025-10-10 | Founders' Day | ics:founders-day@hillside.example/2025-10-10",
               // No DTEND: one day. Its quotes could not be stored.
               "2025-11-03..2025-11-03 | Staff 'INSET' day | ics:inset-1@hillside.example/2025-11-03",
               "2025-12-01..2025-12-01 | Open day | ics:no-uid-*/2025-12-01"}
        << QStringList{};
    QTest::newRow("multi-day events") << "multi_day.ics"
        << QStringList{
               // Begun before the window, still running into it.
               "2025-07-21..2025-09-05 | Summer break | ics:summer-2025@hillside.example/2025-07-21",
               "2025-10-27..2025-10-31 | Autumn break | ics:autumn-2025@hillside.example/2025-10-27",
               "2025-12-22..2026-01-04 | Christmas break | ics:christmas-2025@hillside.example/2025-12-22",
               // Midnight to midnight: the end day is not one of them.
               "2026-03-16..2026-03-17 | School trip | ics:trip-2026@hillside.example/2026-03-16",
               // Noon to noon: both halves count.
               "2026-05-11..2026-05-13 | Exam days | ics:exams-2026@hillside.example/2026-05-11"}
        << QStringList{"Parents' evening: not a whole day", "Sports day: cancelled"};
    QTest::newRow("recurrences, an exception date, an added date and a moved occurrence")
        << "weekly_exdate.ics"
        << QStringList{
               "2025-09-05..2025-09-05 | Study day | ics:study-days@hillside.example/2025-09-05",
               "2025-09-12..2025-09-12 | Study day | ics:study-days@hillside.example/2025-09-12",
               "2025-09-29..2025-09-29 | Study day (moved) | ics:study-days@hillside.example/2025-09-26",
               "2025-10-03..2025-10-03 | Study day | ics:study-days@hillside.example/2025-10-03",
               // A yearly rule begun in 2019, within the window only.
               "2025-10-04..2025-10-05 | Founders' weekend | ics:founders-weekend@hillside.example/2025-10-04",
               // A date added to the rule's.
               "2025-10-20..2025-10-20 | Study day | ics:study-days@hillside.example/2025-10-20",
               "2026-10-04..2026-10-05 | Founders' weekend | ics:founders-weekend@hillside.example/2026-10-04"}
        << QStringList{"Staff meeting: not a whole day"};
    // Read on a machine in Europe/Berlin.
    QTest::newRow("time zones") << "time_zones.ics"
        << QStringList{
               // New York's clocks go back that night: 23:00 UTC to 00:00 UTC two days on.
               "2025-11-02..2025-11-03 | Partner school holiday | ics:partner-holiday@hillside.example/2025-11-01",
               // The file's own zone, +09:00: 16:00 to 16:00 in Berlin.
               "2025-11-02..2025-11-04 | Sister school visit | ics:sister-school@hillside.example/2025-11-03",
               // A day of 23 hours, but midnight to midnight on the wall clock.
               "2026-03-29..2026-03-29 | Spring closure | ics:spring-closure@hillside.example/2026-03-29",
               // UTC 22:00 is local midnight in summer.
               "2026-06-02..2026-06-03 | Exchange week | ics:exchange-week@hillside.example/2026-06-01"}
        << QStringList{"Video call: not a whole day"};
  }

  void imports() {
    QFETCH(QString, file);
    QFETCH(QStringList, ranges);
    QFETCH(QStringList, leftOut);
    const IcsHolidays holidays = readIcsHolidays(fixture(file), kFrom);
    QCOMPARE(holidays.error, QString());
    QCOMPARE(described(holidays.ranges), ranges);
    QCOMPARE(holidays.leftOut, leftOut);
  }

  void refusals_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QStringList>("leftOut");
    QTest::newRow("cut off before its end")
        << fixture("truncated.ics")
        << "truncated.ics is not an iCalendar file: no complete calendar (BEGIN:VCALENDAR to "
           "END:VCALENDAR) could be read from it"
        << QStringList{};
    QTest::newRow("a web page saved as .ics")
        << fixture("sign_in_page.ics")
        << "sign_in_page.ics is not an iCalendar file: no complete calendar (BEGIN:VCALENDAR to "
           "END:VCALENDAR) could be read from it"
        << QStringList{};
    QTest::newRow("nothing whole-day in the window")
        << fixture("nothing_usable.ics")
        << "nothing_usable.ics holds no whole-day events between 2025-09-01 and 2026-10-05"
        << QStringList{
               "Staff meeting: not a whole day", "Sports day: cancelled",
               "Unreadable line: Can't parse as DATE-TIME value in DTSTART property. Removing "
               "entire property: next Friday",
               "Concert: no start date"};
    QTest::newRow("missing") << fixture("absent.ics")
                             << "absent.ics cannot be opened: No such file or directory"
                             << QStringList{};
  }

  void refusals() {
    QFETCH(QString, path);
    QFETCH(QString, error);
    QFETCH(QStringList, leftOut);
    const IcsHolidays holidays = readIcsHolidays(path, kFrom);
    QCOMPARE(holidays.error, error);
    QVERIFY(holidays.ranges.isEmpty());
    QCOMPARE(holidays.leftOut, leftOut);
  }

  // Valid from the first line to the last, but far larger than any calendar
  // of holidays: refused before libical sees it.
  void refusesAHugeFile() {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("huge.ics")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QByteArray event = QByteArrayLiteral(
        "BEGIN:VEVENT\r\nUID:day@x\r\nDTSTART;VALUE=DATE:20251010\r\nSUMMARY:Day\r\nEND:"
        "VEVENT\r\n");
    QByteArray content = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n";
    while (content.size() < 5 * 1024 * 1024) content += event;
    content += "END:VCALENDAR\r\n";
    QCOMPARE(file.write(content), content.size());
    file.close();

    const IcsHolidays holidays = readIcsHolidays(file.fileName(), kFrom);
    QCOMPARE(holidays.error,
             QStringLiteral("huge.ics is too large for a calendar of holidays (more than 4 MB)"));
    QVERIFY(holidays.ranges.isEmpty());
  }

  // What was imported, stored and read back, is not offered again; what the
  // file adds later is.
  void importingAgainAddsNothingTwice() {
    for (const QString& file :
         {QStringLiteral("all_day.ics"), QStringLiteral("multi_day.ics"),
          QStringLiteral("weekly_exdate.ics"), QStringLiteral("time_zones.ics")}) {
      const QList<NoBroadcastRange> offered = readIcsHolidays(fixture(file), kFrom).ranges;
      QVERIFY2(!offered.isEmpty(), qPrintable(file));
      QCOMPARE(notYetImported(offered, readIcsHolidays(fixture(file), kFrom).ranges),
               QList<NoBroadcastRange>{});

      // A break declared by hand over the same days does not hide a holiday.
      const QList<NoBroadcastRange> byHand{
          {offered.first().from, offered.first().to, false, offered.first().label, QString()}};
      QCOMPARE(notYetImported(byHand, offered), offered);

      TempProgramFolder folder;
      QVERIFY(writeRanges(folder.path(), byHand + offered));
      QString problem;
      const QList<NoBroadcastRange> stored = readRanges(folder.path(), &problem);
      QCOMPARE(problem, QString());
      QCOMPARE(stored, byHand + offered);
      QCOMPARE(notYetImported(stored, readIcsHolidays(fixture(file), kFrom).ranges),
               QList<NoBroadcastRange>{});
    }

    // A year later the same file offers the next Founders' weekend, and only that.
    TempProgramFolder folder;
    QVERIFY(
        writeRanges(folder.path(), readIcsHolidays(fixture("weekly_exdate.ics"), kFrom).ranges));
    const QList<NoBroadcastRange> nextYear =
        readIcsHolidays(fixture("weekly_exdate.ics"), kFrom.addYears(1)).ranges;
    QCOMPARE(described(notYetImported(readRanges(folder.path()), nextYear)),
             QStringList{"2027-10-04..2027-10-05 | Founders' weekend | "
                         "ics:founders-weekend@hillside.example/2027-10-04"});
  }

  // What the days-off window's Import offers: the new holidays only, and the
  // ones held already said as such.
  void theWindowsReaderOffersOnlyWhatIsNew() {
    const QList<NoBroadcastRange> all = readIcsHolidays(fixture("multi_day.ics"), kFrom).ranges;
    QVERIFY(all.size() >= 2);
    const IcsHolidays offered = holidaysToImport(fixture("multi_day.ics"), kFrom, {all.first()});
    QCOMPARE(offered.error, QString());
    QCOMPARE(offered.ranges, all.mid(1));
    QVERIFY2(offered.leftOut.contains(all.first().label + ": imported before"),
             qPrintable(offered.leftOut.join('\n')));
    QVERIFY(!holidaysToImport(fixture("truncated.ics"), kFrom, {}).error.isEmpty());
  }
};

QTEST_GUILESS_MAIN(TestIcsImport)
#include "test_ics_import.moc"
