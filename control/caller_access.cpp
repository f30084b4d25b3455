/*
 * Decides whether a user could read a file, judging by the permission bits along its path rather
 * than by this process's own rights. ofUser gathers the user's primary and supplementary groups
 * once. callerMayRead then walks the path folder by folder, asking permits for search rights on
 * each folder and for read rights on the file.
 */
#include "control/caller_access.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

#include <QFile>
#include <QStringList>
#include <algorithm>

namespace belvane {
namespace {

// Follows the kernel's order: the first class that matches decides alone. An owner of a file with
// mode 0074 is refused, even though its group and others may read it.
bool permits(const Caller& caller, const struct stat& info, mode_t ownerBit, mode_t groupBit,
             mode_t otherBit) {
  if (info.st_uid == caller.uid) return info.st_mode & ownerBit;
  const bool inGroup =
      info.st_gid == caller.gid ||
      std::find(caller.groups.begin(), caller.groups.end(), info.st_gid) != caller.groups.end();
  if (inGroup) return info.st_mode & groupBit;
  return info.st_mode & otherBit;
}

}  // namespace

Caller Caller::ofUser(uid_t uid) {
  Caller caller;
  caller.uid = uid;
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::vector<char> buffer(16384);
  // An unknown uid gets gid(-1) and no supplementary groups.
  if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found) {
    caller.gid = gid_t(-1);
    return caller;
  }
  caller.gid = found->pw_gid;
  int count = 64;
  caller.groups.resize(size_t(count));
  // getgrouplist fails when 64 entries are too few and then sets count to the number needed, so
  // the second call fits.
  if (::getgrouplist(found->pw_name, found->pw_gid, caller.groups.data(), &count) < 0) {
    caller.groups.resize(size_t(count));
    ::getgrouplist(found->pw_name, found->pw_gid, caller.groups.data(), &count);
  }
  caller.groups.resize(size_t(std::max(count, 0)));
  return caller;
}

bool callerMayRead(const Caller& caller, const QString& path) {
  if (!path.startsWith(QLatin1Char('/'))) return false;
  // uid 0 is answered yes before any stat, even for a path that does not exist.
  if (caller.uid == 0) return true;
  const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  QString walked;
  for (qsizetype i = 0; i < parts.size(); ++i) {
    const bool last = i == parts.size() - 1;
    struct stat info {};
    // Folders on the way are searched by the caller even when they are
    // symbolic links; stat follows them as an open of the path would.
    const QString folder = walked.isEmpty() ? QStringLiteral("/") : walked;
    if (::stat(QFile::encodeName(folder).constData(), &info) != 0) return false;
    if (!permits(caller, info, S_IXUSR, S_IXGRP, S_IXOTH)) return false;
    walked += QLatin1Char('/') + parts[i];
    if (!last) continue;
    if (::stat(QFile::encodeName(walked).constData(), &info) != 0) return false;
    return permits(caller, info, S_IRUSR, S_IRGRP, S_IROTH);
  }
  // This is reached only for "/", which splits into no parts.
  return false;
}

}  // namespace belvane
