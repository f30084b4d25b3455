#pragma once

#include <sqlite3.h>

#include <QString>
#include <memory>

namespace belvane::sql {

struct DatabaseCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalizer {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

/// Opens an existing database file, or creates one when `create` is set.
/// On failure returns null and fills `error`.
Database open(const QString& path, bool create, QString* error);

/// Prepares one statement; null and `error` filled on failure.
Statement prepare(sqlite3* db, const char* sql, QString* error);

bool exec(sqlite3* db, const char* sql, QString* error);

/// Binds a text, keeping its UTF-8 bytes alive for the statement.
bool bindText(sqlite3_stmt* statement, int index, const QString& text);

QString columnText(sqlite3_stmt* statement, int column);

QString lastError(sqlite3* db);

/// A transaction that rolls back unless commit() succeeded.
class Transaction {
 public:
  explicit Transaction(sqlite3* db);
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();
  bool active() const { return m_db != nullptr; }
  [[nodiscard]] bool commit(QString* error);

 private:
  sqlite3* m_db;
};

}  // namespace belvane::sql
