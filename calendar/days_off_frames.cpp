/*
 * Two group boxes for the days-off window. RangesFrame keeps date ranges and MakeUpDaysFrame keeps
 * make-up days, each as an in-memory list that the owner loads with setRanges or setDays and reads
 * back through ranges() or days(). Add appends an item built from the entry fields, Delete removes
 * the selected row, and each change sets the edited flag that the loaders clear. After every
 * change the show method sorts the list in place and rebuilds the whole table from it, so table
 * row n is list item n, which Delete relies on.
 */
#include "calendar/days_off_frames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "core/text_table.h"
#include "widgets/message_box.h"

namespace belvane {
namespace {

// ISO day text, for example 2024-05-01, used both in the table cells and in the duplicate-date
// message.
QString dayText(QDate date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

QPushButton* makeButton(const char* name, int text) {
  auto* button = new QPushButton(LoadText(text));
  button->setObjectName(QLatin1String(name));
  return button;
}

QDateEdit* makeDateEdit(const char* name, QDate date) {
  auto* edit = new QDateEdit(date);
  edit->setObjectName(QLatin1String(name));
  edit->setCalendarPopup(true);
  edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  return edit;
}

QLineEdit* makeLabelBox(const char* name) {
  auto* box = new QLineEdit;
  box->setObjectName(QLatin1String(name));
  box->setPlaceholderText(LoadText(24034));
  return box;
}

// Builds a read-only table that selects one whole row at a time, with one column per heading and
// no rows yet. The show methods set the row count later.
QTableWidget* makeList(const char* name, const QStringList& headings) {
  auto* list = new QTableWidget(0, int(headings.size()));
  list->setObjectName(QLatin1String(name));
  list->setHorizontalHeaderLabels(headings);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->verticalHeader()->hide();
  list->horizontalHeader()->setStretchLastSection(true);
  list->setMinimumSize(440, 130);
  return list;
}

// Each cell gets a new item, which replaces and frees any item already in that place. Cells past
// the end of `cells` are left as they were.
void setRow(QTableWidget* list, int row, const QStringList& cells, bool italic = false) {
  for (int column = 0; column < cells.size(); ++column) {
    auto* cell = new QTableWidgetItem(cells[column]);
    if (italic) {
      QFont font = cell->font();
      font.setItalic(true);
      cell->setFont(font);
    }
    list->setItem(row, column, cell);
  }
}

/// The row selected in `list`, or -1.
int selectedRow(const QTableWidget* list) {
  const QList<QTableWidgetItem*> selected = list->selectedItems();
  // With single whole-row selection, every selected item shares one row, so the first item's row
  // is the selected row.
  return selected.isEmpty() ? -1 : selected.first()->row();
}

// Delete starts disabled and follows the selection afterwards, so it cannot act while no row is
// selected.
void wireDelete(QTableWidget* list, QPushButton* del) {
  del->setEnabled(false);
  QObject::connect(list, &QTableWidget::itemSelectionChanged, del,
                   [list, del] { del->setEnabled(selectedRow(list) >= 0); });
}

}  // namespace

// The five headings give five columns, and showRanges fills them in that order: from, to,
// every-year mark, source, label.
RangesFrame::RangesFrame(QDate today, QWidget* parent) : QGroupBox(LoadText(24030), parent) {
  setObjectName(QStringLiteral("FrameRanges"));
  m_list = makeList("ListRanges", {LoadText(24031), LoadText(24032), LoadText(24033),
                                   LoadText(24035), LoadText(24034)});
  m_from = makeDateEdit("RangeFrom", today);
  m_to = makeDateEdit("RangeTo", today);
  m_label = makeLabelBox("RangeLabel");
  m_everyYear = new QCheckBox(LoadText(24033));
  m_everyYear->setObjectName(QStringLiteral("RangeEveryYear"));
  auto* add = makeButton("CmdAddRange", 1002);
  m_del = makeButton("CmdDelRange", 1004);
  m_import = makeButton("CmdImport", 24039);
  // Both dates start at `today`. Only the end date follows the start date, through the connection
  // below.
  wireDelete(m_list, m_del);

  auto* fields = new QHBoxLayout;
  fields->addWidget(new QLabel(LoadText(24031)));
  fields->addWidget(m_from);
  fields->addWidget(new QLabel(LoadText(24032)));
  fields->addWidget(m_to);
  fields->addWidget(m_label, 1);
  fields->addWidget(m_everyYear);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(add);
  buttons->addWidget(m_del);
  buttons->addStretch();
  buttons->addWidget(m_import);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list);
  layout->addLayout(fields);
  layout->addLayout(buttons);

  // A break usually begins after the day last entered as its end: moving the
  // start past the end takes the end along, so that both need not be set.
  connect(m_from, &QDateEdit::dateChanged, this, [this](QDate from) {
    if (m_to->date() < from) m_to->setDate(from);
  });
  // Add, Delete and Import are connected only after the widgets exist. Import only forwards the
  // click as importRequested, and the owner reads the file.
  connect(add, &QPushButton::clicked, this, &RangesFrame::addFromFields);
  connect(m_del, &QPushButton::clicked, this, &RangesFrame::deleteSelected);
  connect(m_import, &QPushButton::clicked, this, &RangesFrame::importRequested);
}

// Loading a list counts as no edit, so edited() reports only changes made after this call.
void RangesFrame::setRanges(QList<NoBroadcastRange> ranges) {
  m_ranges = std::move(ranges);
  m_edited = false;
  showRanges();
}

void RangesFrame::setImportAvailable(bool available) { m_import->setVisible(available); }

// An empty import changes nothing and does not mark the frame edited.
void RangesFrame::addRanges(const QList<NoBroadcastRange>& ranges) {
  if (ranges.isEmpty()) return;
  m_ranges.append(ranges);
  m_edited = true;
  showRanges();
}

// The end date is checked again here because it can still be set before the start date directly.
// For example, a range from 2024-05-03 to 2024-05-01 is refused with a message and nothing is
// added.
void RangesFrame::addFromFields() {
  if (m_to->date() < m_from->date()) {
    MessageBox::information(this, LoadText(24040));
    return;
  }
  NoBroadcastRange range;
  range.from = m_from->date();
  range.to = m_to->date();
  range.everyYear = m_everyYear->isChecked();
  range.label = m_label->text().trimmed();
  m_ranges.append(range);
  m_edited = true;
  // Only the label is cleared, so the next range can reuse the dates just entered.
  m_label->clear();
  showRanges();
}

void RangesFrame::deleteSelected() {
  const int row = selectedRow(m_list);
  if (row < 0) return;
  // This is correct only because showRanges sorted m_ranges before the table was filled, so row n
  // shows m_ranges[n].
  m_ranges.removeAt(row);
  m_edited = true;
  showRanges();
}

// The sort is stable, so ranges with the same start and end keep their insertion order. For
// example, 05-01..05-03 and 05-01..05-02 are listed as 05-01..05-02 first, because the end date
// breaks the tie.
void RangesFrame::showRanges() {
  // In date order, so that the rows are the list as it will be stored.
  std::stable_sort(m_ranges.begin(), m_ranges.end(),
                   [](const NoBroadcastRange& a, const NoBroadcastRange& b) {
                     return std::pair(a.from, a.to) < std::pair(b.from, b.to);
                   });
  m_list->clearSelection();
  // Setting the row count drops extra rows and adds empty ones. setRow then replaces every cell of
  // the rows that remain.
  m_list->setRowCount(int(m_ranges.size()));
  for (int row = 0; row < m_ranges.size(); ++row) {
    const NoBroadcastRange& range = m_ranges[row];
    // Imported ranges are set in italics and get a different source text from ranges entered by
    // hand.
    setRow(m_list, row,
           {dayText(range.from), dayText(range.to), range.everyYear ? LoadText(24038) : QString(),
            LoadText(range.isImported() ? 24037 : 24036), range.label},
           range.isImported());
  }
  m_list->resizeColumnsToContents();
  // Disabled explicitly because the selection was cleared before the rows changed.
  m_del->setEnabled(false);
}

MakeUpDaysFrame::MakeUpDaysFrame(QDate today, QWidget* parent)
    : QGroupBox(LoadText(24050), parent) {
  setObjectName(QStringLiteral("FrameMakeUp"));
  m_list = makeList("ListMakeUp", {LoadText(24051), LoadText(24052), LoadText(24034)});
  m_date = makeDateEdit("MakeUpDate", today);
  m_table = new QComboBox;
  m_table->setObjectName(QStringLiteral("MakeUpTable"));
  // Items 0 to 6 carry weekday numbers 1 to 7 as their data. The last item carries 0, which means
  // another date's table is used.
  for (int weekday = 1; weekday <= 7; ++weekday)
    m_table->addItem(LoadText(6002 + weekday), weekday);
  m_table->addItem(LoadText(24053), 0);
  m_table->setCurrentIndex(1);  // Monday's, the usual day taught on a Saturday
  m_tableDate = makeDateEdit("MakeUpTableDate", today);
  // Starts disabled because the connection that enables it is made only below, after the first
  // index has been set.
  m_tableDate->setEnabled(false);
  m_label = makeLabelBox("MakeUpLabel");
  auto* add = makeButton("CmdAddMakeUp", 1002);
  m_del = makeButton("CmdDelMakeUp", 1004);
  wireDelete(m_list, m_del);

  auto* fields = new QHBoxLayout;
  fields->addWidget(new QLabel(LoadText(24051)));
  fields->addWidget(m_date);
  fields->addWidget(new QLabel(LoadText(24052)));
  fields->addWidget(m_table);
  fields->addWidget(m_tableDate);
  fields->addWidget(m_label, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(add);
  buttons->addWidget(m_del);
  buttons->addStretch();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_list);
  layout->addLayout(fields);
  layout->addLayout(buttons);

  connect(m_table, &QComboBox::currentIndexChanged, this,
          [this] { m_tableDate->setEnabled(m_table->currentData().toInt() == 0); });
  connect(add, &QPushButton::clicked, this, &MakeUpDaysFrame::addFromFields);
  connect(m_del, &QPushButton::clicked, this, &MakeUpDaysFrame::deleteSelected);
}

// Loaded days count as no edit, just as setRanges does for ranges.
void MakeUpDaysFrame::setDays(QList<MakeUpDay> days) {
  m_days = std::move(days);
  m_edited = false;
  showDays();
}

void MakeUpDaysFrame::addFromFields() {
  MakeUpDay day;
  day.date = m_date->date();
  // Only the first entry of a date would count: a second one is refused
  // rather than left to look as if it were in force.
  if (std::any_of(m_days.cbegin(), m_days.cend(),
                  [&day](const MakeUpDay& held) { return held.date == day.date; })) {
    MessageBox::information(this, LoadText(24054).arg(dayText(day.date)));
    return;
  }
  day.weekday = m_table->currentData().toInt();
  // For weekday entries the table date is left at its default value and is never shown.
  if (day.weekday == 0) day.tableDate = m_tableDate->date();
  day.label = m_label->text().trimmed();
  m_days.append(day);
  m_edited = true;
  m_label->clear();
  showDays();
}

void MakeUpDaysFrame::deleteSelected() {
  const int row = selectedRow(m_list);
  if (row < 0) return;
  m_days.removeAt(row);
  m_edited = true;
  showDays();
}

void MakeUpDaysFrame::showDays() {
  // Sorting is by date only. Dates added here are unique, but a list loaded by setDays with
  // duplicates keeps their loaded order.
  std::stable_sort(m_days.begin(), m_days.end(),
                   [](const MakeUpDay& a, const MakeUpDay& b) { return a.date < b.date; });
  m_list->clearSelection();
  m_list->setRowCount(int(m_days.size()));
  for (int row = 0; row < m_days.size(); ++row) {
    const MakeUpDay& day = m_days[row];
    setRow(m_list, row,
           {dayText(day.date),
            day.weekday != 0 ? LoadText(6002 + day.weekday) : dayText(day.tableDate), day.label});
  }
  m_list->resizeColumnsToContents();
  m_del->setEnabled(false);
}

}  // namespace belvane
