#include <QDateTime>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include "platform/second_ticker.h"

using namespace belvane;

class TestSecondTicker : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Ticks come once per wall-clock second, early in it. The bound is loose
  // on purpose: a busy machine may be late, but never by most of a second.
  void ticksOnceEachSecondJustAfterItBegins() {
    SecondTicker ticker;
    QList<qint64> ticks;
    connect(&ticker, &SecondTicker::tick, this,
            [&] { ticks.append(QDateTime::currentMSecsSinceEpoch()); });
    ticker.start();
    QTRY_VERIFY_WITH_TIMEOUT(ticks.size() >= 4, 8000);
    QSet<qint64> seconds;
    for (qint64 tick : ticks) {
      QVERIFY2(tick % 1000 < 600,
               qPrintable(QStringLiteral("tick %1 ms into its second").arg(tick % 1000)));
      seconds.insert(tick / 1000);
    }
    QCOMPARE(seconds.size(), ticks.size());
    ticker.stop();
    const qsizetype count = ticks.size();
    QTest::qWait(1500);
    QCOMPARE(ticks.size(), count);
  }
};

QTEST_GUILESS_MAIN(TestSecondTicker)
#include "test_second_ticker.moc"
