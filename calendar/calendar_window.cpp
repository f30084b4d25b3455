/*
 * A top-level window that colours each day of a month by how resolveDay decides it, and shows the
 * chosen day's heading, reason, problems and items. refresh reads the rules into m_rules when the
 * window is built and each time it is shown, and a page turn reads them again; markMonth and
 * showDay both resolve against that cached copy. The injected today function sets the first page,
 * the bold day and the target of the Today button.
 */
#include "calendar/calendar_window.h"

#include <QCalendarWidget>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTextCharFormat>
#include <QVBoxLayout>

#include "calendar/day_resolver.h"
#include "core/text_table.h"

namespace belvane {
namespace {

// Pale enough that the day's number stays readable, apart enough to tell at
// a glance; a day off in the red of a bell that was not heard.
const QColor kDateTable(0xcc, 0xe0, 0xff);
// The four backgrounds are chosen by markOf; kNoBroadcastText is the red used for the text of days
// off and for the problem list.
const QColor kWeekdayTable(0xd2, 0xf0, 0xcc);
const QColor kDefaultTable(0xff, 0xf1, 0xc4);
const QColor kNoBroadcast(0xff, 0xd6, 0xd6);
const QColor kNoBroadcastText(0x90, 0, 0);

QString dayText(QDate date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

QString timeText(const QDateTime& moment) {
  return moment.time().toString(QStringLiteral("HH:mm:ss"));
}

// autoFillBackground is needed for the Window colour of the palette to paint behind the label.
QLabel* legendEntry(const char* name, int text, const QColor& colour) {
  auto* label = new QLabel(LoadText(text));
  label->setObjectName(QLatin1String(name));
  label->setAutoFillBackground(true);
  QPalette palette = label->palette();
  palette.setColor(QPalette::Window, colour);
  label->setPalette(palette);
  label->setMargin(3);
  return label;
}

QPushButton* makeButton(const char* name, int text) {
  auto* button = new QPushButton(LoadText(text));
  button->setObjectName(QLatin1String(name));
  return button;
}

}  // namespace

CalendarWindow::CalendarWindow(QString programFolder, std::function<QDate()> today, QWidget* parent)
    : QWidget(parent, Qt::Window), m_folder(std::move(programFolder)), m_today(std::move(today)) {
  setObjectName(QStringLiteral("CalendarWindow"));
  setWindowTitle(LoadText(24002));

  m_month = new QCalendarWidget;
  m_month->setObjectName(QStringLiteral("Month"));
  m_month->setGridVisible(true);
  auto* legend = new QGridLayout;
  legend->addWidget(legendEntry("LegendDate", 24003, kDateTable), 0, 0);
  legend->addWidget(legendEntry("LegendWeekday", 24004, kWeekdayTable), 0, 1);
  legend->addWidget(legendEntry("LegendDefault", 24005, kDefaultTable), 1, 0);
  // The day-off legend entry also takes the red text, matching how markMonth draws days off.
  QLabel* off = legendEntry("LegendOff", 24006, kNoBroadcast);
  QPalette offPalette = off->palette();
  offPalette.setColor(QPalette::WindowText, kNoBroadcastText);
  off->setPalette(offPalette);
  legend->addWidget(off, 1, 1);
  auto* left = new QVBoxLayout;
  left->addWidget(m_month);
  left->addLayout(legend);
  left->addStretch();

  m_heading = new QLabel;
  m_heading->setObjectName(QStringLiteral("DayHeading"));
  QFont headingFont = m_heading->font();
  headingFont.setBold(true);
  m_heading->setFont(headingFont);
  m_resolution = new QLabel;
  m_resolution->setObjectName(QStringLiteral("Resolution"));
  m_resolution->setWordWrap(true);
  m_resolution->setTextInteractionFlags(Qt::TextSelectableByMouse);
  m_problems = new QLabel;
  m_problems->setObjectName(QStringLiteral("Problems"));
  m_problems->setWordWrap(true);
  QPalette problemPalette = m_problems->palette();
  problemPalette.setColor(QPalette::WindowText, kNoBroadcastText);
  m_problems->setPalette(problemPalette);
  m_itemsHeading = new QLabel;
  m_itemsHeading->setObjectName(QStringLiteral("ItemsHeading"));
  m_itemsHeading->setWordWrap(true);
  // Three columns: start, end and title. Only the title column stretches, and the others fit their
  // contents.
  m_items = new QTableWidget(0, 3);
  m_items->setObjectName(QStringLiteral("Items"));
  m_items->setHorizontalHeaderLabels({LoadText(24012), LoadText(24013), LoadText(24014)});
  m_items->setEditTriggers(QAbstractItemView::NoEditTriggers);
  m_items->setSelectionBehavior(QAbstractItemView::SelectRows);
  m_items->verticalHeader()->hide();
  m_items->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  m_items->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
  auto* right = new QVBoxLayout;
  right->addWidget(m_heading);
  right->addWidget(m_resolution);
  right->addWidget(m_problems);
  right->addWidget(m_itemsHeading);
  right->addWidget(m_items, 1);

  auto* columns = new QHBoxLayout;
  columns->addLayout(left);
  columns->addLayout(right, 1);
  auto* todayButton = makeButton("Today", 24018);
  auto* close = makeButton("Close", 24019);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(todayButton);
  buttons->addStretch();
  buttons->addWidget(close);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns, 1);
  layout->addLayout(buttons);
  resize(860, 440);

  // The page and selection are set before the signals are connected, so these do not trigger the
  // handlers; the refresh at the end does the first read and marking.
  const QDate now = m_today();
  m_month->setCurrentPage(now.year(), now.month());
  m_month->setSelectedDate(now);
  // A page turn reads the rules again and marks the month, while a change of selection only shows
  // the day against the cached rules.
  connect(m_month, &QCalendarWidget::currentPageChanged, this, [this] {
    // The rules are read once for the month shown, not once per day.
    m_rules = readCalendarRules(m_folder);
    markMonth();
  });
  connect(m_month, &QCalendarWidget::selectionChanged, this,
          [this] { showDay(m_month->selectedDate()); });
  connect(todayButton, &QPushButton::clicked, this, [this] { showDate(m_today()); });
  connect(close, &QPushButton::clicked, this, &QWidget::close);
  refresh();
}

QColor CalendarWindow::markOf(const DayResolution& day) {
  // A day off is red whatever table it would use; table kinds not handled here fall back to the
  // default colour.
  if (!day.broadcasts) return kNoBroadcast;
  switch (day.tableKind) {
    case DayTableKind::Date:
      return kDateTable;
    case DayTableKind::Weekday:
      return kWeekdayTable;
    case DayTableKind::Default:
      break;
  }
  return kDefaultTable;
}

void CalendarWindow::showEvent(QShowEvent* event) {
  // Calling refresh on each show picks up changes made to the files while the window was hidden.
  QWidget::showEvent(event);
  // What was declared or arranged since it was last shown.
  refresh();
}

void CalendarWindow::refresh() {
  // The rules are read first because markMonth and showDay both resolve from m_rules.
  m_rules = readCalendarRules(m_folder);
  markMonth();
  showDay(date());
}

void CalendarWindow::showDate(QDate date) {
  // Turning the page marks the new month; choosing the day shows it.
  m_month->setSelectedDate(date);
}

QDate CalendarWindow::date() const { return m_month->selectedDate(); }

void CalendarWindow::markMonth() {
  // A null QDate clears every format, so marks from the month shown before do not remain.
  m_month->setDateTextFormat(QDate(), QTextCharFormat());
  // The page also shows the ends of the months before and after.
  const QDate first(m_month->yearShown(), m_month->monthShown(), 1);
  const QDate today = m_today();
  // Covers 14 days before the 1st up to 14 days after the month's last day, with the end excluded:
  // 59 days for a 31-day month.
  for (QDate date = first.addDays(-14); date < first.addMonths(1).addDays(14);
       date = date.addDays(1)) {
    const DayResolution day = resolveDay(m_rules, m_folder, date);
    QTextCharFormat format;
    format.setBackground(markOf(day));
    // Red stays the mark of a day off, not of a weekend that broadcasts.
    format.setForeground(day.broadcasts ? palette().color(QPalette::Text) : kNoBroadcastText);
    if (date == today) format.setFontWeight(QFont::Bold);
    m_month->setDateTextFormat(date, format);
  }
}

void CalendarWindow::showDay(QDate date) {
  const DayResolution day = resolveDay(m_rules, m_folder, date);
  const QString table = QFileInfo(day.tablePath).fileName();
  m_heading->setText(QStringLiteral("%1  %2").arg(dayText(date), GetWeekdayName(date)));
  // A day that broadcasts shows its table file name and the reason it was chosen, while a day off
  // shows the rule that silences it.
  m_resolution->setText(day.broadcasts ? LoadText(24007).arg(table) + QLatin1Char('\n') +
                                             LoadText(24008).arg(day.tableReason)
                                       : LoadText(24009).arg(day.offRule));
  m_problems->setText(LoadText(24017) + QLatin1Char('\n') + day.problems.join(QLatin1Char('\n')));
  // The problems label is hidden when there are none, though its text is still set.
  m_problems->setVisible(!day.problems.isEmpty());

  QString tableError;
  // Items are read even for days off, so the table that would play can still be seen, greyed.
  const QList<DayOccurrence> items = itemsOfDay(day, &tableError);
  // A read error takes precedence over an empty list, and an empty list takes precedence over the
  // broadcast or silent heading.
  if (!tableError.isEmpty()) {
    m_itemsHeading->setText(LoadText(24016).arg(tableError));
  } else if (items.isEmpty()) {
    m_itemsHeading->setText(LoadText(24020));
  } else {
    m_itemsHeading->setText(day.broadcasts ? LoadText(24011) : LoadText(24010).arg(table));
  }
  // setRowCount trims or extends the table, and setItem replaces each cell's earlier item.
  m_items->setRowCount(int(items.size()));
  for (int row = 0; row < items.size(); ++row) {
    const DayOccurrence& item = items[row];
    QString end = timeText(item.end);
    // An item whose end falls on a later date than its start has its end time wrapped in a
    // separate text.
    if (item.end.date() > item.start.date()) end = LoadText(24015).arg(end);
    const QStringList cells{timeText(item.start), end, item.item.title};
    for (int column = 0; column < cells.size(); ++column) {
      auto* cell = new QTableWidgetItem(cells[column]);
      // For a silent day every cell takes the palette's disabled text colour.
      if (!day.broadcasts) cell->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
      m_items->setItem(row, column, cell);
    }
  }
}

}  // namespace belvane
