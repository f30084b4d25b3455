#pragma once

#include <QList>
#include <QString>
#include <QTime>
#include <functional>
#include <optional>

#include "core/program_table.h"
#include "core/sqlite_handle.h"

namespace belvane {

/// One rewrite of a program table in start-time order. The target file is
/// opened with the scratch table attached and both are written in a single
/// transaction: the scratch table is refilled with the merged rows, the
/// target's rows are replaced by the scratch rows, and nothing is visible to
/// a reader until commit(). A failure or a killed process at any moment
/// leaves the target with its old rows or its new ones.
class SortedRewrite {
 public:
  SortedRewrite() = default;
  SortedRewrite(const SortedRewrite&) = delete;
  SortedRewrite& operator=(const SortedRewrite&) = delete;
  ~SortedRewrite();

  /// Opens both tables and takes the write lock; creates the scratch table
  /// when it is missing. The target must exist.
  bool begin(const QString& targetPath, const QString& scratchPath, QString* error);
  /// The target's rows as they were when the rewrite began, in table order.
  const QList<ProgramItem>& targetRows() const { return m_targetRows; }

  /// Appends `item` to the scratch table.
  bool AddTempRow(const ProgramItem& item);
  /// Appends a copy of row `index` of the target to the scratch table.
  bool CopyRowToTemp(int index);

  /// Also empties the recovery slot of an item out for editing in the same
  /// transaction, so that a put-back item can never come back twice.
  void releasePendingEdit(qint64 slot) { m_releasePending = slot; }

  /// Replaces the target's rows by the scratch rows and commits both files.
  bool commit(QString* error);

 private:
  bool insertScratch(const ProgramItem& item);

  sql::Database m_db;
  std::optional<sql::Transaction> m_transaction;
  sql::Statement m_insert;
  QList<ProgramItem> m_targetRows;
  int m_scratchRows = 0;
  bool m_scratchZoned = false;
  std::optional<qint64> m_releasePending;
  QString m_error;
};

/// The start time a row or an item stands at; rows whose time text cannot
/// be read have none.
std::optional<QTime> startOf(const ProgramItem& item);

/// Rows of `rows` whose start time equals `start`, to the second.
int countSameStartTime(const QList<ProgramItem>& rows, QTime start);

struct SaveResult {
  enum Outcome { Saved, Declined, Failed };
  Outcome outcome = Failed;
  QString error;
  bool ok() const { return outcome == Saved; }
};

struct SaveOptions {
  /// Asked when a row of the table has the item's start time; false keeps
  /// the table as it is. Unset: the item takes that row's place unasked.
  std::function<bool()> confirmReplace;
  /// The recovery slot (holdPendingEdit()) of the item, emptied in the same commit.
  std::optional<qint64> releasePendingEdit;
};

/// Writes `item` into the program table at `targetPath` at its place by
/// start time, through the scratch table at `scratchPath`: rows that start
/// earlier come before it, later rows after it, and a row with its start
/// time is replaced by it. The question of `options.confirmReplace` is asked
/// while no lock is held, so readers are never kept waiting on a person.
SaveResult SaveItemSorted(const QString& targetPath, const QString& scratchPath,
                          const ProgramItem& item, const SaveOptions& options = {});

}  // namespace belvane
