/*
 * Answers the web page's HTTP requests. route checks transport, Host, body size and login state
 * before dispatching to the static page files, login and session, the read endpoints, and the
 * change endpoints. Changes need a full session and a matching form token. Calendar and history
 * files are read directly on the calling thread. Anything that touches the running broadcast goes
 * through m_onBroadcast, and a false return from it becomes 503. handle adds the same protective
 * headers to every reply, errors included.
 */
#include "web/web_api.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QRegularExpression>

#include "calendar/day_resolver.h"
#include "calendar/days_off_edits.h"
#include "calendar/no_broadcast_day.h"
#include "calendar/no_broadcast_settings.h"
#include "core/broadcast_history.h"
#include "core/clock.h"
#include "core/manual_sounds.h"
#include "protection/password_store.h"
#include "web/web_broadcast.h"

Q_LOGGING_CATEGORY(lcWeb, "belvane.web")

namespace belvane {
namespace {

// Local time with no zone offset, such as 2027-03-01T08:00:00; invalid moments become an empty
// string instead.
constexpr const char* kMomentFormat = "yyyy-MM-ddTHH:mm:ss";
// The most days one plan request may cover, counted from its start date.
constexpr int kMostPlanDays = 31;
constexpr int kMostHistoryDays = 62;
// Measured in QString code units, not in bytes.
constexpr int kLongestLabel = 200;

// Compact JSON with a UTF-8 content type; every API reply, errors included, is built here.
WebReply json(int status, const QJsonObject& object) {
  WebReply reply;
  reply.status = status;
  reply.contentType = "application/json; charset=utf-8";
  reply.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
  return reply;
}

// Errors carry their reason under "error", so the page can show it.
WebReply failure(int status, const QString& why) {
  return json(status, {{QStringLiteral("error"), why}});
}

WebReply done() { return json(200, {{QStringLiteral("ok"), true}}); }

QString momentText(const QDateTime& moment) {
  return moment.isValid() ? moment.toString(QLatin1String(kMomentFormat)) : QString();
}

/// A date given as yyyy-MM-dd, and nothing else: no path, no other form.
std::optional<QDate> dateParameter(const QString& text) {
  // The pattern comes first, so only exactly this form gets through; isValid then refuses
  // impossible dates such as 2027-02-30.
  static const QRegularExpression form(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
  if (!form.match(text).hasMatch()) return std::nullopt;
  const QDate date = QDate::fromString(text, Qt::ISODate);
  if (!date.isValid()) return std::nullopt;
  return date;
}

std::optional<int> countParameter(const QString& text, int low, int high) {
  // At most four digits, so toInt cannot overflow before the range check; "0" to "9999" pass the
  // pattern.
  static const QRegularExpression form(QStringLiteral("^\\d{1,4}$"));
  if (!form.match(text).hasMatch()) return std::nullopt;
  const int value = text.toInt();
  if (value < low || value > high) return std::nullopt;
  return value;
}

// Takes the value of the first "name=" pair. For header "a=1; sid=xyz" and name "sid" it gives
// "xyz". Requiring the '=' keeps "sidx=..." from matching. Empty when the name is absent.
QByteArray cookieValue(const QByteArray& header, const QByteArray& name) {
  for (const QByteArray& part : header.split(';')) {
    const QByteArray pair = part.trimmed();
    if (pair.startsWith(name + '=')) return pair.mid(name.size() + 1);
  }
  return {};
}

// Index 0 is Sunday; callers must pass 0 to 6, because the table is indexed without a check.
QString weekdayName(int sundayFirst) {
  static const char* const kNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                       "Thursday", "Friday", "Saturday"};
  return QLatin1String(kNames[sundayFirst]);
}

QJsonObject rangeObject(const NoBroadcastRange& range) {
  return {{QStringLiteral("from"), range.from.toString(Qt::ISODate)},
          {QStringLiteral("to"), range.to.toString(Qt::ISODate)},
          {QStringLiteral("everyYear"), range.everyYear},
          {QStringLiteral("label"), range.label},
          {QStringLiteral("imported"), range.isImported()}};
}

QString fileName(const QString& path) { return QFileInfo(path).fileName(); }

}  // namespace

// The sessions and the throttle are given *m_setup.clock, so Setup must supply a clock that
// outlives this object.
WebApi::WebApi(Setup setup, OnBroadcast onBroadcast)
    : m_setup(std::move(setup)),
      m_onBroadcast(std::move(onBroadcast)),
      m_sessions(*m_setup.clock, m_setup.sessionLimits),
      m_throttle(*m_setup.clock) {
  // When no password check is supplied, the stored password is checked by PasswordStore::matches.
  if (!m_setup.passwordMatches) m_setup.passwordMatches = PasswordStore::matches;
}

WebReply WebApi::handle(const WebRequest& request) {
  WebReply reply = route(request);
  // Nothing of the page may be framed by, sniffed as or leak its address to
  // another site; nothing it answers is kept by a cache.
  reply.addHeader("Content-Security-Policy",
                  "default-src 'self'; frame-ancestors 'none'; form-action 'self'");
  reply.addHeader("X-Content-Type-Options", "nosniff");
  reply.addHeader("X-Frame-Options", "DENY");
  reply.addHeader("Referrer-Policy", "no-referrer");
  reply.addHeader("Cache-Control", "no-store");
  return reply;
}

bool WebApi::passwordSet() const {
  return !PasswordStore::readStored(m_setup.passwordFile).isEmpty();
}

bool WebApi::hostAllowed(const QByteArray& host) const {
  // On this computer only, a page of another site that has its name point
  // at 127.0.0.1 must not be able to read this one: the Host must be ours.
  if (m_setup.network) return true;
  // Port 80 may be left out of the name.
  const QByteArray port =
      m_setup.port == 80 ? QByteArray() : ':' + QByteArray::number(m_setup.port);
  QByteArray name = host;
  if (m_setup.port == 80 && name.endsWith(":80")) name.chop(3);
  return name == "127.0.0.1" + port || name == "localhost" + port || name == "[::1]" + port;
}

WebApi::Caller WebApi::callerOf(const WebRequest& request) {
  Caller caller;
  const QByteArray id = cookieValue(request.cookies, WebSessions::kCookieName);
  // A cookie naming a live session gives full access. Without one, accessBeforeLogin may grant
  // read-only access; otherwise the caller keeps Caller's default access.
  if (!id.isEmpty() && m_sessions.find(id)) {
    caller.access = Access::Full;
    caller.sessionId = id;
    return caller;
  }
  if (accessBeforeLogin(request.fromLoopback, passwordSet()) == WebAccess::ReadOnly)
    caller.access = Access::ReadOnly;
  return caller;
}

WebReply WebApi::route(const WebRequest& request) {
  // These checks come before any path is looked at, so even the static pages obey them.
  if (!request.fromLoopback && !request.encrypted)
    return failure(403, QStringLiteral("the page is served to other computers over HTTPS only"));
  if (!hostAllowed(request.host)) return failure(421, QStringLiteral("unknown host name"));
  // The size limit comes before any JSON is parsed.
  if (request.body.size() > kMaxBodyBytes) return failure(413, QStringLiteral("request too large"));

  const QString& path = request.path;
  // HEAD is treated like GET.
  const bool get = request.method == "GET" || request.method == "HEAD";
  const bool post = request.method == "POST";
  static const QStringList kPages = {QStringLiteral("/"), QStringLiteral("/page.js"),
                                     QStringLiteral("/page.css")};
  // The three page files are served before any login check, so the login form can load.
  if (kPages.contains(path)) {
    if (!get) return failure(405, QStringLiteral("method not allowed"));
    return staticFile(path == QLatin1String("/") ? QStringLiteral("index.html") : path.mid(1));
  }
  if (!path.startsWith(QLatin1String("/api/"))) return failure(404, QStringLiteral("no such page"));

  const bool network = !request.fromLoopback;
  // Off this computer the API is unusable until a password exists; on this computer it is not.
  if (network && !passwordSet())
    return failure(403, QStringLiteral("set a password in Belvane before using the page from "
                                       "another computer"));
  // Login is handled before the caller is worked out, since logging in needs no session.
  if (path == QLatin1String("/api/login")) {
    if (!post) return failure(405, QStringLiteral("method not allowed"));
    return login(request);
  }
  const Caller caller = callerOf(request);
  // The session answer goes to any caller, even one with no access, so the page learns whether to
  // show the login form.
  if (path == QLatin1String("/api/session")) {
    if (!get) return failure(405, QStringLiteral("method not allowed"));
    return session(caller);
  }
  if (caller.access == Access::None) return failure(401, QStringLiteral("log in first"));

  if (get) {
    if (path == QLatin1String("/api/status")) return status();
    if (path == QLatin1String("/api/plan")) return plan(request);
    if (path == QLatin1String("/api/history")) return history(request);
    if (path == QLatin1String("/api/days-off")) return daysOff();
  }
  static const QStringList kChanges = {
      QStringLiteral("/api/logout"),       QStringLiteral("/api/ring"),
      QStringLiteral("/api/stop"),         QStringLiteral("/api/alarm"),
      QStringLiteral("/api/days-off/add"), QStringLiteral("/api/days-off/remove"),
  };
  // A known read path with the wrong method gets 405; any other unknown path gets 404.
  if (!kChanges.contains(path)) {
    static const QStringList kReadable = {
        QStringLiteral("/api/status"), QStringLiteral("/api/plan"), QStringLiteral("/api/history"),
        QStringLiteral("/api/days-off")};
    return kReadable.contains(path) ? failure(405, QStringLiteral("method not allowed"))
                                    : failure(404, QStringLiteral("no such page"));
  }
  if (!post) return failure(405, QStringLiteral("method not allowed"));
  // A read-only caller gets here with a valid change path and is refused; changes need a logged-in
  // session.
  if (caller.access != Access::Full)
    return failure(403, QStringLiteral("set a password and log in to change anything"));
  // The form token, which no other site can know, proves that the page
  // itself asks, and not a form elsewhere riding on the session cookie.
  if (!m_sessions.formTokenMatches(caller.sessionId, request.formToken))
    return failure(403, QStringLiteral("the form is out of date; reload the page"));
  // Logout is dispatched before the content-type check, so it needs no JSON body.
  if (path == QLatin1String("/api/logout")) return logout(request, caller);
  if (!request.contentType.startsWith("application/json"))
    return failure(415, QStringLiteral("send JSON"));
  if (path == QLatin1String("/api/ring")) return ring(request);
  if (path == QLatin1String("/api/stop")) return stop();
  if (path == QLatin1String("/api/alarm")) return alarm(request);
  // Only /api/days-off/add and /api/days-off/remove are left here.
  return changeDaysOff(request);
}

WebReply WebApi::login(const WebRequest& request) {
  if (!passwordSet())
    return failure(403, QStringLiteral("no password is set in Belvane, so there is nothing to "
                                       "log in with"));
  // Wrong passwords are throttled per peer, and while a wait is running the password is not even
  // checked.
  const qint64 waitMs = m_throttle.waitMs(request.peer);
  if (waitMs > 0) {
    WebReply reply = failure(429, QStringLiteral("too many wrong passwords; wait a moment"));
    // Rounds up to whole seconds: a wait of 1500 ms becomes Retry-After 2.
    reply.addHeader("Retry-After", QByteArray::number((waitMs + 999) / 1000));
    return reply;
  }
  // A body that is not a JSON object gives an empty object, so the password is empty and counts as
  // a wrong attempt.
  const QJsonObject body = QJsonDocument::fromJson(request.body).object();
  const QString typed = body.value(QStringLiteral("password")).toString();
  // The hash takes a good part of a second: on this thread, never the bells'.
  if (typed.isEmpty() ||
      !m_setup.passwordMatches(PasswordStore::readStored(m_setup.passwordFile), typed)) {
    m_throttle.failed(request.peer);
    qCWarning(lcWeb).noquote() << "wrong password from" << request.peer;
    return failure(401, QStringLiteral("wrong password"));
  }
  m_throttle.succeeded(request.peer);
  const WebSessions::Session opened = m_sessions.open();
  qCInfo(lcWeb).noquote() << "logged in from" << request.peer;
  // The form token goes in the body for the page to send back with changes; the session id goes
  // only in the cookie.
  WebReply reply = json(200, {{QStringLiteral("token"), QString::fromLatin1(opened.formToken)}});
  reply.addHeader("Set-Cookie", WebSessions::cookie(opened.id));
  return reply;
}

WebReply WebApi::logout(const WebRequest& request, const Caller& caller) {
  // The session is closed before the expired cookie is sent, so the old id stops working even if
  // the browser keeps it.
  m_sessions.close(caller.sessionId);
  qCInfo(lcWeb).noquote() << "logged out from" << request.peer;
  WebReply reply = done();
  reply.addHeader("Set-Cookie", WebSessions::expiredCookie());
  return reply;
}

WebReply WebApi::session(const Caller& caller) {
  QJsonObject object{{QStringLiteral("loggedIn"), caller.access == Access::Full},
                     {QStringLiteral("readOnly"), caller.access == Access::ReadOnly},
                     {QStringLiteral("passwordSet"), passwordSet()}};
  if (caller.access == Access::Full) {
    // The token is sent again only to a full caller whose session still exists, so a page that is
    // reloaded can keep making changes.
    if (const std::optional<WebSessions::Session> session = m_sessions.find(caller.sessionId))
      object.insert(QStringLiteral("token"), QString::fromLatin1(session->formToken));
  }
  return json(200, object);
}

// Reads the broadcast's state through m_onBroadcast first, then the calendar and the ring-now list
// from the program folder.
WebReply WebApi::status() {
  WebBroadcast::Status now;
  if (!m_onBroadcast([&now](WebBroadcast& broadcast) { now = broadcast.status(); }))
    return failure(503, QStringLiteral("the broadcast does not answer"));
  const QDateTime clock = m_setup.clock->now();
  const DayResolution today = resolveDay(m_setup.programFolder, clock.date());
  QJsonArray ringList;
  // Each sound is sent with its place in the list and only its file name, which is what ring
  // expects back.
  const QStringList sounds = ringNowList(m_setup.programFolder);
  for (int i = 0; i < sounds.size(); ++i)
    ringList.append(
        QJsonObject{{QStringLiteral("index"), i}, {QStringLiteral("name"), fileName(sounds[i])}});
  return json(200,
              {{QStringLiteral("now"), momentText(clock)},
               {QStringLiteral("table"), now.table},
               {QStringLiteral("playing"), now.playing},
               {QStringLiteral("next"), now.nextTitle},
               {QStringLiteral("nextStart"), momentText(now.nextStart)},
               {QStringLiteral("secondsToNext"),
                now.nextStart.isValid() ? QJsonValue(clock.secsTo(now.nextStart)) : QJsonValue()},
               {QStringLiteral("output"), now.outputState},
               {QStringLiteral("muted"), now.muted},
               {QStringLiteral("dayOff"), now.noBroadcastToday},
               {QStringLiteral("dayOffRule"), today.broadcasts ? QString() : today.offRule},
               {QStringLiteral("alarm"), now.alarm.isEmpty() ? QString() : fileName(now.alarm)},
               {QStringLiteral("ringList"), ringList}});
}

WebReply WebApi::plan(const WebRequest& request) {
  const QString dateText = request.query.queryItemValue(QStringLiteral("date"));
  const QString daysText = request.query.queryItemValue(QStringLiteral("days"));
  // Without a date the plan starts today; without days it covers one day.
  std::optional<QDate> from = m_setup.clock->now().date();
  if (!dateText.isEmpty()) from = dateParameter(dateText);
  const std::optional<int> days =
      daysText.isEmpty() ? std::optional<int>(1) : countParameter(daysText, 1, kMostPlanDays);
  if (!from) return failure(400, QStringLiteral("date must be yyyy-mm-dd"));
  if (!days) return failure(400, QStringLiteral("days must be 1 to %1").arg(kMostPlanDays));
  // The calendar rules are read once and used for every day in the range.
  const CalendarRules rules = readCalendarRules(m_setup.programFolder);
  QJsonArray list;
  for (int offset = 0; offset < *days; ++offset) {
    const DayResolution day = resolveDay(rules, m_setup.programFolder, from->addDays(offset));
    QString tableError;
    QJsonArray items;
    // tableError is fresh for each day, so one day's error does not carry over to the next.
    for (const DayOccurrence& occurrence : itemsOfDay(day, &tableError)) {
      items.append(QJsonObject{{QStringLiteral("title"), occurrence.item.title},
                               {QStringLiteral("start"), momentText(occurrence.start)},
                               {QStringLiteral("end"), momentText(occurrence.end)}});
    }
    list.append(QJsonObject{{QStringLiteral("date"), day.date.toString(Qt::ISODate)},
                            {QStringLiteral("broadcasts"), day.broadcasts},
                            {QStringLiteral("offRule"), day.offRule},
                            {QStringLiteral("table"), day.statusText},
                            {QStringLiteral("tableReason"), day.tableReason},
                            {QStringLiteral("problems"), QJsonArray::fromStringList(day.problems)},
                            {QStringLiteral("tableError"), tableError},
                            {QStringLiteral("items"), items}});
  }
  return json(200, {{QStringLiteral("days"), list}});
}

WebReply WebApi::history(const WebRequest& request) {
  const QDate today = m_setup.clock->now().date();
  const QString fromText = request.query.queryItemValue(QStringLiteral("from"));
  const QString toText = request.query.queryItemValue(QStringLiteral("to"));
  const std::optional<QDate> from = fromText.isEmpty() ? today : dateParameter(fromText);
  // A missing "to" means the same day as "from", and a missing "from" means today.
  const std::optional<QDate> to = toText.isEmpty() ? from : dateParameter(toText);
  if (!from || !to || *to < *from)
    return failure(400, QStringLiteral("from and to must be yyyy-mm-dd, from first"));
  if (from->daysTo(*to) >= kMostHistoryDays)
    return failure(400, QStringLiteral("at most %1 days at a time").arg(kMostHistoryDays));
  QString error;
  const BroadcastHistory record = BroadcastHistory::readOnly(m_setup.programFolder, &error);
  QJsonArray events;
  int missed = 0;
  // When the record cannot be opened, the reply has no events and no error, and missed is 0.
  if (record.isOpen()) {
    for (const HistoryEvent& event : record.events(*from, *to, &error)) {
      missed += event.isMiss() ? 1 : 0;
      events.append(QJsonObject{{QStringLiteral("at"), momentText(event.at)},
                                {QStringLiteral("kind"), historyKindName(event.kind)},
                                {QStringLiteral("title"), event.title},
                                {QStringLiteral("detail"), event.detail},
                                {QStringLiteral("missed"), event.isMiss()}});
    }
  }
  return json(200, {{QStringLiteral("events"), events},
                    {QStringLiteral("missed"), missed},
                    {QStringLiteral("error"), record.isOpen() ? error : QString()}});
}

WebReply WebApi::daysOff() {
  const NoBroadcastSettings settings = readNoBroadcastSettings(m_setup.programFolder);
  QJsonArray dates;
  for (const QString& entry : settings.dates) {
    const QDate date = parseListedDate(entry);
    // Listed dates that do not parse are skipped, not reported.
    if (date.isValid()) dates.append(date.toString(Qt::ISODate));
  }
  QJsonArray weekdays;
  for (int day = 0; day < 7; ++day) {
    // A weekday counts as off only when its value is exactly 1; index 0 is Sunday, as in
    // weekdayName.
    if (settings.weekdays[day] == 1) weekdays.append(weekdayName(day));
  }
  QString problem;
  QJsonArray ranges;
  for (const NoBroadcastRange& range : readRanges(m_setup.programFolder, &problem))
    ranges.append(rangeObject(range));
  return json(200, {{QStringLiteral("dates"), dates},
                    {QStringLiteral("datesEveryYear"), settings.everyYear == 1},
                    {QStringLiteral("weekdays"), weekdays},
                    {QStringLiteral("ranges"), ranges},
                    {QStringLiteral("problem"), problem}});
}

WebReply WebApi::changeDaysOff(const WebRequest& request) {
  const QJsonObject body = QJsonDocument::fromJson(request.body).object();
  // Adding or removing is chosen by the path suffix; route lets only /add and /remove reach here.
  const bool adding = request.path.endsWith(QLatin1String("/add"));
  const std::optional<QDate> from = dateParameter(body.value(QStringLiteral("from")).toString());
  const QString toText = body.value(QStringLiteral("to")).toString();
  // A missing "to" makes a one-day range; a single date (not a range) uses only "from".
  const std::optional<QDate> to = toText.isEmpty() ? from : dateParameter(toText);
  const QString label = body.value(QStringLiteral("label")).toString();
  if (!from || !to) return failure(400, QStringLiteral("dates must be yyyy-mm-dd"));
  if (label.size() > kLongestLabel) return failure(400, QStringLiteral("the label is too long"));
  const bool isRange = body.value(QStringLiteral("range")).toBool();
  QString error;
  bool changed = false;
  if (!isRange) {
    changed = adding ? addListedDate(m_setup.programFolder, *from, &error)
                     : removeListedDate(m_setup.programFolder, *from, &error);
  } else {
    NoBroadcastRange range;
    range.from = *from;
    range.to = *to;
    range.everyYear = body.value(QStringLiteral("everyYear")).toBool();
    range.label = label;
    changed = adding ? addRange(m_setup.programFolder, range, &error)
                     : removeRange(m_setup.programFolder, range, &error);
  }
  // An edit that changed nothing, or failed, gives 409 with the editor's error text.
  if (!changed) return failure(409, error);
  qCInfo(lcWeb).noquote() << (adding ? "day off added" : "day off removed")
                          << "from the page:" << from->toString(Qt::ISODate)
                          << to->toString(Qt::ISODate);
  // The broadcast is told after the file has changed; if it does not answer, the change stays
  // saved and the reply is still ok.
  m_onBroadcast([](WebBroadcast& broadcast) { broadcast.daysOffChanged(); });
  return done();
}

WebReply WebApi::ring(const WebRequest& request) {
  // Only a sound of the ring-now list, by its place: the page never names
  // a file, so no request can make Belvane play or read another one.
  const QJsonValue index =
      QJsonDocument::fromJson(request.body).object().value(QStringLiteral("index"));
  const QStringList sounds = ringNowList(m_setup.programFolder);
  // toInt gives its default for a non-integral double, so 1.5 fails the comparison. Negative or
  // too-large places are refused as well.
  if (!index.isDouble() || index.toDouble() != double(index.toInt()) || index.toInt() < 0 ||
      index.toInt() >= sounds.size())
    return failure(400, QStringLiteral("no such sound in the ring-now list"));
  const QString path = sounds[index.toInt()];
  QString refusal;
  // A non-empty refusal from the broadcast means it declined to ring, which gives 409 rather than
  // 503.
  if (!m_onBroadcast([&](WebBroadcast& broadcast) { refusal = broadcast.ring(path); }))
    return failure(503, QStringLiteral("the broadcast does not answer"));
  if (!refusal.isEmpty()) return failure(409, refusal);
  qCInfo(lcWeb).noquote() << "ringing" << path << "from the page";
  return done();
}

WebReply WebApi::stop() {
  bool stopped = false;
  if (!m_onBroadcast([&](WebBroadcast& broadcast) { stopped = broadcast.stop(); }))
    return failure(503, QStringLiteral("the broadcast does not answer"));
  // stopped passes on whatever broadcast.stop() returned.
  return json(200, {{QStringLiteral("ok"), true}, {QStringLiteral("stopped"), stopped}});
}

WebReply WebApi::alarm(const WebRequest& request) {
  const QJsonValue on = QJsonDocument::fromJson(request.body).object().value(QStringLiteral("on"));
  if (!on.isBool()) return failure(400, QStringLiteral("say on: true or false"));
  // Starting always reports changed; stopping reports what stopAlarm returned.
  bool changed = true;
  const bool answered = m_onBroadcast([&](WebBroadcast& broadcast) {
    if (on.toBool()) {
      broadcast.startAlarm();
    } else {
      changed = broadcast.stopAlarm();
    }
  });
  if (!answered) return failure(503, QStringLiteral("the broadcast does not answer"));
  if (on.toBool()) {
    // Starting is logged as a warning, stopping only as info.
    qCWarning(lcWeb) << "alarm started from the page";
  } else {
    qCInfo(lcWeb) << "alarm stopped from the page";
  }
  return json(200, {{QStringLiteral("ok"), true}, {QStringLiteral("changed"), changed}});
}

WebReply WebApi::staticFile(const QString& name) {
  // Read from the Qt resources built into the program, never from disk; route passes only
  // index.html, page.js or page.css.
  QFile file(QStringLiteral(":/web/page/") + name);
  if (!file.open(QIODevice::ReadOnly)) return failure(404, QStringLiteral("no such page"));
  WebReply reply;
  reply.body = file.readAll();
  // The content type follows the extension, and each of the three names route passes has one of
  // these.
  if (name.endsWith(QLatin1String(".html"))) reply.contentType = "text/html; charset=utf-8";
  if (name.endsWith(QLatin1String(".js"))) reply.contentType = "text/javascript; charset=utf-8";
  if (name.endsWith(QLatin1String(".css"))) reply.contentType = "text/css; charset=utf-8";
  return reply;
}

}  // namespace belvane
