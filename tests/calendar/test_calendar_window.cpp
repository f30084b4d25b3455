/*
 * Drives CalendarWindow over a prepared program folder and checks how it shows each kind of day:
 * the legend colour on the date, the resolution panel's wording, and the listed items. The window
 * is given a clock fixed at kToday, and controls are found by object name through child. Further
 * tests cover going back to today, rereading the files only on show or refresh, and naming a
 * damaged settings file.
 */
#include <QCalendarWidget>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTextCharFormat>

#include "calendar/calendar_rules.h"
#include "calendar/calendar_window.h"
#include "support/temp_program_folder.h"

using namespace belvane;

namespace {

// Serves as the window's clock so results never depend on the real day. The rows expect this date
// to have no date table of its own.
const QDate kToday(2026, 12, 14);  // a Monday
// Object names of the legend labels; legendOf matches each label's Window colour against a date's
// background.
const char* const kLegends[] = {"LegendDate", "LegendWeekday", "LegendDefault", "LegendOff"};

/// A school in December: a date table for the 15th, Sundays off, Saturday
/// the 19th taught with Monday's table, and a winter break into January.
struct SchoolFolder {
  // The Late item starts at 23:59:50 and lasts 20 seconds, so it ends at 00:00:10, which the
  // date-table row expects to see marked next day. The break runs into January so that a January
  // date can be checked inside it.
  SchoolFolder() {
    folder.writeTable("list.mdb", {makeItem("08:00:00", 5, "Bell")});
    folder.writeTable("listjm2026-12-15.mdb",
                      {makeItem("09:00:00", 30, "Concert"), makeItem("23:59:50", 20, "Late")});
    folder.writeTable("listjm2.mdb", {makeItem("07:50:00", 10, "Early bell")});
    folder.writeSettings("xingqi.txt", {QStringLiteral("1000000")});
    QVERIFY(writeRanges(folder.path(),
                        {{QDate(2026, 12, 21), QDate(2027, 1, 3), false, "Winter break", {}}}));
    QVERIFY(writeMakeUpDays(folder.path(), {{QDate(2026, 12, 19), 2, {}, "Sports day"}}));
  }
  TempProgramFolder folder;
};

template <typename T>
T* child(QWidget* window, const char* name) {
  // On a miss, qFail records a failure that names the control, and null is returned.
  T* found = window->findChild<T*>(QLatin1String(name));
  if (!found)
    QTest::qFail(qPrintable(QStringLiteral("no control %1").arg(name)), __FILE__, __LINE__);
  return found;
}

QString panelText(CalendarWindow& window) { return child<QLabel>(&window, "Resolution")->text(); }

// Each row's cells are joined with " | " into start | end | name. Every cell must hold an item.
QStringList itemRows(CalendarWindow& window) {
  QStringList rows;
  auto* items = child<QTableWidget>(&window, "Items");
  for (int row = 0; row < items->rowCount(); ++row) {
    QStringList cells;
    for (int column = 0; column < items->columnCount(); ++column)
      cells.append(items->item(row, column)->text());
    rows.append(cells.join(" | "));
  }
  return rows;
}

/// The legend entry whose colour marks `date`; empty when none or several do.
QString legendOf(CalendarWindow& window, QDate date) {
  const QColor mark = window.month()->dateTextFormat(date).background().color();
  QStringList matching;
  for (const char* name : kLegends) {
    if (child<QLabel>(&window, name)->palette().color(QPalette::Window) == mark)
      matching.append(QLatin1String(name));
  }
  // Requiring exactly one match stops a date from passing when two legends share its colour.
  return matching.size() == 1 ? matching.first() : QString();
}

}  // namespace

class TestCalendarWindow : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Days that play name their table and the reason. Days off name the table that would have played
  // and list its items as silent. An item's end is its start plus its duration, so 08:00:00 plus 5
  // seconds gives 08:00:05.
  void eachKindOfDayIsMarkedAndExplained_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("legend");
    QTest::addColumn<QString>("panel");
    QTest::addColumn<QString>("itemsHeading");
    QTest::addColumn<QStringList>("items");
    QTest::newRow("date table") << QDate(2026, 12, 15) << "LegendDate"
                                << "Plays listjm2026-12-15.mdb\nWhy: the date table of 2026-12-15"
                                << "Items of the day:"
                                << QStringList{"09:00:00 | 09:00:30 | Concert",
                                               "23:59:50 | 00:00:10 (next day) | Late"};
    QTest::newRow("make-up day with Monday's table")
        << QDate(2026, 12, 19) << "LegendWeekday"
        << "Plays listjm2.mdb\nWhy: make-up day (Sports day) with the weekday table of Monday"
        << "Items of the day:" << QStringList{"07:50:00 | 07:50:10 | Early bell"};
    QTest::newRow("no table of its own")
        << kToday << "LegendDefault"
        << "Plays list.mdb\nWhy: there is no table listjm2026-12-14.mdb"
        << "Items of the day:" << QStringList{"08:00:00 | 08:00:05 | Bell"};
    QTest::newRow("weekly day off") << QDate(2026, 12, 13) << "LegendOff"
                                    << "No broadcast: weekly day off (Sunday)"
                                    << "Its table would be list.mdb; these items stay silent:"
                                    << QStringList{"08:00:00 | 08:00:05 | Bell"};
    QTest::newRow("break, in the next month")
        << QDate(2027, 1, 2) << "LegendOff"
        << "No broadcast: break Winter break (21 Dec 2026 to 3 Jan 2027)"
        << "Its table would be list.mdb; these items stay silent:"
        << QStringList{"08:00:00 | 08:00:05 | Bell"};
  }
  void eachKindOfDayIsMarkedAndExplained() {
    QFETCH(QDate, date);
    SchoolFolder school;
    // QTEST compares the other columns by name. The January row also checks that showDate turns
    // the month page.
    CalendarWindow window(school.folder.path(), [] { return kToday; });
    window.show();
    window.showDate(date);
    QCOMPARE(window.month()->monthShown(), date.month());
    QTEST(legendOf(window, date), "legend");
    QTEST(panelText(window), "panel");
    QTEST(child<QLabel>(&window, "ItemsHeading")->text(), "itemsHeading");
    QTEST(itemRows(window), "items");
    // The folder is undamaged, so the Problems label must stay hidden.
    QVERIFY(!child<QLabel>(&window, "Problems")->isVisible());
  }

  void opensOnTodayAndGoesBackToIt() {
    SchoolFolder school;
    CalendarWindow window(school.folder.path(), [] { return kToday; });
    QCOMPARE(window.date(), kToday);
    QVERIFY(child<QLabel>(&window, "DayHeading")->text().contains("2026-12-14"));
    window.showDate(QDate(2027, 2, 1));
    // After the jump to February, Today must restore both the selected date and the December page.
    child<QPushButton>(&window, "Today")->click();
    QCOMPARE(window.date(), kToday);
    QCOMPARE(window.month()->monthShown(), 12);
    QCOMPARE(legendOf(window, kToday), QString("LegendDefault"));
  }

  // The window reads the files when it is shown and when told that they
  // changed, not at every click.
  void showsTheFilesAsTheyAreWhenShownOrRefreshed() {
    SchoolFolder school;
    const QDate day(2026, 12, 16);
    CalendarWindow window(school.folder.path(), [] { return kToday; });
    window.show();
    window.showDate(day);
    QCOMPARE(legendOf(window, day), QString("LegendDefault"));

    QVERIFY(writeRanges(school.folder.path(), {{day, day, false, "Inspection", {}}}));
    // Refresh alone must pick up the new one-day break, changing both the mark and the panel.
    window.refresh();
    QCOMPARE(legendOf(window, day), QString("LegendOff"));
    QCOMPARE(panelText(window),
             QString("No broadcast: break Inspection (16 Dec 2026 to 16 Dec 2026)"));

    QVERIFY(writeRanges(school.folder.path(), {}));
    school.folder.writeTable("listjm2026-12-16.mdb", {makeItem("10:00:00", 5, "Choir")});
    // Hiding and showing rereads the files: the break is gone and a date table exists, so the day
    // now plays it.
    window.hide();
    window.show();
    QCOMPARE(legendOf(window, day), QString("LegendDate"));
    QCOMPARE(itemRows(window), QStringList{"10:00:00 | 10:00:05 | Choir"});
  }

  void damagedSettingsAreNamed() {
    SchoolFolder school;
    // This make-up days file is expected to be reported by name while the calendar is still drawn.
    school.folder.writeRaw("makeupdays.txt", "\"2026-12-19\"\r\n");
    CalendarWindow window(school.folder.path(), [] { return kToday; });
    window.show();
    window.showDate(QDate(2026, 12, 19));
    auto* problems = child<QLabel>(&window, "Problems");
    QVERIFY(problems->isVisible());
    QVERIFY2(problems->text().contains("makeupdays.txt"), qPrintable(problems->text()));
    // Without its make-up day the Saturday is an ordinary one.
    QCOMPARE(legendOf(window, QDate(2026, 12, 19)), QString("LegendDefault"));
  }
};

QTEST_MAIN(TestCalendarWindow)
#include "test_calendar_window.moc"
