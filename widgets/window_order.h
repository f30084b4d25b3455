#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

namespace belvane {

/// Keeps `window` above other windows, or lets it fall back among them.
/// Position, size and visibility stay as they are.
void SetTopmost(QWidget* window, bool on);

/// One window of a kind, made when it is shown and gone when it is closed.
/// Showing it while it is open only brings it forward, so it keeps whatever
/// it has counted or shown since it opened.
template <class Window>
class SingleWindow {
 public:
  SingleWindow() = default;
  explicit SingleWindow(std::function<Window*()> make) : m_make(std::move(make)) {}

  Window* show() { return show(m_make); }

  /// show() for a window whose making depends on who asks for it: `make`
  /// is called only when none is open.
  Window* show(const std::function<Window*()>& make) {
    if (!window()) {
      m_window = make();
      m_window->setAttribute(Qt::WA_DeleteOnClose);
      m_window->show();
    }
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    m_window->raise();
    m_window->activateWindow();
    return m_window;
  }

  /// The open window, or nullptr.
  Window* window() const {
    // A closed window lingers until the event loop deletes it.
    return m_window && m_window->isVisible() ? m_window.data() : nullptr;
  }

 private:
  std::function<Window*()> m_make;
  QPointer<Window> m_window;
};

}  // namespace belvane
