#include <QJsonArray>
#include <QTest>

#include "calendar/calendar_rules.h"
#include "calendar/day_resolver.h"
#include "core/broadcast_history.h"
#include "web/web_api.h"
#include "web_fixture.h"

using namespace belvane;

namespace {

constexpr quint16 kPort = 8080;

/// The page's handler with the broadcast called in place, as the server's
/// thread would have it called.
struct Page {
  explicit Page(WebFixture& owner, bool network = false) : fixture(owner) {
    WebApi::Setup setup;
    setup.programFolder = owner.folder.path();
    setup.passwordFile = owner.passwordFile;
    setup.clock = &owner.clock;
    setup.port = kPort;
    setup.network = network;
    api = std::make_unique<WebApi>(setup, [&owner](const auto& call) {
      call(owner.broadcast);
      return true;
    });
  }

  WebRequest request(const QByteArray& method, const QString& pathAndQuery,
                     const QByteArray& body = {}) const {
    WebRequest request;
    request.method = method;
    const QUrl url(QStringLiteral("http://x") + pathAndQuery);
    request.path = url.path();
    request.query = QUrlQuery(url);
    request.body = body;
    request.contentType = body.isEmpty() ? QByteArray() : QByteArray("application/json");
    request.host = "127.0.0.1:" + QByteArray::number(kPort);
    request.peer = QStringLiteral("127.0.0.1");
    request.fromLoopback = true;
    request.cookies = cookie;
    request.formToken = token;
    return request;
  }
  WebReply get(const QString& path) { return api->handle(request("GET", path)); }
  WebReply post(const QString& path, const QByteArray& body = "{}") {
    return api->handle(request("POST", path, body));
  }

  bool logIn(const QString& password = QLatin1String(WebFixture::kPassword)) {
    const WebReply reply = post(QStringLiteral("/api/login"),
                                QJsonDocument(QJsonObject{{"password", password}}).toJson());
    if (reply.status != 200) return false;
    for (const auto& [name, value] : reply.headers) {
      if (name == "Set-Cookie") cookie = value.left(value.indexOf(';'));
    }
    token = jsonOf(reply.body).value("token").toString().toLatin1();
    return !cookie.isEmpty() && !token.isEmpty();
  }

  WebFixture& fixture;
  std::unique_ptr<WebApi> api;
  QByteArray cookie;
  QByteArray token;
};

QByteArray header(const WebReply& reply, const QByteArray& name) {
  for (const auto& [key, value] : reply.headers) {
    if (key == name) return value;
  }
  return {};
}

}  // namespace

class TestWebApi : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // Whatever a caller gets wrong, it gets a 4xx and nothing reaches the
  // broadcast or the days off.
  void refusesWhatItMust_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("session");  // "none", "logged in", "no token", "wrong token"
    QTest::addColumn<int>("status");
    const QByteArray ring = "{\"index\":0}";
    QTest::newRow("ring, not logged in")
        << QByteArray("POST") << "/api/ring" << ring << "none" << 401;
    QTest::newRow("status, not logged in")
        << QByteArray("GET") << "/api/status" << QByteArray() << "none" << 401;
    QTest::newRow("ring, no form token")
        << QByteArray("POST") << "/api/ring" << ring << "no token" << 403;
    QTest::newRow("ring, wrong form token")
        << QByteArray("POST") << "/api/ring" << ring << "wrong token" << 403;
    QTest::newRow("day off, no form token")
        << QByteArray("POST") << "/api/days-off/add" << QByteArray("{\"from\":\"2026-12-15\"}")
        << "no token" << 403;
    QTest::newRow("ring by GET") << QByteArray("GET") << "/api/ring" << QByteArray() << "logged in"
                                 << 405;
    QTest::newRow("status by POST")
        << QByteArray("POST") << "/api/status" << QByteArray("{}") << "logged in" << 405;
    QTest::newRow("unknown api") << QByteArray("GET") << "/api/tables" << QByteArray()
                                 << "logged in" << 404;
    QTest::newRow("ring, not JSON")
        << QByteArray("POST") << "/api/ring" << QByteArray("index=0") << "form" << 415;
    QTest::newRow("ring, index out of list")
        << QByteArray("POST") << "/api/ring" << QByteArray("{\"index\":1}") << "logged in" << 400;
    QTest::newRow("ring, fractional index")
        << QByteArray("POST") << "/api/ring" << QByteArray("{\"index\":0.5}") << "logged in" << 400;
    QTest::newRow("alarm, no on") << QByteArray("POST") << "/api/alarm" << QByteArray("{}")
                                  << "logged in" << 400;
    QTest::newRow("range ending first")
        << QByteArray("POST") << "/api/days-off/add"
        << QByteArray("{\"range\":true,\"from\":\"2026-12-20\",\"to\":\"2026-12-19\"}")
        << "logged in" << 409;
    QTest::newRow("label too long")
        << QByteArray("POST") << "/api/days-off/add"
        << QByteArray("{\"from\":\"2026-12-20\",\"label\":\"" + QByteArray(201, 'x') + "\"}")
        << "logged in" << 400;
    QTest::newRow("body too large")
        << QByteArray("POST") << "/api/days-off/add" << QByteArray(WebApi::kMaxBodyBytes + 1, ' ')
        << "logged in" << 413;
    // Path traversal in every parameter: none is ever taken as a path.
    QTest::newRow("traversal: page")
        << QByteArray("GET") << "/../../etc/passwd" << QByteArray() << "logged in" << 404;
    QTest::newRow("traversal: encoded page")
        << QByteArray("GET") << "/%2e%2e/%2e%2e/etc/passwd" << QByteArray() << "logged in" << 404;
    QTest::newRow("traversal: resource")
        << QByteArray("GET") << "/page.js/../../web_api.cpp" << QByteArray() << "logged in" << 404;
    QTest::newRow("traversal: plan date") << QByteArray("GET") << "/api/plan?date=../../etc/passwd"
                                          << QByteArray() << "logged in" << 400;
    QTest::newRow("traversal: plan days")
        << QByteArray("GET") << "/api/plan?days=../1" << QByteArray() << "logged in" << 400;
    QTest::newRow("traversal: history from")
        << QByteArray("GET") << "/api/history?from=..%2F..%2Fhistory.db" << QByteArray()
        << "logged in" << 400;
    QTest::newRow("traversal: history to")
        << QByteArray("GET") << "/api/history?to=/etc/passwd" << QByteArray() << "logged in" << 400;
    QTest::newRow("traversal: ring index")
        << QByteArray("POST") << "/api/ring" << QByteArray("{\"index\":\"../../etc/passwd\"}")
        << "logged in" << 400;
    QTest::newRow("traversal: day off from")
        << QByteArray("POST") << "/api/days-off/add" << QByteArray("{\"from\":\"../list.mdb\"}")
        << "logged in" << 400;
    QTest::newRow("traversal: day off to")
        << QByteArray("POST") << "/api/days-off/remove"
        << QByteArray("{\"range\":true,\"from\":\"2026-12-20\",\"to\":\"../../x\"}") << "logged in"
        << 400;
    QTest::newRow("plan, too many days")
        << QByteArray("GET") << "/api/plan?days=32" << QByteArray() << "logged in" << 400;
    QTest::newRow("history, too long")
        << QByteArray("GET") << "/api/history?from=2026-01-01&to=2026-12-01" << QByteArray()
        << "logged in" << 400;
  }
  void refusesWhatItMust() {
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QString, session);
    WebFixture fixture;
    fixture.setPassword();
    Page page(fixture);
    if (session != QLatin1String("none")) QVERIFY(page.logIn());
    if (session == QLatin1String("no token")) page.token.clear();
    // Another first character, whatever the random token began with.
    if (session == QLatin1String("wrong token")) page.token[0] = page.token[0] == 'A' ? 'B' : 'A';
    WebRequest request = page.request(method, path, body);
    if (session == QLatin1String("form")) request.contentType = "application/x-www-form-urlencoded";
    const WebReply reply = page.api->handle(request);
    QTEST(reply.status, "status");
    QVERIFY(!jsonOf(reply.body).value("error").toString().isEmpty());
    QCOMPARE(fixture.broadcast.changes(), QStringList());
    QCOMPARE(readCalendarRules(fixture.folder.path()).ranges.size(), 0);
    QCOMPARE(readNoBroadcastSettings(fixture.folder.path()).dates, QStringList());
  }

  // Who may do what before a login, by where the request comes from and
  // whether a password is set; and a name of another site is refused.
  void admitsByPlaceAndPassword_data() {
    QTest::addColumn<bool>("network");
    QTest::addColumn<bool>("fromLoopback");
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<bool>("passwordSet");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<int>("statusCode");
    QTest::addColumn<int>("ringCode");
    QTest::newRow("this computer, no password: read only")
        << false << true << false << false << QByteArray("127.0.0.1:8080") << 200 << 403;
    QTest::newRow("this computer, localhost")
        << false << true << false << false << QByteArray("localhost:8080") << 200 << 403;
    QTest::newRow("this computer, another site's name")
        << false << true << false << false << QByteArray("evil.example:8080") << 421 << 421;
    QTest::newRow("this computer, password: log in")
        << false << true << false << true << QByteArray("127.0.0.1:8080") << 401 << 401;
    QTest::newRow("network, no password: refused")
        << true << false << true << false << QByteArray("bells.school:8080") << 403 << 403;
    QTest::newRow("network, password: log in")
        << true << false << true << true << QByteArray("bells.school:8080") << 401 << 401;
    QTest::newRow("network without TLS: refused")
        << true << false << false << true << QByteArray("bells.school:8080") << 403 << 403;
  }
  void admitsByPlaceAndPassword() {
    QFETCH(bool, network);
    QFETCH(bool, fromLoopback);
    QFETCH(bool, encrypted);
    QFETCH(bool, passwordSet);
    QFETCH(QByteArray, host);
    WebFixture fixture;
    if (passwordSet) fixture.setPassword();
    Page page(fixture, network);
    for (const auto& [path, column] :
         {std::pair("/api/status", "statusCode"), std::pair("/api/ring", "ringCode")}) {
      WebRequest request =
          page.request(path == QLatin1String("/api/ring") ? "POST" : "GET", QLatin1String(path),
                       path == QLatin1String("/api/ring") ? "{\"index\":0}" : "");
      request.fromLoopback = fromLoopback;
      request.encrypted = encrypted;
      request.host = host;
      request.peer = fromLoopback ? QStringLiteral("127.0.0.1") : QStringLiteral("192.0.2.7");
      const WebReply reply = page.api->handle(request);
      QTEST(reply.status, column);
    }
    QCOMPARE(fixture.broadcast.changes(), QStringList());
  }

  // A wrong password makes its address wait, and is not let through even
  // when right, until the wait is over; a right one then opens a session
  // whose cookie no script can read.
  void wrongPasswordsAreThrottled() {
    WebFixture fixture;
    fixture.setPassword();
    Page page(fixture);
    QVERIFY(!page.logIn(QStringLiteral("guess")));
    QCOMPARE(page.post("/api/login", "{\"password\":\"bells-at-eight\"}").status, 429);
    QCOMPARE(header(page.post("/api/login", "{\"password\":\"x\"}"), "Retry-After"),
             QByteArray("1"));
    fixture.clock.advanceMs(LoginThrottle::kFirstDelayMs);
    QVERIFY(page.logIn());
    QVERIFY(page.cookie.startsWith("belvane_session="));
    QCOMPARE(page.get("/api/status").status, 200);
    const WebReply login = page.post("/api/login", "{\"password\":\"bells-at-eight\"}");
    QVERIFY(header(login, "Set-Cookie").contains("HttpOnly"));
    QVERIFY(header(login, "Set-Cookie").contains("SameSite=Strict"));
  }

  void expiredOrClosedSessionsAskForALoginAgain() {
    WebFixture fixture;
    fixture.setPassword();
    Page page(fixture);
    QVERIFY(page.logIn());
    fixture.clock.advanceMs(WebSessions::Limits{}.idleMs);
    QCOMPARE(page.get("/api/status").status, 401);
    QCOMPARE(page.post("/api/stop").status, 401);
    QVERIFY(page.logIn());
    QCOMPARE(page.post("/api/logout").status, 200);
    QCOMPARE(page.get("/api/status").status, 401);
    QCOMPARE(fixture.broadcast.changes(), QStringList());
  }

  // What a logged-in user does reaches the broadcast on its own thread;
  // ring plays the sound of the list by its place, never a named file.
  void ringStopAndAlarmReachTheBroadcast() {
    WebFixture fixture;
    fixture.setPassword();
    Page page(fixture);
    QVERIFY(page.logIn());
    QCOMPARE(page.post("/api/ring", "{\"index\":0}").status, 200);
    QCOMPARE(page.post("/api/stop").status, 200);
    QCOMPARE(page.post("/api/alarm", "{\"on\":true}").status, 200);
    QCOMPARE(page.post("/api/alarm", "{\"on\":false}").status, 200);
    fixture.broadcast.ringRefusal = QStringLiteral("the alarm is sounding; stop it first");
    const WebReply refused = page.post("/api/ring", "{\"index\":0}");
    QCOMPARE(refused.status, 409);
    QCOMPARE(jsonOf(refused.body).value("error").toString(), fixture.broadcast.ringRefusal);
    QCOMPARE(fixture.broadcast.changes(), QStringList({"ring " + fixture.bell, "stop", "alarm on",
                                                       "alarm off", "ring " + fixture.bell}));
  }

  void statusNamesTheNextItemAndTheDay() {
    WebFixture fixture;
    Page page(fixture);  // read only: this computer, no password
    fixture.broadcast.current.table = QStringLiteral("Default table");
    fixture.broadcast.current.nextTitle = QStringLiteral("First bell");
    fixture.broadcast.current.nextStart = QDateTime(QDate(2026, 12, 14), QTime(8, 0));
    fixture.broadcast.current.outputState = QStringLiteral("available");
    const QJsonObject status = jsonOf(page.get("/api/status").body);
    QCOMPARE(status.value("next").toString(), QStringLiteral("First bell"));
    QCOMPARE(status.value("nextStart").toString(), QStringLiteral("2026-12-14T08:00:00"));
    QCOMPARE(status.value("secondsToNext").toInt(), 30);
    QCOMPARE(status.value("dayOff").toBool(), false);
    QCOMPARE(status.value("ringList").toArray().first().toObject().value("name").toString(),
             QStringLiteral("bell.wav"));
  }

  // A day off declared on the page is stored as the Holiday window stores
  // it, the plan of that day says so, and the open windows are told.
  void daysOffChangeThePlan() {
    WebFixture fixture;
    fixture.setPassword();
    Page page(fixture);
    QVERIFY(page.logIn());
    auto planOf = [&page](const QString& date) {
      return jsonOf(page.get("/api/plan?date=" + date).body)
          .value("days")
          .toArray()
          .first()
          .toObject();
    };
    QCOMPARE(planOf("2026-12-15").value("items").toArray().size(), 2);

    QCOMPARE(page.post("/api/days-off/add", "{\"from\":\"2026-12-15\"}").status, 200);
    QCOMPARE(page.post("/api/days-off/add", "{\"from\":\"2026-12-15\"}").status, 409);
    const QByteArray winterBreak = QJsonDocument(QJsonObject{{"range", true},
                                                             {"from", "2026-12-23"},
                                                             {"to", "2027-01-03"},
                                                             {"label", "Winter \"break\""}})
                                       .toJson();
    QCOMPARE(page.post("/api/days-off/add", winterBreak).status, 200);
    QCOMPARE(planOf("2026-12-15").value("broadcasts").toBool(), false);
    QCOMPARE(planOf("2026-12-15").value("items").toArray().size(), 2);
    QVERIFY(planOf("2027-01-02").value("offRule").toString().contains("Winter 'break'"));
    QVERIFY(!resolveDay(fixture.folder.path(), QDate(2027, 1, 2)).broadcasts);
    const QJsonObject declared = jsonOf(page.get("/api/days-off").body);
    QCOMPARE(declared.value("dates").toArray(), QJsonArray({"2026-12-15"}));
    QCOMPARE(declared.value("ranges").toArray().size(), 1);

    QCOMPARE(page.post("/api/days-off/remove", "{\"from\":\"2026-12-15\"}").status, 200);
    QCOMPARE(page.post("/api/days-off/remove",
                       "{\"range\":true,\"from\":\"2026-12-23\",\"to\":\"2027-01-03\",\"label\":"
                       "\"Winter 'break'\"}")
                 .status,
             200);
    QVERIFY(planOf("2026-12-15").value("broadcasts").toBool());
    QVERIFY(planOf("2027-01-02").value("broadcasts").toBool());
    QCOMPARE(fixture.broadcast.changes(), QStringList(4, QStringLiteral("days off changed")));
  }

  void aDamagedRangesFileIsKeptForRepair() {
    WebFixture fixture;
    fixture.setPassword();
    fixture.folder.writeRaw(QLatin1String(kRangesFile), "\"2026-13-45\",\"x\",\"0\"\r\n");
    Page page(fixture);
    QVERIFY(page.logIn());
    const WebReply reply = page.post(
        "/api/days-off/add", "{\"range\":true,\"from\":\"2026-12-23\",\"to\":\"2027-01-03\"}");
    QCOMPARE(reply.status, 409);
    QVERIFY(jsonOf(reply.body).value("error").toString().contains("damaged"));
    QVERIFY(jsonOf(page.get("/api/days-off").body).value("problem").toString().contains("damaged"));
  }

  void historyListsMissedBells() {
    WebFixture fixture;
    {
      BroadcastHistory record(fixture.folder.path(), QDate(2026, 12, 14));
      record.add({QDateTime(QDate(2026, 12, 14), QTime(7, 0, 1)), HistoryEvent::Kind::ItemStarted,
                  "Early", "a.wav", ""});
      record.add({QDateTime(QDate(2026, 12, 14), QTime(7, 30)), HistoryEvent::Kind::ItemFailed,
                  "Half past", "b.wav", "file missing"});
    }
    Page page(fixture);
    const QJsonObject history = jsonOf(page.get("/api/history").body);
    QCOMPARE(history.value("events").toArray().size(), 2);
    QCOMPARE(history.value("missed").toInt(), 1);
    QVERIFY(history.value("events").toArray().at(1).toObject().value("missed").toBool());
  }

  void servesThePageWithItsProtections() {
    WebFixture fixture;
    Page page(fixture);
    const WebReply index = page.get("/");
    QCOMPARE(index.status, 200);
    QVERIFY(index.contentType.startsWith("text/html"));
    QVERIFY(index.body.contains("Log in"));
    QVERIFY(header(index, "Content-Security-Policy").contains("frame-ancestors 'none'"));
    QCOMPARE(header(index, "X-Content-Type-Options"), QByteArray("nosniff"));
    QCOMPARE(page.get("/page.js").status, 200);
    QCOMPARE(page.get("/index.html").status, 404);
  }
};

QTEST_GUILESS_MAIN(TestWebApi)
#include "test_web_api.moc"
