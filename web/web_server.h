#pragma once

#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "web/password_check.h"
#include "web/web_sessions.h"

class QThread;

namespace belvane {

class Clock;
class WebBroadcast;

/// The web page of a running broadcaster. The page is served from a thread
/// of its own, so that neither a flood of requests, nor TLS handshakes, nor
/// the slow password check ever hold up the thread that rings the bells;
/// what the page asks of the broadcast is handed to that thread as a short
/// call, and an answer that does not come in time is a 503, not a wait.
class WebServer final : public QObject {
  Q_OBJECT
 public:
  struct Setup {
    QString programFolder;
    /// Belvane's password file: its Argon2id hash is the page's password.
    QString passwordFile;
    const Clock* clock = nullptr;
    /// Lives on the thread that makes the server, and outlives it.
    WebBroadcast* broadcast = nullptr;
    quint16 port = 0;
    /// Every address over HTTPS with `certificate` and `key`; otherwise
    /// this computer only, over plain HTTP.
    bool network = false;
    QSslCertificate certificate;
    QSslKey key;
    WebSessions::Limits sessionLimits;
    /// How long a request waits for the broadcaster's thread to answer.
    int broadcastAnswerMs = 5000;
    /// How a typed password is checked; in this process when not given.
    PasswordCheck passwordMatches;
  };

  explicit WebServer(Setup setup, QObject* parent = nullptr);
  /// Ends every connection and the page's thread.
  ~WebServer() override;

  /// Starts listening; false, with `error` saying why, when the port is
  /// taken or the certificate is unusable.
  bool start(QString* error);
  /// The port listened on (the one chosen when Setup asked for 0).
  quint16 port() const { return m_port; }

  class Worker;

 private:
  void endWorker();

  Setup m_setup;
  quint16 m_port = 0;
  std::unique_ptr<QThread> m_thread;
  Worker* m_worker = nullptr;  // lives on m_thread
};

}  // namespace belvane
