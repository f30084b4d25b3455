#include "calendar/form_jieri.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "calendar/no_broadcast_settings.h"
#include "core/text_table.h"
#include "widgets/message_box.h"

namespace belvane {
namespace {

constexpr Qt::WindowFlags kDialogFlags = Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint |
                                         Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                         Qt::WindowCloseButtonHint;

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
  box->setCheckState(value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
}

QCheckBox* makeCheck(const char* name, int text) {
  auto* box = new QCheckBox(LoadText(text));
  box->setObjectName(QLatin1String(name));
  return box;
}

}  // namespace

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
    if (isVisible()) Q_EMIT dateClicked(date);
  };
  connect(m_calendar, &QCalendarWidget::clicked, this, choose);
  connect(m_calendar, &QCalendarWidget::activated, this, choose);
}

FormJieRi::FormJieRi(QString programFolder, std::function<QDate()> today, QWidget* parent)
    : QDialog(parent, kDialogFlags), m_folder(std::move(programFolder)), m_today(std::move(today)) {
  setObjectName(QStringLiteral("FormJieRi"));
  setWindowTitle(LoadText(6001));
  auto* layout = new QVBoxLayout(this);

  auto* week = new QGroupBox(LoadText(6002));
  week->setObjectName(QStringLiteral("Frame1"));
  auto* weekGrid = new QGridLayout(week);
  for (int day = 0; day < 7; ++day) {
    m_days[day] = makeCheck(QStringLiteral("Check%1").arg(day).toLatin1().constData(), 6003 + day);
    weekGrid->addWidget(m_days[day], day / 4, day % 4);
  }
  layout->addWidget(week);

  auto* other = new QGroupBox(LoadText(6010));
  other->setObjectName(QStringLiteral("Frame2"));
  auto* otherGrid = new QGridLayout(other);
  m_list = new QListWidget;
  m_list->setObjectName(QStringLiteral("List1"));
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

  layout->addWidget(okCancelButtons(this));
  layout->setSizeConstraint(QLayout::SetFixedSize);

  connect(add, &QPushButton::clicked, this, &FormJieRi::openCalendar);
  connect(m_del, &QPushButton::clicked, this, &FormJieRi::deleteSelected);
  connect(m_list, &QListWidget::itemSelectionChanged, this,
          [this] { m_del->setEnabled(!m_list->selectedItems().isEmpty()); });

  const NoBroadcastSettings settings = readNoBroadcastSettings(m_folder);
  m_list->addItems(settings.dates);
  for (int day = 0; day < 7; ++day) setValue(m_days[day], settings.weekdays[day]);
  setValue(m_everyYear, settings.everyYear);
  layOutColumns();
}

void FormJieRi::openCalendar() {
  if (calendar()) {
    m_rili->raise();
    return;
  }
  m_rili = new FormRili(m_today ? m_today() : QDate::currentDate(), this);
  m_rili->setAttribute(Qt::WA_DeleteOnClose);
  connect(m_rili, &FormRili::dateClicked, this, &FormJieRi::addDate);
  m_rili->show();
}

void FormJieRi::addDate(QDate date) {
  m_list->addItem(listedDateText(date));
  m_list->clearSelection();
  m_del->setEnabled(false);
  closeCalendar();
}

void FormJieRi::deleteSelected() {
  const QList<QListWidgetItem*> selected = m_list->selectedItems();
  if (!selected.isEmpty()) delete selected.first();
  m_list->clearSelection();
  m_del->setEnabled(false);
}

void FormJieRi::accept() {
  NoBroadcastSettings settings;
  for (int row = 0; row < m_list->count(); ++row) settings.dates.append(m_list->item(row)->text());
  for (int day = 0; day < 7; ++day) settings.weekdays[day] = stateValue(m_days[day]->checkState());
  settings.everyYear = stateValue(m_everyYear->checkState());
  QString error;
  if (!writeNoBroadcastSettings(m_folder, settings, &error)) {
    MessageBox::information(this, error);
    return;
  }
  QDialog::accept();
}

void FormJieRi::done(int result) {
  closeCalendar();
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
  m_list->setGridSize(QSize(std::max(1, (m_list->viewport()->width() - 4) / 3), rowHeight));
}

}  // namespace belvane
