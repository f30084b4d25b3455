#include "web/web_server.h"

#include <QAbstractHttpServer>
#include <QElapsedTimer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QLoggingCategory>
#include <QPointer>
#include <QSemaphore>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QThread>
#include <QTimer>

#include "web/web_api.h"
#include "web/web_broadcast.h"

Q_DECLARE_LOGGING_CATEGORY(lcWeb)

namespace belvane {
namespace {

/// A whole request, head and body, is never larger than this.
constexpr qint64 kMaxRequestBytes = 64 * 1024;
/// Connections beyond this are closed at once: a flood gets no more.
constexpr int kMostConnections = 128;
/// A connection that sends no complete request for this long is closed.
constexpr int kIdleConnectionMs = 20000;

const char* const kReceivedProperty = "belvaneReceived";

void refuseAndClose(QTcpSocket* socket, const QByteArray& statusLine) {
  socket->write("HTTP/1.1 " + statusLine + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  socket->disconnectFromHost();
}

/// Whether `head`, the start of a request, can still be one: a method of
/// capitals, a path from the root and an HTTP/1 version. Judged on what has
/// come so far, so that a client speaking something else is answered at once.
bool mayBeRequestLine(const QByteArray& head) {
  const int end = head.indexOf("\r\n");
  const QByteArray line = end < 0 ? head : head.left(end);
  int at = 0;
  while (at < line.size() && line[at] >= 'A' && line[at] <= 'Z') ++at;
  if (at == line.size()) return end < 0 && at < 16;
  if (at == 0 || line[at] != ' ') return false;
  if (at + 1 < line.size() && line[at + 1] != '/') return false;
  if (end < 0) return line.size() < 8192;
  const QList<QByteArray> parts = line.split(' ');
  return parts.size() == 3 && parts[2].startsWith("HTTP/1.");
}

qint64 declaredLength(const QByteArray& head) {
  for (const QByteArray& line : head.split('\n')) {
    if (line.trimmed().isEmpty()) break;
    const int colon = line.indexOf(':');
    if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
      return line.mid(colon + 1).trimmed().toLongLong();
  }
  return 0;
}

// The count outlives the server: its sockets go after it.
using ConnectionCount = std::shared_ptr<int>;

/// Qt's request reader keeps whatever a client sends: before it reads, a
/// request that is too large, or is no HTTP request at all, is answered
/// and the connection closed, so that no client can fill the memory. So is
/// one connection too many, and one that sends no whole request in time.
void guardConnection(QTcpSocket* socket, const ConnectionCount& openConnections) {
  if (*openConnections >= kMostConnections) {
    socket->abort();
    socket->deleteLater();
    return;
  }
  ++*openConnections;
  QObject::connect(socket, &QObject::destroyed, [openConnections] { --*openConnections; });
  socket->setProperty(kReceivedProperty, qint64(0));
  auto* idle = new QTimer(socket);
  idle->setSingleShot(true);
  idle->setInterval(kIdleConnectionMs);
  QObject::connect(idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
  idle->start();
  QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
    const qint64 before = socket->property(kReceivedProperty).toLongLong();
    const qint64 received = before + socket->bytesAvailable();
    socket->setProperty(kReceivedProperty, received);
    const QByteArray head = before == 0 ? socket->peek(8192) : QByteArray();
    if (before == 0 && !mayBeRequestLine(head)) {
      refuseAndClose(socket, "400 Bad Request");
    } else if (received > kMaxRequestBytes || declaredLength(head) > WebApi::kMaxBodyBytes) {
      refuseAndClose(socket, "413 Content Too Large");
    }
  });
  // An answer starts the count of the next request afresh.
  QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket, idle] {
    socket->setProperty(kReceivedProperty, qint64(0));
    idle->start();
  });
}

class PlainServer final : public QTcpServer {
 public:
  PlainServer(ConnectionCount openConnections, QObject* parent)
      : QTcpServer(parent), m_openConnections(std::move(openConnections)) {}

 protected:
  void incomingConnection(qintptr descriptor) override {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
      delete socket;
      return;
    }
    guardConnection(socket, m_openConnections);
    if (socket->state() == QAbstractSocket::ConnectedState) addPendingConnection(socket);
  }

 private:
  ConnectionCount m_openConnections;
};

}  // namespace

class WebServer::Worker final : public QAbstractHttpServer {
 public:
  Worker(const Setup& setup, QObject* broadcastContext)
      : m_setup(setup), m_broadcastContext(broadcastContext) {}

  /// Runs on the page's thread.
  quint16 listen(QString* error) {
    QTcpServer* server = nullptr;
    if (m_setup.network) {
      auto* tls = new QSslServer(this);
      QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
      configuration.setLocalCertificate(m_setup.certificate);
      configuration.setPrivateKey(m_setup.key);
      configuration.setProtocol(QSsl::TlsV1_2OrLater);
      tls->setSslConfiguration(configuration);
      tls->setHandshakeTimeout(10000);
      connect(tls, &QSslServer::startedEncryptionHandshake, this,
              [this](QSslSocket* socket) { guardConnection(socket, m_openConnections); });
      server = tls;
    } else {
      server = new PlainServer(m_openConnections, this);
    }
    server->setMaxPendingConnections(kMostConnections);
    const QHostAddress address = m_setup.network ? QHostAddress::Any : QHostAddress::LocalHost;
    if (!server->listen(address, m_setup.port)) {
      *error = server->errorString();
      delete server;
      return 0;
    }
    WebApi::Setup api;
    api.programFolder = m_setup.programFolder;
    api.passwordFile = m_setup.passwordFile;
    api.clock = m_setup.clock;
    api.port = server->serverPort();
    api.network = m_setup.network;
    api.sessionLimits = m_setup.sessionLimits;
    api.passwordMatches = m_setup.passwordMatches;
    m_api = std::make_unique<WebApi>(
        api, [this](const std::function<void(WebBroadcast&)>& call) { return onBroadcast(call); });
    bind(server);
    return server->serverPort();
  }

  void stop() { m_stopping = true; }

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
    WebRequest web;
    switch (request.method()) {
      case QHttpServerRequest::Method::Get:
        web.method = "GET";
        break;
      case QHttpServerRequest::Method::Head:
        web.method = "HEAD";
        break;
      case QHttpServerRequest::Method::Post:
        web.method = "POST";
        break;
      default:
        web.method = "OTHER";
        break;
    }
    web.path = request.url().path();
    web.query = request.query();
    web.body = request.body();
    web.contentType = request.value("content-type");
    web.cookies = request.value("cookie");
    web.formToken = request.value("x-belvane-token");
    web.host = request.value("host");
    const QHostAddress peer = socket->peerAddress();
    web.peer = peer.toString();
    web.fromLoopback = peer.isLoopback();
    const auto* tls = qobject_cast<const QSslSocket*>(socket);
    web.encrypted = tls && tls->isEncrypted();

    const WebReply reply = m_api->handle(web);
    QHttpServerResponder responder = makeResponder(request, socket);
    responder.writeStatusLine(QHttpServerResponder::StatusCode(reply.status));
    if (!reply.contentType.isEmpty()) responder.writeHeader("Content-Type", reply.contentType);
    for (const auto& [name, value] : reply.headers) responder.writeHeader(name, value);
    responder.writeHeader("Content-Length", QByteArray::number(reply.body.size()));
    if (web.method == "HEAD") {
      responder.writeBody(QByteArray());
    } else {
      responder.writeBody(reply.body);
    }
    return true;
  }

  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override {
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
  }

 private:
  bool onBroadcast(const std::function<void(WebBroadcast&)>& call) {
    // The call writes into this thread's stack: once this side has given
    // up waiting, it must not run at all; once it runs, this side waits for
    // its end, which is short.
    enum State { Waiting, Running, GivenUp };
    struct Pending {
      std::atomic<int> state{Waiting};
      QSemaphore done;
    };
    auto pending = std::make_shared<Pending>();
    WebBroadcast* broadcast = m_setup.broadcast;
    // The context object drops the call when the server that asked is gone.
    QMetaObject::invokeMethod(
        m_broadcastContext,
        [pending, call, broadcast] {
          int expected = Waiting;
          if (!pending->state.compare_exchange_strong(expected, Running)) return;
          call(*broadcast);
          pending->done.release();
        },
        Qt::QueuedConnection);
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < m_setup.broadcastAnswerMs && !m_stopping) {
      if (pending->done.tryAcquire(1, 100)) return true;
    }
    int expected = Waiting;
    if (!pending->state.compare_exchange_strong(expected, GivenUp)) {
      pending->done.acquire();
      return true;
    }
    qCWarning(lcWeb) << "the broadcast did not answer the page in time";
    return false;
  }

  Setup m_setup;
  QObject* m_broadcastContext;
  std::unique_ptr<WebApi> m_api;
  std::atomic<bool> m_stopping{false};
  ConnectionCount m_openConnections = std::make_shared<int>(0);
};

WebServer::WebServer(Setup setup, QObject* parent) : QObject(parent), m_setup(std::move(setup)) {}

WebServer::~WebServer() {
  if (!m_thread) return;
  m_worker->stop();
  endWorker();
}

void WebServer::endWorker() {
  // Deleted on its own thread, where its sockets live; a request that waits
  // for this thread gives up at once, as stop() said.
  Worker* worker = m_worker;
  QMetaObject::invokeMethod(
      worker, [worker] { delete worker; }, Qt::BlockingQueuedConnection);
  m_worker = nullptr;
  m_thread->quit();
  m_thread->wait();
}

bool WebServer::start(QString* error) {
  if (m_thread) return true;
  if (m_setup.network && (m_setup.certificate.isNull() || m_setup.key.isNull())) {
    *error = QStringLiteral("HTTPS needs a certificate and its key");
    return false;
  }
  m_thread = std::make_unique<QThread>();
  m_thread->setObjectName(QStringLiteral("web page"));
  m_worker = new Worker(m_setup, this);
  m_worker->moveToThread(m_thread.get());
  m_thread->start();
  quint16 port = 0;
  QString why;
  // Binding a socket does not wait on the network; the page's thread is
  // idle until it has listened.
  QMetaObject::invokeMethod(
      m_worker, [&] { port = m_worker->listen(&why); }, Qt::BlockingQueuedConnection);
  if (port == 0) {
    *error = QStringLiteral("cannot serve the web page on port %1: %2").arg(m_setup.port).arg(why);
    endWorker();
    m_thread.reset();
    return false;
  }
  m_port = port;
  qCInfo(lcWeb).noquote() << "web page on" << (m_setup.network ? "https" : "http")
                          << (m_setup.network ? "every address" : "127.0.0.1") << "port" << port;
  return true;
}

}  // namespace belvane
