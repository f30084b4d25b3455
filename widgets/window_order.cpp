#include "widgets/window_order.h"

#include <QWindow>

namespace belvane {

void SetTopmost(QWidget* window, bool on) {
  Qt::WindowFlags flags = window->windowFlags();
  flags.setFlag(Qt::WindowStaysOnTopHint, on);
  if (QWindow* handle = window->windowHandle()) {
    // setWindowFlags() would hide a shown window; the platform window takes
    // the new flag in place instead.
    window->overrideWindowFlags(flags);
    handle->setFlags(flags);
  } else {
    window->setWindowFlags(flags);
  }
}

}  // namespace belvane
