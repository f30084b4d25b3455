#pragma once

#include <QList>
#include <QSet>
#include <memory>
#include <optional>

#include "core/duration_probe.h"

typedef struct _GstDiscoverer GstDiscoverer;
typedef struct _GstDiscovererInfo GstDiscovererInfo;
typedef struct _GError GError;

namespace belvane {

/// Measures durations with GStreamer's discoverer in its asynchronous mode,
/// one file at a time. The discoverer runs on GLib's default main context,
/// which on Linux is Qt's event loop, so results arrive on the Qt thread
/// and the loop keeps running while a file is opened.
class GstDurationProbe final : public DurationProbe {
  Q_OBJECT
 public:
  explicit GstDurationProbe(QObject* parent = nullptr);
  ~GstDurationProbe() override;

  quint64 measure(const QString& path) override;
  void cancel(quint64 ticket) override;

  /// How long one file may take before it counts as unmeasurable.
  static constexpr int kTimeoutSeconds = 5;

 private:
  struct DiscovererUnref {
    void operator()(GstDiscoverer* discoverer) const;
  };
  struct Request {
    quint64 ticket;
    QString path;
  };

  static void onDiscovered(GstDiscoverer* discoverer, GstDiscovererInfo* info, GError* error,
                           void* self);
  void discovered(GstDiscovererInfo* info);
  void submitNext();
  void report(quint64 ticket, double seconds);
  static void onOrphanDiscovered(GstDiscoverer* discoverer, GstDiscovererInfo* info, GError* error,
                                 void* unused);
  void startDiscoverer();

  std::unique_ptr<GstDiscoverer, DiscovererUnref> m_discoverer;
  unsigned long m_discoveredHandler = 0;
  QList<Request> m_queue;
  std::optional<Request> m_current;
  QByteArray m_currentUri;
  bool m_currentCancelled = false;
  // Reports queued on the event loop and not cancelled since.
  QSet<quint64> m_reports;
  quint64 m_lastTicket = 0;
};

}  // namespace belvane
