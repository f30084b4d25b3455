#include <sys/prctl.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

using namespace Qt::StringLiterals;

namespace {

/// The real program with a private data and configuration home, no session
/// bus, and a working folder of its own, which the tests expect it never to
/// touch.
struct Start {
  Start() {
    for (const QTemporaryDir* dir : {&work, &dataHome, &configHome, &runtime})
      QVERIFY(dir->isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    environment.insert(u"XDG_DATA_HOME"_s, dataHome.path());
    environment.insert(u"XDG_CONFIG_HOME"_s, configHome.path());
    environment.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
    environment.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(work.path());
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
  }
  ~Start() {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(5000)) process.kill();
    process.waitForFinished(2000);
  }
  bool run(const QStringList& arguments) {
    process.start(QStringLiteral(BELVANE_BINARY), arguments);
    return process.waitForStarted(10000);
  }

  QTemporaryDir work;
  QTemporaryDir dataHome;
  QTemporaryDir configHome;
  QTemporaryDir runtime;
  QProcess process;
};

QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

}  // namespace

class TestBelvaneStart : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  void aMissingFolderIsRefusedAndNothingIsMade() {
    Start start;
    const QString missing = start.work.filePath(u"bells"_s);
    QVERIFY(start.run({u"--folder"_s, missing}));
    QVERIFY(start.process.waitForFinished(20000));
    QCOMPARE(start.process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(start.process.exitCode(), 2);
    const QString error = QString::fromLocal8Bit(start.process.readAllStandardError());
    QVERIFY2(error.contains(u"belvane: The program folder %1 does not exist."_s.arg(missing)),
             qPrintable(error));
    QVERIFY(!QFileInfo::exists(missing));
    QCOMPARE(entries(start.work.path()), QStringList());
    QCOMPARE(entries(start.dataHome.path()), QStringList());
    QCOMPARE(entries(start.configHome.path()), QStringList());
  }

  // Started from a menu or at login the working folder is the home folder,
  // which is no program folder: Belvane lays out the one it is given, or
  // else its own, and leaves the working folder alone.
  void laysOutTheFolderItBroadcastsFrom_data() {
    QTest::addColumn<bool>("named");
    QTest::newRow("--folder DIR") << true;
    QTest::newRow("no folder: the per-user one") << false;
  }
  void laysOutTheFolderItBroadcastsFrom() {
    QFETCH(bool, named);
    QTemporaryDir chosen;  // outlives the program writing in it
    Start start;
    const QString folder = named ? chosen.path() : start.dataHome.filePath(u"belvane"_s);
    QVERIFY(start.run(named ? QStringList{u"--folder"_s, folder, u"--tray"_s} : QStringList{}));
    for (const QString& name : {u"list.mdb"_s, u"listjmmod.mdb"_s, u"BoFangZhouQi.txt"_s,
                                u"jierichuli.txt"_s, u"readme.htm"_s, u"belvane.lock"_s}) {
      QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo::exists(QDir(folder).filePath(name)), qPrintable(name),
                                20000);
    }
    QCOMPARE(start.process.state(), QProcess::Running);
    QCOMPARE(entries(start.work.path()), QStringList());
    if (named) QCOMPARE(entries(start.dataHome.path()), QStringList());
  }
};

QTEST_GUILESS_MAIN(TestBelvaneStart)
#include "test_belvane_start.moc"
