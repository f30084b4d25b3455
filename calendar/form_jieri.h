#pragma once

#include <QDate>
#include <QDialog>
#include <QPointer>
#include <functional>

#include "calendar/holiday_import.h"

class QCalendarWidget;
class QCheckBox;
class QListWidget;
class QPushButton;

namespace belvane {

class IcsImportPreview;
class MakeUpDaysFrame;
class RangesFrame;

/// The month calendar from which one date is added to FormJieRi's list.
class FormRili : public QDialog {
  Q_OBJECT
 public:
  explicit FormRili(QDate today, QWidget* parent = nullptr);

 Q_SIGNALS:
  void dateClicked(QDate date);

 private:
  QCalendarWidget* m_calendar = nullptr;
};

/// The declared days off: weekdays, a list of dates, ranges of days (by
/// hand or imported from a calendar file) and make-up days, stored on OK.
class FormJieRi : public QDialog {
  Q_OBJECT
 public:
  /// `readHolidays` reads the calendar files that "Import holidays" offers;
  /// without it the window offers no import.
  FormJieRi(QString programFolder, std::function<QDate()> today, QWidget* parent = nullptr,
            HolidayFileReader readHolidays = {});

  void accept() override;
  void done(int result) override;
  /// The open calendar, or nullptr.
  FormRili* calendar() const { return m_rili && m_rili->isVisible() ? m_rili.data() : nullptr; }
  /// Reads the calendar file at `path` and shows what it offers for the
  /// user to confirm; confirmed holidays join the ranges, stored on OK.
  /// A file that cannot be imported is said in a message.
  void importHolidays(const QString& path);
  /// The open preview of an import, or nullptr.
  IcsImportPreview* importPreview() const;
  /// Shows the listed dates and the ranges as stored now, where this window
  /// has not changed them, after the web page changed them: OK then stores
  /// them as they are, rather than what the window showed at its opening.
  void reloadUnchanged();

 Q_SIGNALS:
  /// OK stored the declaration.
  void saved();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void openCalendar();
  void addDate(QDate date);
  void deleteSelected();
  void closeCalendar();
  void layOutColumns();
  void chooseCalendarFile();

  QString m_folder;
  std::function<QDate()> m_today;
  QCheckBox* m_days[7] = {};
  QListWidget* m_list = nullptr;
  QPushButton* m_del = nullptr;
  QCheckBox* m_everyYear = nullptr;
  QPointer<FormRili> m_rili;
  RangesFrame* m_ranges = nullptr;
  MakeUpDaysFrame* m_makeUpDays = nullptr;
  /// Why a file of ranges or make-up days read as empty; such a file is
  /// kept unless its list is changed.
  QString m_rangesProblem;
  QString m_makeUpProblem;
  bool m_problemsTold = false;
  bool m_datesEdited = false;
  HolidayFileReader m_readHolidays;
  QPointer<IcsImportPreview> m_preview;
};

}  // namespace belvane
