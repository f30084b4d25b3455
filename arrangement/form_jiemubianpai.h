#pragma once

#include <QComboBox>

#include "arrangement/arrangement_window.h"
#include "widgets/window_order.h"

class QDateEdit;

namespace belvane {

/// Prepares the table of any calendar date, the default table and the
/// template.
class FormJieMuBianPai final : public ArrangementWindow {
  Q_OBJECT
 public:
  explicit FormJieMuBianPai(ArrangementServices services, QWidget* parent = nullptr);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void chooseShownDate();

  QDateEdit* m_picker = nullptr;
};

/// The weekday chooser: it says when its list is about to open.
class WeekdayCombo final : public QComboBox {
  Q_OBJECT
 public:
  using QComboBox::QComboBox;
  void showPopup() override;

 Q_SIGNALS:
  void popupOpening();
};

/// Prepares the seven weekday tables, the default table and the template.
class FormJieMuBianPaiXQ final : public ArrangementWindow {
  Q_OBJECT
 public:
  explicit FormJieMuBianPaiXQ(ArrangementServices services, QWidget* parent = nullptr);

  const QString& ChosenDayName() const { return m_chosenDayName; }

 private:
  void chooseSelectedDay();

  WeekdayCombo* m_combo = nullptr;
  QString m_chosenDayName;
};

/// The "Program arrangement" command: shows the window of the broadcast
/// cycle in use. The two windows share the working copy, so showing one
/// closes the other; when that one cannot close (the item editor works on
/// its table), it is brought forward instead.
class ArrangementWindows {
 public:
  explicit ArrangementWindows(ArrangementServices services);
  ArrangementWindow* show();
  FormJieMuBianPai* byDate() const { return m_byDate.window(); }
  FormJieMuBianPaiXQ* byWeekday() const { return m_byWeekday.window(); }

 private:
  QString m_folder;
  SingleWindow<FormJieMuBianPai> m_byDate;
  SingleWindow<FormJieMuBianPaiXQ> m_byWeekday;
};

}  // namespace belvane
