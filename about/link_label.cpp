/*
 * Makes a label look like a link, underlined in the palette's link colour with a pointing cursor,
 * and focusable; it emits clicked on a left-button release inside it or on Space, and passes every
 * other event on to the label.
 */
#include "about/link_label.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace belvane {

LinkLabel::LinkLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  QFont underlined = font();
  underlined.setUnderline(true);
  setFont(underlined);
  QPalette blue = palette();
  blue.setColor(QPalette::WindowText, palette().color(QPalette::Link));
  setPalette(blue);
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
  // A release outside the label, after a press inside it, does not count as a click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    Q_EMIT clicked();
    return;
  }
  QLabel::mouseReleaseEvent(event);
}

void LinkLabel::keyPressEvent(QKeyEvent* event) {
  // Space, as on a button; Enter stays with the dialog's default button.
  if (event->key() == Qt::Key_Space) {
    Q_EMIT clicked();
    return;
  }
  QLabel::keyPressEvent(event);
}

}  // namespace belvane
