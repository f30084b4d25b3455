/*
 * Thin helpers over the SQLite C API that return owning handles, turn failures into QString
 * messages and wrap a BEGIN IMMEDIATE transaction that rolls back unless committed.
 */
#include "core/sqlite_handle.h"

#include <utility>

namespace belvane::sql {

QString lastError(sqlite3* db) {
  // A null handle means sqlite3_open_v2 could not even allocate a connection, which SQLite reports
  // as out of memory.
  return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

Database open(const QString& path, bool create, QString* error) {
  sqlite3* raw = nullptr;
  const QByteArray name = path.toUtf8();
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
  const int rc = sqlite3_open_v2(name.constData(), &raw, flags, nullptr);
  // Wrapped before the result is checked, so even a failed open's handle is closed when `db` goes
  // out of scope.
  Database db(raw);
  if (rc != SQLITE_OK) {
    if (error) *error = QStringLiteral("%1: %2").arg(path, lastError(raw));
    return nullptr;
  }
  // A writer holds its lock only for milliseconds; waiting longer would make a bell late.
  sqlite3_busy_timeout(db.get(), 250);
  return db;
}

Statement prepare(sqlite3* db, const char* sql, QString* error) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) {
    if (error) *error = lastError(db);
    // Finalizing a null statement does nothing, so this covers failures with and without a partly
    // made statement.
    sqlite3_finalize(raw);
    return nullptr;
  }
  return Statement(raw);
}

bool exec(sqlite3* db, const char* sql, QString* error) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    if (error) *error = message ? QString::fromUtf8(message) : lastError(db);
    sqlite3_free(message);
    return false;
  }
  return true;
}

bool bindText(sqlite3_stmt* statement, int index, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  // SQLITE_TRANSIENT makes SQLite copy the bytes, since `utf8` is freed when this function
  // returns.
  return sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()),
                           SQLITE_TRANSIENT) == SQLITE_OK;
}

QString columnText(sqlite3_stmt* statement, int column) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
  if (!text) return {};
  // The byte count is taken after sqlite3_column_text so it measures the UTF-8 form; a NULL column
  // gives an empty string.
  return QString::fromUtf8(text, sqlite3_column_bytes(statement, column));
}

Transaction::Transaction(sqlite3* db) : m_db(db) {
  // If BEGIN fails, m_db is cleared so the object is inactive: the destructor issues no ROLLBACK
  // and commit() reports no open transaction.
  if (!exec(m_db, "BEGIN IMMEDIATE", nullptr)) m_db = nullptr;
}

Transaction::Transaction(Transaction&& other) noexcept : m_db(std::exchange(other.m_db, nullptr)) {}

Transaction::~Transaction() {
  if (m_db) exec(m_db, "ROLLBACK", nullptr);
}

bool Transaction::commit(QString* error) {
  if (!m_db) {
    if (error) *error = QStringLiteral("no transaction is open");
    return false;
  }
  if (!exec(m_db, "COMMIT", error)) return false;
  // A failed COMMIT keeps m_db, so the destructor still rolls back.
  m_db = nullptr;
  return true;
}

}  // namespace belvane::sql
