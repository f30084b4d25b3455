#include "editing/window_role.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWidget>

namespace belvane {
namespace {

constexpr char kWindowClass[] = "belvaneWindowClass";

// Answers only for the class that asked in its constructor, so that a widget
// being torn down (its class then reads as QWidget) goes to Qt's own factory.
QAccessibleInterface* windowInterface(const QString& className, QObject* object) {
  if (!object || !object->isWidgetType()) return nullptr;
  if (object->property(kWindowClass).toString() != className) return nullptr;
  return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
}

}  // namespace

void exposeAsWindow(QWidget* window) {
  static const bool installed = [] {
    QAccessible::installFactory(windowInterface);
    return true;
  }();
  Q_UNUSED(installed);
  window->setProperty(kWindowClass, QString::fromLatin1(window->metaObject()->className()));
}

}  // namespace belvane
