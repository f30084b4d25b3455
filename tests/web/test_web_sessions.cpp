/*
 * Tests the web login rules with a FakeClock, so no test sleeps. The rules cover what a request
 * may do before login (from loopback or not, password set or not) and the session lifetimes. A
 * session ends when idle too long, and every find resets its idle time. It also ends at a fixed
 * total age, however busy it is. Form tokens are tied to their session, and a full table drops the
 * session used least recently. The cookie has fixed attributes, and LoginThrottle sets a
 * per-address wait that doubles with each failure.
 */
#include <QTest>

#include "fakes/fake_clock.h"
#include "web/web_sessions.h"

using namespace belvane;

class TestWebSessions : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void whoMayDoWhatBeforeALogin_data() {
    QTest::addColumn<bool>("fromLoopback");
    QTest::addColumn<bool>("passwordSet");
    QTest::addColumn<int>("access");
    // With no password set, the network is refused outright, while this computer may only read.
    QTest::newRow("network, no password") << false << false << int(WebAccess::Refused);
    QTest::newRow("loopback, no password") << true << false << int(WebAccess::ReadOnly);
    QTest::newRow("network, password") << false << true << int(WebAccess::LoginRequired);
    QTest::newRow("loopback, password") << true << true << int(WebAccess::LoginRequired);
  }
  void whoMayDoWhatBeforeALogin() {
    QFETCH(bool, fromLoopback);
    QFETCH(bool, passwordSet);
    // The enum is cast to int because the data column holds ints.
    QTEST(int(accessBeforeLogin(fromLoopback, passwordSet)), "access");
  }

  // A session lives while it is used, ends after half an hour idle or
  // twelve hours in all, and its form token is its own.
  void sessionsEndWhenIdleOrOldAndKeepTheirOwnToken() {
    FakeClock clock(QDateTime(QDate(2026, 12, 14), QTime(8, 0)));
    WebSessions sessions(clock);
    const WebSessions::Session first = sessions.open();
    const WebSessions::Session second = sessions.open();
    QVERIFY(first.id != second.id && first.formToken != second.formToken);
    QCOMPARE(first.id.size(), 43);  // 32 random bytes
    QVERIFY(sessions.formTokenMatches(first.id, first.formToken));
    QVERIFY(!sessions.formTokenMatches(first.id, second.formToken));
    // A token one character short must not match, so a prefix of the token is not enough.
    QVERIFY(!sessions.formTokenMatches(first.id, first.formToken.chopped(1)));
    QVERIFY(!sessions.formTokenMatches("unknown", first.formToken));
    QVERIFY(!sessions.find(""));

    // Advance is given in seconds: 29 minutes stays under the half-hour idle limit.
    clock.advance(29 * 60);
    QVERIFY(sessions.find(first.id));  // used: idle from now
    clock.advance(29 * 60);
    QVERIFY(sessions.find(first.id));
    // Never looked up since it was opened, so it has been idle for 58 minutes.
    QVERIFY(!sessions.find(second.id));  // idle 58 minutes
    // Once a session has expired, its token no longer matches either.
    QVERIFY(!sessions.formTokenMatches(second.id, second.formToken));

    // 58 minutes plus 26 steps of 25 minutes makes 708 minutes, and each find comes within the
    // idle limit.
    for (int step = 0; step < 26; ++step) {  // to 11 h 48 min
      clock.advance(25 * 60);
      QVERIFY(sessions.find(first.id));
    }
    // 733 minutes is past the twelve-hour limit, although the session was just used.
    clock.advance(25 * 60);  // past twelve hours however busy
    QVERIFY(!sessions.find(first.id));

    const WebSessions::Session third = sessions.open();
    sessions.close(third.id);
    QVERIFY(!sessions.find(third.id));
  }

  void aFullTableDropsTheSessionUsedLeastRecently() {
    FakeClock clock(QDateTime(QDate(2026, 12, 14), QTime(8, 0)));
    // Idle limit and total limit as in the defaults above, with room for only three sessions.
    WebSessions sessions(clock, {30 * 60 * 1000, 12 * 60 * 60 * 1000, 3});
    const WebSessions::Session a = sessions.open();
    // Sessions are opened one second apart, so their order of use is strict.
    clock.advance(1);
    const WebSessions::Session b = sessions.open();
    clock.advance(1);
    const WebSessions::Session c = sessions.open();
    clock.advance(1);
    QVERIFY(sessions.find(a.id));  // a is now the most recent
    // Opening into a full table drops b: a was refreshed just before, so b is the one used least
    // recently.
    const WebSessions::Session d = sessions.open();
    QCOMPARE(sessions.count(), 3);
    QVERIFY(!sessions.find(b.id));
    QVERIFY(sessions.find(a.id) && sessions.find(c.id) && sessions.find(d.id));
  }

  void theCookieIsForThisSiteAndNotForScripts() {
    const QByteArray cookie = WebSessions::cookie("abc");
    QVERIFY(cookie.startsWith("belvane_session=abc;"));
    for (const char* attribute : {"HttpOnly", "Secure", "SameSite=Strict", "Path=/"})
      QVERIFY2(cookie.contains(attribute), attribute);
    // Max-Age=0 tells the browser to drop the cookie at once.
    QVERIFY(WebSessions::expiredCookie().contains("Max-Age=0"));
  }

  // Each wrong password doubles the wait of its address, up to five
  // minutes; a right one or an hour of quiet forgets them.
  void wrongPasswordsMakeTheirAddressWaitLonger() {
    FakeClock clock(QDateTime(QDate(2026, 12, 14), QTime(8, 0)));
    LoginThrottle throttle(clock);
    const QString guesser = "192.0.2.7";
    QCOMPARE(throttle.waitMs(guesser), 0);
    QList<qint64> waits;
    // The waits double from 1000 ms. The tenth would be 512000 ms, so it is capped at 300000.
    for (int i = 0; i < 11; ++i) {
      throttle.failed(guesser);
      waits.append(throttle.waitMs(guesser));
    }
    QCOMPARE(waits, (QList<qint64>{1000, 2000, 4000, 8000, 16000, 32000, 64000, 128000, 256000,
                                   300000, 300000}));
    QCOMPARE(throttle.waitMs("192.0.2.8"), 0);  // another address is not held up
    clock.advanceMs(100'000);
    // The wait counts down with the clock: 300000 minus 100000 leaves 200000 ms.
    QCOMPARE(throttle.waitMs(guesser), 200'000);
    throttle.succeeded(guesser);
    QCOMPARE(throttle.waitMs(guesser), 0);

    throttle.failed(guesser);
    throttle.failed(guesser);
    // After an hour with no new failure, the two earlier failures are forgotten.
    clock.advance(60 * 60);
    QCOMPARE(throttle.waitMs(guesser), 0);
    throttle.failed(guesser);  // counting starts again
    // Back to 1000 ms rather than 4000 ms, which shows the count was reset.
    QCOMPARE(throttle.waitMs(guesser), 1000);
  }
};

QTEST_GUILESS_MAIN(TestWebSessions)
#include "test_web_sessions.moc"
