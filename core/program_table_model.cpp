/*
 * Presents a TableCursor's rows as a flat Qt table model. reload() copies the cursor's rows into
 * m_rows, and rowCount, data and headerData then answer from that copy, so later changes to the
 * cursor show only after the next reload. Cells show a row's field for their column.
 */
#include "core/program_table_model.h"

#include "core/text_table.h"

namespace belvane {

ProgramTableModel::ProgramTableModel(const TableCursor& table, QObject* parent)
    : QAbstractTableModel(parent), m_table(table) {}

void ProgramTableModel::reload() {
  // The reset around the copy makes attached views drop their old indexes before the row count
  // changes.
  beginResetModel();
  m_rows = m_table.rows();
  endResetModel();
}

int ProgramTableModel::rowCount(const QModelIndex& parent) const {
  // Only the invalid root index has children, which keeps the model flat.
  return parent.isValid() ? 0 : int(m_rows.size());
}

int ProgramTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ProgramItem::kFieldCount;
}

QVariant ProgramTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= m_rows.size()) return {};
  // Tooltips repeat the display text, so a cell too narrow for its text can still be read.
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  return m_rows[index.row()].field(index.column());
}

QString ProgramTableModel::heading(int slot) {
  // Field slots: time, title, long, off, file1..file4, dir, FileOrDir, WaitToEnd, BFSX.
  static const int kLabels[ProgramItem::kFieldCount] = {2003, 2002, 2007, 2010, 2013, 2014,
                                                        2015, 2016, 2019, 2025, 2009, 2020};
  QString label = LoadText(kLabels[slot]);
  // For example, a caption "Title:" becomes "Title".
  if (label.endsWith(QLatin1Char(':'))) label.chop(1);
  return label;
}

QVariant ProgramTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  // heading() indexes kLabels without a check, so the section is bounded here first.
  if (section < 0 || section >= ProgramItem::kFieldCount) return {};
  return heading(section);
}

}  // namespace belvane
