#pragma once

#include <sqlite3.h>

#include <QByteArray>
#include <QByteArrayView>

#include "core/program_table.h"

namespace belvane {

/// How a ProgramItem lies in an SQLite table: the twelve text columns of
/// `ttry`, in field-slot order. Every statement that names them is built
/// here, so the file format has one owner.
namespace ProgramTableLayout {

/// "[time], [title], ..., [BFSX]".
const QByteArray& columns();

/// "CREATE TABLE IF NOT EXISTS `table` (`leading`, [time] TEXT, ...)"; the
/// leading column definitions are for tables that hold more than an item.
QByteArray createTable(QByteArrayView table, QByteArrayView leading = {});

/// "?`first`, ..., ?`first + 11`": a parameter per column.
QByteArray parameters(int first);

/// "INSERT INTO `table` (columns) VALUES (?1, ..., ?12)", for bindItem(..., 1).
QByteArray insertRow(QByteArrayView table);

/// "[time] IS ?`first` AND ... AND [BFSX] IS ?`first + 11`": the row holds
/// exactly the item bound from `first` on, empty fields included.
QByteArray matchesItem(int first);

/// Binds the item's fields to the parameters `first` ... `first + 11`.
bool bindItem(sqlite3_stmt* statement, const ProgramItem& item, int first = 1);

/// The item in the result columns `first` ... `first + 11`.
ProgramItem readItem(sqlite3_stmt* statement, int first);

}  // namespace ProgramTableLayout

}  // namespace belvane
