/*
 * Stores and checks the program's password. New passwords become libsodium Argon2id hash strings.
 * A check accepts either such a hash or the older interleaved encoding, chosen by the stored
 * value's prefix. writeStored formats the file as three settings items, the value first and two
 * fixed strings after. It writes a temporary sibling, syncs it, backdates it and renames it over
 * the target, so a reader sees either the whole old file or the whole new one.
 */
#include "protection/password_store.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "core/program_folder.h"
#include "core/program_table.h"
#include "core/settings_file.h"

namespace belvane::PasswordStore {
namespace {

constexpr const char* kDecoy30 = "k3v9q2m7x1b8n4c6z0w5r2t7y9p1ds";
constexpr const char* kDecoy37 = "h8f2j5l0a3s6d9g1k4z7x0c3v6b9n2m5q8w1e";
constexpr const char* kHashPrefix = "$argon2id$";
// The number of seconds in 398 days; writeStored subtracts it from the current time for both time
// stamps.
constexpr time_t kBackdateSeconds = time_t(398) * 24 * 60 * 60;

bool initSodium() {
  // A function-local static runs sodium_init once, even with several threads calling. A negative
  // result is kept as a lasting failure, and every later hash or verify then gives up.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

bool fail(QString* error, const QString& text) {
  if (error) *error = text;
  return false;
}

}  // namespace

PasswordCost interactiveCost() {
  return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordCost minimumCost() { return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN}; }

QString EncodePassword(const QString& password, PasswordCost cost) {
  const QByteArray plain = password.trimmed().toUtf8();
  // Blanks are trimmed before hashing, so "  abc " and "abc" give hashes of the same password. A
  // text that is empty after trimming returns an empty string without hashing.
  if (plain.isEmpty() || !initSodium()) return {};
  char hash[crypto_pwhash_STRBYTES];
  // crypto_pwhash_str writes a NUL-terminated ASCII string, salt and cost included, into the
  // fixed-size buffer; Latin-1 conversion therefore keeps it unchanged.
  if (crypto_pwhash_str(hash, plain.constData(), quint64(plain.size()), cost.opsLimit,
                        cost.memLimit) != 0) {
    return {};  // out of memory
  }
  return QString::fromLatin1(hash);
}

QString DecodePassword(const QString& encoded) {
  QString plain;
  // Takes the characters at odd indices, for example "xaybzc" gives "abc"; a string of length 0 or
  // 1 gives an empty text.
  for (qsizetype i = 1; i < encoded.size(); i += 2) plain.append(encoded.at(i));
  return plain;
}

bool matches(const QString& stored, const QString& typed) {
  // A value with the Argon2id prefix is verified against its hash; the typed text is not trimmed
  // here, unlike in EncodePassword.
  if (stored.startsWith(QLatin1String(kHashPrefix))) {
    if (!initSodium()) return false;
    const QByteArray hash = stored.toLatin1();
    const QByteArray plain = typed.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), plain.constData(), quint64(plain.size())) ==
           0;
  }
  // Any other value, the empty one included, goes through the old decoding. An empty stored value
  // decodes to an empty text, so only an empty entry matches it.
  return DecodePassword(stored) == typed;
}

QString filePath(const QString& sysDir) {
  return joinPath(sysDir, QLatin1String(kPasswordFileName));
}

bool exists(const QString& path) { return QFileInfo(path).isFile(); }

QString readStored(const QString& path) { return SettingsFile::readFirstItem(path); }

bool writeStored(const QString& path, const QString& value, QString* error) {
  QString formatError;
  const QByteArray bytes = SettingsFile::format(
      {value, QString::fromLatin1(kDecoy30), QString::fromLatin1(kDecoy37)}, &formatError);
  if (!formatError.isEmpty()) return fail(error, formatError);
  const QByteArray target = QFile::encodeName(path);
  const QByteArray temporary = target + ".tmp";
  // The mode argument only applies when the file is created; O_TRUNC empties a leftover temporary
  // so no old bytes remain past the new content.
  const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return fail(error, QString::fromLocal8Bit(std::strerror(errno)));
  // A temporary file left from an earlier crash may carry another mode.
  bool ok = ::fchmod(fd, 0600) == 0;
  qsizetype written = 0;
  // write may accept fewer bytes than asked, so the loop advances by what was taken; EINTR
  // retries, and a zero or negative count ends it as a failure.
  while (ok && written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) written += n;
  }
  // The data is synced before the rename so that the renamed file cannot turn out empty after a
  // crash.
  ok = ok && ::fsync(fd) == 0;
  timespec past[2];
  past[0].tv_sec = past[1].tv_sec = ::time(nullptr) - kBackdateSeconds;
  past[0].tv_nsec = past[1].tv_nsec = 0;
  ok = ok && ::futimens(fd, past) == 0;
  // errno is saved before close, which could overwrite it, so the first failure is the one
  // reported.
  const int savedErrno = errno;
  ok = (::close(fd) == 0) && ok;
  // rename replaces the target in one step on the same filesystem; the temporary lies in the
  // target's own folder for this.
  if (ok && ::rename(temporary.constData(), target.constData()) == 0) return true;
  // When every step before succeeded, the failure is the rename's and errno holds it; otherwise
  // the earlier saved errno explains it. The temporary is removed either way.
  const QString reason = QString::fromLocal8Bit(std::strerror(ok ? errno : savedErrno));
  ::unlink(temporary.constData());
  return fail(error, reason);
}

}  // namespace belvane::PasswordStore
