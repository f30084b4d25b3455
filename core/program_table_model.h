#pragma once

#include <QAbstractTableModel>

#include "core/table_storage.h"

namespace belvane {

/// The rows of an open table as the grid shows them, in storage order.
/// Columns are the twelve fields in field-slot order; the grid hides the
/// ones it does not show.
class ProgramTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit ProgramTableModel(const TableCursor& table, QObject* parent = nullptr);

  /// Re-reads the rows from the cursor's snapshot.
  void reload();
  /// The row as shown.
  const ProgramItem& item(int row) const { return m_rows.at(row); }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  /// Grid heading of a field: its editor caption without a closing colon.
  static QString heading(int slot);

 private:
  const TableCursor& m_table;
  QList<ProgramItem> m_rows;
};

}  // namespace belvane
