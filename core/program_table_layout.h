#pragma once

#include <sqlite3.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <optional>

#include "core/program_table.h"

namespace belvane {

/// How a ProgramItem lies in an SQLite table: the twelve text columns of
/// `ttry`, in field-slot order, and the optional `zones` column after them,
/// which tables written before zones lack. Every statement that names them
/// is built here, so the file format has one owner.
///
/// Readers ask hasZonesColumn() and select with selectItem(); writers ask
/// zonesColumnForWriting() inside their transaction and use the answer for
/// columns(), insertRow() and bindItem(). A table gains the column only
/// when an item with zones is written into it.
namespace ProgramTableLayout {

/// Whether the table `schema`.`table` has the zones column (false when
/// there is no such table); nullopt, with `error`, when its columns cannot
/// be read. Only reads.
std::optional<bool> hasZonesColumn(sqlite3* db, const char* schema, const char* table,
                                   QString* error = nullptr);

/// For a writer, inside its transaction: adds the zones column to
/// `schema`.`table` when `needed` and missing. Whether the table has the
/// column afterwards; nullopt, with `error`, on failure.
std::optional<bool> zonesColumnForWriting(sqlite3* db, const char* schema, const char* table,
                                          bool needed, QString* error = nullptr);

/// True when an item of `items` names zones.
bool anyZoned(const QList<ProgramItem>& items);

/// "[time], [title], ..., [BFSX]", then ", [zones]" when `withZones`.
QByteArray columns(bool withZones);

/// The thirteen result columns readItem() takes: the twelve, then the
/// zones, or '' for a table without the column.
QByteArray selectItem(bool tableHasZones);

/// "CREATE TABLE IF NOT EXISTS `table` (`leading`, [time] TEXT, ...,
/// [zones] TEXT)"; the leading column definitions are for tables that hold
/// more than an item.
QByteArray createTable(QByteArrayView table, QByteArrayView leading = {});

/// "?`first`, ..., ?`first + 11`", and ?`first + 12` when `withZones`: a
/// parameter per column.
QByteArray parameters(int first, bool withZones);

/// "INSERT INTO `table` (columns) VALUES (?1, ...)", for bindItem(..., 1, withZones).
QByteArray insertRow(QByteArrayView table, bool withZones);

/// "[time] IS ?`first` AND ... AND [BFSX] IS ?`first + 11` AND" the zones
/// equal ?`first + 12`: the row holds exactly the item bound from `first`
/// on (with bindItem(..., true)), empty fields included. NULL and empty
/// zones are alike, and a table without the column holds empty zones.
QByteArray matchesItem(int first, bool tableHasZones);

/// Binds the item's fields to the parameters `first` ... `first + 11`, and
/// its zones to `first + 12` when `withZones`.
bool bindItem(sqlite3_stmt* statement, const ProgramItem& item, int first, bool withZones);

/// The item in the result columns `first` ... `first + 12` (see selectItem()).
ProgramItem readItem(sqlite3_stmt* statement, int first);

}  // namespace ProgramTableLayout

}  // namespace belvane
