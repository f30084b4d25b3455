#include "core/program_table_layout.h"

#include "core/sqlite_handle.h"

namespace belvane::ProgramTableLayout {
namespace {

// Zones always take the index after the twelve fields.
constexpr int kZonesOffset = ProgramItem::kFieldCount;

template <class Part>
QByteArray eachColumn(const char* separator, Part part) {
  QByteArray text;
  for (int slot = 0; slot < ProgramItem::kFieldCount; ++slot) {
    if (slot > 0) text += separator;
    text += part(slot);
  }
  return text;
}

// Column names are bracketed: SQLite reads a double-quoted name that is
// not a column as a string, which would hide a missing column.
QByteArray bracketed(int slot) { return '[' + QByteArray(ProgramItem::columnNames()[slot]) + ']'; }

// Numbered parameters let the SQL and bindItem agree on an index without counting placeholders.
QByteArray parameter(int index) { return '?' + QByteArray::number(index); }

const QByteArray& twelveColumns() {
  static const QByteArray list = eachColumn(", ", bracketed);
  return list;
}

}  // namespace

std::optional<bool> hasZonesColumn(sqlite3* db, const char* schema, const char* table,
                                   QString* error) {
  sql::Statement query = sql::prepare(
      db, "SELECT count(*) FROM pragma_table_info(?1, ?2) WHERE name = 'zones' COLLATE NOCASE",
      error);
  // SQLITE_STATIC requires table and schema to stay valid until the statement is stepped, which
  // holds within this call.
  if (!query || sqlite3_bind_text(query.get(), 1, table, -1, SQLITE_STATIC) != SQLITE_OK ||
      sqlite3_bind_text(query.get(), 2, schema, -1, SQLITE_STATIC) != SQLITE_OK ||
      sqlite3_step(query.get()) != SQLITE_ROW) {
    // When the statement could not be prepared, error is not overwritten here.
    if (error && query) *error = sql::lastError(db);
    return std::nullopt;
  }
  return sqlite3_column_int(query.get(), 0) > 0;
}

std::optional<bool> zonesColumnForWriting(sqlite3* db, const char* schema, const char* table,
                                          bool needed, QString* error) {
  const std::optional<bool> has = hasZonesColumn(db, schema, table, error);
  // The table is altered only when the check succeeded, the column is absent and `needed` is set.
  if (!has || *has || !needed) return has;
  // schema and table are spliced in unquoted, so they must be plain identifiers.
  const QByteArray alter =
      "ALTER TABLE " + QByteArray(schema) + '.' + QByteArray(table) + " ADD COLUMN [zones] TEXT";
  if (!sql::exec(db, alter.constData(), error)) return std::nullopt;
  return true;
}

bool anyZoned(const QList<ProgramItem>& items) {
  for (const ProgramItem& item : items)
    if (!item.zones.isEmpty()) return true;
  return false;
}

QByteArray columns(bool withZones) {
  return withZones ? twelveColumns() + ", [zones]" : twelveColumns();
}

QByteArray selectItem(bool tableHasZones) {
  // The '' literal keeps thirteen result columns either way, so readItem can always read zones at
  // first + 12.
  return twelveColumns() + (tableHasZones ? ", [zones]" : ", ''");
}

QByteArray createTable(QByteArrayView table, QByteArrayView leading) {
  // A newly created table always has the zones column.
  static const QByteArray definitions =
      eachColumn(", ", [](int slot) { return bracketed(slot) + " TEXT"; }) + ", [zones] TEXT";
  QByteArray text = "CREATE TABLE IF NOT EXISTS " + table.toByteArray() + " (";
  if (!leading.isEmpty()) text += leading.toByteArray() + ", ";
  return text + definitions + ')';
}

QByteArray parameters(int first, bool withZones) {
  // With first = 1 this gives "?1, ..., ?12", then "?13" when zones are included.
  QByteArray text = eachColumn(", ", [first](int slot) { return parameter(first + slot); });
  if (withZones) text += ", " + parameter(first + kZonesOffset);
  return text;
}

QByteArray insertRow(QByteArrayView table, bool withZones) {
  return "INSERT INTO " + table.toByteArray() + " (" + columns(withZones) + ") VALUES (" +
         parameters(1, withZones) + ')';
}

QByteArray matchesItem(int first, bool tableHasZones) {
  // IFNULL on both sides makes NULL and '' zones compare equal. ?first + 12 is always referenced,
  // so the item must be bound with zones.
  const QByteArray zones = tableHasZones ? "IFNULL([zones], '')" : "''";
  // IS makes a NULL column match a NULL parameter, where = would yield NULL and match nothing.
  return eachColumn(
             " AND ",
             [first](int slot) { return bracketed(slot) + " IS " + parameter(first + slot); }) +
         " AND " + zones + " = IFNULL(" + parameter(first + kZonesOffset) + ", '')";
}

bool bindItem(sqlite3_stmt* statement, const ProgramItem& item, int first, bool withZones) {
  for (int slot = 0; slot < ProgramItem::kFieldCount; ++slot) {
    // Stops at the first bind that fails.
    if (!sql::bindText(statement, first + slot, item.field(slot))) return false;
  }
  return !withZones || sql::bindText(statement, first + kZonesOffset, item.zones);
}

ProgramItem readItem(sqlite3_stmt* statement, int first) {
  ProgramItem item;
  for (int slot = 0; slot < ProgramItem::kFieldCount; ++slot)
    item.field(slot) = sql::columnText(statement, first + slot);
  // Always reads column first + 12, so the query must select with selectItem().
  item.zones = sql::columnText(statement, first + kZonesOffset);
  return item;
}

}  // namespace belvane::ProgramTableLayout
