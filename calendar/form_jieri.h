#pragma once

#include <QDate>
#include <QDialog>
#include <QPointer>
#include <functional>

class QCalendarWidget;
class QCheckBox;
class QListWidget;
class QPushButton;

namespace belvane {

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

/// The declared days off: weekdays and a list of dates, stored on OK.
class FormJieRi : public QDialog {
  Q_OBJECT
 public:
  FormJieRi(QString programFolder, std::function<QDate()> today, QWidget* parent = nullptr);

  void accept() override;
  void done(int result) override;
  /// The open calendar, or nullptr.
  FormRili* calendar() const { return m_rili && m_rili->isVisible() ? m_rili.data() : nullptr; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void openCalendar();
  void addDate(QDate date);
  void deleteSelected();
  void closeCalendar();
  void layOutColumns();

  QString m_folder;
  std::function<QDate()> m_today;
  QCheckBox* m_days[7] = {};
  QListWidget* m_list = nullptr;
  QPushButton* m_del = nullptr;
  QCheckBox* m_everyYear = nullptr;
  QPointer<FormRili> m_rili;
};

}  // namespace belvane
