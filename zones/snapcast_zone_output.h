#pragma once

#include <QPointer>
#include <functional>
#include <memory>

#include "zones/zone_output.h"
#include "zones/zone_pipe_writer.h"
#include "zones/zone_settings.h"

namespace belvane {

class SnapcastControl;

/// A zone carried by a Snapcast stream: its sound decoded and written to the
/// stream's pipe, early by the server's buffer, and the server asked at each
/// sound whether the stream's clients are there to hear it.
class SnapcastZoneOutput final : public ZoneOutput {
  Q_OBJECT
 public:
  /// Decodes a file into the zone's sample format.
  using Decode = std::function<std::unique_ptr<PcmSource>(const QString& path)>;

  SnapcastZoneOutput(Zone zone, SnapcastServer server, Decode decode, QObject* parent = nullptr);
  ~SnapcastZoneOutput() override;

  void play(int id, const QString& path, Clock::time_point heardAt,
            Clock::time_point cutAt = Clock::time_point::max()) override;
  void stop(int id) override;
  int leadMs() const override;
  int bufferMs() const override { return m_server.bufferMs + kServerToHeardMs; }

  const Zone& zone() const { return m_zone; }
  /// A server reads the zone's pipe.
  bool serverReading() const { return m_writer->serverReading(); }

  /// From the moment the server reaches a frame of its pipe to the moment
  /// its clients play it, beyond the server's buffer (measured on Debian's
  /// snapserver and snapclient 0.26).
  static constexpr int kServerToHeardMs = -25;
  /// What the file's decoding is given before its first samples are due.
  static constexpr int kDecodeAheadMs = 1500;

 private:
  void checkClients(int id);

  Zone m_zone;
  SnapcastServer m_server;
  Decode m_decode;
  std::unique_ptr<ZonePipeWriter> m_writer;
  QPointer<SnapcastControl> m_control;
};

}  // namespace belvane
