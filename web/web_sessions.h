#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

namespace belvane {

class Clock;

/// What the page lets a visitor do before any login.
enum class WebAccess {
  /// Nothing: the page is on the network and no password is set, so
  /// anyone could ring the bells.
  Refused,
  /// Look, but change nothing: on this computer without a password.
  ReadOnly,
  /// Log in with Belvane's password first.
  LoginRequired,
};

WebAccess accessBeforeLogin(bool fromLoopback, bool passwordSet);

/// The sessions of those logged in to the page. A session is named by a
/// random id kept in a cookie, and carries a random token that every form
/// which changes something must send back, so that another site cannot make
/// a logged-in browser ring the bells.
class WebSessions {
 public:
  struct Limits {
    qint64 idleMs = 30 * 60 * 1000;
    qint64 lifetimeMs = 12 * 60 * 60 * 1000;
    int maxSessions = 64;
  };
  struct Session {
    QByteArray id;
    QByteArray formToken;
  };

  explicit WebSessions(const Clock& clock);
  WebSessions(const Clock& clock, Limits limits);

  /// A new session after a login; when all places are taken the session
  /// used least recently makes room.
  Session open();
  /// The session of `id`, its idle time started afresh; nullopt when it is
  /// unknown, idle too long or too old.
  std::optional<Session> find(const QByteArray& id);
  /// Whether `token` is the form token of the live session `id`, compared
  /// in constant time.
  bool formTokenMatches(const QByteArray& id, const QByteArray& token);
  void close(const QByteArray& id);
  int count() const { return int(m_sessions.size()); }

  /// The Set-Cookie value that keeps `id` in the browser: not readable by
  /// script, sent only over TLS (browsers make an exception for this
  /// computer), and never with requests that other sites start.
  static QByteArray cookie(const QByteArray& id);
  /// The Set-Cookie value that removes it.
  static QByteArray expiredCookie();
  static constexpr char kCookieName[] = "belvane_session";

 private:
  struct Entry {
    QByteArray formToken;
    qint64 openedMs = 0;
    qint64 lastUsedMs = 0;
  };
  bool isLive(const Entry& entry, qint64 nowMs) const;

  const Clock& m_clock;
  Limits m_limits;
  QHash<QByteArray, Entry> m_sessions;
};

/// The delay after wrong passwords: one second after the first, doubling
/// with each further one up to five minutes, counted per address and
/// forgotten after a right password or an hour without tries.
class LoginThrottle {
 public:
  explicit LoginThrottle(const Clock& clock) : m_clock(clock) {}

  /// How long `peer` must still wait before a try is heard; 0 when now.
  qint64 waitMs(const QString& peer) const;
  void failed(const QString& peer);
  void succeeded(const QString& peer) { m_failures.remove(peer); }

  static constexpr qint64 kFirstDelayMs = 1000;
  static constexpr qint64 kLongestDelayMs = 5 * 60 * 1000;
  static constexpr qint64 kForgetAfterMs = 60 * 60 * 1000;

 private:
  struct Failures {
    int count = 0;
    qint64 lastMs = 0;
  };
  const Clock& m_clock;
  QHash<QString, Failures> m_failures;
};

}  // namespace belvane
