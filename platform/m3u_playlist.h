#pragma once

#include <QString>
#include <QStringList>

namespace belvane {

/// The local files named by the .m3u playlist at `path`, in order.
///
/// Entries are trimmed lines that are neither empty nor comments ('#'); a
/// relative entry is taken from the playlist's own folder, a file:// URI
/// becomes its local path, and other URIs are left out because only local
/// files are broadcast. Only the first kM3uMaxBytes and kM3uMaxEntries are read, so a
/// huge file cannot exhaust memory. A missing, unreadable or binary file gives
/// an empty list.
QStringList readM3uPlaylist(const QString& path);

inline constexpr qint64 kM3uMaxBytes = 1024 * 1024;
inline constexpr int kM3uMaxEntries = 10000;

}  // namespace belvane
