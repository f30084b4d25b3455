#pragma once

#include <sqlite3.h>

#include <QList>
#include <QString>
#include <optional>

#include "core/program_table.h"

namespace belvane {

/// An item taken out of its table for editing, with the table it came from.
/// It is held in the scratch table's file until OK or Cancel writes it back,
/// so that a program that ends or dies meanwhile does not lose it.
struct PendingEdit {
  qint64 slot = 0;
  QString tablePath;
  ProgramItem item;
};

/// Keeps `item` of `tablePath` in the scratch file; the slot number, or
/// nullopt with `error` filled. Written before the row leaves its table.
std::optional<qint64> holdPendingEdit(const QString& scratchPath, const QString& tablePath,
                                      const ProgramItem& item, QString* error);
/// Every item held, oldest first; empty when none or the file is unreadable.
QList<PendingEdit> pendingEdits(const QString& scratchPath);
/// Empties `slot` on its own, for an item that never left its table.
bool releasePendingEdit(const QString& scratchPath, qint64 slot, QString* error);
/// Empties `slot` inside the caller's open transaction on `db`, where the
/// scratch file is the database `schema`.
bool clearPendingEditIn(sqlite3* db, const char* schema, qint64 slot, QString* error);

struct RecoveryReport {
  int restored = 0;
  /// Items that could not go back (their table is gone); they stay held.
  QStringList problems;
};

/// Puts every held item back into its table at its place by start time, as
/// Cancel would. Run at start-up, before the scheduler reads any table.
RecoveryReport recoverPendingEdit(const QString& programFolder);

}  // namespace belvane
