/*
 * Merges one program item into a program table in start-time order. The new row list is built in a
 * scratch table attached to the target database, then moved back, all inside one transaction.
 * SaveItemSorted may first read the table to ask about replacing a row with the same start. It
 * then calls begin(), which loads the target's rows, and feeds AddTempRow and CopyRowToTemp in
 * merged order before commit(). The first insert failure is kept in m_error; after it, later
 * inserts and commit() fail.
 */
#include "editing/sorted_rewrite.h"

#include <QFileInfo>
#include <QLoggingCategory>

#include "core/program_table_layout.h"
#include "core/table_storage.h"
#include "editing/pending_edit.h"

Q_LOGGING_CATEGORY(lcRewrite, "belvane.editing")

namespace belvane {

namespace layout = ProgramTableLayout;

std::optional<QTime> startOf(const ProgramItem& item) { return parseTimeOfDay(item.time); }

int countSameStartTime(const QList<ProgramItem>& rows, QTime start) {
  int count = 0;
  for (const ProgramItem& row : rows) {
    const std::optional<QTime> rowStart = startOf(row);
    // secsTo ignores milliseconds, so times that agree to the second count as the same start.
    if (rowStart && rowStart->secsTo(start) == 0) ++count;
  }
  return count;
}

SortedRewrite::~SortedRewrite() {
  // The transaction rolls back before the connection closes.
  m_insert.reset();
  m_transaction.reset();
}

bool SortedRewrite::begin(const QString& targetPath, const QString& scratchPath, QString* error) {
  if (!QFileInfo(targetPath).isFile()) {
    if (error) *error = QStringLiteral("%1: no such table file").arg(targetPath);
    return false;
  }
  // An existing scratch file is reused as it is; its table is made ready and emptied below.
  if (!QFileInfo::exists(scratchPath) && !TableCursor::createProgramTable(scratchPath, error))
    return false;
  m_db = sql::open(targetPath, false, error);
  if (!m_db) return false;
  // Once attached, both files are one database to SQLite, so a single transaction covers the
  // writes to both.
  sql::Statement attach = sql::prepare(m_db.get(), "ATTACH DATABASE ?1 AS scratch", error);
  if (!attach || !sql::bindText(attach.get(), 1, scratchPath) ||
      sqlite3_step(attach.get()) != SQLITE_DONE) {
    if (error)
      *error = QStringLiteral("cannot open %1: %2").arg(scratchPath, sql::lastError(m_db.get()));
    return false;
  }
  attach.reset();
  // Both files are locked from here on: what is read is what gets rewritten.
  m_transaction.emplace(m_db.get());
  if (!m_transaction->active()) {
    if (error)
      *error = QStringLiteral("%1 is busy: %2").arg(targetPath, sql::lastError(m_db.get()));
    return false;
  }
  // The scratch table always carries zones (one made before zones gains
  // them), so that commit() takes from it whichever columns the target has.
  if (!sql::exec(m_db.get(), layout::createTable("scratch.ttry").constData(), error) ||
      !layout::zonesColumnForWriting(m_db.get(), "scratch", "ttry", true, error) ||
      !sql::exec(m_db.get(), "DELETE FROM scratch.ttry", error)) {
    return false;
  }
  // nullopt means the lookup failed; otherwise the value tells whether the target has the zones
  // column.
  const std::optional<bool> targetHasZones =
      layout::hasZonesColumn(m_db.get(), "main", "ttry", error);
  if (!targetHasZones) return false;
  const QByteArray selectText =
      "SELECT " + layout::selectItem(*targetHasZones) + " FROM main.ttry ORDER BY rowid";
  sql::Statement select = sql::prepare(m_db.get(), selectText.constData(), error);
  if (!select) return false;
  int rc;
  while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
    m_targetRows.append(layout::readItem(select.get(), 0));
  }
  if (rc != SQLITE_DONE) {
    if (error)
      *error = QStringLiteral("cannot read %1: %2").arg(targetPath, sql::lastError(m_db.get()));
    return false;
  }
  // The insert always binds zones, which the scratch table was given above.
  m_insert = sql::prepare(m_db.get(), layout::insertRow("scratch.ttry", true).constData(), error);
  return bool(m_insert);
}

bool SortedRewrite::insertScratch(const ProgramItem& item) {
  if (!m_insert || !m_error.isEmpty()) return false;
  // Reset before each use, so one prepared statement serves every row.
  sqlite3_reset(m_insert.get());
  if (!layout::bindItem(m_insert.get(), item, 1, true) ||
      sqlite3_step(m_insert.get()) != SQLITE_DONE) {
    m_error = QStringLiteral("cannot write the scratch table: %1").arg(sql::lastError(m_db.get()));
    return false;
  }
  ++m_scratchRows;
  // Once any row carries zones, commit() asks for a zones column in the target.
  m_scratchZoned = m_scratchZoned || !item.zones.isEmpty();
  return true;
}

bool SortedRewrite::AddTempRow(const ProgramItem& item) {
  // Numbers travel as plain decimal text, whatever the boxes held.
  ProgramItem row = item;
  // Text that yields no number is stored as "0".
  row.long_ = QString::number(leadingInt32(item.long_).value_or(0));
  for (QString* small : {&row.off, &row.FileOrDir, &row.WaitToEnd, &row.BFSX})
    *small = QString::number(leadingInt16(*small).value_or(0));
  return insertScratch(row);
}

bool SortedRewrite::CopyRowToTemp(int index) {
  // An index outside the rows read at begin() is refused without setting m_error.
  if (index < 0 || index >= m_targetRows.size()) return false;
  return insertScratch(m_targetRows[index]);
}

bool SortedRewrite::commit(QString* error) {
  auto failed = [&](const QString& why) {
    if (error) *error = why;
    qCWarning(lcRewrite).noquote() << why;
    return false;
  };
  if (!m_transaction || !m_transaction->active()) return failed(QStringLiteral("no rewrite begun"));
  if (!m_error.isEmpty()) return failed(m_error);
  m_insert.reset();
  QString why;
  const std::optional<bool> targetHasZones =
      layout::zonesColumnForWriting(m_db.get(), "main", "ttry", m_scratchZoned, &why);
  if (!targetHasZones) return failed(QStringLiteral("cannot rewrite the table: %1").arg(why));
  const QByteArray columns = layout::columns(*targetHasZones);
  // The delete and refill run inside the open transaction, so a reader sees the old rows or the
  // new ones and not an empty table. Only the target's own columns are named, so zones are copied
  // only when the target holds them.
  const QByteArray moveText = "DELETE FROM main.ttry; INSERT INTO main.ttry (" + columns +
                              ") SELECT " + columns + " FROM scratch.ttry ORDER BY rowid;";
  if (!sql::exec(m_db.get(), moveText.constData(), &why)) {
    return failed(QStringLiteral("cannot rewrite the table: %1").arg(why));
  }
  sql::Statement count = sql::prepare(m_db.get(), "SELECT count(*) FROM main.ttry", &why);
  // The target must now hold exactly the rows inserted: for example, 12 copied rows plus the new
  // item give 13.
  if (!count || sqlite3_step(count.get()) != SQLITE_ROW ||
      sqlite3_column_int(count.get(), 0) != m_scratchRows) {
    return failed(QStringLiteral("the rewritten table does not hold the merged rows"));
  }
  count.reset();
  // Cleared in the scratch database on the same connection, so the release belongs to this same
  // commit.
  if (m_releasePending && !clearPendingEditIn(m_db.get(), "scratch", *m_releasePending, &why))
    return failed(QStringLiteral("cannot release the item out for editing: %1").arg(why));
  if (!m_transaction->commit(&why)) return failed(QStringLiteral("cannot commit: %1").arg(why));
  // Reset after the commit, so the destructor has nothing left to roll back.
  m_transaction.reset();
  return true;
}

SaveResult SaveItemSorted(const QString& targetPath, const QString& scratchPath,
                          const ProgramItem& item, const SaveOptions& options) {
  SaveResult result;
  const std::optional<QTime> start = startOf(item);
  // An item without a readable start time cannot match any row, so no question is asked.
  if (options.confirmReplace && start) {
    const std::optional<QList<ProgramItem>> rows = TableCursor::readRows(targetPath, &result.error);
    if (!rows) return result;
    // Declined returns before begin(), so the table is left untouched and no lock was taken.
    if (countSameStartTime(*rows, *start) > 0 && !options.confirmReplace()) {
      result.outcome = SaveResult::Declined;
      return result;
    }
  }

  SortedRewrite rewrite;
  if (!rewrite.begin(targetPath, scratchPath, &result.error)) {
    qCWarning(lcRewrite).noquote() << "rewrite not begun:" << result.error;
    return result;
  }
  if (options.releasePendingEdit) rewrite.releasePendingEdit(*options.releasePendingEdit);
  // Rows without a readable time keep their places; an item without one goes last.
  bool inserted = false;
  const QList<ProgramItem>& rows = rewrite.targetRows();
  for (int index = 0; index < rows.size(); ++index) {
    const std::optional<QTime> rowStart = startOf(rows[index]);
    // order -1 copies the row before the item, 1 puts the item ahead of the row, and 0 means the
    // same start. For example, rows at 08:00, 09:00 and 10:00 with an item at 09:00: 08:00 is
    // copied, 09:00 is replaced, 10:00 follows. With no item time, every row gives -1 and the item
    // goes last.
    const int order =
        (!start || !rowStart) ? -1 : (*rowStart < *start ? -1 : (*rowStart > *start ? 1 : 0));
    if (order < 0) {
      rewrite.CopyRowToTemp(index);
    } else if (order > 0) {
      if (!inserted) {
        rewrite.AddTempRow(item);
        inserted = true;
      }
      rewrite.CopyRowToTemp(index);
    } else if (!inserted) {
      rewrite.AddTempRow(item);  // takes the place of the row with its start time
      inserted = true;
    }
  }
  // Reached when every row started earlier or had no readable time.
  if (!inserted) rewrite.AddTempRow(item);
  // Insert results are not checked in the loop: a failed insert stays in m_error and makes
  // commit() fail.
  if (rewrite.commit(&result.error)) result.outcome = SaveResult::Saved;
  return result;
}

}  // namespace belvane
