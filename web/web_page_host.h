#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "web/web_broadcast.h"
#include "web/web_page_settings.h"

namespace belvane {

class BroadcastBus;
class Clock;
class WebServer;

/// The broadcast as the page sees it, through the same calls as D-Bus
/// callers make, so that the page, belvanectl and the windows can never
/// disagree.
class BusWebBroadcast final : public WebBroadcast {
 public:
  BusWebBroadcast(BroadcastBus& bus, std::function<void()> daysOffChanged)
      : m_bus(bus), m_daysOffChanged(std::move(daysOffChanged)) {}

  Status status() override;
  QString ring(const QString& path) override;
  bool stop() override;
  void startAlarm() override;
  bool stopAlarm() override;
  void daysOffChanged() override;

 private:
  BroadcastBus& m_bus;
  std::function<void()> m_daysOffChanged;
};

/// The broadcaster's web page, served as the options say: started, moved
/// or ended whenever the page's settings file changes, from whichever
/// window or process changed it.
class WebPageHost final : public QObject {
  Q_OBJECT
 public:
  struct Parts {
    QString programFolder;
    QString passwordFile;
    const Clock* clock = nullptr;
    WebBroadcast* broadcast = nullptr;
    /// Says a problem where the user sees it (log, status bar).
    std::function<void(const QString&)> report;
  };

  explicit WebPageHost(Parts parts, QObject* parent = nullptr);
  ~WebPageHost() override;

  /// Serves the page when the settings ask for it, and follows them.
  void start();
  /// Where the page answers; empty while it is off.
  QString address() const { return m_address; }

 private:
  void apply();

  Parts m_parts;
  QFileSystemWatcher m_watcher;
  WebPageSettings m_applied;
  bool m_appliedOnce = false;
  std::unique_ptr<WebServer> m_server;
  QString m_address;
};

}  // namespace belvane
