#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace belvane {

/// Which file a path named when it was looked at: a file replaced under the
/// same name has another identity.
struct FileIdentity {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  long long size = -1;
  long long modifiedNs = 0;
  bool operator==(const FileIdentity&) const = default;
};

/// What a look at a path found, without waiting on a file system that does
/// not answer.
struct FileLook {
  enum class Kind { Missing, Regular, Folder, Other, Stalled };
  Kind kind = Kind::Missing;
  FileIdentity identity;
  /// The first bytes of a regular file, as many as there are up to 12.
  QByteArray head;

  bool isRegularFile() const { return kind == Kind::Regular; }
};

/// How long the broadcast waits on a file system before it gives up on a
/// file: long enough for a busy local disk, short enough that a hung network
/// mount costs a tick little.
inline constexpr std::chrono::milliseconds kFilePatience{100};

/// Runs `work` on a thread of its own and waits for it at most `patience`;
/// false when it did not come back in time. Work that does not come back is
/// abandoned, never interrupted: its thread is left to end (or hang) on its
/// own, and until it ends, further work under the same `key` is refused at
/// once, so that a path on a hung mount costs one wait, not one per tick.
bool runWithPatience(const QString& key, std::function<void()> work,
                     std::chrono::milliseconds patience);

/// runWithPatience for work with a result; nullopt when it did not come back.
template <typename Result>
std::optional<Result> withPatience(const QString& key, std::function<Result()> work,
                                   std::chrono::milliseconds patience) {
  // Abandoned work still writes its result, into a place nobody reads any more.
  auto result = std::make_shared<std::optional<Result>>();
  if (!runWithPatience(
          key, [result, work = std::move(work)] { *result = work(); }, patience)) {
    return std::nullopt;
  }
  return *result;
}

/// Looks at `path` (its kind, identity and, for a regular file, its first
/// bytes) without following it into anything that can block: a pipe, a
/// device or a socket is only named, never opened.
FileLook lookAtFile(const QString& path, std::chrono::milliseconds patience = kFilePatience);

/// The same look, on the calling thread, however long it takes.
FileLook lookAtFileNow(const QString& path);

}  // namespace belvane
