/*
 * Runs the real belvane binary as a child process under throwaway data, configuration, runtime and
 * working folders, then checks its exit code, its standard error and output, and which files
 * appeared or stayed absent. Start builds that environment and stops the child when it goes out of
 * scope, so each test makes one Start, calls run with its arguments, and then waits on or inspects
 * the process. entries lists a folder, hidden files included, so tests can compare folder contents
 * before and after a run.
 */
#include <sys/prctl.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "support/temp_program_folder.h"

using namespace Qt::StringLiterals;

namespace {

/// The real program with a private data and configuration home, no session
/// bus, and a working folder of its own, which the tests expect it never to
/// touch.
struct Start {
  // A temporary folder that could not be made is recorded as a failure of the current test.
  Start() {
    for (const QTemporaryDir* dir : {&work, &dataHome, &configHome, &runtime})
      QVERIFY(dir->isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the window program start with no display; the XDG homes move the
    // per-user folder and settings into temporary folders, and removing the session bus address
    // keeps the child off the user's own bus.
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    environment.insert(u"XDG_DATA_HOME"_s, dataHome.path());
    environment.insert(u"XDG_CONFIG_HOME"_s, configHome.path());
    environment.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());
    environment.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(work.path());
    // Runs in the child before exec: if the test runner dies, the child gets SIGTERM, so no stray
    // copy of belvane outlives a crashed test.
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
  }
  // Terminate first so the program can end cleanly, kill it after 5 s, and wait once more in
  // either case so the child is reaped.
  ~Start() {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    if (!process.waitForFinished(5000)) process.kill();
    process.waitForFinished(2000);
  }
  // Reports only whether the process started; each test then waits for it to finish or polls what
  // it made.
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

// Hidden entries count too, so a dot-file left by the program shows up as a difference.
QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

}  // namespace

class TestBelvaneStart : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // A refused start must create nothing: not the folder it was named, nor anything in the working,
  // data or configuration folders.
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
    // Without --folder the program uses belvane under XDG_DATA_HOME, which Start points into its
    // own temporary folder.
    const QString folder = named ? chosen.path() : start.dataHome.filePath(u"belvane"_s);
    QVERIFY(start.run(named ? QStringList{u"--folder"_s, folder, u"--tray"_s} : QStringList{}));
    for (const QString& name : {u"list.mdb"_s, u"listjmmod.mdb"_s, u"BoFangZhouQi.txt"_s,
                                u"jierichuli.txt"_s, u"readme.htm"_s, u"belvane.lock"_s}) {
      // Polls for up to 20 s per file, since the folder is laid out only after the program has
      // started.
      QTRY_VERIFY2_WITH_TIMEOUT(QFileInfo::exists(QDir(folder).filePath(name)), qPrintable(name),
                                20000);
    }
    QCOMPARE(start.process.state(), QProcess::Running);
    QCOMPARE(entries(start.work.path()), QStringList());
    // In the unnamed row the data home holds the per-user folder, so it is checked only when a
    // folder was named.
    if (named) QCOMPARE(entries(start.dataHome.path()), QStringList());
  }

  // belvane --plan prints what each day will play, or why nothing, without
  // a window and without touching the folder; wrong dates are refused.
  void printsThePlanOfTheNextDays() {
    belvane::TempProgramFolder folder;
    belvane::ProgramItem bell = belvane::makeItem(u"08:00:00"_s, 60, u"Bell"_s);
    folder.writeTable(u"list.mdb"_s, {bell});
    folder.writeTable(u"listjm2027-1-1.mdb"_s,
                      {belvane::makeItem(u"09:30:00"_s, 90, u"New Year"_s)});
    folder.writeSettings(u"xingqi.txt"_s, {u"1000001"_s});
    folder.writeRaw(u"nobroadcastranges.txt"_s,
                    "\" 2026-12-23\",\" 2026-12-31\",\"0\",\"Winter break\",\"\"\r\n");
    folder.writeRaw(u"makeupdays.txt"_s, "\" 2027-01-02\",\" 2027-01-01\",\"\"\r\n");
    // Snapshot taken before the run, to show that --plan leaves the folder untouched.
    const QStringList before = entries(folder.path());

    Start start;
    // Thirteen days from 2026-12-22 cover the ten left in December and 2027-01-01 to 2027-01-03,
    // which reaches the date table, the make-up day and the Sunday.
    QVERIFY(start.run({u"--folder"_s, folder.path(), u"--plan"_s, u"2026-12-22"_s, u"13"_s}));
    QVERIFY(start.process.waitForFinished(20000));
    const QString errors = QString::fromLocal8Bit(start.process.readAllStandardError());
    QCOMPARE(start.process.exitCode(), 0);
    const QStringList lines =
        QString::fromUtf8(start.process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    const QStringList expected{
        u"2026-12-22 Tue  plays list.mdb: there is no table listjm2026-12-22.mdb"_s,
        u"  08:00:00-08:01:00  Bell"_s,
        u"2026-12-23 Wed  no broadcast: break Winter break (23 Dec 2026 to 31 Dec 2026) (the "
        "table would be list.mdb)"_s,
        u"  08:00:00-08:01:00  Bell (silent)"_s,
    };
    // Checked before taking the first four lines, so that short output reports standard error
    // rather than a bare list mismatch.
    QVERIFY2(lines.size() > 4, qPrintable(errors));
    QCOMPARE(lines.mid(0, 4), expected);
    QVERIFY2(
        lines.contains(u"2027-01-01 Fri  plays listjm2027-1-1.mdb: the date table of 2027-1-1"_s),
        qPrintable(lines.join(u'\n')));
    QVERIFY2(
        lines.contains(
            u"2027-01-02 Sat  plays listjm2027-1-1.mdb: make-up day with the date table of 2027-1-1"_s),
        qPrintable(lines.join(u'\n')));
    QVERIFY2(
        lines.contains(
            u"2027-01-03 Sun  no broadcast: weekly day off (Sunday) (the table would be list.mdb)"_s),
        qPrintable(lines.join(u'\n')));
    // Only day headers begin with a four-digit year, because item lines are indented, so this
    // counts the days printed: 13.
    QCOMPARE(lines.filter(QRegularExpression(u"^\\d{4}-"_s)).size(), 13);
    QCOMPARE(entries(folder.path()), before);
  }

  // Each row holds the arguments added after --folder and a message that standard error must
  // contain.
  void refusesAPlanItCannotMake_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("not a date") << QStringList{u"--plan"_s, u"2026-13-01"_s}
                                << u"The date 2026-13-01 is not a date of the form yyyy-mm-dd."_s;
    QTest::newRow("no days") << QStringList{u"--plan"_s, u"2026-12-22"_s, u"0"_s}
                             << u"The number of days 0 is not a number from 1 to 400."_s;
    QTest::newRow("too many days") << QStringList{u"--plan"_s, u"2026-12-22"_s, u"401"_s}
                                   << u"The number of days 401 is not a number from 1 to 400."_s;
    QTest::newRow("not a program folder")
        << QStringList{u"--folder"_s, u"/tmp"_s, u"--plan"_s, u"2026-12-22"_s}
        << u"/tmp is not a program folder: it holds no default table (list.mdb)."_s;
    QTest::newRow("two counts") << QStringList{u"--plan"_s, u"2026-12-22"_s, u"2"_s, u"3"_s}
                                << u"Unexpected arguments: 3"_s;
  }
  void refusesAPlanItCannotMake() {
    QFETCH(QStringList, arguments);
    belvane::TempProgramFolder folder;
    // An empty default table makes the folder a program folder, so that only the arguments under
    // test can be refused.
    folder.writeTable(u"list.mdb"_s, {});
    Start start;
    // The last --folder given counts.
    QVERIFY(start.run(QStringList{u"--folder"_s, folder.path()} + arguments));
    QVERIFY(start.process.waitForFinished(20000));
    // Every refusal ends with exit code 2, its reason on standard error, and nothing on standard
    // output.
    QCOMPARE(start.process.exitCode(), 2);
    const QString error = QString::fromLocal8Bit(start.process.readAllStandardError());
    QFETCH(QString, message);
    QVERIFY2(error.contains(message), qPrintable(error));
    QCOMPARE(start.process.readAllStandardOutput(), QByteArray());
  }
};

QTEST_GUILESS_MAIN(TestBelvaneStart)
#include "test_belvane_start.moc"
