#include "core/file_look.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QSet>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace belvane {
namespace {

// Beyond this many abandoned looks the file system is taken as gone for
// good, and no more threads are left hanging on it.
constexpr int kMostAbandoned = 64;

struct Abandoned {
  std::mutex mutex;
  QSet<QString> keys;
};

// Never destroyed: an abandoned thread may come back while the program ends.
Abandoned& abandoned() {
  static auto* instance = new Abandoned;
  return *instance;
}

struct Errand {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  bool givenUp = false;
};

}  // namespace

bool runWithPatience(const QString& key, std::function<void()> work,
                     std::chrono::milliseconds patience) {
  Abandoned& gone = abandoned();
  {
    const std::lock_guard lock(gone.mutex);
    if (gone.keys.contains(key) || gone.keys.size() >= kMostAbandoned) return false;
  }
  auto errand = std::make_shared<Errand>();
  try {
    std::thread([errand, key, work = std::move(work)] {
      work();
      const std::lock_guard lock(errand->mutex);
      errand->done = true;
      if (errand->givenUp) {
        const std::lock_guard goneLock(abandoned().mutex);
        abandoned().keys.remove(key);
      }
      errand->finished.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return false;  // no thread to be had: as good as a file system that does not answer
  }
  std::unique_lock lock(errand->mutex);
  if (errand->finished.wait_for(lock, patience, [&errand] { return errand->done; })) return true;
  errand->givenUp = true;
  const std::lock_guard goneLock(gone.mutex);
  gone.keys.insert(key);
  return false;
}

FileLook lookAtFileNow(const QString& path) {
  FileLook look;
  if (path.isEmpty()) return look;
  const QByteArray localName = QFile::encodeName(path);
  struct stat status {};
  if (::stat(localName.constData(), &status) != 0) return look;
  look.identity = {
      static_cast<unsigned long long>(status.st_dev),
      static_cast<unsigned long long>(status.st_ino), static_cast<long long>(status.st_size),
      static_cast<long long>(status.st_mtim.tv_sec) * 1000000000LL + status.st_mtim.tv_nsec};
  if (S_ISDIR(status.st_mode)) {
    look.kind = FileLook::Kind::Folder;
    return look;
  }
  if (!S_ISREG(status.st_mode)) {
    look.kind = FileLook::Kind::Other;
    return look;
  }
  look.kind = FileLook::Kind::Regular;
  // Non-blocking in case the file was swapped for a pipe since the stat.
  const int fd = ::open(localName.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    char head[12];
    const ssize_t got = ::read(fd, head, sizeof head);
    ::close(fd);
    if (got > 0) look.head = QByteArray(head, int(got));
  }
  return look;
}

FileLook lookAtFile(const QString& path, std::chrono::milliseconds patience) {
  if (path.isEmpty()) return {};
  const std::optional<FileLook> look = withPatience<FileLook>(
      path, [path] { return lookAtFileNow(path); }, patience);
  if (!look) return {FileLook::Kind::Stalled, {}, {}};
  return *look;
}

}  // namespace belvane
