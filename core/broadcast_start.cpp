/*
 * Mutes the line input, has the scheduler begin the day, then either plans from now or, on a
 * no-broadcast day, turns the holiday action setting into the action the caller must carry out.
 */
#include "core/broadcast_start.h"

#include "core/mixer.h"
#include "core/program_table.h"
#include "core/settings_file.h"

namespace belvane {

BroadcastStart startBroadcast(Scheduler& scheduler, Mixer& mixer, const QString& programFolder) {
  BroadcastStart start;
  mixer.MuteLine(kLineInMute);
  scheduler.beginDay();
  start.noBroadcastToday = scheduler.noBroadcastToday();
  start.holidayAction = SettingsFile::readFirstItem(
      joinPath(programFolder, QLatin1String(kHolidayActionFile)), QStringLiteral("3"));
  // Any setting other than "1" or "2" leaves the action None.
  if (!start.noBroadcastToday) {
    scheduler.planFromNow();
  } else if (start.holidayAction == QLatin1String("1")) {
    start.action = NoBroadcastAction::Shutdown;
  } else if (start.holidayAction == QLatin1String("2")) {
    start.action = NoBroadcastAction::Exit;
  }
  return start;
}

}  // namespace belvane
