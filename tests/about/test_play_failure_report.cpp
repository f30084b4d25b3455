/*
 * Checks FormPlayWrong, the report of a failed play, with a FakeClock standing in for the wall
 * clock. It covers the report's title, its red labels holding the failure time and reason, and a
 * time of day written in the locale's style. It also checks that SingleWindow keeps a single
 * report open with its first time until that report is closed and destroyed; a report made after
 * that reads the clock again.
 */
#include <QAbstractButton>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include "about/form_play_wrong.h"
#include "core/text_table.h"
#include "fakes/fake_clock.h"
#include "widgets/window_order.h"

using namespace belvane;

namespace {

// Returns a text naming the missing label instead of dereferencing null, so a failed compare says
// which label was absent.
QString labelText(const QWidget* window, const char* name) {
  const auto* label = window->findChild<QLabel*>(QLatin1String(name));
  return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

}  // namespace

class TestPlayFailureReport : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void showsTheFailureAndItsTime();
  void timeOfDayFollowsTheLocale_data();
  void timeOfDayFollowsTheLocale();
  void keepsTheFirstFailureTimeWhileOpen();
};

void TestPlayFailureReport::showsTheFailureAndItsTime() {
  // The clock is fixed at 08:00:00 so the time label's text is known exactly.
  FakeClock clock(QDateTime(QDate(2024, 3, 4), QTime(8, 0, 0)));
  FormPlayWrong report(clock);
  report.show();
  QVERIFY(QTest::qWaitForWindowExposed(&report));

  QCOMPARE(report.objectName(), QStringLiteral("FormPlayWrong"));
  QCOMPARE(report.windowTitle(), QStringLiteral("Failure information from Belvane"));
  // The test's locale is C: 24-hour time with seconds.
  QCOMPARE(labelText(&report, "Label1"), QStringLiteral("Failue time:08:00:00"));
  QCOMPARE(labelText(&report, "Label2"),
           QStringLiteral("The reason of failure:the file do not exist or the file format is not "
                          "been supported"));
  for (const char* name : {"Label1", "Label2"}) {
    QCOMPARE(report.findChild<QLabel*>(QLatin1String(name))->palette().color(QPalette::WindowText),
             QColor(Qt::red));
  }
  // The report has no buttons; it is closed only through the title bar's close button, whose hint
  // is checked below.
  QVERIFY(report.findChildren<QAbstractButton*>().isEmpty());
  const Qt::WindowFlags flags = report.windowFlags();
  QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
  QVERIFY(report.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
  QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
  QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
}

void TestPlayFailureReport::timeOfDayFollowsTheLocale_data() {
  QTest::addColumn<QString>("locale");
  QTest::addColumn<QTime>("time");
  QTest::addColumn<QString>("shown");
  QTest::newRow("C") << "C" << QTime(8, 5, 3) << "08:05:03";
  QTest::newRow("en_US, morning") << "en_US" << QTime(8, 5, 3) << "8:05:03 AM";
  QTest::newRow("en_US, afternoon") << "en_US" << QTime(14, 30, 0) << "2:30:00 PM";
  QTest::newRow("de_DE") << "de_DE" << QTime(14, 30, 0) << "14:30:00";
}

void TestPlayFailureReport::timeOfDayFollowsTheLocale() {
  QFETCH(QString, locale);
  QFETCH(QTime, time);
  QFETCH(QString, shown);
  // Qt may write a narrow no-break space before AM/PM.
  QString text = timeOfDayText(time, QLocale(locale));
  // Narrow no-break spaces become plain spaces, so the expected texts hold whichever space the
  // locale data uses.
  text.replace(QChar(0x202F), QLatin1Char(' '));
  QCOMPARE(text, shown);
}

void TestPlayFailureReport::keepsTheFirstFailureTimeWhileOpen() {
  FakeClock clock(QDateTime(QDate(2024, 3, 4), QTime(8, 0, 0)));
  // SingleWindow calls this factory only when no report is open; otherwise show returns the open
  // one.
  SingleWindow<FormPlayWrong> report([&] { return new FormPlayWrong(clock); });

  FormPlayWrong* first = report.show();
  QVERIFY(QTest::qWaitForWindowExposed(first));
  // The clock now shows 08:01:05, yet showing again must return the same window with its first
  // time kept.
  clock.advance(65);
  QCOMPARE(report.show(), first);
  QCOMPARE(labelText(first, "Label1"), QStringLiteral("Failue time:08:00:00"));

  QSignalSpy destroyed(first, &QObject::destroyed);
  // The report is closed through its platform window, as a user would close it. The holder must
  // forget it at once, while its deletion waits for DeferredDelete events, which are sent by hand
  // here.
  first->windowHandle()->close();
  QCOMPARE(report.window(), nullptr);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCOMPARE(destroyed.count(), 1);

  FormPlayWrong* second = report.show();
  QVERIFY(second);
  // A new report reads the clock anew: 08:00:00 plus the 65 s advanced gives 08:01:05.
  QCOMPARE(labelText(second, "Label1"), QStringLiteral("Failue time:08:01:05"));
  second->close();
}

QTEST_MAIN(TestPlayFailureReport)
#include "test_play_failure_report.moc"
