#pragma once

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QTest>

namespace belvane::test {

/// The ways a radio button is chosen without the mouse.
enum class NoMouse { Space, Arrow, ScreenReader };

/// Chooses `target` with Space, with an arrow key from `neighbour` (another
/// option of its group, chosen first with Space), or by a screen reader's
/// Toggle action, which checks the button without a click. The window of
/// `target` must be shown.
inline void chooseWithoutMouse(QAbstractButton* target, NoMouse way,
                               QAbstractButton* neighbour = nullptr) {
  switch (way) {
    case NoMouse::Space:
      QTest::keyClick(target, Qt::Key_Space);
      break;
    case NoMouse::Arrow: {
      QVERIFY(neighbour);
      QTest::keyClick(neighbour, Qt::Key_Space);
      QApplication::setActiveWindow(neighbour->window());
      QVERIFY(QTest::qWaitForWindowActive(neighbour->window()));
      neighbour->setFocus();
      QVERIFY(neighbour->hasFocus());
      const bool below = target->mapToGlobal(QPoint()).y() > neighbour->mapToGlobal(QPoint()).y();
      QTest::keyClick(neighbour, below ? Qt::Key_Down : Qt::Key_Up);
      break;
    }
    case NoMouse::ScreenReader: {
      QAccessibleInterface* button = QAccessible::queryAccessibleInterface(target);
      QVERIFY(button && button->actionInterface());
      button->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
      break;
    }
  }
  QVERIFY(target->isChecked());
}

}  // namespace belvane::test
