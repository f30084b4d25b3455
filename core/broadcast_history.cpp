/*
 * Stores and reads the broadcast's event log in an SQLite file in the program folder. kKindNames
 * is the one table that maps each kind to the text stored in the kind column and written to CSV,
 * and it is used in both directions. The writing constructor creates the schema and prunes old
 * days, while readOnly opens an existing file without changing it. add inserts one row under
 * SQLite's autocommit, events reads a day range back in insertion order, and historyCsv formats a
 * list for export.
 */
#include "core/broadcast_history.h"

#include <QFileInfo>

#include "core/program_table.h"

namespace belvane {
namespace {

struct KindName {
  HistoryEvent::Kind kind;
  const char* name;
};
constexpr KindName kKindNames[] = {
    {HistoryEvent::Kind::ProgramStarted, "program started"},
    {HistoryEvent::Kind::ProgramEnded, "program ended"},
    {HistoryEvent::Kind::ItemStarted, "item started"},
    {HistoryEvent::Kind::ItemEnded, "item ended"},
    {HistoryEvent::Kind::ItemSkipped, "item skipped"},
    {HistoryEvent::Kind::ItemFailed, "item failed"},
    {HistoryEvent::Kind::Ring, "rung by hand"},
    {HistoryEvent::Kind::Stop, "stopped by hand"},
    {HistoryEvent::Kind::AlarmStarted, "alarm started"},
    {HistoryEvent::Kind::AlarmStopped, "alarm stopped"},
    {HistoryEvent::Kind::DefaultOutput, "played on the default output"},
    {HistoryEvent::Kind::DayOff, "no broadcast today"},
};

// Milliseconds are stored, and events() parses with this same format. A change here would bring
// older rows back with an invalid time.
constexpr const char* kMomentFormat = "yyyy-MM-ddTHH:mm:ss.zzz";

QString csvField(const QString& text) {
  // Text is quoted only when needed: a,"b" becomes "a,""b""" while plain text stays bare.
  if (!text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char(',')) &&
      !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
    return text;
  QString quoted = text;
  quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
  return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace

QString historyKindName(HistoryEvent::Kind kind) {
  // A linear search is enough for twelve kinds; a kind not in the table gives an empty name.
  for (const KindName& entry : kKindNames) {
    if (entry.kind == kind) return QLatin1String(entry.name);
  }
  return {};
}

std::optional<HistoryEvent::Kind> historyKindFromName(const QString& name) {
  for (const KindName& entry : kKindNames) {
    if (name == QLatin1String(entry.name)) return entry.kind;
  }
  return std::nullopt;
}

BroadcastHistory::BroadcastHistory(const QString& programFolder, QDate today, QString* error) {
  QString why;
  sql::Database db = sql::open(joinPath(programFolder, QLatin1String(kFileName)), true, &why);
  // Write-ahead logging: a writer killed mid-commit leaves the committed rows
  // whole; NORMAL syncs at checkpoints, enough against a killed process.
  if (!db || !sql::exec(db.get(), "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", &why) ||
      !sql::exec(db.get(),
                 "CREATE TABLE IF NOT EXISTS events (id INTEGER PRIMARY KEY, day TEXT NOT NULL, "
                 "at TEXT NOT NULL, kind TEXT NOT NULL, title TEXT NOT NULL, file TEXT NOT NULL, "
                 "detail TEXT NOT NULL); CREATE INDEX IF NOT EXISTS events_day ON events(day);",
                 &why)) {
    if (error) *error = why;
    return;
  }
  // Day values are ISO dates, which sort as text in date order, so "<" drops every day more than
  // kKeepDays before today. A failure to prepare or step only skips the pruning; the history still
  // opens.
  const sql::Statement prune = sql::prepare(db.get(), "DELETE FROM events WHERE day < ?1", &why);
  if (prune) {
    sql::bindText(prune.get(), 1, today.addDays(-kKeepDays).toString(Qt::ISODate));
    sqlite3_step(prune.get());
  }
  m_db = std::move(db);
}

BroadcastHistory BroadcastHistory::readOnly(const QString& programFolder, QString* error) {
  BroadcastHistory history;
  const QString path = joinPath(programFolder, QLatin1String(kFileName));
  // The file is checked first because a read-only open never creates it. A missing history is then
  // reported in words instead of as an SQLite error.
  if (!QFileInfo::exists(path)) {
    if (error) *error = QStringLiteral("%1 holds no broadcast history yet").arg(programFolder);
    return history;
  }
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(path.toUtf8().constData(), &raw,
                                 SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  // The handle is wrapped before the result is checked. SQLite may return a handle even when
  // opening fails, and that handle is needed for the error message and must be closed.
  sql::Database db(raw);
  if (rc != SQLITE_OK) {
    if (error) *error = sql::lastError(raw);
    return history;
  }
  // Reads wait up to 250 ms for a writer's lock instead of failing at once.
  sqlite3_busy_timeout(db.get(), 250);
  history.m_db = std::move(db);
  return history;
}

bool BroadcastHistory::add(const HistoryEvent& event, QString* error) {
  if (!m_db) return false;
  QString why;
  const sql::Statement insert = sql::prepare(
      m_db.get(),
      "INSERT INTO events (day, at, kind, title, file, detail) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      &why);
  if (!insert) {
    if (error) *error = why;
    return false;
  }
  // The separate day column is what the index and the range query use; at keeps the full moment.
  sql::bindText(insert.get(), 1, event.at.date().toString(Qt::ISODate));
  sql::bindText(insert.get(), 2, event.at.toString(QLatin1String(kMomentFormat)));
  sql::bindText(insert.get(), 3, historyKindName(event.kind));
  sql::bindText(insert.get(), 4, event.title);
  sql::bindText(insert.get(), 5, event.file);
  sql::bindText(insert.get(), 6, event.detail);
  // No explicit transaction is open, so this step commits the row by itself.
  if (sqlite3_step(insert.get()) != SQLITE_DONE) {
    if (error) *error = sql::lastError(m_db.get());
    return false;
  }
  return true;
}

QList<HistoryEvent> BroadcastHistory::events(QDate from, QDate to, QString* error) const {
  QList<HistoryEvent> found;
  if (!m_db) return found;
  QString why;
  // BETWEEN on ISO text includes both ends, and ORDER BY id gives insertion order.
  const sql::Statement select = sql::prepare(
      m_db.get(),
      "SELECT at, kind, title, file, detail FROM events WHERE day BETWEEN ?1 AND ?2 ORDER BY id",
      &why);
  if (!select) {
    if (error) *error = why;
    return found;
  }
  sql::bindText(select.get(), 1, from.toString(Qt::ISODate));
  sql::bindText(select.get(), 2, to.toString(Qt::ISODate));
  int rc;
  while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
    const std::optional<HistoryEvent::Kind> kind =
        historyKindFromName(sql::columnText(select.get(), 1));
    // Rows whose kind text is not in the table are skipped rather than failing the read.
    if (!kind) continue;
    HistoryEvent event;
    event.at =
        QDateTime::fromString(sql::columnText(select.get(), 0), QLatin1String(kMomentFormat));
    event.kind = *kind;
    event.title = sql::columnText(select.get(), 2);
    event.file = sql::columnText(select.get(), 3);
    event.detail = sql::columnText(select.get(), 4);
    found.append(event);
  }
  // On a step error the rows read so far are still returned, with error filled.
  if (rc != SQLITE_DONE && error) *error = sql::lastError(m_db.get());
  return found;
}

QByteArray historyCsv(const QList<HistoryEvent>& events) {
  QString csv = QStringLiteral("date,time,event,title,file,detail\r\n");
  for (const HistoryEvent& event : events) {
    // Times are exported to the second; the stored milliseconds are dropped.
    const QStringList fields{event.at.date().toString(Qt::ISODate),
                             event.at.time().toString(QStringLiteral("HH:mm:ss")),
                             historyKindName(event.kind),
                             event.title,
                             event.file,
                             event.detail};
    QStringList quoted;
    for (const QString& field : fields) quoted << csvField(field);
    csv += quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n");
  }
  return csv.toUtf8();
}

}  // namespace belvane
