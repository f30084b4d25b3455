#pragma once

#include <QByteArray>
#include <QDBusConnection>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QVariantList>
#include <memory>
#include <optional>

namespace belvane::test {

/// A D-Bus daemon of the test's own, serving as both the system and the
/// session bus of this process and of every process it starts, with a
/// stand-in logind (python3-dbusmock's logind template) on demand. Nothing a
/// test does here can reach the machine's own logind.
///
/// Every process it starts is stopped by its process id when it is destroyed,
/// also when a test fails; should the test program die, the kernel stops them.
class PrivateBus {
 public:
  static constexpr char kLogindService[] = "org.freedesktop.login1";
  static constexpr char kLogindPath[] = "/org/freedesktop/login1";
  static constexpr char kLogindManager[] = "org.freedesktop.login1.Manager";

  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  /// Starts the daemon and points DBUS_SYSTEM_BUS_ADDRESS and
  /// DBUS_SESSION_BUS_ADDRESS at it. False, with the reason, when it cannot.
  bool start(QString* error);
  QString address() const { return m_address; }
  /// The test's own connection, for talking to the stand-ins.
  QDBusConnection connection() const;

  /// Starts the stand-in logind, with a Halt method beside its PowerOff.
  bool startLogind(QString* error);
  void stopLogind();
  /// Replaces a method of logind's Manager with Python code run on each call.
  bool setLogindMethod(const QString& name, const QString& code, QString* error);
  /// The arguments of each call of `method` that logind received.
  QList<QVariantList> logindCalls(const QString& method, QString* error);

 private:
  bool waitForLogind(bool registered, int timeoutMs);
  void stop(std::unique_ptr<QProcess>& process);
  QString logindLog() const;

  QTemporaryDir m_dir;
  QString m_address;
  QString m_connectionName;
  std::unique_ptr<QProcess> m_daemon;
  std::unique_ptr<QProcess> m_logind;
  QList<std::pair<QByteArray, std::optional<QByteArray>>> m_savedEnvironment;
};

}  // namespace belvane::test

/// Starts `bus` or skips the test (in initTestCase, the whole program).
#define BELVANE_START_PRIVATE_BUS_OR_SKIP(bus)                                \
  do {                                                                        \
    QString privateBusError_;                                                 \
    if (!(bus).start(&privateBusError_)) QSKIP(qPrintable(privateBusError_)); \
  } while (false)
