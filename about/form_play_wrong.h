#pragma once

#include <QLocale>
#include <QTime>
#include <QWidget>

namespace belvane {

class Clock;

/// The failure report: an item's content could not be found or played. It
/// shows the time it was made; show it through SingleWindow so that later
/// failures while it is open leave that first time on it.
class FormPlayWrong final : public QWidget {
  Q_OBJECT
 public:
  explicit FormPlayWrong(const Clock& clock, QWidget* parent = nullptr);
};

/// `time` in the locale's long time format, without a time zone.
QString timeOfDayText(QTime time, const QLocale& locale = QLocale::system());

}  // namespace belvane
