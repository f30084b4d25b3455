#pragma once

#include <QDBusConnection>
#include <QString>
#include <memory>

namespace belvane {

class form1;
class ScheduleControl;

/// The whole Belvane program on one program folder: the platform parts, the
/// main window and every window it opens, wired together. The caller holds
/// the folder's broadcaster lock and runs the event loop.
class BelvaneApp {
 public:
  /// With `remoteSchedule`, a service broadcasts for the folder and the
  /// windows are its client: nothing plays or plans in this process.
  explicit BelvaneApp(const QString& programFolder, ScheduleControl* remoteSchedule = nullptr);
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
  /// Offers the broadcast's control interface on `bus` (a window that
  /// broadcasts itself only), and its web page when the options ask for
  /// it; false, with `error` filled, when the bus cannot be used.
  bool publishControl(QDBusConnection bus, QString* error);

 private:
  struct Parts;
  std::unique_ptr<Parts> m_parts;
};

}  // namespace belvane
