#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "core/program_table.h"

namespace belvane {

/// The zones of a program folder and the Snapcast server that carries them,
/// in two settings files beside the others.
inline constexpr const char* kZonesFile = "zones.txt";
inline constexpr const char* kSnapcastFile = "snapcast.txt";

/// A group of loudspeakers that an item may name: a Snapcast stream (and,
/// through the server's groups, the clients at its amplifiers), or this
/// computer's own sound card.
struct Zone {
  QString name;
  /// The Snapcast stream the zone's sound is sent to; empty for the sound
  /// card of this computer.
  QString stream;
  /// The pipe the stream reads, on this computer; empty for the sound card.
  QString pipe;

  bool isLocal() const { return stream.isEmpty(); }
  bool operator==(const Zone&) const = default;
};

struct SnapcastServer {
  QString host = QStringLiteral("127.0.0.1");
  /// The server's JSON-RPC control port (TCP).
  quint16 controlPort = 1705;
  /// How long the server holds sound before the clients play it: a zone's
  /// sound is sent this much ahead of its second.
  int bufferMs = 1000;
  bool operator==(const SnapcastServer&) const = default;
};

struct ZoneSettings {
  SnapcastServer server;
  QList<Zone> zones;
  /// Why a file could not be used (and was taken as no zones); empty when
  /// both could.
  QString problem;

  bool configured() const { return !zones.isEmpty(); }
  const Zone* zoneNamed(const QString& name) const;
  bool operator==(const ZoneSettings&) const = default;
};

/// No zones when the files are missing; a damaged file counts as no zones,
/// so that every item plays on this computer's sound card, and `problem`
/// says why.
ZoneSettings readZoneSettings(const QString& programFolder);
/// Refuses (with `error`) names that are empty, repeated or hold the item
/// column's separator, a Snapcast zone without a stream or with a pipe that
/// is not a full path, and a buffer outside 0 to 10,000 ms.
bool storeZoneSettings(const QString& programFolder, const ZoneSettings& settings, QString* error);

}  // namespace belvane
