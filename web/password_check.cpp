/*
 * Checks a typed password by running a separate checker program as a child process. The stored
 * hash, a newline and the typed password go to the child's standard input over a socket pair. An
 * exit status of 0 means the password matches, 1 means it does not, and anything else is also a no
 * but is logged. passwordCheckApart wraps this in a PasswordCheck that captures the encoded
 * program path. passwordCheckerBesideProgram looks for the checker next to the running executable.
 */
#include "web/password_check.h"

#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFileInfo>
#include <QLoggingCategory>
#include <cerrno>
#include <cstring>

Q_DECLARE_LOGGING_CATEGORY(lcWeb)

extern char** environ;

namespace belvane {
namespace {

bool runChecker(const QByteArray& program, const QByteArray& input) {
  int channel[2];
  // SOCK_CLOEXEC keeps both ends out of the child; only the dup2 below gives the child its end, as
  // standard input.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) {
    qCWarning(lcWeb) << "cannot check the password:" << std::strerror(errno);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, channel[1], STDIN_FILENO);
  char* const arguments[] = {const_cast<char*>(program.constData()), nullptr};
  pid_t child = 0;
  // posix_spawn starts the child without copying this process's memory
  // maps, which a large process would hold the bells' thread up for.
  const int spawned =
      ::posix_spawn(&child, program.constData(), &actions, nullptr, arguments, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(channel[1]);
  if (spawned != 0) {
    ::close(channel[0]);
    qCWarning(lcWeb).noquote() << "cannot run" << program
                               << "to check the password:" << std::strerror(spawned);
    return false;
  }
  qsizetype sent = 0;
  // Sends in a loop because send may write only part of the input. MSG_NOSIGNAL turns a child that
  // exited early into an error instead of SIGPIPE. Any failure stops sending, but the child is
  // still waited for.
  while (sent < input.size()) {
    const ssize_t written =
        ::send(channel[0], input.constData() + sent, size_t(input.size() - sent), MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) break;
    sent += written;
  }
  ::close(channel[0]);
  int status = 0;
  // Retries only when interrupted by a signal, so the child is reaped before its status is read.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  // Exit status 1 is an ordinary wrong password and is not logged; other codes and deaths by
  // signal are.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 1)
    qCWarning(lcWeb).noquote() << program << "failed to check the password";
  return false;
}

}  // namespace

PasswordCheck passwordCheckApart(const QString& checker) {
  const QByteArray program = QFile::encodeName(checker);
  return [program](const QString& stored, const QString& typed) {
    // The newline separates the hash from the password, so a hash containing one would shift that
    // split; it is refused without running the checker.
    if (stored.contains(QLatin1Char('\n'))) return false;
    return runChecker(program, stored.toUtf8() + '\n' + typed.toUtf8());
  };
}

QString passwordCheckerBesideProgram() {
  // /proc/self/exe links to the running executable, so the checker is looked for in that file's
  // folder.
  const QFileInfo self(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
  const QFileInfo checker(self.absolutePath() + QStringLiteral("/belvane-password-check"));
  // Empty when the checker is missing or not executable, which callers can take as having no
  // checker.
  return checker.isExecutable() ? checker.filePath() : QString();
}

}  // namespace belvane
