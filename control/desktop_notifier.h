#pragma once

#include <QDBusConnection>

#include "core/notifier.h"

namespace belvane {

/// Notifications through the desktop's notification server
/// (org.freedesktop.Notifications on the session bus). Without one, nothing
/// is shown and nothing waits.
class DesktopNotifier final : public Notifier {
 public:
  explicit DesktopNotifier(QDBusConnection bus) : m_bus(std::move(bus)) {}
  void notify(const QString& summary, const QString& body, bool urgent) override;

 private:
  QDBusConnection m_bus;
};

}  // namespace belvane
