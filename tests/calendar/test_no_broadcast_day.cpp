/*
 * Checks isNoBroadcastDay against a temporary program folder that each data row builds from three
 * settings files: nnyx.txt holds the every-year flag, jieri.txt the declared dates, and xingqi.txt
 * a single weekly string of day marks. A column set to "-" leaves its file out, which is not the
 * same as writing "0". decision writes the files, asks about one day and compares the answer with
 * the row's. The rows cover yearly repeats, entries that are not dates, and the weekly string's
 * positions, marks and length.
 */
#include <QTest>

#include "calendar/no_broadcast_day.h"
#include "support/temp_program_folder.h"

using namespace belvane;

class TestNoBroadcastDay : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void decision_data() {
    QTest::addColumn<QString>("everyYear");  // "-" for no file
    QTest::addColumn<QStringList>("dates");
    QTest::addColumn<QString>("weekly");  // "-" for no file
    QTest::addColumn<QDate>("day");
    QTest::addColumn<bool>("noBroadcast");
    const QStringList mayDay{" 2004-05-01"};
    QTest::newRow("every year: same day, other year")
        << "1" << mayDay << "0000000" << QDate(2026, 5, 1) << true;
    QTest::newRow("every year: any flag but 0")
        << "yes" << mayDay << "0000000" << QDate(2026, 5, 1) << true;
    QTest::newRow("every year: other day")
        << "1" << mayDay << "0000000" << QDate(2026, 5, 2) << false;
    QTest::newRow("this year only: its own year")
        << "0" << mayDay << "0000000" << QDate(2004, 5, 1) << true;
    QTest::newRow("this year only: other year")
        << "0" << mayDay << "0000000" << QDate(2026, 5, 1) << false;
    QTest::newRow("no flag file: only its own year")
        << "-" << mayDay << "-" << QDate(2026, 5, 1) << false;
    // A valid date of another year and a non-date both come before the match, and neither stops
    // the scan.
    QTest::newRow("later entry matches")
        << "0" << QStringList{" 2003-10-10", "garbage", " 2026-12-25"} << "0000000"
        << QDate(2026, 12, 25) << true;
    // None of these parses as a date, so nothing matches even with the every-year flag set.
    QTest::newRow("entries that are not dates")
        << "1" << QStringList{"", "2026-13-01", "25.12.2026", "x"} << "0000000"
        << QDate(2026, 12, 25) << false;
    // The weekly string starts at Sunday, so "0000011" marks the sixth and seventh days: Friday
    // 2026-12-18 and Saturday 2026-12-19.
    QTest::newRow("Friday off") << "0" << QStringList{} << "0000011" << QDate(2026, 12, 18) << true;
    QTest::newRow("Saturday off") << "0" << QStringList{} << "0000011" << QDate(2026, 12, 19)
                                  << true;
    QTest::newRow("Sunday on") << "0" << QStringList{} << "0000011" << QDate(2026, 12, 20) << false;
    QTest::newRow("Sunday off") << "0" << QStringList{} << "1000000" << QDate(2026, 12, 20) << true;
    // Only '1' marks a day off, so a '2' in Saturday's place leaves Saturday as a broadcast day.
    QTest::newRow("greyed box is not a day off")
        << "0" << QStringList{} << "0000002" << QDate(2026, 12, 19) << false;
    // A string of two characters says nothing about Saturday, the seventh place, so Saturday stays
    // on.
    QTest::newRow("short weekly text")
        << "0" << QStringList{} << "01" << QDate(2026, 12, 19) << false;
    QTest::newRow("nothing declared")
        << "-" << QStringList{} << "-" << QDate(2026, 12, 19) << false;
  }
  void decision() {
    QFETCH(QString, everyYear);
    QFETCH(QStringList, dates);
    QFETCH(QString, weekly);
    QFETCH(QDate, day);
    TempProgramFolder folder;
    if (everyYear != "-") folder.writeSettings("nnyx.txt", {everyYear});
    QList<SettingsItem> items;
    // An empty date list writes no jieri.txt at all, rather than an empty one.
    for (const QString& date : dates) items.append(date);
    if (!dates.isEmpty()) folder.writeSettings("jieri.txt", items);
    if (weekly != "-") folder.writeSettings("xingqi.txt", {weekly});
    QTEST(isNoBroadcastDay(folder.path(), day), "noBroadcast");
  }
};

QTEST_GUILESS_MAIN(TestNoBroadcastDay)
#include "test_no_broadcast_day.moc"
