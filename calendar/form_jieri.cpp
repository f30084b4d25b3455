/*
 * Dialogs for declaring days off. FormJieRi shows seven weekday check boxes, a sorted list of
 * single dates and an every-year box on the left, with a RangesFrame and a MakeUpDaysFrame on the
 * right, all read from files in the program folder when the dialog is built. Single dates are
 * added through a FormRili month calendar that closes after each date. Ranges can also come from a
 * calendar file, through the optional reader and an IcsImportPreview the user confirms. Nothing is
 * written until accept(), which stores the settings, ranges and make-up days in that order and
 * stops at the first failure.
 */
#include "calendar/form_jieri.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "calendar/days_off_frames.h"
#include "calendar/ics_import_preview.h"
#include "calendar/no_broadcast_settings.h"
#include "core/text_table.h"
#include "widgets/message_box.h"

namespace belvane {
namespace {

constexpr Qt::WindowFlags kDialogFlags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint |
                                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowCloseButtonHint;

// Check states are stored as 0 for unchecked, 1 for checked and 2 for partially checked. setValue
// maps them back.
int stateValue(Qt::CheckState state) {
  switch (state) {
    case Qt::Checked:
      return 1;
    case Qt::PartiallyChecked:
      return 2;
    default:
      return 0;
  }
}

void setValue(QCheckBox* box, int value) {
  // A greyed box read from the file is written back as it was.
  box->setTristate(value == 2);
  // Any value other than 1 or 2 reads as unchecked.
  box->setCheckState(value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}

QCheckBox* makeCheck(const char* name, int text) {
  auto* box = new QCheckBox(LoadText(text));
  box->setObjectName(QLatin1String(name));
  return box;
}

}  // namespace

// The dialog is a child of FormJieRi, and its layout fixes its size to the calendar and the note
// below it.
FormRili::FormRili(QDate today, QWidget* parent) : QDialog(parent, kDialogFlags) {
  setObjectName(QStringLiteral("FormRili"));
  setWindowTitle(LoadText(13001));
  auto* layout = new QVBoxLayout(this);
  m_calendar = new QCalendarWidget;
  m_calendar->setObjectName(QStringLiteral("MonthView1"));
  m_calendar->setSelectedDate(today);
  m_calendar->setCurrentPage(today.year(), today.month());
  auto* label = new QLabel(LoadText(13002));
  label->setObjectName(QStringLiteral("Label1"));
  label->setWordWrap(true);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, palette.color(QPalette::Highlight));
  label->setPalette(palette);
  layout->addWidget(m_calendar);
  layout->addWidget(label);
  layout->setSizeConstraint(QLayout::SetFixedSize);
  // A click adds the date, and so does Enter on the date reached with the keys.
  auto choose = [this](QDate date) {
    // Once closed, the calendar emits no further dates, even if a click or Enter event is still
    // pending.
    if (isVisible()) Q_EMIT dateClicked(date);
  };
  connect(m_calendar, &QCalendarWidget::clicked, this, choose);
  connect(m_calendar, &QCalendarWidget::activated, this, choose);
}

FormJieRi::FormJieRi(QString programFolder, std::function<QDate()> today, QWidget* parent,
                     HolidayFileReader readHolidays)
    : QDialog(parent, kDialogFlags),
      m_folder(std::move(programFolder)),
      m_today(std::move(today)),
      m_readHolidays(std::move(readHolidays)) {
  setObjectName(QStringLiteral("FormJieRi"));
  setWindowTitle(LoadText(6001));
  // The weekdays and single dates on the left, ranges and make-up days on
  // the right.
  auto* columns = new QHBoxLayout;
  auto* layout = new QVBoxLayout;

  auto* week = new QGroupBox(LoadText(6002));
  week->setObjectName(QStringLiteral("Frame1"));
  auto* weekGrid = new QGridLayout(week);
  for (int day = 0; day < 7; ++day) {
    // Check boxes are placed four to a row. Day 5, for example, goes to row 5/4 = 1 and column 5%4
    // = 1.
    m_days[day] = makeCheck(QStringLiteral("Check%1").arg(day).toLatin1().constData(), 6003 + day);
    weekGrid->addWidget(m_days[day], day / 4, day % 4);
  }
  layout->addWidget(week);

  auto* other = new QGroupBox(LoadText(6010));
  other->setObjectName(QStringLiteral("Frame2"));
  auto* otherGrid = new QGridLayout(other);
  m_list = new QListWidget;
  m_list->setObjectName(QStringLiteral("List1"));
  // Because sorting is on, a date added later takes its sorted place rather than the end of the
  // list.
  m_list->setSortingEnabled(true);
  m_list->setFlow(QListView::TopToBottom);
  m_list->setWrapping(true);
  m_list->setResizeMode(QListView::Adjust);
  m_list->setSelectionMode(QAbstractItemView::SingleSelection);
  QFont listFont(QStringLiteral("SimSun"));
  listFont.setPointSizeF(10.5);
  m_list->setFont(listFont);
  m_list->setMinimumSize(360, 150);
  auto* add = new QPushButton(LoadText(1002));
  add->setObjectName(QStringLiteral("CmdAdd"));
  m_del = new QPushButton(LoadText(1004));
  m_del->setObjectName(QStringLiteral("CmdDel"));
  m_del->setEnabled(false);
  m_everyYear = makeCheck("ChkYXQ", 6011);
  otherGrid->addWidget(m_list, 0, 0, 3, 1);
  otherGrid->addWidget(add, 0, 1);
  otherGrid->addWidget(m_del, 1, 1);
  otherGrid->addWidget(m_everyYear, 3, 0, 1, 2);
  layout->addWidget(other);
  layout->addStretch();
  columns->addLayout(layout);

  // The frames use the injected clock when one is given, as the calendar and import do, and
  // otherwise use the system date.
  const QDate now = m_today ? m_today() : QDate::currentDate();
  m_ranges = new RangesFrame(now);
  m_makeUpDays = new MakeUpDaysFrame(now);
  auto* rules = new QVBoxLayout;
  rules->addWidget(m_ranges);
  rules->addWidget(m_makeUpDays);
  columns->addLayout(rules);

  auto* window = new QVBoxLayout(this);
  window->addLayout(columns);
  window->addWidget(okCancelButtons(this));
  window->setSizeConstraint(QLayout::SetFixedSize);

  connect(add, &QPushButton::clicked, this, &FormJieRi::openCalendar);
  connect(m_del, &QPushButton::clicked, this, &FormJieRi::deleteSelected);
  connect(m_list, &QListWidget::itemSelectionChanged, this,
          [this] { m_del->setEnabled(!m_list->selectedItems().isEmpty()); });
  // The import button is hidden when no reader was passed in.
  m_ranges->setImportAvailable(bool(m_readHolidays));
  connect(m_ranges, &RangesFrame::importRequested, this, &FormJieRi::chooseCalendarFile);

  const NoBroadcastSettings settings = readNoBroadcastSettings(m_folder);
  m_list->addItems(settings.dates);
  for (int day = 0; day < 7; ++day) setValue(m_days[day], settings.weekdays[day]);
  setValue(m_everyYear, settings.everyYear);
  // A read problem leaves the frame empty and keeps the reason, for the opening message and for
  // accept().
  m_ranges->setRanges(readRanges(m_folder, &m_rangesProblem));
  m_makeUpDays->setDays(readMakeUpDays(m_folder, &m_makeUpProblem));
  // Sets the three-column grid once the list has its initial size. resizeEvent repeats this later.
  layOutColumns();
}

void FormJieRi::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The problem messages are shown only at the first showing, not every time the window is shown.
  if (m_problemsTold) return;
  m_problemsTold = true;
  QStringList problems;
  for (const QString& problem : {m_rangesProblem, m_makeUpProblem}) {
    if (!problem.isEmpty()) problems.append(problem);
  }
  if (problems.isEmpty()) return;
  // Once the window stands, so that the message is read over the empty list
  // it explains.
  const QString text = problems.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + LoadText(24060);
  // Queued with a zero delay so that the message appears after the window has been painted.
  QTimer::singleShot(0, this, [this, text] { MessageBox::information(this, text); });
}

void FormJieRi::chooseCalendarFile() {
  const QString path =
      QFileDialog::getOpenFileName(this, LoadText(24043), QDir::homePath(), LoadText(24041));
  if (!path.isEmpty()) importHolidays(path);
}

void FormJieRi::importHolidays(const QString& path) {
  if (!m_readHolidays) return;
  // Only one preview at a time. An older preview is closed first and its accepted signal is never
  // emitted.
  if (m_preview) m_preview->close();
  const IcsHolidays holidays =
      m_readHolidays(path, m_today ? m_today() : QDate::currentDate(), m_ranges->ranges());
  if (!holidays.error.isEmpty()) {
    MessageBox::information(this, LoadText(24042).arg(QDir::toNativeSeparators(path)) +
                                      QLatin1Char('\n') + holidays.error);
    return;
  }
  m_preview = new IcsImportPreview(holidays, path, this);
  m_preview->setAttribute(Qt::WA_DeleteOnClose);
  connect(m_preview, &QDialog::accepted, this,
          [this, ranges = holidays.ranges] { m_ranges->addRanges(ranges); });
  m_preview->open();
}

IcsImportPreview* FormJieRi::importPreview() const {
  // A preview that has closed but not yet been deleted counts as none.
  return m_preview && m_preview->isVisible() ? m_preview.data() : nullptr;
}

void FormJieRi::openCalendar() {
  // A second Add click raises the open calendar instead of opening another.
  if (calendar()) {
    m_rili->raise();
    return;
  }
  m_rili = new FormRili(m_today ? m_today() : QDate::currentDate(), this);
  m_rili->setAttribute(Qt::WA_DeleteOnClose);
  connect(m_rili, &FormRili::dateClicked, this, &FormJieRi::addDate);
  m_rili->show();
}

void FormJieRi::reloadUnchanged() {
  // Dates changed in this window are kept. Weekdays, the every-year box and make-up days are not
  // reloaded here.
  if (!m_datesEdited) {
    m_list->clear();
    m_list->addItems(readNoBroadcastSettings(m_folder).dates);
    m_del->setEnabled(false);
  }
  if (!m_ranges->edited()) m_ranges->setRanges(readRanges(m_folder, &m_rangesProblem));
}

void FormJieRi::addDate(QDate date) {
  // The text comes from listedDateText, which is the same form accept() stores back, and a
  // duplicate date is not refused.
  m_datesEdited = true;
  m_list->addItem(listedDateText(date));
  m_list->clearSelection();
  m_del->setEnabled(false);
  closeCalendar();
}

void FormJieRi::deleteSelected() {
  const QList<QListWidgetItem*> selected = m_list->selectedItems();
  if (!selected.isEmpty()) {
    m_datesEdited = true;
    // Deleting a QListWidgetItem also removes it from the list.
    delete selected.first();
  }
  m_list->clearSelection();
  m_del->setEnabled(false);
}

void FormJieRi::accept() {
  NoBroadcastSettings settings;
  // Dates are stored in list order, which is sorted order.
  for (int row = 0; row < m_list->count(); ++row) settings.dates.append(m_list->item(row)->text());
  for (int day = 0; day < 7; ++day) settings.weekdays[day] = stateValue(m_days[day]->checkState());
  settings.everyYear = stateValue(m_everyYear->checkState());
  QString error;
  // A damaged file the user left alone stays for repair; once its list is
  // changed, the list shown replaces it, as the opening message said.
  const bool ok = writeNoBroadcastSettings(m_folder, settings, &error) &&
                  ((!m_rangesProblem.isEmpty() && !m_ranges->edited()) ||
                   writeRanges(m_folder, m_ranges->ranges(), &error)) &&
                  ((!m_makeUpProblem.isEmpty() && !m_makeUpDays->edited()) ||
                   writeMakeUpDays(m_folder, m_makeUpDays->days(), &error));
  if (!ok) {
    MessageBox::information(this, error);
    return;
  }
  QDialog::accept();
  // saved is emitted only after every write succeeded and the dialog has been accepted.
  Q_EMIT saved();
}

void FormJieRi::done(int result) {
  // Both OK and Cancel pass through done(), so the calendar and preview close with the window
  // either way.
  closeCalendar();
  if (m_preview) m_preview->close();
  QDialog::done(result);
}

void FormJieRi::closeEvent(QCloseEvent* event) {
  closeCalendar();
  QDialog::closeEvent(event);
}

void FormJieRi::closeCalendar() {
  if (m_rili) m_rili->close();
}

void FormJieRi::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  layOutColumns();
}

void FormJieRi::layOutColumns() {
  // Three columns of dates, filled top to bottom.
  const int rowHeight = m_list->fontMetrics().height() + 4;
  // Each column gets a third of the viewport width less 4 pixels, and at least 1. For example, a
  // 364-pixel viewport gives 120-pixel columns. The rows are the font height plus 4.
  m_list->setGridSize(QSize(std::max(1, (m_list->viewport()->width() - 4) / 3), rowHeight));
}

}  // namespace belvane
