#include "calendar/holiday_import.h"

#include "core/text_table.h"

namespace belvane {

IcsHolidays holidaysToImport(const QString& path, QDate from,
                             const QList<NoBroadcastRange>& existing) {
  IcsHolidays holidays = readIcsHolidays(path, from);
  if (!holidays.error.isEmpty()) return holidays;
  const QList<NoBroadcastRange> fresh = notYetImported(existing, holidays.ranges);
  // Said in the preview, so that a second import of the same file does not
  // look as if the file had lost its holidays.
  for (const NoBroadcastRange& offered : holidays.ranges) {
    if (fresh.contains(offered)) continue;
    const QString name = offered.label.isEmpty()
                             ? offered.from.toString(QStringLiteral("yyyy-MM-dd"))
                             : offered.label;
    holidays.leftOut.append(LoadText(24074).arg(name));
  }
  holidays.ranges = fresh;
  return holidays;
}

}  // namespace belvane
