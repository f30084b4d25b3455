#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "support/logged_process.h"
#include "support/private_bus.h"
#include "support/pulse_rig.h"
#include "support/temp_program_folder.h"
#include "support/wav_clip.h"
#include "web/web_page_settings.h"

using namespace belvane;
using namespace belvane::test;

// `belvane --headless` as systemd runs it: the real program, with a
// notification socket of the test's own standing in for the service manager,
// on a private sound server whose output is recorded, and no display.
namespace {

constexpr double kLoud = 0.05;  // RMS; the tone is at 0.5
constexpr double kToneHz = 660;

/// The service manager's end of NOTIFY_SOCKET: a datagram socket that
/// collects what the service sends, with when it arrived.
class NotifySocket {
 public:
  struct Message {
    QByteArray text;
    qint64 atMs = 0;
  };

  bool open(const QString& path, QString* error) {
    m_path = path;
    m_fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    if (m_fd < 0 || name.size() >= qsizetype(sizeof address.sun_path)) {
      *error = QStringLiteral("cannot make a socket at %1").arg(path);
      return false;
    }
    std::memcpy(address.sun_path, name.constData(), name.size());
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      *error =
          QStringLiteral("cannot bind %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
      return false;
    }
    m_clock.start();
    // Read as soon as anything arrives: a sender whose datagrams pile up
    // unread would block in sd_notify, as it would under a service manager
    // that stopped reading.
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { collect(); });
    return true;
  }
  ~NotifySocket() {
    m_notifier.reset();
    if (m_fd >= 0) ::close(m_fd);
  }

  /// Reads what has arrived; each datagram may hold several lines.
  void collect() {
    char buffer[4096];
    ssize_t length;
    while ((length = ::recv(m_fd, buffer, sizeof buffer, 0)) > 0) {
      for (const QByteArray& line : QByteArray(buffer, length).split('\n')) {
        if (!line.isEmpty()) m_messages.append({line, m_clock.elapsed()});
      }
    }
  }
  /// Waits until `text` has arrived; when it did, in ms since the socket opened.
  std::optional<qint64> waitFor(const QByteArray& text, int timeoutMs) {
    QElapsedTimer waited;
    waited.start();
    while (true) {
      collect();
      for (const Message& message : m_messages) {
        if (message.text == text) return message.atMs;
      }
      if (waited.elapsed() > timeoutMs) return std::nullopt;
      QTest::qWait(20);
    }
  }
  QList<qint64> arrivals(const QByteArray& text) const {
    QList<qint64> times;
    for (const Message& message : m_messages) {
      if (message.text == text) times.append(message.atMs);
    }
    return times;
  }
  qint64 nowMs() const { return m_clock.elapsed(); }
  const QString& path() const { return m_path; }

 private:
  int m_fd = -1;
  std::unique_ptr<QSocketNotifier> m_notifier;
  QString m_path;
  QElapsedTimer m_clock;
  QList<Message> m_messages;
};

/// A plain GET on this computer's port, answered by another process.
QByteArray httpGet(quint16 port, const QByteArray& path) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  if (!socket.waitForConnected(5000)) return "no connection: " + socket.errorString().toUtf8();
  socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
               "\r\nConnection: close\r\n\r\n");
  QByteArray answer;
  while (socket.waitForReadyRead(5000)) answer += socket.readAll();
  return answer;
}

/// The service started as systemd would, through a shell that hands it its
/// own process id as WATCHDOG_PID and then becomes it; `extra` is added to
/// its environment.
std::unique_ptr<QProcess> startService(const QString& folder, const QString& notifySocket,
                                       const QString& bus, const QProcessEnvironment& extra = {}) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(extra);
  for (const char* display : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    environment.remove(QLatin1String(display));
  }
  environment.insert(QStringLiteral("NOTIFY_SOCKET"), notifySocket);
  environment.insert(QStringLiteral("WATCHDOG_USEC"), QStringLiteral("10000000"));
  environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("belvane.*.info=true"));
  // Nothing here may reach the machine's own buses (logind above all).
  environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), bus);
  environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus);
  auto process = std::make_unique<QProcess>();
  process->setProcessEnvironment(environment);
  process->setProcessChannelMode(QProcess::MergedChannels);
  process->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
  process->start(QStringLiteral("/bin/sh"),
                 {QStringLiteral("-c"), QStringLiteral("WATCHDOG_PID=$$ exec \"$0\" \"$@\""),
                  QStringLiteral(BELVANE_BINARY), QStringLiteral("--headless"),
                  QStringLiteral("--folder"), folder});
  process->waitForStarted(10000);
  return process;
}

/// Waits for the process to end while the event loop runs (and the
/// notification socket is read); false on timeout.
bool waitForEnd(QProcess& process, int timeoutMs) {
  QElapsedTimer waited;
  waited.start();
  while (process.state() != QProcess::NotRunning) {
    if (waited.elapsed() > timeoutMs) return false;
    QTest::qWait(50);
  }
  return true;
}

void stopProcess(QProcess& process) {
  if (process.state() == QProcess::NotRunning) return;
  process.terminate();
  if (!process.waitForFinished(5000)) {
    process.kill();
    process.waitForFinished(2000);
  }
}

struct ShowOutputOnFailure {
  QProcess& process;
  ~ShowOutputOnFailure() {
    if (QTest::currentTestFailed()) qInfo().noquote() << "service said:\n" << process.readAll();
  }
};

QByteArray mappedFiles(qint64 pid) {
  QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
  return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}

}  // namespace

class TestBelvaneService : public QObject {
  Q_OBJECT

  PulseRig m_rig;
  QTemporaryDir m_sockets;

  QString noBus() const { return QStringLiteral("unix:path=") + m_sockets.filePath("no-bus"); }

 private Q_SLOTS:
  void initTestCase() { BELVANE_START_PULSE_RIG_OR_SKIP(m_rig); }

  // Ready once planned, the watchdog fed every second, the item heard at its
  // time with no display and no widget library, and a clean end on SIGTERM.
  void broadcastsAsANotifyService() {
    const QDateTime due = QDateTime::currentDateTime().addSecs(5);
    if (due.date() != QDate::currentDate()) QSKIP("too close to midnight");
    const QString dueText = due.time().toString(QStringLiteral("HH:mm:ss"));
    const qint64 dueMs =
        QDateTime(due.date(), QTime::fromString(dueText, QStringLiteral("HH:mm:ss")))
            .toMSecsSinceEpoch();

    TempProgramFolder folder;
    ProgramItem bell = makeItem(dueText, 2, QStringLiteral("Service bell"));
    bell.file1 = folder.file(QStringLiteral("bell.wav"));
    QVERIFY(writeSineWav(bell.file1, kToneHz, 4000));
    folder.writeTable(QStringLiteral("list.mdb"), {bell});
    QString error;
    WebPageSettings page;
    page.enabled = true;
    page.port = freeLoopbackPort();
    QVERIFY(storeWebPageSettings(folder.path(), page, &error));

    NotifySocket systemd;
    QVERIFY2(systemd.open(m_sockets.filePath(QStringLiteral("notify-a")), &error),
             qPrintable(error));
    const QString recording = folder.file(QStringLiteral("heard.wav"));
    QVERIFY2(m_rig.startRecording(recording, &error), qPrintable(error));
    const qint64 recordingStartMs = QDateTime::currentMSecsSinceEpoch();
    std::unique_ptr<QProcess> service = startService(folder.path(), systemd.path(), noBus());
    const ShowOutputOnFailure showOutput{*service};

    const std::optional<qint64> ready = systemd.waitFor("READY=1", 10000);
    QVERIFY2(ready, "no READY=1 from the service");
    const QByteArray maps = mappedFiles(service->processId());
    QVERIFY(maps.contains("libQt6Core"));
    QVERIFY2(!maps.contains("libQt6Widgets") && !maps.contains("libQt6Gui"),
             "the service loaded a window library");
    // The service serves the web page too: read-only here, with no password.
    const QByteArray session = httpGet(page.port, "/api/session");
    QVERIFY2(session.startsWith("HTTP/1.1 200") && session.contains("\"readOnly\":true"),
             session.constData());

    QTest::qWait(int(dueMs + 3500 - QDateTime::currentMSecsSinceEpoch()));
    QVERIFY2(m_rig.stopRecording(&error), qPrintable(error));
    systemd.collect();
    const qint64 lastMs = systemd.nowMs();
    QVERIFY2(service->state() == QProcess::Running, "the service ended by itself");

    // Fed from the one-second tick: a watchdog of a few seconds never bites.
    const QList<qint64> feeds = systemd.arrivals("WATCHDOG=1");
    QVERIFY2(
        feeds.size() >= (lastMs - *ready) / 1000 - 1,
        qPrintable(QStringLiteral("%1 feeds in %2 ms").arg(feeds.size()).arg(lastMs - *ready)));
    for (qsizetype i = 1; i < feeds.size(); ++i) {
      QVERIFY2(feeds[i] - feeds[i - 1] < 2000,
               qPrintable(QStringLiteral("a gap of %1 ms").arg(feeds[i] - feeds[i - 1])));
    }

    std::optional<WavClip> clip = WavClip::read(recording, &error);
    QVERIFY2(clip, qPrintable(error));
    const std::optional<double> onsetMs = clip->firstTimeAboveMs(kLoud);
    QVERIFY2(onsetMs, "the bell was not heard");
    // Due at a second, the item is heard in the second after it.
    const double onsetAfterDueMs = recordingStartMs + *onsetMs - dueMs;
    QVERIFY2(onsetAfterDueMs > 700 && onsetAfterDueMs < 2500,
             qPrintable(QStringLiteral("heard %1 ms after its time").arg(onsetAfterDueMs)));
    QCOMPARE_GT(clip->dominantFrequencyHz(*onsetMs + 100, *onsetMs + 900), kToneHz - 20);
    QCOMPARE_LT(clip->dominantFrequencyHz(*onsetMs + 100, *onsetMs + 900), kToneHz + 20);

    service->terminate();
    QVERIFY(waitForEnd(*service, 5000));
    QCOMPARE(service->exitStatus(), QProcess::NormalExit);
    QCOMPARE(service->exitCode(), 0);
    QVERIFY2(systemd.waitFor("STOPPING=1", 1000), "no STOPPING=1 on the way out");
  }

  // Started before any sound server, as when the service wins the race at
  // boot: the schedule keeps its time, an item due while no server runs is
  // reported as not heard, and the first item due after the server came up
  // is heard on its second.
  void playsOnceTheSoundServerComesUp() {
    const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
    const QDateTime firstDue = QDateTime::fromMSecsSinceEpoch(nowMs - nowMs % 1000 + 6000);
    const QDateTime secondDue = firstDue.addSecs(10);
    if (secondDue.addSecs(5).date() != firstDue.date()) QSKIP("too close to midnight");
    const auto waitUntil = [](const QDateTime& moment) {
      QTest::qWait(int(std::max<qint64>(0, QDateTime::currentDateTime().msecsTo(moment))));
    };

    TempProgramFolder folder;
    ProgramItem unheard = makeItem(firstDue.time().toString(QStringLiteral("HH:mm:ss")), 2,
                                   QStringLiteral("Before the server"));
    unheard.file1 = folder.file(QStringLiteral("before.wav"));
    QVERIFY(writeSineWav(unheard.file1, 440, 2000));
    ProgramItem heard = makeItem(secondDue.time().toString(QStringLiteral("HH:mm:ss")), 2,
                                 QStringLiteral("After the server"));
    heard.file1 = folder.file(QStringLiteral("after.wav"));
    QVERIFY(writeSineWav(heard.file1, kToneHz, 4000));
    folder.writeTable(QStringLiteral("list.mdb"), {unheard, heard});

    // The sound server's socket, where nothing listens yet, and an ALSA with
    // no device at all: a sound card of the machine's own must not take the
    // place of the missing server.
    const QString serverSocket = m_sockets.filePath(QStringLiteral("late-pulse"));
    const QString noAlsa = m_sockets.filePath(QStringLiteral("no-alsa.conf"));
    QFile alsaConfig(noAlsa);
    QVERIFY(alsaConfig.open(QIODevice::WriteOnly | QIODevice::Truncate));
    alsaConfig.close();
    QProcessEnvironment extra;
    extra.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + serverSocket);
    extra.insert(QStringLiteral("ALSA_CONFIG_PATH"), noAlsa);

    PulseRig lateServer;
    NotifySocket systemd;
    QString error;
    QVERIFY2(systemd.open(m_sockets.filePath(QStringLiteral("notify-e")), &error),
             qPrintable(error));
    std::unique_ptr<QProcess> service = startService(folder.path(), systemd.path(), noBus(), extra);
    const ShowOutputOnFailure showOutput{*service};
    QVERIFY2(systemd.waitFor("READY=1", 10000), "no READY=1 from the service");

    // Said once the player has given up on every output, which a loaded
    // machine may take seconds over; the server must still come up well
    // before the second item.
    waitUntil(firstDue);
    QString said;
    const QDateTime giveUp = firstDue.addMSecs(6500);
    while (!said.contains(QStringLiteral("No audio output")) &&
           QDateTime::currentDateTime() < giveUp) {
      QTest::qWait(100);
      said += QString::fromLocal8Bit(service->readAll());
    }
    QVERIFY2(service->state() == QProcess::Running, qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("No audio output")), qPrintable(said));
    QVERIFY2(!said.contains(QStringLiteral("output is back")), qPrintable(said));

    QVERIFY2(lateServer.start(&error, serverSocket), qPrintable(error));
    const QString recording = folder.file(QStringLiteral("heard.wav"));
    QVERIFY2(lateServer.startRecording(recording, &error), qPrintable(error));
    const qint64 recordingStartMs = QDateTime::currentMSecsSinceEpoch();
    waitUntil(secondDue.addMSecs(3500));
    QVERIFY2(lateServer.stopRecording(&error), qPrintable(error));
    said += QString::fromLocal8Bit(service->readAll());
    QVERIFY2(service->state() == QProcess::Running, qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("output is back")), qPrintable(said));

    std::optional<WavClip> clip = WavClip::read(recording, &error);
    QVERIFY2(clip, qPrintable(error));
    const std::optional<double> onsetMs = clip->firstTimeAboveMs(kLoud);
    QVERIFY2(onsetMs, qPrintable(QStringLiteral("nothing was heard\n") + said));
    const double onsetAfterDueMs = recordingStartMs + *onsetMs - secondDue.toMSecsSinceEpoch();
    QVERIFY2(onsetAfterDueMs > 700 && onsetAfterDueMs < 2500,
             qPrintable(QStringLiteral("heard %1 ms after its time").arg(onsetAfterDueMs)));
    QCOMPARE_GT(clip->dominantFrequencyHz(*onsetMs + 100, *onsetMs + 900), kToneHz - 20);
    QCOMPARE_LT(clip->dominantFrequencyHz(*onsetMs + 100, *onsetMs + 900), kToneHz + 20);
    stopProcess(*service);
  }

  // On a no-broadcast day set to close Belvane, nobody is there to cancel
  // the countdown: the service plays nothing, counts its half minute down
  // and ends as a service that has done its day's work (exit code 0).
  void endsAfterTheCountdownOnANoBroadcastDaySetToClose() {
    const QDateTime due = QDateTime::currentDateTime().addSecs(4);
    if (due.addSecs(40).date() != QDate::currentDate()) QSKIP("too close to midnight");
    TempProgramFolder folder;
    ProgramItem bell = makeItem(due.time().toString(QStringLiteral("HH:mm:ss")), 2,
                                QStringLiteral("Holiday bell"));
    bell.file1 = folder.file(QStringLiteral("bell.wav"));
    QVERIFY(writeSineWav(bell.file1, kToneHz, 3000));
    folder.writeTable(QStringLiteral("list.mdb"), {bell});
    folder.writeSettings(QStringLiteral("jieri.txt"),
                         {SettingsItem(QDate::currentDate().toString(Qt::ISODate))});
    folder.writeSettings(QStringLiteral("jierichuli.txt"), {SettingsItem(qint64(2))});

    NotifySocket systemd;
    QString error;
    QVERIFY2(systemd.open(m_sockets.filePath(QStringLiteral("notify-c")), &error),
             qPrintable(error));
    const QString recording = folder.file(QStringLiteral("heard.wav"));
    QVERIFY2(m_rig.startRecording(recording, &error), qPrintable(error));
    std::unique_ptr<QProcess> service = startService(folder.path(), systemd.path(), noBus());
    const ShowOutputOnFailure showOutput{*service};
    QVERIFY2(systemd.waitFor("READY=1", 10000), "no READY=1 from the service");
    const qint64 readyMs = systemd.nowMs();
    QVERIFY(waitForEnd(*service, 60000));
    const qint64 ranMs = systemd.nowMs() - readyMs;
    const QString said = QString::fromLocal8Bit(service->readAll());
    QVERIFY2(m_rig.stopRecording(&error), qPrintable(error));
    QCOMPARE(service->exitStatus(), QProcess::NormalExit);
    QVERIFY2(service->exitCode() == 0, qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("exit countdown ended")), qPrintable(said));
    QVERIFY2(ranMs > 29000,
             qPrintable(QStringLiteral("ended %1 ms after it was ready").arg(ranMs)));

    std::optional<WavClip> clip = WavClip::read(recording, &error);
    QVERIFY2(clip, qPrintable(error));
    QVERIFY2(!clip->firstTimeAboveMs(kLoud), "something was heard on a no-broadcast day");
  }

  // On a no-broadcast day set to power off, the same half minute runs out
  // and logind is asked to power the computer off, never interactively.
  void powersOffAfterTheCountdownOnANoBroadcastDaySetToShutDown() {
    PrivateBus bus;
    BELVANE_START_PRIVATE_BUS_OR_SKIP(bus);
    if (QProcess::execute(QStringLiteral("/usr/bin/python3"),
                          {QStringLiteral("-c"), QStringLiteral("import dbusmock")}) != 0) {
      QSKIP("python3-dbusmock is not installed: no stand-in logind");
    }
    QString error;
    QVERIFY2(bus.startLogind(&error), qPrintable(error));
    TempProgramFolder folder;
    folder.writeSettings(QStringLiteral("jieri.txt"),
                         {SettingsItem(QDate::currentDate().toString(Qt::ISODate))});
    folder.writeSettings(QStringLiteral("jierichuli.txt"), {SettingsItem(qint64(1))});

    NotifySocket systemd;
    QVERIFY2(systemd.open(m_sockets.filePath(QStringLiteral("notify-d")), &error),
             qPrintable(error));
    std::unique_ptr<QProcess> service = startService(folder.path(), systemd.path(), bus.address());
    const ShowOutputOnFailure showOutput{*service};
    QVERIFY2(systemd.waitFor("READY=1", 10000), "no READY=1 from the service");
    const qint64 readyMs = systemd.nowMs();
    QList<QVariantList> calls;
    while (calls.isEmpty() && systemd.nowMs() - readyMs < 60000 &&
           service->state() == QProcess::Running) {
      QTest::qWait(250);
      calls = bus.logindCalls(QStringLiteral("PowerOff"), &error);
    }
    const qint64 askedMs = systemd.nowMs() - readyMs;
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first(), QVariantList{false});
    QVERIFY2(askedMs > 29000, qPrintable(QStringLiteral("asked %1 ms after ready").arg(askedMs)));
    stopProcess(*service);
  }

  // One broadcaster per folder, whether it has a window or not. A second
  // service started on the folder is not a failure for systemd to restart
  // until it gives up: it is ready, says that it waits, rings nothing, and
  // takes the broadcast over once the first ends.
  void secondServiceOnTheFolderWaitsAndTakesOver() {
    TempProgramFolder folder;
    NotifySocket first;
    NotifySocket second;
    QString error;
    QVERIFY2(first.open(m_sockets.filePath(QStringLiteral("notify-b1")), &error),
             qPrintable(error));
    QVERIFY2(second.open(m_sockets.filePath(QStringLiteral("notify-b2")), &error),
             qPrintable(error));
    std::unique_ptr<QProcess> broadcaster = startService(folder.path(), first.path(), noBus());
    QVERIFY2(first.waitFor("READY=1", 10000), "the first service did not start");

    std::unique_ptr<QProcess> another = startService(folder.path(), second.path(), noBus());
    const ShowOutputOnFailure showOutput{*another};
    QVERIFY2(second.waitFor("READY=1", 10000), "the second service is not ready");
    QVERIFY(second.waitFor("STATUS=waiting: another Belvane broadcasts from this folder", 1000));
    // Through more than one look at the folder.
    QTest::qWait(4500);
    QCOMPARE(another->state(), QProcess::Running);
    const QString said = QString::fromLocal8Bit(another->readAll());
    QVERIFY2(said.contains(QStringLiteral("already broadcasting from the program folder")),
             qPrintable(said));
    second.collect();
    QVERIFY(second.arrivals("STATUS=broadcasting").isEmpty());

    stopProcess(*broadcaster);
    QVERIFY2(second.waitFor("STATUS=broadcasting", 5000),
             qPrintable(said + QString::fromLocal8Bit(another->readAll())));
    QCOMPARE(another->state(), QProcess::Running);
    stopProcess(*another);
    QCOMPARE(another->exitCode(), 0);
  }
};

QTEST_GUILESS_MAIN(TestBelvaneService)
#include "test_belvane_service.moc"
