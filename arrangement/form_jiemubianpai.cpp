/*
 * Defines the two arrangement windows and the holder that shows one of them. The by-date window
 * picks a date with a QDateEdit. The by-weekday window picks a day from a combo box of day names.
 * Each passes its choice to ArrangementTables and looks up that day's table. ArrangementWindows
 * reads the cycle file, closes the window of the other cycle, and shows the window for the cycle
 * in use.
 */
#include "arrangement/form_jiemubianpai.h"

#include <QDateEdit>
#include <QEvent>
#include <QLineEdit>

#include "core/settings_file.h"
#include "core/text_table.h"
#include "widgets/main_window_commands.h"

namespace belvane {

FormJieMuBianPai::FormJieMuBianPai(ArrangementServices services, QWidget* parent)
    : ArrangementWindow(ArrangementTables::Cycle::ByDate, std::move(services), 6195, parent) {
  setObjectName(QStringLiteral("FormJieMuBianPai"));
  // The picker starts on today.
  m_picker = new QDateEdit(today());
  m_picker->setObjectName(QStringLiteral("DTPicker1"));
  m_picker->setCalendarPopup(true);
  placeChooser(m_picker);
  // The first date is chosen before the signal is connected, so the opening lookup runs exactly
  // once.
  chooseShownDate();
  connect(m_picker, &QDateEdit::dateChanged, this, &FormJieMuBianPai::chooseShownDate);
  // A press on the picker brings back the date it shows after the default
  // table, which raises no change of date.
  m_picker->installEventFilter(this);
  // Presses on the picker's text part reach that child line edit, so it is filtered too.
  if (auto* edit = m_picker->findChild<QLineEdit*>()) edit->installEventFilter(this);
}

void FormJieMuBianPai::chooseShownDate() {
  tables().chooseDate(m_picker->date());
  lookUp();
}

bool FormJieMuBianPai::eventFilter(QObject* watched, QEvent* event) {
  // A press acts only while the default table is shown. The filter never consumes the event; it
  // always passes it on.
  if (event->type() == QEvent::MouseButtonPress && m_picker->isEnabled() &&
      tables().state() == ArrangementTables::State::DefaultTable) {
    chooseShownDate();
  }
  return ArrangementWindow::eventFilter(watched, event);
}

void WeekdayCombo::showPopup() {
  Q_EMIT popupOpening();
  QComboBox::showPopup();
}

FormJieMuBianPaiXQ::FormJieMuBianPaiXQ(ArrangementServices services, QWidget* parent)
    : ArrangementWindow(ArrangementTables::Cycle::ByWeekday, std::move(services), 6315, parent) {
  setObjectName(QStringLiteral("FormJieMuBianPaiXQ"));
  m_combo = new WeekdayCombo;
  m_combo->setObjectName(QStringLiteral("Combo1"));
  m_combo->setEditable(true);
  m_combo->setInsertPolicy(QComboBox::NoInsert);
  // Seven texts fill indexes 0 to 6, so index + 1 is the weekday number, with 1 = Sunday.
  for (int text = 6003; text <= 6009; ++text) m_combo->addItem(LoadText(text));
  // For example, on a Sunday, weekday 1 selects index 0.
  m_combo->setCurrentIndex(weekdayNumber(today()) - 1);
  placeChooser(m_combo);
  chooseSelectedDay();
  // Typing into the text part loads nothing; choosing from the list does.
  connect(m_combo, &QComboBox::activated, this, &FormJieMuBianPaiXQ::chooseSelectedDay);
  connect(m_combo, &WeekdayCombo::popupOpening, this, [this] {
    // Opening the list while the default table is shown returns to the shown day's table before
    // any choice is made.
    if (tables().state() == ArrangementTables::State::DefaultTable) chooseSelectedDay();
  });
}

void FormJieMuBianPaiXQ::chooseSelectedDay() {
  // With no current item, nothing is chosen or loaded.
  if (m_combo->currentIndex() < 0) return;
  m_chosenDayName = m_combo->currentText();
  tables().chooseWeekday(m_combo->currentIndex() + 1, m_chosenDayName);
  lookUp();
}

ArrangementWindows::ArrangementWindows(ArrangementServices services)
    : m_folder(services.programFolder),
      m_byDate([services] {
        return new FormJieMuBianPai(services, services.mainWindow->commandsOwner());
      }),
      m_byWeekday([services] {
        return new FormJieMuBianPaiXQ(services, services.mainWindow->commandsOwner());
      }) {}

ArrangementWindow* ArrangementWindows::show() {
  // A first item of "1" in the cycle file means by weekday; any other value, or no value, means by
  // date.
  const bool weekly = SettingsFile::readFirstItem(
                          joinPath(m_folder, QLatin1String(kCycleFileName))) == QLatin1String("1");
  ArrangementWindow* other = weekly ? static_cast<ArrangementWindow*>(byDate()) : byWeekday();
  // close() returns false when the other window refuses, as it does while its item editor is open.
  // That window is brought forward and returned instead.
  if (other && !other->close()) {
    other->raise();
    other->activateWindow();
    return other;
  }
  if (weekly) return m_byWeekday.show();
  return m_byDate.show();
}

}  // namespace belvane
