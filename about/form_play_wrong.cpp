/*
 * Builds the failure report window: two red, word-wrapping labels, the first a loaded text
 * followed by the time of day read from the clock once, when the window is made. After sizing to
 * its contents, the window keeps itself above others and centres on its screen's available area.
 */
#include "about/form_play_wrong.h"

#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

#include "core/clock.h"
#include "core/text_table.h"
#include "widgets/window_order.h"

namespace belvane {
namespace {

// The long format ends in a time zone ("t"), which a time of day lacks.
QString withoutTimeZone(const QString& format) {
  // Apostrophes toggle quoting and are kept, so quoted literal text survives; only an unquoted t
  // is dropped. For "h:mm:ss AP t" the loop yields "h:mm:ss AP ", and trimming removes the space
  // left behind.
  QString result;
  bool quoted = false;
  for (const QChar c : format) {
    if (c == QLatin1Char('\'')) quoted = !quoted;
    if (!quoted && c == QLatin1Char('t')) continue;
    result += c;
  }
  return result.trimmed();
}

QLabel* redLabel(const QString& text, const QString& name, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setWordWrap(true);
  QPalette red = label->palette();
  red.setColor(QPalette::WindowText, Qt::red);
  label->setPalette(red);
  return label;
}

}  // namespace

QString timeOfDayText(QTime time, const QLocale& locale) {
  return locale.toString(time, withoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
}

FormPlayWrong::FormPlayWrong(const Clock& clock, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("FormPlayWrong"));
  setWindowTitle(LoadText(10001));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(redLabel(LoadText(10003) + timeOfDayText(clock.now().time()),
                             QStringLiteral("Label1"), this));
  layout->addWidget(redLabel(LoadText(10002), QStringLiteral("Label2"), this));
  setMinimumWidth(420);

  SetTopmost(this, true);
  // Sizing first gives rect() its final size for the centring below.
  adjustSize();
  if (const QScreen* screen = this->screen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
}

}  // namespace belvane
