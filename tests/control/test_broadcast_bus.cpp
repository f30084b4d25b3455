// The control interface on a private bus: a broadcaster over fakes publishes
// it on one connection, the test calls it from another, as belvanectl would.

#include <sys/stat.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QSignalSpy>
#include <QTest>
#include <functional>

#include "control/broadcast_bus.h"
#include "control/caller_access.h"
#include "core/scheduler.h"
#include "fakes/fake_broadcast_view.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_mixer.h"
#include "fakes/fake_player.h"
#include "support/private_bus.h"
#include "support/temp_program_folder.h"

using namespace belvane;
using namespace belvane::test;

namespace {

// Every expected wall time is on this date, so times read back look like 2026-12-14T08:00:00.
const QDate kMonday(2026, 12, 14);

/// A broadcaster on the private bus, planned at 07:59:59 from a table with
/// Bell at 08:00:00 (3 s) and Gong at 08:00:10 (2 s).
struct Broadcaster {
  // The clock starts 3 ms past 07:59:59, the same offset tickAt adds, so every tick lands just
  // past a whole second. The service connection is named so that the destructor can drop it by
  // that name.
  explicit Broadcaster(const QString& busAddress)
      : clock(QDateTime(kMonday, QTime(7, 59, 59, 3))),
        service(QDBusConnection::connectToBus(busAddress, QStringLiteral("broadcaster"))) {
    ProgramItem bell = makeItem(QStringLiteral("08:00:00"), 3, QStringLiteral("Bell"));
    bell.file1 = folder.touch(QStringLiteral("bell.wav"));
    ProgramItem gong = makeItem(QStringLiteral("08:00:10"), 2, QStringLiteral("Gong"));
    gong.file1 = folder.touch(QStringLiteral("gong.wav"));
    folder.writeTable(QStringLiteral("list.mdb"), {bell, gong});
    // The table has to be on disk before the scheduler exists. SelectDayTable then picks list.mdb,
    // and planFromNow plans from 07:59:59, so Bell comes next.
    scheduler = std::make_unique<Scheduler>(clock, player, mixer, view, folder.path());
    scheduler->SelectDayTable();
    scheduler->planFromNow();
    BroadcastBus::Host host;
    host.scheduler = scheduler.get();
    host.player = &player;
    host.mixer = &mixer;
    host.programFolder = folder.path();
    // Quit only bumps a counter, so a caller's Quit can be observed without ending the test
    // process.
    host.quit = [this] { ++quits; };
    bus = std::make_unique<BroadcastBus>(host);
  }
  // Releasing the service name and the named connection lets the next init publish again on the
  // same bus under the same names.
  ~Broadcaster() {
    service.unregisterService(QLatin1String(kBusService));
    QDBusConnection::disconnectFromBus(QStringLiteral("broadcaster"));
  }
  // From 07:59:59.003, tickAt(08:00:01) advances the clock 2000 ms and then ticks once. The
  // scheduler sees the new time only through that tick.
  void tickAt(const QTime& time) {
    clock.advanceMs(clock.now().msecsTo(QDateTime(kMonday, time.addMSecs(3))));
    scheduler->tick();
  }

  TempProgramFolder folder;
  FakeClock clock;
  FakePlayer player;
  FakeMixer mixer;
  FakeBroadcastView view;
  QDBusConnection service;
  std::unique_ptr<Scheduler> scheduler;
  // Members are destroyed in reverse order, so the bus goes first and the scheduler next, both
  // before the fakes and the folder they point at.
  std::unique_ptr<BroadcastBus> bus;
  int quits = 0;
};

}  // namespace

// Each test function gets a fresh Broadcaster and caller connection from init and cleanup, all on
// the one private bus that initTestCase starts.
class TestBroadcastBus : public QObject {
  Q_OBJECT

  PrivateBus m_bus;
  // The caller is a second named connection, so every call really crosses the bus to the
  // broadcaster's connection.
  std::unique_ptr<QDBusConnection> m_caller;
  std::unique_ptr<Broadcaster> m_broadcaster;

  // The broadcaster answers on this thread's event loop: calls wait for
  // their reply while it runs.
  QDBusMessage call(const QString& member, const QVariantList& arguments = {},
                    const QString& interface = QLatin1String(kBusInterface)) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        QLatin1String(kBusService), QLatin1String(kBusPath), interface, member);
    message.setArguments(arguments);
    // qWaitFor runs the event loop while it waits, which is what lets the broadcaster on this same
    // thread receive the call and send its reply. The 6 s wait outlasts the call's 5 s timeout.
    QDBusPendingCall pending = m_caller->asyncCall(message, 5000);
    QDBusPendingCallWatcher watcher(pending);
    // On a timeout the empty QDBusMessage has type InvalidMessage, so later checks against
    // ReplyMessage or ErrorMessage fail instead of hanging.
    if (!QTest::qWaitFor([&watcher] { return watcher.isFinished(); }, 6000)) return {};
    return pending.reply();
  }

  QVariantMap properties() {
    // One GetAll reads every property at once. On an error reply the map is empty, so each value()
    // read comes back as an empty string or false.
    const QDBusMessage reply = call(QStringLiteral("GetAll"), {QLatin1String(kBusInterface)},
                                    QStringLiteral("org.freedesktop.DBus.Properties"));
    if (reply.type() != QDBusMessage::ReplyMessage) return {};
    // The single argument is an a{sv} that arrives as a QDBusArgument, and qdbus_cast unpacks it
    // into a map.
    return qdbus_cast<QVariantMap>(reply.arguments().value(0));
  }

 private Q_SLOTS:
  void initTestCase() { BELVANE_START_PRIVATE_BUS_OR_SKIP(m_bus); }

  // The broadcaster publishes its service before the caller connects, so the first call already
  // finds the name taken.
  void init() {
    m_broadcaster = std::make_unique<Broadcaster>(m_bus.address());
    QString error;
    QVERIFY2(m_broadcaster->bus->publish(m_broadcaster->service, &error), qPrintable(error));
    m_caller = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(m_bus.address(), QStringLiteral("caller")));
    QVERIFY(m_caller->isConnected());
  }

  // The caller goes first; the next init then reuses both connection names.
  void cleanup() {
    m_caller.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("caller"));
    m_broadcaster.reset();
  }

  // What a caller reads, before, during and after an item, and the signals
  // that tell of its start and end.
  void propertiesAndSignalsFollowTheBroadcast() {
    // Before any tick, nothing is playing and Bell at 08:00:00 is the next item.
    QVariantMap state = properties();
    QCOMPARE(state.value("ProgramFolder").toString(),
             QFileInfo(m_broadcaster->folder.path()).canonicalFilePath());
    QCOMPARE(state.value("Windowed").toBool(), false);
    QCOMPARE(state.value("TableInUse").toString(),
             QString("The program table using:the default program table"));
    QCOMPARE(state.value("TablePath").toString(), m_broadcaster->folder.file("list.mdb"));
    QCOMPARE(state.value("PlayingItem").toString(), QString());
    QCOMPARE(state.value("NextItem").toString(), QString("Bell"));
    QCOMPARE(state.value("NextItemTime").toString(), QString("2026-12-14T08:00:00"));
    QCOMPARE(state.value("NoBroadcastToday").toBool(), false);
    QCOMPARE(state.value("OutputState").toString(), QString("available"));
    QCOMPARE(state.value("Muted").toBool(), false);
    // The change shows up on the next GetAll with no tick or signal in between.
    m_broadcaster->mixer.muted[kMasterMute] = true;
    QCOMPARE(properties().value("Muted").toBool(), true);

    QDBusConnection& caller = *m_caller;
    // The spies watch this object's own signals; the connects below relay the broadcaster's D-Bus
    // signals into them.
    QSignalSpy started(this, &TestBroadcastBus::itemStarted);
    QSignalSpy ended(this, &TestBroadcastBus::itemEnded);
    QSignalSpy changed(this, &TestBroadcastBus::propertiesChanged);
    // QDBusConnection::connect takes a signature string, so each remote signal is wired with
    // SIGNAL() to a local signal whose arguments match.
    for (const char* member : {"ItemStarted", "ItemEnded"}) {
      QVERIFY(caller.connect(QLatin1String(kBusService), QLatin1String(kBusPath),
                             QLatin1String(kBusInterface), QLatin1String(member), this,
                             member == QByteArray("ItemStarted")
                                 ? SIGNAL(itemStarted(QString, QString))
                                 : SIGNAL(itemEnded(QString, QString))));
    }
    QVERIFY(caller.connect(QLatin1String(kBusService), QLatin1String(kBusPath),
                           QStringLiteral("org.freedesktop.DBus.Properties"),
                           QStringLiteral("PropertiesChanged"), this,
                           SIGNAL(propertiesChanged(QString, QVariantMap, QStringList))));
    // Bell, due at 08:00:00, starts on the tick at 08:00:01.003, and Gong becomes next.
    m_broadcaster->tickAt(QTime(8, 0, 1));
    QTRY_COMPARE(started.size(), 1);
    QCOMPARE(started[0][0].toString(), QString("Bell"));
    QCOMPARE(started[0][1].toString(), m_broadcaster->folder.file("bell.wav"));
    QTRY_VERIFY(!changed.isEmpty());
    // PropertiesChanged carries the changed values as its second argument.
    const QVariantMap announced = changed.last()[1].toMap();
    QCOMPARE(announced.value("PlayingItem").toString(), QString("Bell"));
    QCOMPARE(announced.value("NextItem").toString(), QString("Gong"));
    state = properties();
    QCOMPARE(state.value("PlayingFile").toString(), m_broadcaster->folder.file("bell.wav"));
    QCOMPARE(state.value("NextItemTime").toString(), QString("2026-12-14T08:00:10"));

    // StopNow returns true when it ended something, and the end is reported as "stopped" with no
    // shutdown countdown. A second StopNow, with nothing playing, returns false.
    QDBusMessage reply = call("StopNow");
    QCOMPARE(reply.arguments().value(0).toBool(), true);
    QTRY_COMPARE(ended.size(), 1);
    QCOMPARE(ended[0], (QVariantList{"Bell", "stopped"}));
    QCOMPARE(m_broadcaster->view.shutdownCountdowns, 0);
    QCOMPARE(call("StopNow").arguments().value(0).toBool(), false);
    QCOMPARE(properties().value("PlayingItem").toString(), QString());

    // Gong is due at 08:00:10, so it starts on the first tick and has ended by the second,
    // reported as "on time". With no item left, NextItemTime is empty.
    m_broadcaster->tickAt(QTime(8, 0, 11));
    m_broadcaster->tickAt(QTime(8, 0, 12));
    QTRY_COMPARE(ended.size(), 2);
    QCOMPARE(ended[1], (QVariantList{"Gong", "on time"}));
    QCOMPARE(properties().value("NextItemTime").toString(), QString());
  }

  void failuresAndTheOutputAreReported() {
    QSignalSpy failures(this, &TestBroadcastBus::failure);
    QVERIFY(m_caller->connect(QLatin1String(kBusService), QLatin1String(kBusPath),
                              QLatin1String(kBusInterface), QStringLiteral("Failure"), this,
                              SIGNAL(failure(QString, QString))));
    // Without its file, Bell's start at 08:00:01 is reported through Failure under Bell's title.
    QFile::remove(m_broadcaster->folder.file("bell.wav"));
    m_broadcaster->tickAt(QTime(8, 0, 1));
    QTRY_COMPARE(failures.size(), 1);
    QCOMPARE(failures[0][0].toString(), QString("Bell"));

    QSignalSpy skipped(this, &TestBroadcastBus::itemSkipped);
    QVERIFY(m_caller->connect(QLatin1String(kBusService), QLatin1String(kBusPath),
                              QLatin1String(kBusInterface), QStringLiteral("ItemSkipped"), this,
                              SIGNAL(itemSkipped(QString, QString, QString))));
    // The wall clock jumps past Gong's 08:00:10, so Gong is never played. ItemSkipped reports it
    // with its due time.
    m_broadcaster->clock.jumpWall(QDateTime(kMonday, QTime(8, 0, 30, 3)));
    m_broadcaster->tickAt(QTime(8, 0, 31));  // Bell ends, Gong is planned
    m_broadcaster->tickAt(QTime(8, 0, 32));
    QTRY_COMPARE(skipped.size(), 1);
    QCOMPARE(skipped[0][0].toString(), QString("Gong"));
    QCOMPARE(skipped[0][1].toString(), QString("2026-12-14T08:00:10"));

    // OutputState follows the player's signals: "missing: " plus the player's message, then
    // "available" again once output is back.
    Q_EMIT m_broadcaster->player.noAudioOutput("No audio output: the sound server is gone");
    QTRY_COMPARE(properties().value("OutputState").toString(),
                 QString("missing: No audio output: the sound server is gone"));
    Q_EMIT m_broadcaster->player.audioOutputBack();
    QTRY_COMPARE(properties().value("OutputState").toString(), QString("available"));
  }

  // Every way a caller can get a ring wrong is refused with its own error
  // and leaves the broadcast as it was.
  void ringFileRefusesWhatItCannotPlay_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("error");
    // "$/" stands for the program folder, and the test replaces it before calling. A missing file
    // gets FileNotFound; each other refusal here gets InvalidArgs.
    QTest::newRow("empty") << ""
                           << "org.freedesktop.DBus.Error.InvalidArgs";
    QTest::newRow("relative") << "bell.wav"
                              << "org.freedesktop.DBus.Error.InvalidArgs";
    QTest::newRow("missing") << "$/missing.wav"
                             << "org.freedesktop.DBus.Error.FileNotFound";
    QTest::newRow("a folder") << "$/sounds.wav"
                              << "org.freedesktop.DBus.Error.InvalidArgs";
    QTest::newRow("a device") << "/dev/null"
                              << "org.freedesktop.DBus.Error.InvalidArgs";
    QTest::newRow("not a sound") << "$/notes.txt"
                                 << "org.freedesktop.DBus.Error.InvalidArgs";
  }
  void ringFileRefusesWhatItCannotPlay() {
    QFETCH(QString, path);
    QFETCH(QString, error);
    TempProgramFolder& folder = m_broadcaster->folder;
    // Naming a folder sounds.wav checks that the .wav ending alone does not let it through.
    // notes.txt exists but is not a sound.
    QDir(folder.path()).mkdir("sounds.wav");
    folder.touch("notes.txt");
    path.replace("$/", folder.path() + '/');
    const QDBusMessage reply = call("RingFile", {path});
    QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    QCOMPARE(reply.errorName(), error);
    QVERIFY2(!reply.errorMessage().isEmpty(), "the error says why");
    // No player call and an unchanged next item show that the refusal left the broadcast as it
    // was.
    QCOMPARE(m_broadcaster->player.calls, QStringList());
    QCOMPARE(properties().value("NextItem").toString(), QString("Bell"));
  }

  void malformedCallsAreRefused() {
    // Calls with no argument, an integer, or two paths are all answered with an error rather than
    // a reply.
    for (const QVariantList& arguments :
         {QVariantList{}, QVariantList{42}, QVariantList{"/a.wav", "/b.wav"}}) {
      const QDBusMessage reply = call("RingFile", arguments);
      QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    }
    // A file that is not a program table is refused, and TablePath afterwards still shows
    // list.mdb.
    const QDBusMessage reply = call("UseTable", {"/etc/passwd"});
    QCOMPARE(reply.errorName(), QString("org.freedesktop.DBus.Error.InvalidArgs"));
    QCOMPARE(call("Activate").errorName(), QString("org.freedesktop.DBus.Error.NotSupported"));
    QCOMPARE(m_broadcaster->player.calls, QStringList());
    QCOMPARE(properties().value("TablePath").toString(), m_broadcaster->folder.file("list.mdb"));
  }

  void commandsReachTheBroadcast() {
    TempProgramFolder& folder = m_broadcaster->folder;
    const QString bell = folder.file("bell.wav");
    QCOMPARE(call("RingFile", {bell}).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(m_broadcaster->player.fileName(), bell);
    // While a file rings, Ringing reports its path; StopNow empties the player again.
    QCOMPARE(properties().value("Ringing").toString(), bell);
    QCOMPARE(call("StopNow").arguments().value(0).toBool(), true);
    QCOMPARE(m_broadcaster->player.fileName(), QString());

    // The alarm needs no file of the caller's: the folder's own tone, made
    // afresh when it is gone. Nothing but a stop ends it.
    const QString tone = folder.file("alarm.wav");
    QCOMPARE(call("StartAlarm").type(), QDBusMessage::ReplyMessage);
    QCOMPARE(m_broadcaster->player.fileName(), tone);
    // More than 44 bytes means the tone holds sound data past a bare WAV header.
    QVERIFY(QFileInfo(tone).size() > 44);
    QCOMPARE(properties().value("Alarm").toString(), tone);
    // While the alarm sounds, RingFile is refused with Failed and the alarm keeps playing.
    QCOMPARE(call("RingFile", {bell}).errorName(), QString("org.freedesktop.DBus.Error.Failed"));
    QCOMPARE(m_broadcaster->player.fileName(), tone);
    // StopAlarm returns true when it ended the alarm and false when no alarm was sounding.
    QCOMPARE(call("StopAlarm").arguments().value(0).toBool(), true);
    QCOMPARE(m_broadcaster->player.fileName(), QString());
    QCOMPARE(call("StopAlarm").arguments().value(0).toBool(), false);

    ProgramItem other = makeItem("09:00:00", 2, "Other table");
    folder.writeTable("listjm1.mdb", {other});
    // UseTable followed by Replan makes the other table's item the next one.
    QCOMPARE(call("UseTable", {folder.file("listjm1.mdb")}).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(call("Replan").type(), QDBusMessage::ReplyMessage);
    QCOMPARE(properties().value("NextItem").toString(), QString("Other table"));
    // SelectDayTable answers with the table chosen for the day, list.mdb; RestartSchedule then
    // brings Bell back as the next item.
    QCOMPARE(call("SelectDayTable").arguments().value(0).toString(), folder.file("list.mdb"));
    QCOMPARE(call("RestartSchedule").type(), QDBusMessage::ReplyMessage);
    QCOMPARE(properties().value("NextItem").toString(), QString("Bell"));
    // The reply may arrive before host.quit runs, so the counter is waited for.
    QCOMPARE(call("Quit").type(), QDBusMessage::ReplyMessage);
    QTRY_COMPARE(m_broadcaster->quits, 1);
  }

  // A service on the system bus may read more than its caller: it plays
  // only what the caller could have opened.
  void callerMayReadOnlyWhatTheirPermissionsAllow_data() {
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<bool>("inFileGroup");
    QTest::addColumn<bool>("mayRead");
    // The caller is never the owner, so only the "other" and group bits can grant access.
    QTest::newRow("readable by all") << 0755 << 0644 << false << true;
    QTest::newRow("owner only") << 0755 << 0600 << false << false;
    QTest::newRow("group, as a member") << 0755 << 0640 << true << true;
    QTest::newRow("group, not a member") << 0755 << 0640 << false << false;
    // Without search permission on the folder, a file that all may read still cannot be opened.
    QTest::newRow("folder not searchable") << 0700 << 0644 << false << false;
  }
  void callerMayReadOnlyWhatTheirPermissionsAllow() {
    QFETCH(int, folderMode);
    QFETCH(int, fileMode);
    QFETCH(bool, inFileGroup);
    QFETCH(bool, mayRead);
    QTemporaryDir root;
    // QTemporaryDir's own folder is made searchable by all, so only the two modes set below decide
    // the outcome.
    QVERIFY(::chmod(QFile::encodeName(root.path()).constData(), 0755) == 0);
    const QString folder = root.path() + "/sounds";
    QVERIFY(QDir().mkdir(folder));
    const QString file = folder + "/bell.wav";
    QFile touch(file);
    QVERIFY(touch.open(QIODevice::WriteOnly));
    touch.close();
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)) == 0);
    QVERIFY(::chmod(QFile::encodeName(file).constData(), mode_t(fileMode)) == 0);
    // The file's owner and group come from stat, so the caller can be built to differ from both.
    struct stat info {};
    QVERIFY(::stat(QFile::encodeName(file).constData(), &info) == 0);
    Caller caller;
    // Adding 4242 gives ids unlike the owner's; the file's group is added to the caller's groups
    // only when the row asks for it.
    caller.uid = info.st_uid + 4242;  // anybody but the owner
    caller.gid = info.st_gid + 4242;
    if (inFileGroup) caller.groups = {info.st_gid};
    QCOMPARE(callerMayRead(caller, file), mayRead);
    // A relative path is refused whatever the modes allow.
    QCOMPARE(callerMayRead(caller, "sounds/bell.wav"), false);
  }

 Q_SIGNALS:
  // These signals exist only as relay targets for the broadcaster's D-Bus signals; their parameter
  // types must match the remote signatures.
  void itemStarted(const QString& title, const QString& file);
  void itemEnded(const QString& title, const QString& how);
  void failure(const QString& title, const QString& reason);
  void itemSkipped(const QString& title, const QString& due, const QString& reason);
  void propertiesChanged(const QString& interface, const QVariantMap& changed,
                         const QStringList& invalidated);
};

// No widgets are used; a core event loop is enough to carry the D-Bus traffic.
QTEST_GUILESS_MAIN(TestBroadcastBus)
#include "test_broadcast_bus.moc"
