/*
 * Checks command-line parsing into StartOptions and the choice of program folder that
 * chooseProgramFolder makes. Each case builds a Sandbox of real folders under a temporary
 * directory and replaces "{}" in its arguments with that directory. It then parses the arguments
 * and chooses among a --folder value, the folder started in and the per-user folder. The choice is
 * judged by its source and by its folder or refusal text. The sandbox tree is listed before and
 * after to show that choosing creates nothing.
 */
#include <QCommandLineParser>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "core/start_options.h"
#include "core/table_storage.h"

using namespace belvane;
using Source = FolderChoice::Source;

// Registered so Source values can be stored in QTest data columns and read back with QFETCH.
Q_DECLARE_METATYPE(FolderChoice::Source)

namespace {

// Lists every entry below folder, hidden ones included, in sorted order, so two listings are equal
// only when nothing was added, removed or renamed.
QStringList everythingUnder(const QString& folder) {
  QStringList found;
  QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) found.append(it.next());
  found.sort();
  return found;
}

/// A sandbox of folders to start in and to name: `cwd` (a program folder or
/// not), `programs` (an empty folder), `read-only`, `a-file`, and `missing`
/// and `per-user`, which are not there.
struct Sandbox {
  // QVERIFY returns from the function it is in, so a failed step here ends only the constructor:
  // the failure is recorded and the test body still runs.
  explicit Sandbox(bool cwdIsProgramFolder) {
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("cwd")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("programs")));
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("read-only")));
    QFile file(path(QStringLiteral("a-file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Only in this case does cwd get a list.mdb program table, which the no-option rows expecting
    // Source::Current depend on.
    if (cwdIsProgramFolder) {
      QVERIFY(TableCursor::createProgramTable(path(QStringLiteral("cwd/list.mdb"))));
    }
    // Write permission is dropped last, after every file has been made; the destructor gives it
    // back so QTemporaryDir can remove the folder.
    QVERIFY(QFile::setPermissions(path(QStringLiteral("read-only")),
                                  QFile::ReadOwner | QFile::ExeOwner));
  }
  ~Sandbox() {
    QFile::setPermissions(path(QStringLiteral("read-only")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
  // Replaces each "{}" with the sandbox path, so "{}/programs" becomes a path inside it; relative
  // arguments such as "--folder=../programs/" pass through unchanged.
  QString expand(QString text) const { return text.replace(QLatin1String("{}"), dir.path()); }
  // Root writes in any folder whatever its permissions say.
  bool readOnlyHolds() const { return !QFileInfo(path(QStringLiteral("read-only"))).isWritable(); }

  QTemporaryDir dir;
};

}  // namespace

class TestStartOptions : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // The program folder from the command line and the folder started in.
  // Paths in the table are under the sandbox "{}".
  void choosesTheProgramFolder_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("cwdIsProgramFolder");
    // An empty folder means the choice must be refused, and then only the refusal text is
    // compared.
    QTest::addColumn<QString>("folder");  // empty: refused
    QTest::addColumn<Source>("source");
    QTest::addColumn<QString>("refusal");  // part of the message
    QTest::addColumn<bool>("inTray");

    const QString none;
    QTest::newRow("no option, started in a program folder")
        << QStringList{} << true << "{}/cwd" << Source::Current << none << false;
    QTest::newRow("no option, started elsewhere (menu, login)")
        << QStringList{} << false << "{}/per-user" << Source::PerUser << none << false;
    QTest::newRow("tray, started elsewhere")
        << QStringList{"--tray"} << false << "{}/per-user" << Source::PerUser << none << true;
    QTest::newRow("folder given, started elsewhere")
        << QStringList{"--folder", "{}/programs"} << false << "{}/programs" << Source::Given << none
        << false;
    QTest::newRow("folder given wins over a program folder started in")
        << QStringList{"--folder", "{}/programs", "--tray"} << true << "{}/programs"
        << Source::Given << none << true;
    QTest::newRow("relative to the folder started in")
        << QStringList{"--folder=../programs/"} << false << "{}/programs" << Source::Given << none
        << false;
    QTest::newRow("missing folder") << QStringList{"--folder", "{}/missing"} << true << ""
                                    << Source::Given << "{}/missing does not exist" << false;
    QTest::newRow("a file, not a folder") << QStringList{"--folder", "{}/a-file"} << false << ""
                                          << Source::Given << "{}/a-file is not a folder" << false;
    QTest::newRow("folder that cannot be written")
        << QStringList{"--folder", "{}/read-only"} << false << "" << Source::Given
        << "cannot write in the program folder {}/read-only" << false;
    QTest::newRow("empty folder name")
        << QStringList{"--folder="} << true << "" << Source::Given << "names no folder" << false;
  }
  void choosesTheProgramFolder() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, cwdIsProgramFolder);
    QFETCH(QString, folder);
    QFETCH(Source, source);
    QFETCH(QString, refusal);
    QFETCH(bool, inTray);
    Sandbox sandbox(cwdIsProgramFolder);
    // The read-only row needs a user the permission bits apply to; when the folder is still
    // writable, as for root, the row is skipped rather than failed.
    if (arguments.contains(QStringLiteral("{}/read-only")) && !sandbox.readOnlyHolds())
      QSKIP("this user may write in any folder");
    // QCommandLineParser treats the first element as the program name, so the options begin at the
    // second.
    QStringList expanded{QStringLiteral("belvane")};
    for (const QString& argument : arguments) expanded.append(sandbox.expand(argument));
    const QStringList before = everythingUnder(sandbox.dir.path());

    QCommandLineParser parser;
    StartOptions options;
    QString error;
    QVERIFY2(parseStartOptions(parser, expanded, &options, &error), qPrintable(error));
    QCOMPARE(options.inTray, inTray);
    // cwd is passed as the folder started in, which is how "../programs/" resolves to the
    // sandbox's programs folder; per-user does not exist and is not created.
    const FolderChoice choice = chooseProgramFolder(options, sandbox.path(QStringLiteral("cwd")),
                                                    sandbox.path(QStringLiteral("per-user")));

    QCOMPARE(choice.source, source);
    if (refusal.isEmpty()) {
      QCOMPARE(choice.refusal, QString());
      QCOMPARE(choice.folder, sandbox.expand(folder));
    } else {
      QVERIFY2(choice.refusal.contains(sandbox.expand(refusal)), qPrintable(choice.refusal));
    }
    // A choice, even a refused one, must leave the sandbox tree exactly as it was.
    QCOMPARE(everythingUnder(sandbox.dir.path()), before);
  }

  void refusesAPerUserFolderThatCannotBeWritten() {
    Sandbox sandbox(false);
    if (!sandbox.readOnlyHolds()) QSKIP("this user may write in any folder");
    // Default options name no folder and cwd has no program table, so the per-user folder is
    // chosen and then refused because it cannot be written.
    const FolderChoice choice =
        chooseProgramFolder(StartOptions{}, sandbox.path(QStringLiteral("cwd")),
                            sandbox.path(QStringLiteral("read-only")));
    QCOMPARE(choice.source, Source::PerUser);
    QVERIFY2(choice.refusal.contains(QStringLiteral("cannot write")), qPrintable(choice.refusal));
  }

  void refusesABadCommandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    QTest::newRow("unknown option") << QStringList{"--bogus"} << "bogus";
    QTest::newRow("folder without its value") << QStringList{"--folder"} << "folder";
    // A positional argument is rejected outright, and the message must quote it.
    QTest::newRow("a stray argument") << QStringList{"/srv/bells"} << "/srv/bells";
  }
  void refusesABadCommandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    QCommandLineParser parser;
    StartOptions options;
    QString message;
    QVERIFY(!parseStartOptions(parser, QStringList{"belvane"} + arguments, &options, &message));
    QVERIFY2(message.contains(error), qPrintable(message));
  }

  void thePerUserFolderIsUnderTheDataHome() {
    QTemporaryDir dataHome;
    // The variable is saved and put back around the call so later tests see the original
    // environment; the call must compute the path without creating the folder.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    const QString folder = perUserProgramFolder();
    qputenv("XDG_DATA_HOME", saved);
    QCOMPARE(folder, dataHome.path() + QStringLiteral("/belvane"));
    QVERIFY(!QFileInfo::exists(folder));
  }
};

QTEST_GUILESS_MAIN(TestStartOptions)
#include "test_start_options.moc"
