#include "app/folder_takeover.h"

#include "core/program_folder.h"
#include "core/table_storage.h"
#include "editing/pending_edit.h"

namespace belvane {

void takeOverProgramFolder(const QString& programFolder) {
  layOutProgramFolder(programFolder);
  // Only the lock's holder writes to the folder: a table copy found beside
  // the tables is one whose save was cut short.
  removeOrphanedTableCopies(programFolder);
  recoverPendingEdit(programFolder);
}

}  // namespace belvane
