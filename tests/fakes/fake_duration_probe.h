#pragma once

#include <QHash>
#include <QList>
#include <QTimer>

#include "core/duration_probe.h"

namespace belvane {

/// A probe that knows durations by path (anything else measures 0) and
/// answers one request per turn of the event loop (or per `interval`), as a
/// real probe would.
class FakeDurationProbe final : public DurationProbe {
 public:
  FakeDurationProbe() {
    m_timer.setInterval(0);
    connect(&m_timer, &QTimer::timeout, this, [this] {
      if (m_queue.isEmpty()) return m_timer.stop();
      const auto [ticket, path] = m_queue.takeFirst();
      Q_EMIT measured(ticket, durations.value(path, 0.0));
    });
  }

  quint64 measure(const QString& path) override {
    requested.append(path);
    m_queue.append({++m_lastTicket, path});
    m_timer.start();
    return m_lastTicket;
  }
  void cancel(quint64 ticket) override {
    ++cancels;
    m_queue.removeIf([ticket](const auto& request) { return request.first == ticket; });
  }
  int pending() const { return int(m_queue.size()); }
  void setInterval(int ms) { m_timer.setInterval(ms); }

  QHash<QString, double> durations;
  QStringList requested;
  int cancels = 0;

 private:
  QList<std::pair<quint64, QString>> m_queue;
  quint64 m_lastTicket = 0;
  QTimer m_timer;
};

}  // namespace belvane
