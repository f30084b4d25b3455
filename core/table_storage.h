#pragma once

#include <QList>
#include <QString>

#include "core/program_table.h"

namespace belvane {

/// A cursor over the rows of `ttry` in one program table file, in the order
/// in which they were appended. Refresh takes a snapshot of the rows; Delete
/// and the storing of an appended row write to the file at once. No
/// connection is held between operations, so a table file may be replaced
/// by another at any time; the next refresh reads the new one.
class TableCursor {
 public:
  /// Names the file; nothing opens until the next refresh.
  void setDatabaseName(const QString& path);
  const QString& databaseName() const { return m_path; }

  /// Stores a row being appended, then re-reads the table; the first row
  /// becomes current. On failure the cursor is empty and lastError() says why.
  bool refresh();
  /// Stores a row being appended and lets go of the table.
  bool close();
  /// Refreshed and not closed since.
  bool isOpen() const { return m_open; }

  bool isEOF() const;
  bool isBOF() const;
  /// Each move first stores a row being appended; false when that failed.
  bool moveNext();
  bool MovePrevious();
  bool MoveLast();
  bool moveFirst();
  /// Makes row `index` of the snapshot current.
  bool moveTo(int index);
  int RecordCount() const { return int(m_rows.size()); }
  /// Index of the current row, or -1 when there is none.
  int position() const;

  /// Deletes the current row from the file at once. The cursor must move
  /// before fields are read again; a move next reaches the following row.
  bool Delete();

  /// Starts a new row; fields written afterwards fill it, and it is stored
  /// at the next move, AddNew, refresh or close.
  bool AddNew();
  bool isAdding() const { return m_adding; }
  /// Sets a field of the row being appended; false when none is.
  bool setField(int slot, const QString& value);
  /// Sets the zones of the row being appended; false when none is.
  bool setZones(const QString& zones);
  /// A field of the current row (or of the row being appended); empty when
  /// there is no current row.
  QString field(int slot) const;
  /// The current row, or an empty item when there is none.
  ProgramItem current() const;
  /// Every row of the snapshot.
  const QList<ProgramItem>& rows() const { return m_rows; }

  const QString& lastError() const { return m_error; }

  /// True when `path` is an SQLite file with a readable `ttry` of the twelve columns.
  static bool isProgramTable(const QString& path, QString* error = nullptr);
  /// Creates an empty program table at `path` unless a file is there; new
  /// tables have the zones column.
  static bool createProgramTable(const QString& path, QString* error = nullptr);
  /// Appends `rows` to the table at `path` in one transaction: all or none.
  /// A table without the zones column gains it only when a row names zones.
  static bool appendRows(const QString& path, const QList<ProgramItem>& rows,
                         QString* error = nullptr);
  /// Reads every row of the table at `path`.
  static std::optional<QList<ProgramItem>> readRows(const QString& path, QString* error = nullptr);

 private:
  bool storePending();
  bool fail(const QString& message);

  QString m_path;
  QList<ProgramItem> m_rows;
  QList<qint64> m_rowIds;
  int m_pos = -1;
  bool m_open = false;
  bool m_justDeleted = false;
  bool m_adding = false;
  ProgramItem m_pending;
  QString m_error;
};

/// Replaces the table file `target` by a complete copy of the table file
/// `source`: the copy is written beside the target, flushed to disk and
/// renamed over it, so readers see the old table or the new one, never a
/// torn or empty one. On failure the target is left as it was.
bool replaceTableFile(const QString& target, const QString& source, QString* error = nullptr);

/// The name of a temporary table file made beside `target`, with "XXXXXX"
/// for QTemporaryFile to fill in; removeOrphanedTableCopies() knows it.
QString tableCopyTemplate(const QString& target);

/// Removes from `folder` the temporary table copies that a save cut short
/// (by a kill or a power cut) left behind; files of any other name are left
/// alone. Returns how many went.
int removeOrphanedTableCopies(const QString& folder);

}  // namespace belvane
