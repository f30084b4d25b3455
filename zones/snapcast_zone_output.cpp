/*
 * Plays a zone through a Snapcast stream's pipe. play() checks that a server reads the pipe, hands
 * the decoded file to ZonePipeWriter shifted earlier by the buffer, then asks the server through
 * SnapcastControl whether the stream's clients are connected and reports any shortfall as missed.
 * The writer calls back on its own thread; each callback is queued onto this object's thread as a
 * signal.
 */
#include "zones/snapcast_zone_output.h"

#include <QLoggingCategory>
#include <QMetaObject>

#include "zones/snapcast_control.h"

Q_LOGGING_CATEGORY(lcZones, "belvane.zones")

namespace belvane {

SnapcastZoneOutput::SnapcastZoneOutput(Zone zone, SnapcastServer server, Decode decode,
                                       QObject* parent)
    : ZoneOutput(parent),
      m_zone(std::move(zone)),
      m_server(std::move(server)),
      m_decode(std::move(decode)) {
  // The writer's events come on its own thread; they are handled here, on
  // this object's, and dropped with it.
  ZonePipeWriter::Events events;
  // A call from the writer's thread with this object as context is queued to this object's thread;
  // the time point is not passed on.
  events.finished = [this](int id, Clock::time_point) {
    QMetaObject::invokeMethod(this, [this, id] { Q_EMIT finished(id); });
  };
  events.failed = [this](int id, const QString& why) {
    QMetaObject::invokeMethod(this, [this, id, why] { Q_EMIT failed(id, why); });
  };
  m_writer = std::make_unique<ZonePipeWriter>(m_zone.pipe, std::move(events));
}

// The writer's thread ends before the object its events are queued on.
SnapcastZoneOutput::~SnapcastZoneOutput() { m_writer.reset(); }

int SnapcastZoneOutput::leadMs() const {
  // With a server buffer of 1000 ms: 1000 - 25 + 1500 = 2475 ms.
  return m_server.bufferMs + kServerToHeardMs + kDecodeAheadMs;
}

void SnapcastZoneOutput::play(int id, const QString& path, Clock::time_point heardAt,
                              Clock::time_point cutAt) {
  if (!m_writer->serverReading()) {
    const QString why = QStringLiteral("no Snapcast server reads %1").arg(m_zone.pipe);
    // Queued, so that failed arrives after play() returns, as a writer failure would.
    QMetaObject::invokeMethod(
        this, [this, id, why] { Q_EMIT failed(id, why); }, Qt::QueuedConnection);
    return;
  }
  const auto buffer = std::chrono::milliseconds(bufferMs());
  // The max value means no cut and is passed on unchanged; a real cut moves earlier by the buffer,
  // as 975 ms before cutAt.
  const Clock::time_point cutReached = cutAt == Clock::time_point::max() ? cutAt : cutAt - buffer;
  // A start that is already past the buffer's reach is written from now on instead.
  m_writer->play(id, m_decode(path), std::max(heardAt - buffer, Clock::now()), cutReached);
  checkClients(id);
}

void SnapcastZoneOutput::stop(int id) { m_writer->stop(id); }

void SnapcastZoneOutput::checkClients(int id) {
  // A check still waiting for an earlier sound is deleted with its connections, so only the latest
  // sound's check reports; the QPointer is null once an earlier control has been deleted.
  delete m_control;
  auto* control = new SnapcastControl(m_server.host, m_server.controlPort, this);
  m_control = control;
  connect(control, &SnapcastControl::statusArrived, this,
          [this, control, id](const SnapcastStatus& status) {
            // deleteLater, because this runs inside the control's own signal.
            control->deleteLater();
            const QList<SnapcastStatus::Client> clients = status.clientsOf(m_zone.stream);
            QStringList away;
            for (const SnapcastStatus::Client& client : clients) {
              if (!client.connected) away << (client.name.isEmpty() ? client.id : client.name);
            }
            // No clients, all away and some away each give a different message; all connected
            // gives none.
            if (clients.isEmpty()) {
              Q_EMIT missed(
                  id, QStringLiteral("no Snapcast client plays the stream %1").arg(m_zone.stream));
            } else if (away.size() == clients.size()) {
              Q_EMIT missed(id, QStringLiteral("no client of the stream %1 is connected (%2)")
                                    .arg(m_zone.stream, away.join(QStringLiteral(", "))));
            } else if (!away.isEmpty()) {
              Q_EMIT missed(id, QStringLiteral("%1 of the stream %2 not connected")
                                    .arg(away.join(QStringLiteral(", ")), m_zone.stream));
            }
          });
  connect(control, &SnapcastControl::failed, this, [this, control, id](const QString& why) {
    control->deleteLater();
    Q_EMIT missed(id, QStringLiteral("the Snapcast server does not answer: %1").arg(why));
  });
  control->requestStatus();
}

}  // namespace belvane
