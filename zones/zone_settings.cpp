/*
 * Reads and writes the zone list and the Snapcast server record as two record files in the program
 * folder, and checks both with one shared test. Reading turns an unreadable port into 0 and an
 * unreadable buffer into -1 so that the test rejects them. On any problem it returns empty
 * settings that carry only a message, so everything plays on this computer. Storing refuses
 * settings that fail the test.
 */
#include "zones/zone_settings.h"

#include <QDir>

#include "core/program_table.h"
#include "core/settings_file.h"

namespace belvane {
namespace {

constexpr QChar kSeparator = kZoneSeparator;
constexpr int kLongestBufferMs = 10000;

// Returns the first problem found, or an empty string when the settings can be used. Names are
// compared without case, so "Hall" and "hall" clash. A zone with an empty stream counts as local
// and needs no pipe.
QString validity(const ZoneSettings& settings) {
  QStringList names;
  for (const Zone& zone : settings.zones) {
    if (zone.name.trimmed().isEmpty()) return QStringLiteral("a zone has no name");
    if (zone.name.contains(kSeparator))
      return QStringLiteral("the zone name %1 holds a ';'").arg(zone.name);
    if (names.contains(zone.name, Qt::CaseInsensitive))
      return QStringLiteral("two zones are named %1").arg(zone.name);
    names.append(zone.name);
    if (!zone.isLocal() && !QDir::isAbsolutePath(zone.pipe))
      return QStringLiteral("the zone %1 needs the full path of its stream's pipe").arg(zone.name);
  }
  // The bounds are inclusive, so 0 and 10000 pass and 10001 fails; the -1 left by an unreadable
  // buffer fails here too.
  if (settings.server.bufferMs < 0 || settings.server.bufferMs > kLongestBufferMs)
    return QStringLiteral("the Snapcast buffer must be 0 to %1 ms").arg(kLongestBufferMs);
  if (settings.server.host.trimmed().isEmpty() || settings.server.controlPort == 0)
    return QStringLiteral("the Snapcast server needs a host and a port");
  return {};
}

}  // namespace

// Takes the first match, ignoring case; the pointer points into `zones` and holds only while that
// list is unchanged.
const Zone* ZoneSettings::zoneNamed(const QString& name) const {
  for (const Zone& zone : zones) {
    if (zone.name.compare(name, Qt::CaseInsensitive) == 0) return &zone;
  }
  return nullptr;
}

ZoneSettings readZoneSettings(const QString& programFolder) {
  ZoneSettings settings;
  const SettingsFile::Records zones =
      SettingsFile::readRecords(joinPath(programFolder, QLatin1String(kZonesFile)), 3);
  const SettingsFile::Records server =
      SettingsFile::readRecords(joinPath(programFolder, QLatin1String(kSnapcastFile)), 3);
  for (const QStringList& record : zones.records)
    settings.zones.append({record[0], record[1], record[2]});
  if (!server.records.isEmpty()) {
    const QStringList& record = server.records.first();
    bool portOk = false;
    bool bufferOk = false;
    settings.server.host = record[0];
    const uint port = record[1].toUInt(&portOk);
    settings.server.bufferMs = record[2].toInt(&bufferOk);
    // A port such as 70000 parses but is over 65535, so it becomes 0, which the test then refuses.
    settings.server.controlPort = portOk && port <= 65535 ? quint16(port) : 0;
    if (!bufferOk) settings.server.bufferMs = -1;
  }
  // A problem in the zones file is reported before one in the server file; only one message is
  // kept.
  QString problem = !zones.problem.isEmpty() ? zones.problem : server.problem;
  if (problem.isEmpty()) problem = validity(settings);
  if (!problem.isEmpty()) {
    // The whole settings are dropped, the server record with them, so that nothing of a damaged
    // pair is used.
    settings = ZoneSettings();
    settings.problem = QStringLiteral(
                           "the zones cannot be used, so everything plays on this "
                           "computer: %1")
                           .arg(problem);
  }
  return settings;
}

bool storeZoneSettings(const QString& programFolder, const ZoneSettings& settings, QString* error) {
  const QString problem = validity(settings);
  if (!problem.isEmpty()) {
    *error = problem;
    return false;
  }
  QList<QStringList> zones;
  for (const Zone& zone : settings.zones) zones.append({zone.name, zone.stream, zone.pipe});
  const SnapcastServer& server = settings.server;
  // With &&, a failed zones write skips the server file, and `error` holds the first failure.
  return SettingsFile::writeRecords(joinPath(programFolder, QLatin1String(kZonesFile)), zones,
                                    error) &&
         SettingsFile::writeRecords(
             joinPath(programFolder, QLatin1String(kSnapcastFile)),
             {{server.host, QString::number(server.controlPort), QString::number(server.bufferMs)}},
             error);
}

}  // namespace belvane
