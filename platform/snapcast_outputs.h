#pragma once

#include "zones/zoned_player.h"

namespace belvane {

/// The zones' outputs of the program: each Snapcast zone's pipe, fed with
/// files decoded by GStreamer.
ZonedPlayer::MakeOutput snapcastZoneOutputs();

}  // namespace belvane
