#pragma once

#include <QString>

namespace belvane {

/// What a broadcaster does to its program folder once it holds the folder's
/// lock, before any table is read: lays it out if new, removes the table
/// copies of saves that were cut short, and puts back an item that was out
/// of its table for editing when Belvane last ended.
void takeOverProgramFolder(const QString& programFolder);

}  // namespace belvane
