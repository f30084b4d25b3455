#pragma once

#include <QColor>
#include <QDate>
#include <QWidget>
#include <functional>

#include "calendar/calendar_rules.h"
#include "core/day_resolution.h"

class QCalendarWidget;
class QLabel;
class QTableWidget;

namespace belvane {

/// The school calendar at a glance: a month in which each day shows whether
/// it broadcasts and from which kind of table, and beside it what the chosen
/// day holds, why, and its items. It shows the files as they are when it is
/// shown, and again after refresh().
class CalendarWindow : public QWidget {
  Q_OBJECT
 public:
  CalendarWindow(QString programFolder, std::function<QDate()> today, QWidget* parent = nullptr);

  /// The background that marks `day` in the month and in the legend.
  static QColor markOf(const DayResolution& day);

  /// Reads the calendar's files afresh and shows the month and day again.
  void refresh();
  /// Shows the month of `date` with `date` chosen.
  void showDate(QDate date);
  QDate date() const;
  QCalendarWidget* month() const { return m_month; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void markMonth();
  void showDay(QDate date);

  QString m_folder;
  std::function<QDate()> m_today;
  CalendarRules m_rules;
  QCalendarWidget* m_month = nullptr;
  QLabel* m_heading = nullptr;
  QLabel* m_resolution = nullptr;
  QLabel* m_problems = nullptr;
  QLabel* m_itemsHeading = nullptr;
  QTableWidget* m_items = nullptr;
};

}  // namespace belvane
