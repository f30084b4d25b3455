#pragma once

#include <QDateTime>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace belvane::test {

/// The real belvane program, started in a program folder on Qt's offscreen
/// platform, under a wall clock faked by libfaketime that shows `fakeStart`
/// when the program starts and then runs at real speed. The monotonic clock
/// stays real: GStreamer and Qt's timers hang on a faked one.
///
/// Its configuration folder is private, and its D-Bus is the one given, so
/// that a run never touches the machine's own settings or logind. The process
/// is stopped by its id when the run is destroyed, also when a test fails.
class ProgramRun {
 public:
  ProgramRun();
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  /// The libfaketime library of this machine, or empty when it has none.
  static QString fakeTimeLibrary();

  /// How the run is meant to end. In the sanitized build a program that is
  /// stopped never reaches the leak check at its end, and so records only
  /// cheap stacks: full ones at every allocation would make its items late.
  /// One that ends by itself records full stacks, so that a leak it reports
  /// shows who made it and the libraries' own are told apart.
  enum class Ending { Stopped, ByItself };

  bool start(const QString& binary, const QString& programFolder, const QDateTime& fakeStart,
             const QString& busAddress, QString* error, Ending ending = Ending::Stopped);
  /// Ends the program; false when it had already ended by itself (its output
  /// tells why).
  bool stop();
  /// Kills the program as a crash would, leaving it no chance to tidy up.
  void kill();
  bool isRunning() const { return m_process && m_process->state() != QProcess::NotRunning; }
  /// Waits up to `ms` for the program to end by itself; its exit code, or
  /// nullopt when it is still running or crashed.
  std::optional<int> waitForEnd(int ms);
  static constexpr int kSanitizerExitCode = 86;
  /// The real moment (ms since the epoch) at which the faked clock showed
  /// fakeStart, as near as the parent can tell: just before the program was
  /// started.
  qint64 realStartMs() const { return m_realStartMs; }
  /// The fake wall-clock moment that a real moment stands for.
  QDateTime fakeTimeAt(qint64 realMs) const { return m_fakeStart.addMSecs(realMs - m_realStartMs); }
  /// The program's private XDG configuration home.
  QString configFolder() const { return m_configDir.path(); }
  /// What the program wrote to its standard output and error since the
  /// last call.
  QString output() const;

 private:
  QTemporaryDir m_configDir;
  std::unique_ptr<QProcess> m_process;
  QDateTime m_fakeStart;
  qint64 m_realStartMs = 0;
};

/// Under AddressSanitizer, how a belvane started with `environment` records
/// stacks, as fits a run that ends as `ending` says, and that a fault or
/// leak it finds ends it with ProgramRun::kSanitizerExitCode, apart from the
/// program's own exit codes. Nothing in a plain build.
void setSanitizerOptions(QProcessEnvironment& environment, ProgramRun::Ending ending);

}  // namespace belvane::test
