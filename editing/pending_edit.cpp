/*
 * Keeps items taken out for editing in a pending_edit table inside the scratch SQLite file, one
 * row per slot holding the source table's absolute path and the item's columns. holdPendingEdit
 * inserts a row in its own transaction and returns the slot; pendingEdits reads every row in slot
 * order. clearPendingEditIn deletes a slot inside a caller's transaction, and releasePendingEdit
 * does the same on a connection of its own. recoverPendingEdit writes each held item back through
 * SaveItemSorted, asking it to release the slot as well, and reports and logs each item it could
 * not put back.
 */
#include "editing/pending_edit.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include "core/program_table_layout.h"
#include "core/sqlite_handle.h"
#include "core/table_storage.h"
#include "editing/sorted_rewrite.h"

Q_DECLARE_LOGGING_CATEGORY(lcRewrite)

namespace belvane {
namespace {

namespace layout = ProgramTableLayout;

// AUTOINCREMENT keeps SQLite from reusing a deleted slot number, so slot order stays oldest first.
bool createSlots(sqlite3* db, const char* schema, QString* error) {
  const QByteArray text = layout::createTable(
      QByteArray(schema) + ".pending_edit", "slot INTEGER PRIMARY KEY AUTOINCREMENT, [path] TEXT");
  return sql::exec(db, text.constData(), error);
}

}  // namespace

std::optional<qint64> holdPendingEdit(const QString& scratchPath, const QString& tablePath,
                                      const ProgramItem& item, QString* error) {
  // A missing scratch file is first created as a program table.
  if (!QFileInfo::exists(scratchPath) && !TableCursor::createProgramTable(scratchPath, error))
    return std::nullopt;
  sql::Database db = sql::open(scratchPath, false, error);
  if (!db) return std::nullopt;
  // Every failure below returns before commit, so no partial row is ever committed.
  sql::Transaction transaction(db.get());
  if (!transaction.active()) {
    if (error) *error = sql::lastError(db.get());
    return std::nullopt;
  }
  if (!createSlots(db.get(), "main", error)) return std::nullopt;
  // Slots made before zones gain the column only for an item that names zones.
  const std::optional<bool> withZones =
      layout::zonesColumnForWriting(db.get(), "main", "pending_edit", !item.zones.isEmpty(), error);
  if (!withZones) return std::nullopt;
  // Parameter 1 is the path; the item's columns bind from parameter 2 on, matching bindItem's
  // start index.
  const QByteArray insertText = "INSERT INTO pending_edit ([path], " + layout::columns(*withZones) +
                                ") VALUES (?1, " + layout::parameters(2, *withZones) + ")";
  sql::Statement insert = sql::prepare(db.get(), insertText.constData(), error);
  // The path is stored absolute, so recovery finds the table whatever the working directory is.
  if (!insert || !sql::bindText(insert.get(), 1, QFileInfo(tablePath).absoluteFilePath()) ||
      !layout::bindItem(insert.get(), item, 2, *withZones))
    return std::nullopt;
  if (sqlite3_step(insert.get()) != SQLITE_DONE) {
    if (error) *error = sql::lastError(db.get());
    return std::nullopt;
  }
  // slot is the INTEGER PRIMARY KEY and therefore the rowid; it is read before the statement is
  // reset and committed.
  const qint64 slot = sqlite3_last_insert_rowid(db.get());
  insert.reset();
  if (!transaction.commit(error)) return std::nullopt;
  return slot;
}

QList<PendingEdit> pendingEdits(const QString& scratchPath) {
  QList<PendingEdit> held;
  // A missing scratch file yields an empty list and is not created.
  if (!QFileInfo(scratchPath).isFile()) return held;
  QString error;
  sql::Database db = sql::open(scratchPath, false, &error);
  if (!db) return held;
  const std::optional<bool> hasZones =
      layout::hasZonesColumn(db.get(), "main", "pending_edit", &error);
  if (!hasZones) return held;
  const QByteArray selectText =
      "SELECT slot, [path], " + layout::selectItem(*hasZones) + " FROM pending_edit ORDER BY slot";
  sql::Statement select = sql::prepare(db.get(), selectText.constData(), &error);
  if (!select) return held;  // no slot was ever used
  while (sqlite3_step(select.get()) == SQLITE_ROW) {
    PendingEdit edit;
    edit.slot = sqlite3_column_int64(select.get(), 0);
    edit.tablePath = sql::columnText(select.get(), 1);
    edit.item = layout::readItem(select.get(), 2);
    held.append(std::move(edit));
  }
  return held;
}

bool clearPendingEditIn(sqlite3* db, const char* schema, qint64 slot, QString* error) {
  // The table is made first, so a DELETE never fails just because no slot was ever held.
  if (!createSlots(db, schema, error)) return false;
  // The schema name lets the caller target the scratch file attached under another name.
  const QByteArray text = QStringLiteral("DELETE FROM %1.pending_edit WHERE slot = ?1")
                              .arg(QLatin1String(schema))
                              .toUtf8();
  sql::Statement remove = sql::prepare(db, text.constData(), error);
  if (!remove || sqlite3_bind_int64(remove.get(), 1, slot) != SQLITE_OK ||
      sqlite3_step(remove.get()) != SQLITE_DONE) {
    if (error) *error = sql::lastError(db);
    return false;
  }
  return true;
}

bool releasePendingEdit(const QString& scratchPath, qint64 slot, QString* error) {
  sql::Database db = sql::open(scratchPath, false, error);
  return db && clearPendingEditIn(db.get(), "main", slot, error);
}

RecoveryReport recoverPendingEdit(const QString& programFolder) {
  RecoveryReport report;
  const QString scratch = joinPath(programFolder, QLatin1String(kScratchTableName));
  // Held items are put back oldest first.
  for (const PendingEdit& edit : pendingEdits(scratch)) {
    SaveOptions options;
    options.releasePendingEdit = edit.slot;
    // The item was still in its table when the program died right after
    // holding it: writing it back then replaces that same row.
    const SaveResult result = SaveItemSorted(edit.tablePath, scratch, edit.item, options);
    if (result.ok()) {
      ++report.restored;
    } else {
      // A failed item keeps its slot, so the next start-up tries it again; the message reads
      // "title (path): error".
      report.problems.append(
          QStringLiteral("%1 (%2): %3").arg(edit.item.title, edit.tablePath, result.error));
      qCWarning(lcRewrite).noquote()
          << "item out for editing not put back:" << report.problems.last();
    }
  }
  return report;
}

}  // namespace belvane
