/*
 * Starts the belvane binary as a child process for tests, and ends it. start builds the child's
 * environment: libfaketime preloaded with the fake start moment, offscreen Qt, belvane info
 * logging with timestamps, the run's private configuration folder, the given bus address for both
 * D-Bus buses, and sanitizer options. It records the fake and real start moments that fakeTimeAt
 * maps between. stop, kill and waitForEnd act on the QProcess made by the last start, and output
 * drains that process's merged standard output and error.
 */
#include "program_run.h"

#include <signal.h>
#include <sys/prctl.h>

#include <QDir>
#include <QFileInfo>

namespace belvane::test {

void setSanitizerOptions(QProcessEnvironment& environment, ProgramRun::Ending ending) {
#ifdef __SANITIZE_ADDRESS__
  // Leak checking and the suppressions the program inherits from the test.
  QString options = environment.value(QStringLiteral("ASAN_OPTIONS"));
  // Appended to the inherited options rather than replacing them, so settings such as suppressions
  // that the test passes on still apply.
  options += QStringLiteral(":exitcode=%1").arg(ProgramRun::kSanitizerExitCode);
  options += ending == ProgramRun::Ending::Stopped ? QStringLiteral(":fast_unwind_on_malloc=1")
                                                   : QStringLiteral(":fast_unwind_on_malloc=0");
  environment.insert(QStringLiteral("ASAN_OPTIONS"), options);
#else
  Q_UNUSED(environment);
  Q_UNUSED(ending);
#endif
}

ProgramRun::ProgramRun() = default;

ProgramRun::~ProgramRun() { stop(); }

QString ProgramRun::fakeTimeLibrary() {
  // The thread-safe build: Qt and GStreamer read the clock from many threads.
  const QDir lib(QStringLiteral("/usr/lib"));
  // Searches every multiarch folder under /usr/lib and takes the first that holds the thread-safe
  // build. It returns empty when none does, which start reports as an error.
  for (const QString& triplet : lib.entryList({QStringLiteral("*-linux-gnu*")}, QDir::Dirs)) {
    const QString candidate =
        lib.filePath(triplet + QStringLiteral("/faketime/libfaketimeMT.so.1"));
    if (QFileInfo::exists(candidate)) return candidate;
  }
  return {};
}

bool ProgramRun::start(const QString& binary, const QString& programFolder,
                       const QDateTime& fakeStart, const QString& busAddress, QString* error,
                       Ending ending) {
  const QString library = fakeTimeLibrary();
  if (library.isEmpty()) {
    *error = QStringLiteral("libfaketime is not installed (package faketime)");
    return false;
  }
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("LD_PRELOAD"), library);
  // With the '@' form the faked clock starts at this moment and then runs on at real speed. The
  // format keeps whole seconds, so any milliseconds in fakeStart are dropped.
  environment.insert(QStringLiteral("FAKETIME"),
                     QLatin1Char('@') + fakeStart.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  environment.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("belvane.*.info=true"));
  environment.insert(QStringLiteral("QT_MESSAGE_PATTERN"),
                     QStringLiteral("%{time hh:mm:ss.zzz} %{category}: %{message}"));
  // m_configDir lives as long as this run, so every start of the same run shares one configuration
  // folder.
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_configDir.path());
  environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
  environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), busAddress);
#ifdef __SANITIZE_ADDRESS__
  // The sanitized program refuses to start when a preloaded library comes
  // before the sanitizer's runtime. libfaketime only wraps the clock calls
  // and hands them on, so the order does no harm here.
  environment.insert(QStringLiteral("ASAN_OPTIONS"),
                     environment.value(QStringLiteral("ASAN_OPTIONS")) +
                         QStringLiteral(":verify_asan_link_order=0"));
#endif
  setSanitizerOptions(environment, ending);

  m_process = std::make_unique<QProcess>();
  m_process->setProcessEnvironment(environment);
  m_process->setWorkingDirectory(programFolder);
  m_process->setProcessChannelMode(QProcess::MergedChannels);
  // Runs in the child before exec: the child is sent SIGTERM when the parent thread that started
  // it dies, so a test that crashes leaves no program running.
  m_process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
  m_fakeStart = fakeStart;
  // Read before the child starts, so fakeTimeAt can run ahead of the program's own clock by at
  // most the child's start-up time.
  m_realStartMs = QDateTime::currentMSecsSinceEpoch();
  m_process->start(binary, {});
  // Waits up to 10 s for the process to start.
  if (!m_process->waitForStarted(10000)) {
    *error = QStringLiteral("cannot start %1: %2").arg(binary, m_process->errorString());
    return false;
  }
  return true;
}

bool ProgramRun::stop() {
  if (!m_process) return false;
  // Records whether the program was still running, so that a false return tells the caller it had
  // ended by itself first.
  const bool running = m_process->state() != QProcess::NotRunning;
  if (running) {
    // SIGTERM first, with 5 s to end; then SIGKILL with 2 s more.
    m_process->terminate();
    if (!m_process->waitForFinished(5000)) {
      m_process->kill();
      m_process->waitForFinished(2000);
    }
  }
  return running;
}

void ProgramRun::kill() {
  if (!m_process || m_process->state() == QProcess::NotRunning) return;
  m_process->kill();
  m_process->waitForFinished(5000);
}

std::optional<int> ProgramRun::waitForEnd(int ms) {
  if (!m_process) return std::nullopt;
  // A process that has already ended is not waited for. A crash or a kill is not a NormalExit, so
  // it gives nullopt, as a timeout does.
  if (m_process->state() != QProcess::NotRunning && !m_process->waitForFinished(ms))
    return std::nullopt;
  if (m_process->exitStatus() != QProcess::NormalExit) return std::nullopt;
  return m_process->exitCode();
}

QString ProgramRun::output() const {
  // readAll drains the channel, so each call returns only what was written since the previous
  // call.
  return m_process ? QString::fromLocal8Bit(m_process->readAll()) : QString();
}

}  // namespace belvane::test
