/*
 * Connects the process to systemd. The constructor reads the watchdog interval once. The notify
 * calls send state lines over the notification socket. A Qt message handler can forward each log
 * line to the journal as a structured entry. The handler is installed only when standard error is
 * still the stream systemd connected, which is checked by device and inode.
 */
#include "app/systemd_service.h"

#define SD_JOURNAL_SUPPRESS_LOCATION
#include <sys/stat.h>
#include <syslog.h>
#include <systemd/sd-daemon.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <cstdlib>

namespace belvane {
namespace {

// Maps Qt message types onto syslog priorities. A fatal message counts as critical, and a type not
// listed falls back to informational.
int priorityOf(QtMsgType type) {
  switch (type) {
    case QtDebugMsg:
      return LOG_DEBUG;
    case QtInfoMsg:
      return LOG_INFO;
    case QtWarningMsg:
      return LOG_WARNING;
    case QtCriticalMsg:
      return LOG_ERR;
    case QtFatalMsg:
      return LOG_CRIT;
  }
  return LOG_INFO;
}

// Each field is held in a QByteArray so that its pointer stays valid through the call. A missing
// file or function becomes an empty field, and a missing category becomes "default". The argument
// list ends with a null pointer, as sd_journal_send requires.
void sendToJournal(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  const QByteArray text = message.toUtf8();
  const QByteArray file = context.file ? QByteArray(context.file) : QByteArray();
  const QByteArray function = context.function ? QByteArray(context.function) : QByteArray();
  const char* category = context.category ? context.category : "default";
  sd_journal_send("MESSAGE=%s", text.constData(), "PRIORITY=%d", priorityOf(type), "QT_CATEGORY=%s",
                  category, "CODE_FILE=%s", file.constData(), "CODE_LINE=%d", context.line,
                  "CODE_FUNC=%s", function.constData(), nullptr);
}

// systemd names the stream it connected by device and inode; standard error
// may since have been redirected elsewhere, whose reader wants plain lines.
bool stderrIsJournal() {
  // JOURNAL_STREAM has the form "device:inode". A value with no colon, or with the colon first,
  // has no device and counts as not connected.
  const QByteArray stream = qgetenv("JOURNAL_STREAM");
  const qsizetype colon = stream.indexOf(':');
  if (colon <= 0) return false;
  bool deviceOk = false;
  bool inodeOk = false;
  const qulonglong device = stream.left(colon).toULongLong(&deviceOk);
  const qulonglong inode = stream.mid(colon + 1).toULongLong(&inodeOk);
  struct stat status {};
  // If either number fails to parse, or fstat fails, standard error is treated as a plain stream.
  if (!deviceOk || !inodeOk || ::fstat(STDERR_FILENO, &status) != 0) return false;
  return status.st_dev == device && status.st_ino == inode;
}

}  // namespace

SystemdService::SystemdService() {
  std::uint64_t usec = 0;
  // sd_watchdog_enabled returns a positive value only when the watchdog is meant for this process.
  // The interval it reports, in microseconds, then makes watchdogEnabled() true; otherwise
  // m_watchdog stays zero.
  if (sd_watchdog_enabled(0, &usec) > 0) m_watchdog = std::chrono::microseconds(usec);
}

void SystemdService::notifyReady() { sd_notify(0, "READY=1"); }

void SystemdService::notifyStatus(const QString& status) {
  // The status goes out as UTF-8 after "STATUS=". The temporary byte array lives until sd_notify
  // returns.
  sd_notify(0, ("STATUS=" + status.toUtf8()).constData());
}

void SystemdService::notifyStopping() { sd_notify(0, "STOPPING=1"); }

void SystemdService::feedWatchdog() {
  if (watchdogEnabled()) sd_notify(0, "WATCHDOG=1");
}

void logToJournalWhenConnected() {
  if (stderrIsJournal()) qInstallMessageHandler(sendToJournal);
}

}  // namespace belvane
