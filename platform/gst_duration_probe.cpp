#include "platform/gst_duration_probe.h"

#include <gst/pbutils/pbutils.h>

#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaObject>
#include <QUrl>

#include "platform/gst_init.h"

Q_LOGGING_CATEGORY(lcDurationProbe, "belvane.duration")

namespace belvane {

void GstDurationProbe::DiscovererUnref::operator()(GstDiscoverer* discoverer) const {
  gst_discoverer_stop(discoverer);
  g_object_unref(discoverer);
}

GstDurationProbe::GstDurationProbe(QObject* parent) : DurationProbe(parent) {
  if (ensureGstInitialised()) startDiscoverer();
}

GstDurationProbe::~GstDurationProbe() {
  if (!m_discoverer) return;
  g_signal_handler_disconnect(m_discoverer.get(), m_discoveredHandler);
  if (!m_current) return;
  // Stopping a discoverer in the middle of a file can hang; a busy one is
  // let go and released once it has finished that file.
  GstDiscoverer* busy = m_discoverer.release();
  g_signal_connect(busy, "discovered", G_CALLBACK(&GstDurationProbe::onOrphanDiscovered), nullptr);
}

void GstDurationProbe::onOrphanDiscovered(GstDiscoverer* discoverer, GstDiscovererInfo*, GError*,
                                          void*) {
  g_signal_handlers_disconnect_by_func(discoverer, gpointer(&GstDurationProbe::onOrphanDiscovered),
                                       nullptr);
  g_idle_add(
      [](gpointer data) -> gboolean {
        DiscovererUnref()(static_cast<GstDiscoverer*>(data));
        return G_SOURCE_REMOVE;
      },
      discoverer);
}

quint64 GstDurationProbe::measure(const QString& path) {
  const quint64 ticket = ++m_lastTicket;
  m_queue.append({ticket, path});
  if (!m_current) submitNext();
  return ticket;
}

void GstDurationProbe::cancel(quint64 ticket) {
  m_reports.remove(ticket);
  m_queue.removeIf([ticket](const Request& request) { return request.ticket == ticket; });
  // The file being opened runs to its end (at most the timeout); only its
  // result is dropped, since stopping the discoverer mid-file can hang.
  if (m_current && m_current->ticket == ticket) m_currentCancelled = true;
}

void GstDurationProbe::startDiscoverer() {
  GError* error = nullptr;
  m_discoverer.reset(gst_discoverer_new(GstClockTime(kTimeoutSeconds) * GST_SECOND, &error));
  if (!m_discoverer) {
    qCWarning(lcDurationProbe) << "no discoverer:" << (error ? error->message : "unknown error");
    g_clear_error(&error);
    return;
  }
  m_discoveredHandler = g_signal_connect(m_discoverer.get(), "discovered",
                                         G_CALLBACK(&GstDurationProbe::onDiscovered), this);
  gst_discoverer_start(m_discoverer.get());
}

void GstDurationProbe::submitNext() {
  while (!m_current && !m_queue.isEmpty()) {
    Request request = m_queue.takeFirst();
    const QFileInfo file(request.path.trimmed());
    // A missing file or a folder is not worth a pipeline.
    if (!m_discoverer || !file.isFile()) {
      report(request.ticket, 0);
      continue;
    }
    const QByteArray uri = QUrl::fromLocalFile(file.absoluteFilePath()).toEncoded();
    m_current = request;
    m_currentUri = uri;
    m_currentCancelled = false;
    if (!gst_discoverer_discover_uri_async(m_discoverer.get(), uri.constData())) {
      m_current.reset();
      report(request.ticket, 0);
    }
  }
}

void GstDurationProbe::onDiscovered(GstDiscoverer*, GstDiscovererInfo* info, GError*, void* self) {
  static_cast<GstDurationProbe*>(self)->discovered(info);
}

void GstDurationProbe::discovered(GstDiscovererInfo* info) {
  // A file dropped by cancel() may still report.
  if (!m_current || m_currentUri != gst_discoverer_info_get_uri(info)) return;
  const Request request = *m_current;
  const bool cancelled = m_currentCancelled;
  m_current.reset();
  if (cancelled) return submitNext();
  double seconds = 0;
  const GstDiscovererResult result = gst_discoverer_info_get_result(info);
  const GstClockTime duration = gst_discoverer_info_get_duration(info);
  if (result == GST_DISCOVERER_OK && GST_CLOCK_TIME_IS_VALID(duration)) {
    seconds = double(duration) / double(GST_SECOND);
  } else {
    qCInfo(lcDurationProbe) << "cannot measure" << request.path << "result" << int(result);
  }
  report(request.ticket, seconds);
  submitNext();
}

void GstDurationProbe::report(quint64 ticket, double seconds) {
  // Queued, so that measured() never arrives inside measure() or inside a
  // discoverer callback.
  m_reports.insert(ticket);
  QMetaObject::invokeMethod(
      this,
      [this, ticket, seconds] {
        if (m_reports.remove(ticket)) Q_EMIT measured(ticket, seconds);
      },
      Qt::QueuedConnection);
}

}  // namespace belvane
