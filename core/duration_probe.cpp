#include "core/duration_probe.h"

#include <cmath>

namespace belvane {

DurationTotal::DurationTotal(DurationProbe& probe, QObject* parent)
    : QObject(parent), m_probe(probe) {
  connect(&m_probe, &DurationProbe::measured, this, &DurationTotal::onMeasured);
}

DurationTotal::~DurationTotal() {
  if (m_ticket) m_probe.cancel(*m_ticket);
}

void DurationTotal::start(const QStringList& paths) {
  if (m_running) cancel();
  m_paths = paths;
  m_done = 0;
  m_sum = 0;
  m_running = true;
  Q_EMIT progress(0, int(m_paths.size()));
  next();
}

void DurationTotal::cancel() {
  if (!m_running) return;
  if (m_ticket) m_probe.cancel(*m_ticket);
  m_ticket.reset();
  m_running = false;
  Q_EMIT cancelled();
}

void DurationTotal::next() {
  // Empty boxes are skipped here; every other path waits for the probe, so
  // that a long list never runs in one stretch of the event loop.
  while (m_done < m_paths.size() && m_paths.at(m_done).trimmed().isEmpty()) ++m_done;
  if (m_done < m_paths.size()) {
    m_ticket = m_probe.measure(m_paths.at(m_done));
    return;
  }
  m_running = false;
  Q_EMIT finished(m_sum);
}

void DurationTotal::onMeasured(quint64 ticket, double seconds) {
  if (!m_running || m_ticket != ticket) return;
  m_ticket.reset();
  if (std::isfinite(seconds) && seconds > 0) m_sum += seconds;
  ++m_done;
  Q_EMIT progress(m_done, int(m_paths.size()));
  next();
}

QString wholeSeconds(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) return QStringLiteral("0");
  return QString::number(qint64(std::floor(seconds)));
}

}  // namespace belvane
