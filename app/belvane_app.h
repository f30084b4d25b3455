#pragma once

#include <QString>
#include <memory>

namespace belvane {

class form1;

/// The whole Belvane program on one program folder: the platform parts, the
/// main window and every window it opens, wired together. The caller holds
/// the folder's broadcaster lock and runs the event loop.
class BelvaneApp {
 public:
  explicit BelvaneApp(const QString& programFolder);
  /// Closes every window, then puts an item still out for editing back into
  /// its table, so that nothing held by a window is lost on the way out.
  ~BelvaneApp();
  BelvaneApp(const BelvaneApp&) = delete;
  BelvaneApp& operator=(const BelvaneApp&) = delete;

  enum class Showing { Window, InTray };
  /// Starts the broadcast and shows the main window, or, in the tray, only
  /// the notification-area icon; without a notification area the window is
  /// shown minimised, so that it can always be reached.
  void start(Showing showing = Showing::Window);
  form1& mainWindow();

 private:
  struct Parts;
  std::unique_ptr<Parts> m_parts;
};

}  // namespace belvane
