#pragma once

#include <QString>

#include "core/scheduler.h"

namespace belvane {

class Mixer;

/// What a no-broadcast day asks for once the broadcast has started: nothing,
/// or a countdown to shutting the computer down or to ending Belvane.
enum class NoBroadcastAction { None, Shutdown, Exit };

/// How long a countdown to shutting down or ending Belvane runs before it
/// acts, leaving time to object.
inline constexpr int kCountdownSeconds = 30;

struct BroadcastStart {
  bool noBroadcastToday = false;
  /// The holiday action setting as read ("1", "2", "3"...).
  QString holidayAction;
  NoBroadcastAction action = NoBroadcastAction::None;
};

/// The start of the day's broadcast, the same with a window or without: the
/// line input muted, today resolved (its table and whether it broadcasts),
/// and the plan made from now unless today is a no-broadcast day. Counting
/// down to the day's action and the watches' timer are the caller's.
BroadcastStart startBroadcast(Scheduler& scheduler, Mixer& mixer, const QString& programFolder);

}  // namespace belvane
