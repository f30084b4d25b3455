/*
 * Tells sound files apart by extension, matched against a table read in four-character slots.
 */
#include "core/sound_files.h"

#include "core/program_table.h"

namespace belvane {

bool IsSoundFile(const QString& name, const QString& table) {
  if (name.isEmpty()) return false;
  const QString extension = GetFileExt(name);
  // Only whole slots are read; a trailing part shorter than four characters is ignored.
  for (qsizetype slot = 0; slot + 4 <= table.size(); slot += 4) {
    const QString entry = table.mid(slot, 4).trimmed();
    if (!entry.isEmpty() && extension.compare(entry, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

}  // namespace belvane
