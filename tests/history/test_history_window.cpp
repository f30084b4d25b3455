/*
 * Checks the history window against a BroadcastHistory written into a temporary program folder:
 * the day's rows, their columns and highlighting, the summary, stepping back a day, CSV export of
 * a span, and a folder with no history.
 */
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "core/broadcast_history.h"
#include "history/history_window.h"
#include "support/temp_program_folder.h"
#include "widgets/message_box.h"

using namespace belvane;
using Kind = HistoryEvent::Kind;

namespace {

const QDate kMonday(2026, 12, 14);

}  // namespace

class TestHistoryWindow : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // A day's events in order, the bells that were not heard marked; the
  // days around it one click away; a span of days exported as CSV.
  void showsADayAndExportsASpan() {
    TempProgramFolder folder;
    {
      BroadcastHistory history(folder.path(), kMonday);
      // This event lies on the day before kMonday: it must not show on Monday, and it is the only
      // row one click back.
      history.add({QDateTime(kMonday.addDays(-1), QTime(9, 0)),
                   Kind::ItemStarted,
                   "Sunday bell",
                   "/srv/sun.wav",
                   {}});
      history.add(
          {QDateTime(kMonday, QTime(8, 0, 1)), Kind::ItemStarted, "Bell", "/srv/b.wav", {}});
      history.add({QDateTime(kMonday, QTime(8, 0, 3)), Kind::ItemEnded, "Bell", {}, "on time"});
      // The skipped item is the one row coloured differently, and the only one the summary counts
      // as a bell that was not heard.
      history.add({QDateTime(kMonday, QTime(10, 45)),
                   Kind::ItemSkipped,
                   "Break",
                   {},
                   "due at 10:45:00: the computer slept"});
    }
    // The window takes a function for today, so the test fixes the day it shows to kMonday.
    HistoryWindow window(folder.path(), [] { return kMonday; });
    window.show();
    QTableWidget* events = window.events();
    QCOMPARE(events->rowCount(), 3);
    QCOMPARE(events->item(0, 0)->text(), QString("08:00:01"));
    QCOMPARE(events->item(0, 2)->text(), QString("Bell"));
    QCOMPARE(events->item(2, 1)->text(), QString("item skipped"));
    QVERIFY(events->item(2, 4)->text().contains("slept"));
    QVERIFY(events->item(2, 0)->background() != events->item(0, 0)->background());
    QCOMPARE(window.findChild<QLabel*>("Summary")->text(),
             QString("3 events, 1 of them bells that were not heard."));

    window.findChild<QPushButton*>("DayBefore")->click();
    QCOMPARE(window.day(), kMonday.addDays(-1));
    QCOMPARE(events->rowCount(), 1);
    QCOMPARE(events->item(0, 2)->text(), QString("Sunday bell"));
    // A second step back reaches a day with no events and the empty summary.
    window.findChild<QPushButton*>("DayBefore")->click();
    QCOMPARE(events->rowCount(), 0);
    QCOMPARE(window.findChild<QLabel*>("Summary")->text(),
             QString("Nothing was recorded on this day."));

    const QString csv = folder.file("export.csv");
    // The span is given latest day first, yet the export lists Sunday's event before Monday's.
    QVERIFY(window.exportTo(csv, kMonday, kMonday.addDays(-1)));
    QFile file(csv);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.size(), 6);  // header, four events, and the end of the last line
    QVERIFY(lines[1].startsWith("2026-12-13,09:00:00,item started,Sunday bell"));
    QVERIFY(lines[4].startsWith("2026-12-14,10:45:00,item skipped,Break"));

    // The queued Ok answers the message box the failed export raises, so the test does not wait on
    // a dialog.
    MessageBox::setNextAnswer(QMessageBox::Ok);
    QVERIFY(!window.exportTo(folder.file("no/such/folder/x.csv"), kMonday, kMonday));
  }

  void aFolderWithoutHistoryShowsNothing() {
    TempProgramFolder folder;
    HistoryWindow window(folder.path(), [] { return kMonday; });
    QCOMPARE(window.events()->rowCount(), 0);
    QCOMPARE(window.findChild<QLabel*>("Summary")->text(),
             QString("Nothing was recorded on this day."));
  }
};

QTEST_MAIN(TestHistoryWindow)
#include "test_history_window.moc"
