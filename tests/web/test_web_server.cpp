#include <QJsonArray>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <thread>

#include "support/logged_process.h"
#include "web/web_api.h"
#include "web/web_certificate.h"
#include "web/web_page_host.h"
#include "web/web_page_settings.h"
#include "web/web_server.h"
#include "web_fixture.h"

using namespace belvane;

namespace {

struct Answer {
  int status = 0;
  QByteArray head;
  QByteArray body;
  bool closed = false;
};

/// Sends `raw` as it is and reads the answer, while this thread goes on
/// serving the calls that the page hands to the broadcast. With `trusted`,
/// over TLS to a server with that certificate.
Answer exchange(quint16 port, const QByteArray& raw, int waitMs = 10000,
                const QSslCertificate& trusted = {}) {
  QSslSocket socket;
  if (trusted.isNull()) {
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000)) return {};
  } else {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates({trusted});
    socket.setSslConfiguration(configuration);
    socket.connectToHostEncrypted(QStringLiteral("localhost"), port);
    if (!QTest::qWaitFor([&socket] { return socket.isEncrypted(); }, 10000)) return {};
  }
  socket.write(raw);
  QByteArray received;
  Answer answer;
  QTest::qWaitFor(
      [&] {
        received += socket.readAll();
        const int headEnd = received.indexOf("\r\n\r\n");
        answer.closed = socket.state() == QAbstractSocket::UnconnectedState;
        if (headEnd < 0) return answer.closed;
        const QByteArray head = received.left(headEnd);
        qint64 length = 0;
        for (const QByteArray& line : head.split('\n')) {
          if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
        }
        return received.size() >= headEnd + 4 + length || answer.closed;
      },
      waitMs);
  const int headEnd = received.indexOf("\r\n\r\n");
  if (headEnd < 0) return answer;
  answer.head = received.left(headEnd);
  answer.body = received.mid(headEnd + 4);
  answer.status = answer.head.mid(9, 3).toInt();
  return answer;
}

QByteArray request(const QByteArray& method, const QByteArray& path, quint16 port,
                   const QByteArray& extraHeaders = {}, const QByteArray& body = {}) {
  QByteArray raw = method + ' ' + path +
                   " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n" +
                   extraHeaders;
  if (!body.isEmpty() || method == "POST")
    raw += "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n";
  return raw + "\r\n" + body;
}

QByteArray headerOf(const QByteArray& head, const QByteArray& name) {
  for (const QByteArray& line : head.split('\n')) {
    if (line.toLower().startsWith(name.toLower() + ':')) return line.mid(name.size() + 1).trimmed();
  }
  return {};
}

struct RunningPage {
  explicit RunningPage(WebFixture& fixture, const TlsIdentity* tls = nullptr,
                       int broadcastAnswerMs = 5000, quint16 port = 0) {
    WebServer::Setup setup;
    setup.port = port;
    setup.broadcastAnswerMs = broadcastAnswerMs;
    setup.programFolder = fixture.folder.path();
    setup.passwordFile = fixture.passwordFile;
    setup.clock = &fixture.clock;
    setup.broadcast = &fixture.broadcast;
    if (tls) {
      setup.network = true;
      setup.certificate = tls->certificate;
      setup.key = tls->key;
    }
    server = std::make_unique<WebServer>(setup);
    started = server->start(&error);
  }
  quint16 port() const { return server->port(); }

  std::unique_ptr<WebServer> server;
  bool started = false;
  QString error;
};

}  // namespace

class TestWebServer : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // The whole way through real sockets: the page, a login, a ring that the
  // broadcast receives on its own thread, and a logout.
  void logInRingAndLogOutOverHttp() {
    WebFixture fixture;
    fixture.setPassword();
    RunningPage page(fixture);
    QVERIFY2(page.started, qPrintable(page.error));
    const quint16 port = page.port();

    const Answer index = exchange(port, request("GET", "/", port));
    QCOMPARE(index.status, 200);
    QVERIFY(index.body.contains("<title>Belvane</title>"));

    const Answer login = exchange(
        port, request("POST", "/api/login", port, {}, "{\"password\":\"bells-at-eight\"}"));
    QCOMPARE(login.status, 200);
    const QByteArray setCookie = headerOf(login.head, "Set-Cookie");
    const QByteArray cookie = "Cookie: " + setCookie.left(setCookie.indexOf(';')) + "\r\n";
    const QByteArray token =
        "X-Belvane-Token: " + jsonOf(login.body).value("token").toString().toLatin1() + "\r\n";

    const Answer status = exchange(port, request("GET", "/api/status", port, cookie));
    QCOMPARE(status.status, 200);
    QCOMPARE(jsonOf(status.body).value("ringList").toArray().size(), 1);
    QCOMPARE(
        exchange(port, request("POST", "/api/ring", port, cookie + token, "{\"index\":0}")).status,
        200);
    QCOMPARE(exchange(port, request("POST", "/api/logout", port, cookie + token, "{}")).status,
             200);
    QCOMPARE(exchange(port, request("POST", "/api/stop", port, cookie + token, "{}")).status, 401);

    QCOMPARE(fixture.broadcast.changes(), QStringList{"ring " + fixture.bell});
    QVERIFY(!fixture.broadcast.calledElsewhere);
  }

  // What the request reader would otherwise keep in memory is refused
  // before it is read: a body declared or sent too large, and what is no
  // HTTP request at all. The page goes on answering.
  void refusesOversizedAndMalformedRequests_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<int>("status");
    const QByteArray host = "Host: 127.0.0.1\r\n";
    QTest::newRow("declared body too large")
        << QByteArray("POST /api/login HTTP/1.1\r\n" + host + "Content-Length: 100000000\r\n\r\n{")
        << 413;
    QTest::newRow("chunked body too large")
        << QByteArray("POST /api/login HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n" +
                      QByteArray("10000\r\n") + QByteArray(0x10000, 'x') + "\r\n")
        << 413;
    QTest::newRow("not HTTP") << QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11)
                              << 400;
    QTest::newRow("no path") << QByteArray("GET ../../etc/passwd HTTP/1.1\r\n\r\n") << 400;
  }
  void refusesOversizedAndMalformedRequests() {
    QFETCH(QByteArray, raw);
    WebFixture fixture;
    fixture.setPassword();
    RunningPage page(fixture);
    QVERIFY2(page.started, qPrintable(page.error));
    const Answer answer = exchange(page.port(), raw);
    QTEST(answer.status, "status");
    QCOMPARE(fixture.broadcast.changes(), QStringList());
    QCOMPARE(exchange(page.port(), request("GET", "/api/session", page.port())).status, 200);
  }

  // On the network the page speaks HTTPS only: a browser that trusts the
  // certificate gets the page, and plain HTTP gets no page at all.
  void servesTheNetworkOverHttpsOnly() {
    if (!QSslSocket::supportsSsl()) QSKIP("no TLS backend");
    WebFixture fixture;
    fixture.setPassword();
    const TlsIdentity tls = ownTlsIdentity(fixture.folder.path());
    QVERIFY2(tls.error.isEmpty(), qPrintable(tls.error));
    RunningPage page(fixture, &tls);
    QVERIFY2(page.started, qPrintable(page.error));
    const quint16 port = page.port();
    const QByteArray host = "Host: localhost:" + QByteArray::number(port) + "\r\n";
    const Answer secure =
        exchange(port, "GET /api/session HTTP/1.1\r\n" + host + "\r\n", 10000, tls.certificate);
    QCOMPARE(secure.status, 200);
    QVERIFY(jsonOf(secure.body).value("passwordSet").toBool());
    const Answer plain = exchange(port, "GET /api/session HTTP/1.1\r\n" + host + "\r\n", 3000);
    QCOMPARE(plain.status, 0);
    QVERIFY(!plain.body.contains("passwordSet"));
  }

  // The broadcaster's page follows its settings file, whoever writes it:
  // on, moved to another port, and off, with no restart.
  void theHostFollowsTheSettings() {
    WebFixture fixture;
    WebPageHost::Parts parts;
    parts.programFolder = fixture.folder.path();
    parts.passwordFile = fixture.passwordFile;
    parts.clock = &fixture.clock;
    parts.broadcast = &fixture.broadcast;
    QStringList reported;
    parts.report = [&reported](const QString& line) { reported.append(line); };
    WebPageHost host(parts);
    host.start();
    QCOMPARE(host.address(), QString());

    WebPageSettings settings;
    settings.enabled = true;
    settings.port = test::freeLoopbackPort();
    QString error;
    QVERIFY(storeWebPageSettings(fixture.folder.path(), settings, &error));
    QTRY_COMPARE_WITH_TIMEOUT(host.address(),
                              QStringLiteral("http://127.0.0.1:%1/").arg(settings.port), 10000);
    QCOMPARE(exchange(settings.port, request("GET", "/api/session", settings.port)).status, 200);

    const quint16 first = settings.port;
    settings.port = test::freeLoopbackPort();
    QVERIFY(storeWebPageSettings(fixture.folder.path(), settings, &error));
    QTRY_COMPARE_WITH_TIMEOUT(host.address(),
                              QStringLiteral("http://127.0.0.1:%1/").arg(settings.port), 10000);
    QCOMPARE(exchange(settings.port, request("GET", "/api/session", settings.port)).status, 200);
    QCOMPARE(exchange(first, request("GET", "/api/session", first), 2000).status, 0);

    settings.enabled = false;
    QVERIFY(storeWebPageSettings(fixture.folder.path(), settings, &error));
    QTRY_COMPARE_WITH_TIMEOUT(host.address(), QString(), 10000);
    QCOMPARE(reported, QStringList());
  }

  // A broadcast that does not answer in time (its thread held up for
  // longer than the page waits) gets the page a 503, not a hang; the call
  // it gave up on never runs later.
  void aBusyBroadcastIsAnsweredWith503() {
    WebFixture fixture;
    RunningPage page(fixture, nullptr, 1000);  // this computer, no password: read only
    QVERIFY2(page.started, qPrintable(page.error));
    const quint16 port = page.port();
    QByteArray answer;
    std::thread client([port, &answer] {
      QTcpSocket socket;
      socket.connectToHost(QHostAddress::LocalHost, port);
      if (!socket.waitForConnected(5000)) return;
      socket.write("GET /api/status HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                   "\r\nConnection: close\r\n\r\n");
      while (socket.waitForReadyRead(10000)) answer += socket.readAll();
    });
    // This thread is the broadcast's: it does not look at its events for
    // longer than the page waits.
    QThread::msleep(4000);
    client.join();
    QCoreApplication::processEvents();
    QVERIFY2(answer.startsWith("HTTP/1.1 503"), answer.constData());
    QCOMPARE(fixture.broadcast.calls, QStringList());
  }

  // The password is checked by a program of its own, handed over on its
  // input: a right one, a wrong one, one with a line break in it, and a
  // checker that cannot be run, which says no.
  void passwordsAreCheckedInAProcessOfTheirOwn() {
    const QString stored = PasswordStore::EncodePassword(QStringLiteral("first\nsecond"),
                                                         PasswordStore::minimumCost());
    const PasswordCheck check = passwordCheckApart(QStringLiteral(PASSWORD_CHECKER));
    QVERIFY(check(stored, QStringLiteral("first\nsecond")));
    QVERIFY(!check(stored, QStringLiteral("first")));
    QVERIFY(!check(stored, QString()));
    QVERIFY(!passwordCheckApart(QStringLiteral("/nonexistent/checker"))(
        stored, QStringLiteral("first\nsecond")));
  }

  void aTakenPortIsReported() {
    QTcpServer taken;
    QVERIFY(taken.listen(QHostAddress::LocalHost));
    WebFixture fixture;
    RunningPage page(fixture, nullptr, 5000, taken.serverPort());
    QVERIFY(!page.started);
    QVERIFY2(page.error.contains(QString::number(taken.serverPort())), qPrintable(page.error));
  }
};

QTEST_GUILESS_MAIN(TestWebServer)
#include "test_web_server.moc"
