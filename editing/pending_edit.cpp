#include "editing/pending_edit.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include "core/sqlite_handle.h"
#include "core/table_storage.h"
#include "editing/sorted_rewrite.h"

Q_DECLARE_LOGGING_CATEGORY(lcRewrite)

namespace belvane {
namespace {

constexpr const char* kCreateSlots =
    "CREATE TABLE IF NOT EXISTS %1.pending_edit (slot INTEGER PRIMARY KEY AUTOINCREMENT, "
    "[path] TEXT, [time] TEXT, [title] TEXT, [long] TEXT, [off] TEXT, [file1] TEXT, "
    "[file2] TEXT, [file3] TEXT, [file4] TEXT, [dir] TEXT, [FileOrDir] TEXT, "
    "[WaitToEnd] TEXT, [BFSX] TEXT)";

bool createSlots(sqlite3* db, const char* schema, QString* error) {
  const QByteArray text = QString::fromLatin1(kCreateSlots).arg(QLatin1String(schema)).toUtf8();
  return sql::exec(db, text.constData(), error);
}

}  // namespace

std::optional<qint64> holdPendingEdit(const QString& scratchPath, const QString& tablePath,
                                      const ProgramItem& item, QString* error) {
  if (!QFileInfo::exists(scratchPath) && !TableCursor::createProgramTable(scratchPath, error))
    return std::nullopt;
  sql::Database db = sql::open(scratchPath, false, error);
  if (!db || !createSlots(db.get(), "main", error)) return std::nullopt;
  sql::Statement insert = sql::prepare(
      db.get(),
      "INSERT INTO pending_edit ([path], [time], [title], [long], [off], [file1], [file2], "
      "[file3], [file4], [dir], [FileOrDir], [WaitToEnd], [BFSX]) VALUES (?1, ?2, ?3, ?4, ?5, "
      "?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
      error);
  if (!insert || !sql::bindText(insert.get(), 1, QFileInfo(tablePath).absoluteFilePath()))
    return std::nullopt;
  for (int slot = 0; slot < ProgramItem::kFieldCount; ++slot)
    sql::bindText(insert.get(), slot + 2, item.field(slot));
  if (sqlite3_step(insert.get()) != SQLITE_DONE) {
    if (error) *error = sql::lastError(db.get());
    return std::nullopt;
  }
  return sqlite3_last_insert_rowid(db.get());
}

QList<PendingEdit> pendingEdits(const QString& scratchPath) {
  QList<PendingEdit> held;
  if (!QFileInfo(scratchPath).isFile()) return held;
  QString error;
  sql::Database db = sql::open(scratchPath, false, &error);
  if (!db) return held;
  sql::Statement select = sql::prepare(
      db.get(),
      "SELECT slot, [path], [time], [title], [long], [off], [file1], [file2], [file3], [file4], "
      "[dir], [FileOrDir], [WaitToEnd], [BFSX] FROM pending_edit ORDER BY slot",
      &error);
  if (!select) return held;  // no slot was ever used
  while (sqlite3_step(select.get()) == SQLITE_ROW) {
    PendingEdit edit;
    edit.slot = sqlite3_column_int64(select.get(), 0);
    edit.tablePath = sql::columnText(select.get(), 1);
    for (int slot = 0; slot < ProgramItem::kFieldCount; ++slot)
      edit.item.field(slot) = sql::columnText(select.get(), slot + 2);
    held.append(std::move(edit));
  }
  return held;
}

bool clearPendingEditIn(sqlite3* db, const char* schema, qint64 slot, QString* error) {
  if (!createSlots(db, schema, error)) return false;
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
  for (const PendingEdit& edit : pendingEdits(scratch)) {
    SaveOptions options;
    options.releasePendingEdit = edit.slot;
    // The item was still in its table when the program died right after
    // holding it: writing it back then replaces that same row.
    const SaveResult result = SaveItemSorted(edit.tablePath, scratch, edit.item, options);
    if (result.ok()) {
      ++report.restored;
    } else {
      report.problems.append(
          QStringLiteral("%1 (%2): %3").arg(edit.item.title, edit.tablePath, result.error));
      qCWarning(lcRewrite).noquote()
          << "item out for editing not put back:" << report.problems.last();
    }
  }
  return report;
}

}  // namespace belvane
