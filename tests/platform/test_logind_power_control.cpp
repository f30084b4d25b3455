/*
 * Tests that LogindPowerControl turns an ExitWin flag into one non-interactive logind call, either
 * PowerOff or Halt, on the system bus. It also checks that ExitWin returns at once and that the
 * outcome comes later through the answered signal, as a success flag and a reason text.
 * initTestCase makes sure the process's system bus is the private bus, so nothing reaches the real
 * machine. init and cleanup start and stop a fresh logind from python-dbusmock around every test,
 * and calls() reads back what that logind received.
 */
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include "platform/logind_power_control.h"
#include "support/private_bus.h"

using belvane::kPowerOffFlag;
using belvane::kShutdownFlag;
using belvane::LogindPowerControl;
using belvane::test::PrivateBus;

namespace {

// The three failure setups that troubleIsLoggedAndAnswered picks between, one per data row.
enum class Trouble { Refused, NoLogind, NoBus };

}  // namespace

// Needed so QTest::addColumn<Trouble> and QFETCH can carry the enum inside a QVariant.
Q_DECLARE_METATYPE(Trouble)

class TestLogindPowerControl : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase();
  void init();
  void cleanup();

  void exitWinCallsLogind_data();
  void exitWinCallsLogind();
  void exitWinReturnsBeforeLogindAnswers();
  void troubleIsLoggedAndAnswered_data();
  void troubleIsLoggedAndAnswered();

 private:
  QList<QVariantList> calls(const QString& method);

  PrivateBus m_bus;
};

void TestLogindPowerControl::initTestCase() {
  BELVANE_START_PRIVATE_BUS_OR_SKIP(m_bus);
  // QProcess::execute returns the interpreter's exit code, or a negative value if python3 cannot
  // be started, so anything but 0 skips the tests.
  if (QProcess::execute(QStringLiteral("/usr/bin/python3"),
                        {QStringLiteral("-c"), QStringLiteral("import dbusmock")}) != 0) {
    QSKIP("python3-dbusmock is not installed: no stand-in logind");
  }
  // The system bus of this process must be the private one before anything
  // asks it to power off.
  const QDBusConnection system = QDBusConnection::systemBus();
  QVERIFY(system.isConnected());
  // The unique name of the system connection is checked on the private bus; this holds only if
  // QDBusConnection::systemBus() really points there.
  QVERIFY(m_bus.connection().interface()->isServiceRegistered(system.baseService()).value());
}

void TestLogindPowerControl::init() {
  QString error;
  // A logind started per test means recorded calls and replaced methods from one test do not carry
  // over to the next.
  QVERIFY2(m_bus.startLogind(&error), qPrintable(error));
}

void TestLogindPowerControl::cleanup() { m_bus.stopLogind(); }

QList<QVariantList> TestLogindPowerControl::calls(const QString& method) {
  QString error;
  // A read failure only warns, so the comparisons that follow report the mismatch.
  const QList<QVariantList> result = m_bus.logindCalls(method, &error);
  if (!error.isEmpty()) qWarning("%s", qPrintable(error));
  return result;
}

void TestLogindPowerControl::exitWinCallsLogind_data() {
  QTest::addColumn<int>("flags");
  QTest::addColumn<QString>("method");
  QTest::addColumn<QString>("otherMethod");
  // Row names carry the flag's value; otherMethod is the call that must not happen for that flag.
  QTest::newRow("8: power off") << kPowerOffFlag << "PowerOff"
                                << "Halt";
  QTest::newRow("1: shut down") << kShutdownFlag << "Halt"
                                << "PowerOff";
}

void TestLogindPowerControl::exitWinCallsLogind() {
  QFETCH(int, flags);
  QFETCH(QString, method);
  QFETCH(QString, otherMethod);
  LogindPowerControl power;
  QSignalSpy answered(&power, &LogindPowerControl::answered);

  power.ExitWin(flags);
  // The answer arrives through the event loop, which wait() runs until the signal comes or its
  // default timeout ends.
  QVERIFY(answered.wait());
  QCOMPARE(answered.count(), 1);
  QCOMPARE(answered.at(0).at(0).toBool(), true);
  // One call, not interactive.
  QCOMPARE(calls(method), QList<QVariantList>{QVariantList{false}});
  QVERIFY(calls(otherMethod).isEmpty());
}

void TestLogindPowerControl::exitWinReturnsBeforeLogindAnswers() {
  QString error;
  // PowerOff now sleeps a second before replying, so any answer seen right after ExitWin could not
  // have come from logind.
  QVERIFY2(
      m_bus.setLogindMethod(QStringLiteral("PowerOff"), QStringLiteral("time.sleep(1)"), &error),
      qPrintable(error));
  LogindPowerControl power;
  QSignalSpy answered(&power, &LogindPowerControl::answered);

  power.ExitWin(kPowerOffFlag);
  // No answer yet proves ExitWin did not block on the reply.
  QCOMPARE(answered.count(), 0);
  QVERIFY(answered.wait());
  QCOMPARE(answered.at(0).at(0).toBool(), true);
  QCOMPARE(calls(QStringLiteral("PowerOff")).size(), 1);
}

void TestLogindPowerControl::troubleIsLoggedAndAnswered_data() {
  QTest::addColumn<Trouble>("trouble");
  QTest::addColumn<QString>("logged");
  QTest::addColumn<QString>("reason");
  // The logged text carries the D-Bus error name, while the reason carries the error's message.
  QTest::newRow("refused") << Trouble::Refused
                           << "logind refused PowerOff - "
                              "org.freedesktop.DBus.Error.InteractiveAuthorizationRequired"
                           << "Interactive authentication required.";
  // With logind stopped, the bus itself replies ServiceUnknown, and its message names the missing
  // service.
  QTest::newRow("no logind")
      << Trouble::NoLogind << "logind refused PowerOff - org.freedesktop.DBus.Error.ServiceUnknown"
      << "org.freedesktop.login1";
  QTest::newRow("no bus") << Trouble::NoBus << "cannot ask logind to PowerOff - no system bus"
                          << "no system bus";
}

void TestLogindPowerControl::troubleIsLoggedAndAnswered() {
  QFETCH(Trouble, trouble);
  QFETCH(QString, logged);
  QFETCH(QString, reason);
  // Every row talks to the private system bus except NoBus, which swaps in a connection that never
  // connected.
  QDBusConnection bus = QDBusConnection::systemBus();
  switch (trouble) {
    case Trouble::Refused: {
      QString error;
      QVERIFY2(
          m_bus.setLogindMethod(
              QStringLiteral("PowerOff"),
              QStringLiteral("raise dbus.exceptions.DBusException("
                             "'Interactive authentication required.', "
                             "name='org.freedesktop.DBus.Error.InteractiveAuthorizationRequired')"),
              &error),
          qPrintable(error));
      break;
    }
    case Trouble::NoLogind:
      m_bus.stopLogind();
      break;
    case Trouble::NoBus:
      // The socket path does not exist, so this returns a disconnected connection, still
      // registered under its name until the end of the test.
      bus = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/belvane-bus"),
                                          QStringLiteral("belvane-no-bus"));
      QVERIFY(!bus.isConnected());
      break;
  }
  LogindPowerControl power(bus);
  QSignalSpy answered(&power, &LogindPowerControl::answered);
  // The warning must be emitted and must start with the expected text; escape keeps its dots and
  // dashes literal.
  QTest::ignoreMessage(QtWarningMsg,
                       QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(logged)));

  power.ExitWin(kPowerOffFlag);
  // Even with no bus at all, the failure is answered later and not inside ExitWin.
  QCOMPARE(answered.count(), 0);
  QVERIFY(answered.wait());
  QCOMPARE(answered.count(), 1);
  QCOMPARE(answered.at(0).at(0).toBool(), false);
  QVERIFY2(answered.at(0).at(1).toString().contains(reason),
           qPrintable(answered.at(0).at(1).toString()));
  // Only a refusal means logind actually received the call.
  if (trouble == Trouble::Refused) QCOMPARE(calls(QStringLiteral("PowerOff")).size(), 1);
  // Frees the named connection so the name is unused the next time this row runs.
  if (trouble == Trouble::NoBus)
    QDBusConnection::disconnectFromBus(QStringLiteral("belvane-no-bus"));
}

QTEST_GUILESS_MAIN(TestLogindPowerControl)
#include "test_logind_power_control.moc"
