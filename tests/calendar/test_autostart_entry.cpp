/*
 * Checks that the autostart entry from writeAutostartEntry makes a desktop start exactly the
 * program, --folder, the folder and --tray. execArguments reads the entry back the way GLib's
 * launcher does. Other tests run desktop-file-validate on an entry, check that removal can be
 * repeated, and check that a blocked autostart path is reported. initTestCase must run first so
 * that no test writes into the real configuration folder.
 */
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "autostart_exec.h"
#include "calendar/autostart_entry.h"

using namespace belvane;
using namespace Qt::StringLiterals;

// The entry is read by the desktop, not by Belvane: whatever the program's
// and the folder's names hold, the desktop must start exactly them.
class TestAutostartEntry : public QObject {
  Q_OBJECT
  QTemporaryDir m_config;

 private Q_SLOTS:
  // Runs before every test, so autostartFilePath resolves under the temporary folder. That folder
  // is removed along with the test object.
  void initTestCase() {
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
  }

  // Each row holds characters that a layer of reading would alter. Blanks and quotes split or end
  // shell words, backslashes and line breaks are key-file escapes, % begins a field code, and $,
  // backticks, ; and | mean something to a shell.
  void theDesktopStartsTheProgramOnTheFolder_data() {
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("folder");
    QTest::newRow("plain") << u"/usr/bin/belvane"_s << u"/srv/bells"_s;
    QTest::newRow("blanks") << u"/opt/Belvane 4/belvane"_s << u"/home/pat/School bells"_s;
    QTest::newRow("quotes") << u"/opt/it's/belvane"_s << u"/srv/the \"main\" hall"_s;
    QTest::newRow("backslashes") << u"/opt/a\\b/belvane"_s << u"/srv/bells\\\\x\\"_s;
    QTest::newRow("shell characters")
        << u"/opt/$HOME/`id`/belvane"_s << u"/srv/a;b&c|d<e>f~g*h?i#j(k)l"_s;
    QTest::newRow("field codes") << u"/opt/100%/belvane"_s << u"/srv/%f %U %%"_s;
    QTest::newRow("line breaks and tabs") << u"/opt/belvane"_s << u"/srv/two\nlines\tand\rmore"_s;
    QTest::newRow("beyond ASCII") << u"/opt/belvane"_s << u"/srv/Glocken – Schulhof ü"_s;
    QTest::newRow("an equals sign in the folder") << u"/opt/belvane"_s << u"/srv/a=b"_s;
  }
  void theDesktopStartsTheProgramOnTheFolder() {
    QFETCH(QString, program);
    QFETCH(QString, folder);
    QString error;
    QVERIFY2(writeAutostartEntry(program, folder, &error), qPrintable(error));
    QCOMPARE(autostartFilePath(), m_config.filePath(u"autostart/belvane.desktop"_s));
    QVERIFY(startsAtLogin());
    const QStringList arguments = test::execArguments(autostartFilePath(), &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // The whole list is compared, so a folder split at a blank or a %% left undone shows up as an
    // extra or changed argument.
    QCOMPARE(arguments, (QStringList{program, u"--folder"_s, folder, u"--tray"_s}));
  }

  void desktopFileValidateAcceptsTheEntry() {
    const QString validator = QStandardPaths::findExecutable(u"desktop-file-validate"_s);
    if (validator.isEmpty()) QSKIP("desktop-file-validate is not installed");
    QString error;
    QVERIFY2(
        writeAutostartEntry(u"/opt/Belvane 4/belvane"_s, u"/srv/the \"main\" hall $1"_s, &error),
        qPrintable(error));
    QProcess validate;
    // Merging the channels means any warning text, not only a failing exit code, fails the test
    // and is printed with it.
    validate.setProcessChannelMode(QProcess::MergedChannels);
    validate.start(validator, {autostartFilePath()});
    QVERIFY(validate.waitForFinished(10000));
    const QString said = QString::fromLocal8Bit(validate.readAll());
    QVERIFY2(validate.exitCode() == 0 && said.trimmed().isEmpty(), qPrintable(said));
  }

  void removingLeavesNoEntry() {
    QString error;
    QVERIFY2(writeAutostartEntry(u"/usr/bin/belvane"_s, u"/srv/bells"_s, &error),
             qPrintable(error));
    QVERIFY(removeAutostartEntry(&error));
    QVERIFY(!startsAtLogin());
    // A second removal of an entry that is already gone must still return true.
    QVERIFY2(removeAutostartEntry(&error), "removing what is not there succeeds");
  }

  // A plain file named autostart sits where the folder must go, so writing cannot create it.
  void anAutostartFolderInTheWayIsReported() {
    QTemporaryDir config;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QFile blocker(config.filePath(u"autostart"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    QString error;
    const bool written = writeAutostartEntry(u"/usr/bin/belvane"_s, u"/srv/bells"_s, &error);
    // The variable is restored before any check, because a failing QVERIFY returns at once and
    // would leave later tests pointing at a removed folder.
    qputenv("XDG_CONFIG_HOME", saved);
    QVERIFY(!written);
    QVERIFY2(error.contains(u"autostart"_s), qPrintable(error));
  }
};

QTEST_GUILESS_MAIN(TestAutostartEntry)
#include "test_autostart_entry.moc"
