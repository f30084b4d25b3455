/*
 * Shows what importing a calendar file would do: the file's path, a read-only table of the ranges
 * it would add (from, to, label), and a list of what it leaves out, above Ok and Cancel buttons.
 * The dialog keeps the offered holidays it was given, so ranges() returns exactly the rows the
 * table shows. Parts with nothing to show are hidden, and Ok stays disabled when there is nothing
 * to add.
 */
#include "calendar/ics_import_preview.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/text_table.h"
#include "widgets/message_box.h"

namespace belvane {

IcsImportPreview::IcsImportPreview(IcsHolidays offered, const QString& path, QWidget* parent)
    : QDialog(parent), m_offered(std::move(offered)) {
  setObjectName(QStringLiteral("IcsImportPreview"));
  setWindowTitle(LoadText(24070));
  auto* file = new QLabel(LoadText(24075).arg(QDir::toNativeSeparators(path)));
  file->setWordWrap(true);

  // One heading text stands for an empty import and another for a non-empty one, so the heading
  // still explains an empty preview while the table below it is hidden.
  auto* heading = new QLabel(m_offered.ranges.isEmpty() ? LoadText(24073) : LoadText(24071));
  heading->setObjectName(QStringLiteral("AddedHeading"));
  // One row per offered range, in the order the ranges come; the size is cast because QList counts
  // in qsizetype.
  auto* added = new QTableWidget(int(m_offered.ranges.size()), 3);
  added->setObjectName(QStringLiteral("ToAdd"));
  added->setHorizontalHeaderLabels({LoadText(24031), LoadText(24032), LoadText(24034)});
  added->setEditTriggers(QAbstractItemView::NoEditTriggers);
  added->setSelectionMode(QAbstractItemView::NoSelection);
  added->verticalHeader()->hide();
  added->horizontalHeader()->setStretchLastSection(true);
  for (int row = 0; row < m_offered.ranges.size(); ++row) {
    const NoBroadcastRange& range = m_offered.ranges[row];
    const QStringList cells{range.from.toString(QStringLiteral("yyyy-MM-dd")),
                            range.to.toString(QStringLiteral("yyyy-MM-dd")), range.label};
    for (int column = 0; column < cells.size(); ++column)
      added->setItem(row, column, new QTableWidgetItem(cells[column]));
  }
  added->resizeColumnsToContents();
  added->setVisible(!m_offered.ranges.isEmpty());

  auto* leftOutHeading = new QLabel(LoadText(24072));
  auto* leftOut = new QListWidget;
  leftOut->setObjectName(QStringLiteral("LeftOut"));
  leftOut->addItems(m_offered.leftOut);
  leftOutHeading->setVisible(!m_offered.leftOut.isEmpty());
  leftOut->setVisible(!m_offered.leftOut.isEmpty());

  QDialogButtonBox* buttons = okCancelButtons(this);
  // With nothing to add, only Cancel can close the dialog, so accepting never adds an empty
  // import.
  buttons->findChild<QPushButton*>(QStringLiteral("CmdOk"))
      ->setEnabled(!m_offered.ranges.isEmpty());

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(file);
  layout->addWidget(heading);
  // The stretch factors give the table two thirds of any spare height and the left-out list one
  // third.
  layout->addWidget(added, 2);
  layout->addWidget(leftOutHeading);
  layout->addWidget(leftOut, 1);
  layout->addWidget(buttons);
  resize(560, 420);
}

}  // namespace belvane
