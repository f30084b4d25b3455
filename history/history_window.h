#pragma once

#include <QDate>
#include <QString>
#include <QWidget>
#include <functional>

class QDateEdit;
class QLabel;
class QTableWidget;

namespace belvane {

/// The broadcast history of the program folder, a day at a time: what rang,
/// what did not and why, with the bells that were not heard marked; any
/// span of days can be exported as CSV.
class HistoryWindow : public QWidget {
  Q_OBJECT
 public:
  HistoryWindow(QString programFolder, std::function<QDate()> today, QWidget* parent = nullptr);

  void showDay(QDate day);
  QDate day() const;
  /// Writes the events of `from` to `to` as CSV to `path`; false, after
  /// telling the user why, when it cannot.
  bool exportTo(const QString& path, QDate from, QDate to);
  QTableWidget* events() const { return m_events; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QString m_programFolder;
  std::function<QDate()> m_today;
  QDateEdit* m_day = nullptr;
  QDateEdit* m_from = nullptr;
  QDateEdit* m_to = nullptr;
  QTableWidget* m_events = nullptr;
  QLabel* m_summary = nullptr;
};

}  // namespace belvane
