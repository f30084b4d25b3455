#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <QTimer>
#include <optional>

namespace belvane {

/// What a Snapcast server says of its streams, groups and clients.
struct SnapcastStatus {
  struct Client {
    QString id;
    QString name;
    bool connected = false;
  };
  struct Group {
    QString id;
    QString stream;
    QList<Client> clients;
  };
  QStringList streams;
  QList<Group> groups;

  /// The clients that play `stream`, through whichever groups play it.
  QList<Client> clientsOf(const QString& stream) const;
};

/// The `result` of Server.GetStatus; nullopt, with `error`, when it is not
/// of that shape.
std::optional<SnapcastStatus> parseSnapcastStatus(const QJsonObject& result, QString* error);

/// A Snapcast server's JSON-RPC control interface (one JSON object a line
/// over TCP), asked without ever waiting: the answer comes as a signal, or
/// a failure when the server is not there or does not answer in time.
class SnapcastControl final : public QObject {
  Q_OBJECT
 public:
  SnapcastControl(QString host, quint16 port, QObject* parent = nullptr);

  /// Asks for the server's status; statusArrived or failed follows.
  void requestStatus();

  static constexpr int kAnswerMs = 3000;

 Q_SIGNALS:
  void statusArrived(const belvane::SnapcastStatus& status);
  void failed(const QString& why);

 private:
  void send();
  void readAnswers();
  void fail(const QString& why);

  QString m_host;
  quint16 m_port;
  QTcpSocket m_socket;
  QTimer m_deadline;
  QByteArray m_received;
  int m_nextId = 1;
  int m_waitingFor = 0;
};

}  // namespace belvane

Q_DECLARE_METATYPE(belvane::SnapcastStatus)
