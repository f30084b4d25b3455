/*
 * Keeps the `ttry` rows of one program table file as an in-memory snapshot behind a cursor, and
 * writes each change straight to the file. It opens a fresh SQLite connection for every operation
 * instead of holding one. Refresh reads every row with its rowid in rowid order. Every move,
 * AddNew, refresh and close first stores any row being appended through storePending, which
 * inserts it in its own transaction and only then adds it to the snapshot. Delete removes the
 * current row only when the file still holds that same item under that rowid. The free functions
 * replace a table file by a vacuumed copy renamed over it, and sweep away copies that interrupted
 * saves left behind.
 */
#include "core/table_storage.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/program_table_layout.h"
#include "core/sqlite_handle.h"

// Warnings from fail() and replaceTableFile, and notes from removeOrphanedTableCopies, are logged
// under this category.
Q_LOGGING_CATEGORY(lcStorage, "belvane.storage")

namespace belvane {
namespace {

namespace layout = ProgramTableLayout;

// Each variant is built once, on first use, and kept for the life of the process, so the returned
// reference stays valid. Column 0 is the rowid, so the item's columns start at 1, which is where
// refresh tells readItem to begin.
const QByteArray& selectRows(bool tableHasZones) {
  static const QByteArray withZones =
      "SELECT rowid, " + layout::selectItem(true) + " FROM ttry ORDER BY rowid";
  static const QByteArray withoutZones =
      "SELECT rowid, " + layout::selectItem(false) + " FROM ttry ORDER BY rowid";
  return tableHasZones ? withZones : withoutZones;
}

// The row must still be the one that was read: after the file was replaced
// the same rowid may name another item.
QByteArray deleteRow(bool tableHasZones) {
  // Parameter 1 is the rowid, and matchesItem numbers the item's values from parameter 2 on, which
  // is the order Delete binds them in.
  return "DELETE FROM ttry WHERE rowid = ?1 AND " + layout::matchesItem(2, tableHasZones);
}

// Inside the caller's transaction: the zones column is added only for rows
// that name zones, so that tables of folders without zones keep their shape.
bool insertRows(sqlite3* db, const QList<ProgramItem>& rows, QList<qint64>* rowIds,
                QString* error) {
  // The answer depends on whether any row in `rows` names zones. An empty result ends the insert
  // as failed.
  const std::optional<bool> withZones =
      layout::zonesColumnForWriting(db, "main", "ttry", layout::anyZoned(rows), error);
  if (!withZones) return false;
  // One prepared statement serves every row; it is reset before each step so that it can run
  // again.
  sql::Statement insert =
      sql::prepare(db, layout::insertRow("ttry", *withZones).constData(), error);
  if (!insert) return false;
  for (const ProgramItem& row : rows) {
    sqlite3_reset(insert.get());
    if (!layout::bindItem(insert.get(), row, 1, *withZones) ||
        sqlite3_step(insert.get()) != SQLITE_DONE) {
      // The first failing row abandons the whole call. Rows inserted earlier in this call exist
      // only in the caller's transaction, which is then not committed.
      if (error) *error = sql::lastError(db);
      return false;
    }
    // Ids are collected in the order of `rows`; storePending passes one row and takes the first
    // id.
    if (rowIds) rowIds->append(sqlite3_last_insert_rowid(db));
  }
  return true;
}

// Opens only a file that exists: SQLite would otherwise make an empty one.
sql::Database openExisting(const QString& path, QString* error) {
  // Checking first means a missing file is reported as missing instead of opening as an empty
  // database.
  if (!QFileInfo(path).isFile()) {
    if (error) *error = QStringLiteral("%1: no such table file").arg(path);
    return nullptr;
  }
  // Existing tables are opened with false; createProgramTable passes true when it makes its new
  // file.
  return sql::open(path, false, error);
}

// Opens `path` with `flags` and fsyncs it. Files are opened with O_RDONLY; the table's folder is
// opened with O_DIRECTORY so that a rename in it reaches the disk. The result is false when either
// the open or the fsync fails. O_CLOEXEC keeps the descriptor out of child processes.
bool syncPath(const QString& path, int flags) {
  const QByteArray name = QFile::encodeName(path);
  const int fd = ::open(name.constData(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

// Only the name changes; the snapshot, the position and a row being added stay as they were until
// the next refresh.
void TableCursor::setDatabaseName(const QString& path) { m_path = path; }

// Records and logs the message and returns false, so callers can write `return fail(...)`.
bool TableCursor::fail(const QString& message) {
  m_error = message;
  qCWarning(lcStorage).noquote() << message;
  return false;
}

// When nothing is being added, this returns true. The snapshot and m_adding change only after the
// commit succeeds. After a failure the row stays pending and is tried again at the next move,
// AddNew, refresh or close.
bool TableCursor::storePending() {
  if (!m_adding) return true;
  QString error;
  sql::Database db = openExisting(m_path, &error);
  if (!db) return fail(QStringLiteral("cannot store the new row: %1").arg(error));
  sql::Transaction transaction(db.get());
  QList<qint64> rowIds;
  if (!transaction.active() || !insertRows(db.get(), {m_pending}, &rowIds, &error) ||
      !transaction.commit(&error)) {
    // The transaction or the commit can fail without filling `error`; the connection's last error
    // is used then.
    if (error.isEmpty()) error = sql::lastError(db.get());
    return fail(QStringLiteral("cannot store the new row in %1: %2").arg(m_path, error));
  }
  m_rows.append(m_pending);
  // Exactly one row was inserted, so rowIds holds exactly one id.
  m_rowIds.append(rowIds.first());
  m_adding = false;
  m_pending = {};
  return true;
}

// The result of storing is kept and returned at the end, so a failed store makes refresh return
// false even when the re-read succeeds.
bool TableCursor::refresh() {
  const bool stored = storePending();
  m_rows.clear();
  m_rowIds.clear();
  m_pos = -1;
  m_justDeleted = false;
  // Set before anything is read, so isOpen() is true even after a refresh whose read failed.
  m_open = true;
  QString error;
  sql::Database db = openExisting(m_path, &error);
  if (!db) return fail(error);
  const std::optional<bool> hasZones = layout::hasZonesColumn(db.get(), "main", "ttry", &error);
  // An empty hasZones means the column check failed; no statement is made, and the message comes
  // from `error`.
  sql::Statement select =
      hasZones ? sql::prepare(db.get(), selectRows(*hasZones).constData(), &error) : nullptr;
  if (!select) return fail(QStringLiteral("%1 is not a program table: %2").arg(m_path, error));
  int rc;
  while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
    m_rowIds.append(sqlite3_column_int64(select.get(), 0));
    m_rows.append(layout::readItem(select.get(), 1));
  }
  // Any result other than SQLITE_DONE is an error. Both lists are cleared together so that rows
  // and rowids never differ in length.
  if (rc != SQLITE_DONE) {
    const QString message = sql::lastError(db.get());
    m_rows.clear();
    m_rowIds.clear();
    return fail(QStringLiteral("cannot read %1: %2").arg(m_path, message));
  }
  // With three rows, row 0 becomes current; with none, the cursor is at -1 and both EOF and BOF
  // are true.
  m_pos = m_rows.isEmpty() ? -1 : 0;
  m_error.clear();
  return stored;
}

bool TableCursor::close() {
  const bool stored = storePending();
  m_open = false;
  return stored;
}

// True past the last row; always true for an empty snapshot.
bool TableCursor::isEOF() const { return m_rows.isEmpty() || m_pos >= m_rows.size(); }

// True before the first row; always true for an empty snapshot.
bool TableCursor::isBOF() const { return m_rows.isEmpty() || m_pos < 0; }

int TableCursor::position() const {
  // Right after Delete, m_pos already indexes the following row. Example: rows A B C, B at 1
  // deleted, leaves A C with m_pos 1 naming C, yet this returns -1 until the cursor moves.
  if (m_justDeleted || isEOF() || isBOF()) return -1;
  return m_pos;
}

bool TableCursor::moveNext() {
  const bool stored = storePending();
  // moveNext after Delete clears the flag without incrementing, so the example's moveNext lands on
  // C at index 1.
  if (m_justDeleted) {
    m_justDeleted = false;  // the following row has moved into the deleted one's place
  } else if (m_pos < m_rows.size()) {
    ++m_pos;
  }
  return stored;
}

bool TableCursor::MovePrevious() {
  const bool stored = storePending();
  m_justDeleted = false;
  // The position stops at -1, the BOF position.
  if (m_pos >= 0) --m_pos;
  return stored;
}

bool TableCursor::MoveLast() {
  const bool stored = storePending();
  m_justDeleted = false;
  // For an empty snapshot this gives -1.
  m_pos = int(m_rows.size()) - 1;
  return stored;
}

bool TableCursor::moveFirst() {
  const bool stored = storePending();
  m_justDeleted = false;
  m_pos = m_rows.isEmpty() ? -1 : 0;
  return stored;
}

bool TableCursor::moveTo(int index) {
  const bool stored = storePending();
  m_justDeleted = false;
  // Both one-past ends are allowed: with three rows, moveTo(10) gives 3 (EOF) and moveTo(-5) gives
  // -1 (BOF).
  m_pos = std::clamp(index, -1, int(m_rows.size()));
  return stored;
}

bool TableCursor::Delete() {
  // A row being added, no current row, and the moment right after another Delete are all refused.
  if (m_adding || position() < 0) return fail(QStringLiteral("no current row to delete"));
  QString error;
  sql::Database db = openExisting(m_path, &error);
  if (!db) return fail(QStringLiteral("cannot delete: %1").arg(error));
  const std::optional<bool> hasZones = layout::hasZonesColumn(db.get(), "main", "ttry", &error);
  sql::Statement remove =
      hasZones ? sql::prepare(db.get(), deleteRow(*hasZones).constData(), &error) : nullptr;
  // The rowid is bound at 1 and the snapshot's item from 2 on, matching deleteRow's parameter
  // order.
  if (!remove || !layout::bindItem(remove.get(), m_rows[m_pos], 2, true) ||
      sqlite3_bind_int64(remove.get(), 1, m_rowIds[m_pos]) != SQLITE_OK ||
      sqlite3_step(remove.get()) != SQLITE_DONE) {
    if (error.isEmpty()) error = sql::lastError(db.get());
    return fail(QStringLiteral("cannot delete from %1: %2").arg(m_path, error));
  }
  // Zero changes means the rowid no longer holds this item, for example because the file was
  // replaced after it was read. The snapshot is then left untouched.
  if (sqlite3_changes(db.get()) != 1) {
    return fail(QStringLiteral("%1 has changed since it was read; nothing deleted").arg(m_path));
  }
  // The snapshot changes only after the file did, and rows and rowids are removed at the same
  // index.
  m_rows.removeAt(m_pos);
  m_rowIds.removeAt(m_pos);
  m_justDeleted = true;
  return true;
}

bool TableCursor::AddNew() {
  // A previous pending row is stored first; if that fails, it stays pending and no new row starts.
  const bool stored = storePending();
  if (!stored) return false;
  m_adding = true;
  m_pending = {};
  return true;
}

bool TableCursor::setField(int slot, const QString& value) {
  // Fields can be written only into a row being added, never into rows already stored.
  if (!m_adding || slot < 0 || slot >= ProgramItem::kFieldCount) return false;
  m_pending.field(slot) = value;
  return true;
}

bool TableCursor::setZones(const QString& zones) {
  if (!m_adding) return false;
  m_pending.zones = zones;
  return true;
}

QString TableCursor::field(int slot) const {
  if (slot < 0 || slot >= ProgramItem::kFieldCount) return {};
  // Goes through current(), so while adding this reads the pending row's fields.
  return current().field(slot);
}

ProgramItem TableCursor::current() const {
  if (m_adding) return m_pending;
  const int index = position();
  // Right after Delete, position() is -1, so this returns an empty item.
  return index < 0 ? ProgramItem{} : m_rows[index];
}

bool TableCursor::isProgramTable(const QString& path, QString* error) {
  // Selecting the twelve columns without zones fails to prepare when the table or any of them is
  // missing. Stepping once also accepts an empty table (SQLITE_DONE).
  sql::Database db = openExisting(path, error);
  if (!db) return false;
  // The twelve are what make a program table; the zones column is optional.
  sql::Statement select = sql::prepare(db.get(), selectRows(false).constData(), error);
  if (!select) return false;
  const int rc = sqlite3_step(select.get());
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    if (error) *error = sql::lastError(db.get());
    return false;
  }
  return true;
}

std::optional<QList<ProgramItem>> TableCursor::readRows(const QString& path, QString* error) {
  // A throwaway cursor does the reading; its lastError is handed back on failure.
  TableCursor cursor;
  cursor.setDatabaseName(path);
  if (!cursor.refresh()) {
    if (error) *error = cursor.lastError();
    return std::nullopt;
  }
  return cursor.rows();
}

bool TableCursor::appendRows(const QString& path, const QList<ProgramItem>& rows, QString* error) {
  sql::Database db = openExisting(path, error);
  if (!db) return false;
  sql::Transaction transaction(db.get());
  if (!transaction.active()) {
    if (error) *error = sql::lastError(db.get());
    return false;
  }
  // Insertion and commit run in order; a failed insert skips the commit, so no row of `rows` is
  // written.
  return insertRows(db.get(), rows, nullptr, error) && transaction.commit(error);
}

// Builds the table in `path` + ".new", fsyncs it and renames it onto `path`, so `path` never names
// a half-made file. A leftover ".new" from an earlier attempt is removed first.
bool TableCursor::createProgramTable(const QString& path, QString* error) {
  if (QFileInfo::exists(path)) {
    if (error) *error = QStringLiteral("%1 already exists").arg(path);
    return false;
  }
  const QString temp = path + QStringLiteral(".new");
  QFile::remove(temp);
  {
    // The inner scope closes the database before the file is synced and renamed.
    sql::Database db = sql::open(temp, true, error);
    if (!db || !sql::exec(db.get(), layout::createTable("ttry").constData(), error)) {
      QFile::remove(temp);
      return false;
    }
  }
  if (!syncPath(temp, O_RDONLY) ||
      ::rename(QFile::encodeName(temp).constData(), QFile::encodeName(path).constData()) != 0) {
    // errno comes from whichever call failed: the open or fsync inside syncPath, or the rename.
    if (error)
      *error =
          QStringLiteral("cannot create %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
    QFile::remove(temp);
    return false;
  }
  return true;
}

// "/x/t.db" gives "/x/.t.db.belvane-XXXXXX": a hidden file in the target's own folder, so the
// later rename stays within one filesystem.
QString tableCopyTemplate(const QString& target) {
  const QFileInfo targetInfo(target);
  return targetInfo.absolutePath() + QStringLiteral("/.") + targetInfo.fileName() +
         QStringLiteral(".belvane-XXXXXX");
}

int removeOrphanedTableCopies(const QString& folder) {
  // Today's copies, and those of earlier versions, which named a table copy
  // after its table only.
  static const QRegularExpression kCopy(
      QStringLiteral("^\\..+\\.(belvane-[A-Za-z0-9]{6}|mdb\\.[A-Za-z0-9]{6})$"));
  int removed = 0;
  const QDir dir(folder);
  // QDir::Hidden is needed because every copy's name starts with a dot.
  for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
    if (!kCopy.match(name).hasMatch()) continue;
    // Files that cannot be removed are skipped and not counted.
    if (QFile::remove(dir.filePath(name))) {
      qCInfo(lcStorage).noquote() << "removed" << name << "left by a save that was cut short";
      ++removed;
    }
  }
  return removed;
}

bool replaceTableFile(const QString& target, const QString& source, QString* error) {
  QString why;
  auto failed = [&](const QString& message) {
    qCWarning(lcStorage).noquote() << message;
    if (error) *error = message;
    return false;
  };
  // The source is checked before anything is written beside the target.
  if (!TableCursor::isProgramTable(source, &why)) {
    return failed(QStringLiteral("cannot copy %1: %2").arg(source, why));
  }
  const QFileInfo targetInfo(target);
  // QTemporaryFile is used only to reserve a unique name beside the target; its file is removed
  // below so that VACUUM INTO can create it.
  QTemporaryFile temp(tableCopyTemplate(target));
  if (!temp.open())
    return failed(QStringLiteral("cannot write beside %1: %2").arg(target, temp.errorString()));
  const QString tempPath = temp.fileName();
  temp.close();
  QFile::remove(tempPath);  // VACUUM INTO wants to create the file itself
  {
    sql::Database db = sql::open(source, false, &why);
    sql::Statement vacuum = db ? sql::prepare(db.get(), "VACUUM INTO ?1", &why) : nullptr;
    if (!vacuum || !sql::bindText(vacuum.get(), 1, tempPath) ||
        sqlite3_step(vacuum.get()) != SQLITE_DONE) {
      // `why` may already hold the reason from the open or the prepare; the connection's error is
      // used only when it does not.
      if (db && why.isEmpty()) why = sql::lastError(db.get());
      QFile::remove(tempPath);
      return failed(QStringLiteral("cannot copy %1: %2").arg(source, why));
    }
  }
  // The copy is checked again as a program table and flushed to disk before it may replace the
  // target.
  if (!TableCursor::isProgramTable(tempPath, &why) || !syncPath(tempPath, O_RDONLY)) {
    QFile::remove(tempPath);
    return failed(QStringLiteral("the copy of %1 is not sound: %2").arg(source, why));
  }
  if (::rename(QFile::encodeName(tempPath).constData(), QFile::encodeName(target).constData()) !=
      0) {
    why = QString::fromLocal8Bit(strerror(errno));
    QFile::remove(tempPath);
    return failed(QStringLiteral("cannot replace %1: %2").arg(target, why));
  }
  // Syncing the folder makes the rename itself durable. Its result does not change the return
  // value, since the target is already replaced.
  syncPath(targetInfo.absolutePath(), O_RDONLY | O_DIRECTORY);
  return true;
}

}  // namespace belvane
