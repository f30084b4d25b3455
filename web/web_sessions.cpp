/*
 * Keeps the web page's logged-in sessions and the per-address delay after wrong passwords, both
 * timed by the Clock's monotonic milliseconds. WebSessions maps a random session id to its form
 * token and to its opening and last-use times. open drops dead entries and, when full, evicts the
 * entry used least recently; find refreshes the last-use time or removes an expired entry.
 * formTokenMatches goes through find before comparing tokens. LoginThrottle counts failures per
 * peer and turns the count into a doubling wait.
 */
#include "web/web_sessions.h"

#include <sodium.h>

#include <algorithm>

#include "core/clock.h"

namespace belvane {
namespace {

// 32 bytes from libsodium's generator are encoded as URL-safe base64 without padding, 43
// characters that fit a cookie or header unchanged.
QByteArray randomToken() {
  QByteArray bytes(32, Qt::Uninitialized);
  randombytes_buf(bytes.data(), size_t(bytes.size()));
  return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

}  // namespace

// A set password requires a login from any address; without one, only loopback visitors may look.
WebAccess accessBeforeLogin(bool fromLoopback, bool passwordSet) {
  if (passwordSet) return WebAccess::LoginRequired;
  return fromLoopback ? WebAccess::ReadOnly : WebAccess::Refused;
}

WebSessions::WebSessions(const Clock& clock) : WebSessions(clock, Limits{}) {}

WebSessions::WebSessions(const Clock& clock, Limits limits) : m_clock(clock), m_limits(limits) {
  // sodium_init must succeed before randombytes_buf or sodium_memcmp are used; if it fails, the
  // process stops.
  if (sodium_init() < 0) qFatal("libsodium cannot start");
}

bool WebSessions::isLive(const Entry& entry, qint64 nowMs) const {
  // Both limits are strict: with idleMs at 30 minutes, an entry last used exactly 30 minutes ago
  // is dead.
  return nowMs - entry.lastUsedMs < m_limits.idleMs && nowMs - entry.openedMs < m_limits.lifetimeMs;
}

WebSessions::Session WebSessions::open() {
  const qint64 now = m_clock.monotonicMs();
  for (auto it = m_sessions.begin(); it != m_sessions.end();) {
    it = isLive(it.value(), now) ? std::next(it) : m_sessions.erase(it);
  }
  // After pruning, only live sessions count; at the limit, the entry with the oldest lastUsedMs
  // goes, so for a positive maxSessions the insert below never exceeds it.
  if (m_sessions.size() >= m_limits.maxSessions && !m_sessions.isEmpty()) {
    const auto oldest = std::min_element(
        m_sessions.begin(), m_sessions.end(),
        [](const Entry& a, const Entry& b) { return a.lastUsedMs < b.lastUsedMs; });
    m_sessions.erase(oldest);
  }
  Session session{randomToken(), randomToken()};
  m_sessions.insert(session.id, Entry{session.formToken, now, now});
  return session;
}

std::optional<WebSessions::Session> WebSessions::find(const QByteArray& id) {
  const auto it = m_sessions.find(id);
  if (it == m_sessions.end()) return std::nullopt;
  const qint64 now = m_clock.monotonicMs();
  if (!isLive(it.value(), now)) {
    m_sessions.erase(it);
    return std::nullopt;
  }
  // Each successful lookup, formTokenMatches included, restarts the idle time but not the
  // lifetime.
  it->lastUsedMs = now;
  return Session{id, it->formToken};
}

bool WebSessions::formTokenMatches(const QByteArray& id, const QByteArray& token) {
  const std::optional<Session> session = find(id);
  // Lengths are compared first because sodium_memcmp compares a fixed byte count.
  if (!session || token.size() != session->formToken.size()) return false;
  return sodium_memcmp(token.constData(), session->formToken.constData(), size_t(token.size())) ==
         0;
}

void WebSessions::close(const QByteArray& id) { m_sessions.remove(id); }

QByteArray WebSessions::cookie(const QByteArray& id) {
  return QByteArray(kCookieName) + '=' + id + "; Path=/; HttpOnly; Secure; SameSite=Strict";
}

QByteArray WebSessions::expiredCookie() {
  return QByteArray(kCookieName) + "=; Path=/; HttpOnly; Secure; SameSite=Strict; Max-Age=0";
}

qint64 LoginThrottle::waitMs(const QString& peer) const {
  const auto it = m_failures.constFind(peer);
  if (it == m_failures.constEnd()) return 0;
  const qint64 since = m_clock.monotonicMs() - it->lastMs;
  if (since >= kForgetAfterMs) return 0;
  qint64 delay = kFirstDelayMs;
  // The delay doubles once per failure after the first, then is capped: 1 failure gives 1 s, 3
  // give 4 s, and 10 reach 512 s, which is cut to 300 s. The wait counts down from the last
  // failure.
  for (int i = 1; i < it->count && delay < kLongestDelayMs; ++i) delay *= 2;
  return std::max<qint64>(0, std::min(delay, kLongestDelayMs) - since);
}

void LoginThrottle::failed(const QString& peer) {
  const qint64 now = m_clock.monotonicMs();
  Failures& failures = m_failures[peer];
  // A failure an hour or more after the previous one starts the count again at 1.
  if (now - failures.lastMs >= kForgetAfterMs) failures.count = 0;
  ++failures.count;
  failures.lastMs = now;
}

}  // namespace belvane
