#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrlQuery>
#include <functional>

#include "web/password_check.h"
#include "web/web_sessions.h"

namespace belvane {

class Clock;
class WebBroadcast;

/// One request as the page's handler sees it, whatever carried it.
struct WebRequest {
  QByteArray method;
  QString path;
  QUrlQuery query;
  QByteArray body;
  QByteArray contentType;
  QByteArray cookies;
  /// The X-Belvane-Token header: the session's form token.
  QByteArray formToken;
  QByteArray host;
  QString peer;
  bool fromLoopback = false;
  bool encrypted = false;
};

struct WebReply {
  int status = 200;
  QByteArray contentType;
  QByteArray body;
  QList<QPair<QByteArray, QByteArray>> headers;

  void addHeader(const QByteArray& name, const QByteArray& value) {
    headers.append(QPair<QByteArray, QByteArray>(name, value));
  }
};

/// The page and its JSON API: who may see and change what, and what each
/// path answers. Runs on the page's own thread; what it asks of the
/// broadcast goes through `onBroadcast`, which runs a call on the
/// broadcaster's thread and waits for it, and is false when that did not
/// happen in time.
class WebApi {
 public:
  using OnBroadcast = std::function<bool(const std::function<void(WebBroadcast&)>&)>;
  struct Setup {
    QString programFolder;
    QString passwordFile;
    const Clock* clock = nullptr;
    quint16 port = 0;
    bool network = false;
    WebSessions::Limits sessionLimits;
    /// How a typed password is checked; in this process when not given.
    PasswordCheck passwordMatches;
  };

  WebApi(Setup setup, OnBroadcast onBroadcast);
  WebReply handle(const WebRequest& request);

  /// The largest request body the page reads.
  static constexpr int kMaxBodyBytes = 16 * 1024;

 private:
  enum class Access { None, ReadOnly, Full };
  struct Caller {
    Access access = Access::None;
    QByteArray sessionId;
  };

  WebReply route(const WebRequest& request);
  Caller callerOf(const WebRequest& request);
  bool passwordSet() const;
  bool hostAllowed(const QByteArray& host) const;

  WebReply login(const WebRequest& request);
  WebReply logout(const WebRequest& request, const Caller& caller);
  WebReply session(const Caller& caller);
  WebReply status();
  WebReply plan(const WebRequest& request);
  WebReply history(const WebRequest& request);
  WebReply daysOff();
  WebReply changeDaysOff(const WebRequest& request);
  WebReply ring(const WebRequest& request);
  WebReply stop();
  WebReply alarm(const WebRequest& request);
  WebReply staticFile(const QString& name);

  Setup m_setup;
  OnBroadcast m_onBroadcast;
  WebSessions m_sessions;
  LoginThrottle m_throttle;
};

}  // namespace belvane
