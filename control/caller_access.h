#pragma once

#include <sys/types.h>

#include <QString>
#include <vector>

namespace belvane {

/// Who asks, as the system knows them: a caller on the bus is trusted with
/// no more than their own user may do.
struct Caller {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;

  /// The user `uid` with their primary and supplementary groups, as the
  /// user database lists them.
  static Caller ofUser(uid_t uid);
};

/// Whether `caller` could open the file at the absolute path `path` for
/// reading: every folder on the way searchable and the file readable by
/// them, by its permission bits. The superuser may read anything.
bool callerMayRead(const Caller& caller, const QString& path);

}  // namespace belvane
