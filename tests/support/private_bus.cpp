#include "private_bus.h"

#include <signal.h>
#include <sys/prctl.h>

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

namespace belvane::test {

namespace {

constexpr int kStartTimeoutMs = 15000;
// The control interface that dbusmock adds beside the mocked ones, used by AddMethod and
// GetMethodCalls below.
constexpr char kMockInterface[] = "org.freedesktop.DBus.Mock";

// Owning any name and talking to anyone, as a session bus does; the system
// bus's rules would stop the stand-in from claiming logind's name.
constexpr char kConfig[] =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Only configured here: callers set output files and call start() themselves. The kernel sends the
// child SIGTERM when the parent dies.
std::unique_ptr<QProcess> startProcess(const QString& program, const QStringList& arguments) {
  auto process = std::make_unique<QProcess>();
  process->setProgram(program);
  process->setArguments(arguments);
  process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
  return process;
}

// The last 2000 bytes of a log, or empty when it cannot be read.
QString fileTail(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll().right(2000));
}

}  // namespace

// QTemporaryDir replaces the XXXXXX with unique characters; the folder holds the config, socket
// and logs.
PrivateBus::PrivateBus() : m_dir(QDir::tempPath() + QStringLiteral("/belvane-dbus-XXXXXX")) {}

PrivateBus::~PrivateBus() {
  // logind is stopped while the daemon still runs, and the connection dropped before the daemon
  // goes.
  stop(m_logind);
  if (!m_connectionName.isEmpty()) QDBusConnection::disconnectFromBus(m_connectionName);
  stop(m_daemon);
  // Each variable gets back its earlier value, or is unset if it had none.
  for (const auto& [name, value] : m_savedEnvironment) {
    if (value) {
      qputenv(name.constData(), *value);
    } else {
      qunsetenv(name.constData());
    }
  }
}

bool PrivateBus::start(QString* error) {
  if (!m_dir.isValid()) {
    *error = QStringLiteral("PrivateBus: no temporary folder: ") + m_dir.errorString();
    return false;
  }
  const QString configPath = m_dir.filePath(QStringLiteral("bus.conf"));
  QFile config(configPath);
  // %1 becomes the socket path inside the temporary folder.
  const QByteArray text =
      QString::fromLatin1(kConfig).arg(m_dir.filePath(QStringLiteral("socket"))).toUtf8();
  if (!config.open(QIODevice::WriteOnly) || config.write(text) != text.size()) {
    *error = QStringLiteral("PrivateBus: cannot write ") + configPath;
    return false;
  }
  config.close();

  // --nofork keeps the daemon as this process's child so stop() can end it; --print-address=1
  // writes its address on standard output, read below.
  m_daemon = startProcess(QStringLiteral("dbus-daemon"),
                          {QStringLiteral("--config-file=") + configPath,
                           QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                           QStringLiteral("--nosyslog"), QStringLiteral("--print-address=1")});
  m_daemon->setStandardErrorFile(m_dir.filePath(QStringLiteral("daemon.log")));
  m_daemon->start();
  if (!m_daemon->waitForStarted(kStartTimeoutMs)) {
    *error = QStringLiteral(
                 "PrivateBus: dbus-daemon does not start (is the dbus package "
                 "installed?): ") +
             m_daemon->errorString();
    return false;
  }
  const QDeadlineTimer deadline(kStartTimeoutMs);
  // Ends when a whole line has arrived, the deadline passes, or the daemon exits; in the last two
  // cases readLine gives nothing and the error quotes the daemon's log.
  while (!m_daemon->canReadLine() && !deadline.hasExpired() &&
         m_daemon->state() == QProcess::Running) {
    m_daemon->waitForReadyRead(int(deadline.remainingTime()));
  }
  m_address = QString::fromUtf8(m_daemon->readLine()).trimmed();
  if (m_address.isEmpty()) {
    *error = QStringLiteral("PrivateBus: dbus-daemon gave no address: ") +
             fileTail(m_dir.filePath(QStringLiteral("daemon.log")));
    return false;
  }

  // Old values are saved before overwriting so the destructor can restore them; processes started
  // later inherit the new ones.
  for (const char* name : {"DBUS_SYSTEM_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS"}) {
    m_savedEnvironment.append({QByteArray(name), qEnvironmentVariableIsSet(name)
                                                     ? std::optional(qgetenv(name))
                                                     : std::nullopt});
    qputenv(name, m_address.toUtf8());
  }

  // connection() later looks the connection up by this name.
  m_connectionName = QStringLiteral("belvane-private-bus");
  const QDBusConnection bus = QDBusConnection::connectToBus(m_address, m_connectionName);
  if (!bus.isConnected()) {
    *error = QStringLiteral("PrivateBus: cannot connect to ") + m_address + QStringLiteral(": ") +
             bus.lastError().message();
    return false;
  }
  return true;
}

QDBusConnection PrivateBus::connection() const { return QDBusConnection(m_connectionName); }

bool PrivateBus::startLogind(QString* error) {
  stopLogind();
  const QString log = m_dir.filePath(QStringLiteral("logind.log"));
  QFile::remove(log);
  m_logind =
      startProcess(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral("-m"), QStringLiteral("dbusmock"), QStringLiteral("--template"),
                    QStringLiteral("logind"), QStringLiteral("--system")});
  m_logind->setProcessChannelMode(QProcess::MergedChannels);
  m_logind->setStandardOutputFile(log);
  m_logind->start();
  // Fails when the process cannot start or does not own the logind name within 15 s.
  if (!m_logind->waitForStarted(kStartTimeoutMs) || !waitForLogind(true, kStartTimeoutMs)) {
    *error = QStringLiteral("PrivateBus: the stand-in logind (python3-dbusmock) does not start: ") +
             m_logind->errorString() + QLatin1Char(' ') + logindLog();
    stop(m_logind);
    return false;
  }
  // The template has PowerOff but no Halt.
  return setLogindMethod(QStringLiteral("Halt"), {}, error);
}

void PrivateBus::stopLogind() {
  if (!m_logind) return;
  stop(m_logind);
  // So that the next stand-in can take the name.
  waitForLogind(false, kStartTimeoutMs);
}

bool PrivateBus::setLogindMethod(const QString& name, const QString& code, QString* error) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(QLatin1String(kLogindService), QLatin1String(kLogindPath),
                                     QLatin1String(kMockInterface), QStringLiteral("AddMethod"));
  // AddMethod takes the interface, the method name, an input signature of one boolean, an empty
  // output signature, and the Python code.
  call << QString::fromLatin1(kLogindManager) << name << QStringLiteral("b") << QString() << code;
  const QDBusMessage reply = connection().call(call);
  if (reply.type() == QDBusMessage::ErrorMessage) {
    *error = QStringLiteral("PrivateBus: AddMethod ") + name + QStringLiteral(": ") +
             reply.errorMessage();
    return false;
  }
  return true;
}

QList<QVariantList> PrivateBus::logindCalls(const QString& method, QString* error) {
  QDBusMessage call = QDBusMessage::createMethodCall(
      QLatin1String(kLogindService), QLatin1String(kLogindPath), QLatin1String(kMockInterface),
      QStringLiteral("GetMethodCalls"));
  call << method;
  const QDBusMessage reply = connection().call(call);
  // Also refuses a reply without arguments, since constFirst below needs one.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
    *error = QStringLiteral("PrivateBus: GetMethodCalls: ") + reply.errorMessage();
    return {};
  }
  // a(tav): one (time stamp, arguments) pair per call.
  const QDBusArgument calls = reply.arguments().constFirst().value<QDBusArgument>();
  QList<QVariantList> result;
  calls.beginArray();
  while (!calls.atEnd()) {
    quint64 timeStamp = 0;
    QVariantList arguments;
    calls.beginStructure();
    calls >> timeStamp;
    calls.beginArray();
    while (!calls.atEnd()) {
      QDBusVariant argument;
      calls >> argument;
      arguments.append(argument.variant());
    }
    calls.endArray();
    calls.endStructure();
    result.append(arguments);
  }
  calls.endArray();
  return result;
}

bool PrivateBus::waitForLogind(bool registered, int timeoutMs) {
  const QDeadlineTimer deadline(timeoutMs);
  QDBusConnectionInterface* bus = connection().interface();
  while (!deadline.hasExpired()) {
    // A null interface never matches, so the loop then runs until the deadline.
    if (bus && bus->isServiceRegistered(QLatin1String(kLogindService)).value() == registered) {
      return true;
    }
    if (!registered) {
      QThread::msleep(50);
    } else if (!m_logind || m_logind->state() == QProcess::NotRunning ||
               m_logind->waitForFinished(50)) {
      return false;
    }
  }
  return false;
}

// terminate, up to 3 s, then kill and up to 3 s more; the pointer is reset either way, so a second
// call does nothing.
void PrivateBus::stop(std::unique_ptr<QProcess>& process) {
  if (!process) return;
  if (process->state() != QProcess::NotRunning) {
    process->terminate();
    if (!process->waitForFinished(3000)) {
      process->kill();
      process->waitForFinished(3000);
    }
  }
  process.reset();
}

QString PrivateBus::logindLog() const {
  return fileTail(m_dir.filePath(QStringLiteral("logind.log")));
}

}  // namespace belvane::test
