/*
 * Asks a Snapcast server's JSON-RPC control port for its status. requestStatus() tags a
 * Server.GetStatus request with a fresh id, connects first if needed, and starts a deadline;
 * readAnswers() splits received bytes into lines, skips any whose id is not the pending one, and
 * turns the match into statusArrived or failed. At most one request is pending, held in
 * m_waitingFor (0 when none). fail() drops the connection but emits failed only while a request is
 * pending.
 */
#include "zones/snapcast_control.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace belvane {
namespace {

// Bounds the bytes kept without a newline, so a server that never ends a line cannot grow
// m_received without limit.
constexpr int kLongestLine = 4 * 1024 * 1024;

}  // namespace

QList<SnapcastStatus::Client> SnapcastStatus::clientsOf(const QString& stream) const {
  QList<Client> clients;
  for (const Group& group : groups) {
    // A stream played by several groups gets all their clients, in group order, without removing
    // duplicates.
    if (group.stream == stream) clients.append(group.clients);
  }
  return clients;
}

std::optional<SnapcastStatus> parseSnapcastStatus(const QJsonObject& result, QString* error) {
  const QJsonObject server = result.value(QStringLiteral("server")).toObject();
  // Only these two arrays are checked; any other missing field parses to an empty string or false.
  if (!server.value(QStringLiteral("groups")).isArray() ||
      !server.value(QStringLiteral("streams")).isArray()) {
    *error = QStringLiteral("the Snapcast server's status has no groups or streams");
    return std::nullopt;
  }
  SnapcastStatus status;
  for (const QJsonValue& stream : server.value(QStringLiteral("streams")).toArray())
    status.streams.append(stream.toObject().value(QStringLiteral("id")).toString());
  for (const QJsonValue& value : server.value(QStringLiteral("groups")).toArray()) {
    const QJsonObject group = value.toObject();
    SnapcastStatus::Group parsed;
    parsed.id = group.value(QStringLiteral("id")).toString();
    parsed.stream = group.value(QStringLiteral("stream_id")).toString();
    for (const QJsonValue& clientValue : group.value(QStringLiteral("clients")).toArray()) {
      const QJsonObject client = clientValue.toObject();
      const QString configured = client.value(QStringLiteral("config"))
                                     .toObject()
                                     .value(QStringLiteral("name"))
                                     .toString();
      const QString host =
          client.value(QStringLiteral("host")).toObject().value(QStringLiteral("name")).toString();
      // The configured name wins; with it empty, the host name is used, as config "" and host
      // "kitchen" giving "kitchen".
      parsed.clients.append({client.value(QStringLiteral("id")).toString(),
                             configured.isEmpty() ? host : configured,
                             client.value(QStringLiteral("connected")).toBool()});
    }
    status.groups.append(parsed);
  }
  return status;
}

SnapcastControl::SnapcastControl(QString host, quint16 port, QObject* parent)
    : QObject(parent), m_host(std::move(host)), m_port(port) {
  m_deadline.setSingleShot(true);
  m_deadline.setInterval(kAnswerMs);
  connect(&m_deadline, &QTimer::timeout, this,
          [this] { fail(QStringLiteral("the Snapcast server did not answer in time")); });
  connect(&m_socket, &QTcpSocket::connected, this, &SnapcastControl::send);
  connect(&m_socket, &QTcpSocket::readyRead, this, &SnapcastControl::readAnswers);
  connect(&m_socket, &QTcpSocket::errorOccurred, this, [this] {
    fail(QStringLiteral("the Snapcast server at %1:%2 cannot be reached: %3")
             .arg(m_host)
             .arg(m_port)
             .arg(m_socket.errorString()));
  });
}

void SnapcastControl::requestStatus() {
  // A call while one is pending is ignored; its caller gets the signal of the answer already
  // awaited.
  if (m_waitingFor != 0) return;  // the answer to come will do
  // Ids start at 1, so 0 can mean that nothing is pending.
  m_waitingFor = m_nextId++;
  m_deadline.start();
  // While the socket is looking up or connecting, neither branch runs: the connected signal calls
  // send() once it is up.
  if (m_socket.state() == QAbstractSocket::ConnectedState) {
    send();
  } else if (m_socket.state() == QAbstractSocket::UnconnectedState) {
    // A partial line left from an aborted connection must not be joined to the new connection's
    // data.
    m_received.clear();
    m_socket.connectToHost(m_host, m_port);
  }
}

void SnapcastControl::send() {
  // The connected signal can arrive after an answer or fail() has already cleared the request.
  if (m_waitingFor == 0) return;
  const QJsonObject request{{QStringLiteral("id"), m_waitingFor},
                            {QStringLiteral("jsonrpc"), QStringLiteral("2.0")},
                            {QStringLiteral("method"), QStringLiteral("Server.GetStatus")}};
  m_socket.write(QJsonDocument(request).toJson(QJsonDocument::Compact) + "\r\n");
}

void SnapcastControl::readAnswers() {
  m_received += m_socket.readAll();
  int end;
  // Several lines from one read are all handled; a trailing partial line stays for the next
  // readyRead.
  while ((end = m_received.indexOf('\n')) >= 0) {
    const QByteArray line = m_received.left(end).trimmed();
    m_received.remove(0, end + 1);
    const QJsonObject answer = QJsonDocument::fromJson(line).object();
    // The server also sends notifications of its own, which have no id.
    if (answer.value(QStringLiteral("id")).toInt() != m_waitingFor || m_waitingFor == 0) continue;
    // Cleared before emitting, so a slot that calls requestStatus() again starts a new request
    // instead of being ignored.
    m_waitingFor = 0;
    m_deadline.stop();
    if (answer.contains(QStringLiteral("error"))) {
      const QJsonObject error = answer.value(QStringLiteral("error")).toObject();
      Q_EMIT failed(QStringLiteral("the Snapcast server refused: %1 %2")
                        .arg(error.value(QStringLiteral("message")).toString(),
                             error.value(QStringLiteral("data")).toString()));
      // The connection stays open for the next request; only the line loop moves on.
      continue;
    }
    QString error;
    const std::optional<SnapcastStatus> status =
        parseSnapcastStatus(answer.value(QStringLiteral("result")).toObject(), &error);
    if (status) {
      Q_EMIT statusArrived(*status);
    } else {
      Q_EMIT failed(error);
    }
  }
  // Checked after splitting, so only the unfinished remainder counts against the limit.
  if (m_received.size() > kLongestLine)
    fail(QStringLiteral("the Snapcast server's answer is too long"));
}

void SnapcastControl::fail(const QString& why) {
  m_deadline.stop();
  m_received.clear();
  m_socket.abort();
  // The socket is reset either way, but with nothing pending, as after a socket error that follows
  // an answer, no signal is sent.
  if (m_waitingFor == 0) return;
  m_waitingFor = 0;
  Q_EMIT failed(why);
}

}  // namespace belvane
