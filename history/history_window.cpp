/*
 * A window that lists one day's broadcast history from the program folder and exports a range of
 * days to CSV. The day chooser drives the list: its dateChanged signal calls showDay, which
 * reopens the history read-only and rebuilds the table. The previous-day and next-day buttons only
 * move the chooser. The `today` function gives the starting day and the default export span, and
 * the list is also refreshed each time the window is shown.
 */
#include "history/history_window.h"

#include <QDateEdit>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/broadcast_history.h"
#include "core/settings_file.h"
#include "core/text_table.h"
#include "widgets/message_box.h"

namespace belvane {
namespace {

QPushButton* makeButton(const char* name, int text, QWidget* parent) {
  auto* button = new QPushButton(LoadText(text), parent);
  button->setObjectName(QLatin1String(name));
  return button;
}

QDateEdit* makeDateEdit(const char* name, QWidget* parent) {
  auto* edit = new QDateEdit(parent);
  edit->setObjectName(QLatin1String(name));
  edit->setCalendarPopup(true);
  // A fixed year-month-day format, whatever the locale.
  edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
  return edit;
}

}  // namespace

HistoryWindow::HistoryWindow(QString programFolder, std::function<QDate()> today, QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_programFolder(std::move(programFolder)),
      m_today(std::move(today)) {
  setObjectName(QStringLiteral("History"));
  setWindowTitle(LoadText(23001));
  auto* dayLabel = new QLabel(LoadText(23002), this);
  m_day = makeDateEdit("DayChooser", this);
  dayLabel->setBuddy(m_day);
  auto* before = makeButton("DayBefore", 23014, this);
  auto* after = makeButton("DayAfter", 23015, this);
  auto* dayRow = new QHBoxLayout;
  dayRow->addWidget(dayLabel);
  dayRow->addWidget(m_day);
  dayRow->addWidget(before);
  dayRow->addWidget(after);
  dayRow->addStretch();

  // Five columns, one for each of the five cells that showDay builds per event.
  m_events = new QTableWidget(0, 5, this);
  m_events->setObjectName(QStringLiteral("Events"));
  m_events->setHorizontalHeaderLabels(
      {LoadText(23003), LoadText(23004), LoadText(23005), LoadText(23006), LoadText(23007)});
  // A read-only list in which a click selects a whole event row.
  m_events->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_events->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_events->verticalHeader()->hide();
  m_events->horizontalHeader()->setStretchLastSection(true);
  m_summary = new QLabel(this);
  m_summary->setObjectName(QStringLiteral("Summary"));

  auto* fromLabel = new QLabel(LoadText(23008), this);
  m_from = makeDateEdit("ExportFrom", this);
  fromLabel->setBuddy(m_from);
  auto* toLabel = new QLabel(LoadText(23009), this);
  m_to = makeDateEdit("ExportTo", this);
  toLabel->setBuddy(m_to);
  auto* exportButton = makeButton("Export", 23010, this);
  auto* close = makeButton("Close", 23016, this);
  auto* exportRow = new QHBoxLayout;
  exportRow->addWidget(fromLabel);
  exportRow->addWidget(m_from);
  exportRow->addWidget(toLabel);
  exportRow->addWidget(m_to);
  exportRow->addWidget(exportButton);
  exportRow->addStretch();
  exportRow->addWidget(close);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(dayRow);
  layout->addWidget(m_events, 1);
  layout->addWidget(m_summary);
  layout->addLayout(exportRow);
  resize(760, 460);

  // Read once, so that the chooser and both export dates agree even if midnight passes between
  // calls.
  const QDate now = m_today();
  m_day->setDate(now);
  // Six days back, so the default span is seven days counting both ends.
  m_from->setDate(now.addDays(-6));
  m_to->setDate(now);
  connect(m_day, &QDateEdit::dateChanged, this, &HistoryWindow::showDay);
  // The buttons only move the chooser; its dateChanged signal then calls showDay.
  connect(before, &QPushButton::clicked, this, [this] { m_day->setDate(day().addDays(-1)); });
  connect(after, &QPushButton::clicked, this, [this] { m_day->setDate(day().addDays(1)); });
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  connect(exportButton, &QPushButton::clicked, this, [this] {
    // The suggested file name carries both ends of the span as ISO dates.
    const QString name =
        QStringLiteral("belvane-history-%1-%2.csv")
            .arg(m_from->date().toString(Qt::ISODate), m_to->date().toString(Qt::ISODate));
    const QString path = QFileDialog::getSaveFileName(this, LoadText(23010),
                                                      QDir::home().filePath(name), LoadText(23011));
    // An empty path means the dialog was cancelled; a success message is shown only after a
    // successful write.
    if (!path.isEmpty() && exportTo(path, m_from->date(), m_to->date()))
      MessageBox::information(this, LoadText(23013).arg(QDir::toNativeSeparators(path)));
  });
  // The signal is connected after the dates were set, so this call shows the first day.
  showDay(now);
}

QDate HistoryWindow::day() const { return m_day->date(); }

void HistoryWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // What happened since it was last shown.
  showDay(day());
}

void HistoryWindow::showDay(QDate day) {
  // A day other than the chooser's goes through the chooser, so that the chooser and the table
  // always show the same day.
  if (m_day->date() != day) {
    m_day->setDate(day);  // comes back here through dateChanged
    return;
  }
  QString error;
  // Reopened on every call, so that events written since the last look are read.
  const BroadcastHistory history = BroadcastHistory::readOnly(m_programFolder, &error);
  const QList<HistoryEvent> events = history.events(day, day, &error);
  // All rows are cleared and rebuilt for the day.
  m_events->setRowCount(0);
  int misses = 0;
  for (const HistoryEvent& event : events) {
    const int row = m_events->rowCount();
    m_events->insertRow(row);
    const QStringList cells{event.at.time().toString(QStringLiteral("HH:mm:ss")),
                            historyKindName(event.kind), event.title, event.file, event.detail};
    for (int column = 0; column < cells.size(); ++column) {
      auto* cell = new QTableWidgetItem(cells[column]);
      if (event.isMiss()) {
        // A bell that was not heard must catch the eye.
        cell->setBackground(QColor(0xff, 0xd6, 0xd6));
        cell->setForeground(QColor(0x90, 0, 0));
      }
      m_events->setItem(row, column, cell);
    }
    if (event.isMiss()) ++misses;
  }
  m_events->resizeColumnsToContents();
  // For example, 12 events with 2 misses fill the summary text with 12 and 2.
  m_summary->setText(events.isEmpty() ? LoadText(23012)
                                      : LoadText(23017).arg(events.size()).arg(misses));
}

bool HistoryWindow::exportTo(const QString& path, QDate from, QDate to) {
  QString error;
  const BroadcastHistory history = BroadcastHistory::readOnly(m_programFolder, &error);
  // min and max let the two dates come in either order. A history that is not open gives no
  // events, and an empty CSV is still written.
  const QList<HistoryEvent> events =
      history.isOpen() ? history.events(std::min(from, to), std::max(from, to), &error)
                       : QList<HistoryEvent>();
  // A read error on an open history stops the export before any file is written, and the user sees
  // the message.
  if ((history.isOpen() && !error.isEmpty()) ||
      !writeFileAtomically(path, historyCsv(events), &error)) {
    MessageBox::information(this, error);
    return false;
  }
  return true;
}

}  // namespace belvane
