/*
 * Claims the program folder for one process by opening its lock file and taking a non-blocking
 * exclusive flock on it. The result is recorded as Held, HeldElsewhere or Unavailable, with the
 * system's reason in the last case. The descriptor stays open until destruction, which keeps the
 * lock.
 */
#include "core/broadcaster_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>

#include "core/program_table.h"

namespace belvane {

BroadcasterLock::BroadcasterLock(const QString& programFolder) {
  const QByteArray path = QFile::encodeName(joinPath(programFolder, QLatin1String(kFileName)));
  // Close-on-exec: a browser or file manager started from Belvane must not
  // inherit the lock and outlive it.
  m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  // A folder that refuses writing may still hold a readable lock file, and flock needs only an
  // open descriptor.
  if (m_fd < 0) m_fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (m_fd < 0) {
    m_error = QString::fromLocal8Bit(std::strerror(errno));
    return;
  }
  int result;
  do {
    result = ::flock(m_fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    m_state = State::Held;
  } else if (errno == EWOULDBLOCK) {
    m_state = State::HeldElsewhere;
  } else {
    m_error = QString::fromLocal8Bit(std::strerror(errno));
  }
}

BroadcasterLock::~BroadcasterLock() {
  if (m_fd >= 0) ::close(m_fd);
}

}  // namespace belvane
