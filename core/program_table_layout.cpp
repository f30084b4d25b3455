#include "core/program_table_layout.h"

#include "core/sqlite_handle.h"

namespace belvane::ProgramTableLayout {
namespace {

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

QByteArray parameter(int index) { return '?' + QByteArray::number(index); }

}  // namespace

const QByteArray& columns() {
  static const QByteArray list = eachColumn(", ", bracketed);
  return list;
}

QByteArray createTable(QByteArrayView table, QByteArrayView leading) {
  static const QByteArray definitions =
      eachColumn(", ", [](int slot) { return bracketed(slot) + " TEXT"; });
  QByteArray text = "CREATE TABLE IF NOT EXISTS " + table.toByteArray() + " (";
  if (!leading.isEmpty()) text += leading.toByteArray() + ", ";
  return text + definitions + ')';
}

QByteArray parameters(int first) {
  return eachColumn(", ", [first](int slot) { return parameter(first + slot); });
}

QByteArray insertRow(QByteArrayView table) {
  return "INSERT INTO " + table.toByteArray() + " (" + columns() + ") VALUES (" + parameters(1) +
         ')';
}

QByteArray matchesItem(int first) {
  return eachColumn(
      " AND ", [first](int slot) { return bracketed(slot) + " IS " + parameter(first + slot); });
}

bool bindItem(sqlite3_stmt* statement, const ProgramItem& item, int first) {
  for (int slot = 0; slot < ProgramItem::kFieldCount; ++slot) {
    if (!sql::bindText(statement, first + slot, item.field(slot))) return false;
  }
  return true;
}

ProgramItem readItem(sqlite3_stmt* statement, int first) {
  ProgramItem item;
  for (int slot = 0; slot < ProgramItem::kFieldCount; ++slot)
    item.field(slot) = sql::columnText(statement, first + slot);
  return item;
}

}  // namespace belvane::ProgramTableLayout
