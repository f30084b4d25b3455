// belvane-password-check: whether a typed password is the stored one, in a
// process of its own. Argon2id fills tens of megabytes as it works; in the
// broadcaster's own address space that stalls every other thread that maps
// memory meanwhile, the one that starts the bells among them.
//
// Reads the stored hash, a line break and the typed password from standard
// input, never from its arguments, where any user could read them. Exits 0
// when they match, 1 when not, 2 when the input is not of that form.

#include <unistd.h>

#include <QByteArray>
#include <QString>

#include "protection/password_store.h"

int main() {
  QByteArray input;
  char buffer[4096];
  ssize_t length;
  while ((length = ::read(STDIN_FILENO, buffer, sizeof buffer)) > 0) {
    input.append(buffer, length);
    if (input.size() > 64 * 1024) return 2;
  }
  const int lineEnd = input.indexOf('\n');
  if (length < 0 || lineEnd < 0) return 2;
  const QString stored = QString::fromUtf8(input.left(lineEnd));
  const QString typed = QString::fromUtf8(input.mid(lineEnd + 1));
  return belvane::PasswordStore::matches(stored, typed) ? 0 : 1;
}
