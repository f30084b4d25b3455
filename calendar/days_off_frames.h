#pragma once

#include <QDate>
#include <QGroupBox>
#include <QList>

#include "calendar/calendar_rules.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace belvane {

/// The breaks and imported holidays of the days-off window, edited in
/// memory until the window stores them.
class RangesFrame : public QGroupBox {
  Q_OBJECT
 public:
  explicit RangesFrame(QDate today, QWidget* parent = nullptr);

  void setRanges(QList<NoBroadcastRange> ranges);
  const QList<NoBroadcastRange>& ranges() const { return m_ranges; }
  /// Adds ranges read from a calendar file.
  void addRanges(const QList<NoBroadcastRange>& ranges);
  /// Whether the list was changed since setRanges().
  bool edited() const { return m_edited; }
  /// Shows "Import holidays" only where calendar files can be read.
  void setImportAvailable(bool available);

 Q_SIGNALS:
  void importRequested();

 private:
  void addFromFields();
  void deleteSelected();
  void showRanges();

  QList<NoBroadcastRange> m_ranges;
  bool m_edited = false;
  QTableWidget* m_list = nullptr;
  QDateEdit* m_from = nullptr;
  QDateEdit* m_to = nullptr;
  QLineEdit* m_label = nullptr;
  QCheckBox* m_everyYear = nullptr;
  QPushButton* m_del = nullptr;
  QPushButton* m_import = nullptr;
};

/// The make-up days of the days-off window: dates that broadcast with the
/// table of a weekday or of another date.
class MakeUpDaysFrame : public QGroupBox {
  Q_OBJECT
 public:
  explicit MakeUpDaysFrame(QDate today, QWidget* parent = nullptr);

  void setDays(QList<MakeUpDay> days);
  const QList<MakeUpDay>& days() const { return m_days; }
  bool edited() const { return m_edited; }

 private:
  void addFromFields();
  void deleteSelected();
  void showDays();

  QList<MakeUpDay> m_days;
  bool m_edited = false;
  QTableWidget* m_list = nullptr;
  QDateEdit* m_date = nullptr;
  QComboBox* m_table = nullptr;
  QDateEdit* m_tableDate = nullptr;
  QLineEdit* m_label = nullptr;
  QPushButton* m_del = nullptr;
};

}  // namespace belvane
