/*
 * Starts a child process whose output goes to test log files, and finds a loopback port nobody
 * listens on. The child inherits nothing on standard input, and the kernel sends it SIGTERM when
 * the starting thread's process dies.
 */
#include "support/logged_process.h"

#include <signal.h>
#include <sys/prctl.h>

#include <QFile>
#include <QTcpServer>

namespace belvane::test {

std::unique_ptr<QProcess> startLoggedProcess(const QProcessEnvironment& environment,
                                             const QString& program, const QStringList& arguments,
                                             const QString& logPath, const QString& outputPath) {
  auto process = std::make_unique<QProcess>();
  process->setProcessEnvironment(environment);
  // With no output file, standard error merges into standard output, so both are appended to the
  // log in the order they were written.
  if (outputPath.isEmpty()) {
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardOutputFile(logPath, QIODevice::Append);
  } else {
    process->setStandardOutputFile(outputPath);
    process->setStandardErrorFile(logPath, QIODevice::Append);
  }
  process->setStandardInputFile(QProcess::nullDevice());
  process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
  process->start(program, arguments);
  // On failure the reason from QProcess is appended to the log before returning nullptr.
  if (!process->waitForStarted(5000)) {
    QFile log(logPath);
    if (log.open(QIODevice::Append)) log.write(process->errorString().toUtf8());
    return nullptr;
  }
  return process;
}

// The probe stops listening when it goes out of scope, so the port is free again on return; a
// failed listen() yields port 0.
quint16 freeLoopbackPort() {
  QTcpServer probe;
  probe.listen(QHostAddress::LocalHost);
  return probe.serverPort();
}

}  // namespace belvane::test
