/*
 * Builds the per-zone output factory: each zone gets a SnapcastZoneOutput for its server, and each
 * file that output plays is decoded by a GstPcmDecoder made for that path.
 */
#include "platform/snapcast_outputs.h"

#include "platform/gst_pcm_decoder.h"
#include "zones/snapcast_zone_output.h"

namespace belvane {

ZonedPlayer::MakeOutput snapcastZoneOutputs() {
  return [](const Zone& zone, const SnapcastServer& server) -> std::unique_ptr<ZoneOutput> {
    return std::make_unique<SnapcastZoneOutput>(
        zone, server, [](const QString& path) { return std::make_unique<GstPcmDecoder>(path); });
  };
}

}  // namespace belvane
