/*
 * Drives the two password windows against a main window built over fakes, the way the program
 * wires them: the set window hands its result to the window's passwordChanged, the unlock window
 * calls protectionDisabled. The fixture fills a window, presses OK, and waits for its settled
 * signal, since checking runs on a worker while the window is disabled. It reads the outcome back
 * from which commands are enabled, reduced to a state name, and from the stored password file.
 * Rows cover old-password checks, blanks, case, legacy values, deletion, locking, unlocking, a
 * missing or oversized file and an event loop kept running during hashing.
 */
#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>

#include "core/program_folder.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_mixer.h"
#include "fakes/fake_player.h"
#include "main_window/main_window.h"
#include "protection/password_store.h"
#include "protection/password_windows.h"
#include "support/main_window_fixture.h"
#include "support/temp_program_folder.h"
#include "widgets/message_box.h"

using namespace belvane;

namespace {

// The minimum cost keeps every hash made by the tests quick.
const PasswordStore::PasswordCost kCheap = PasswordStore::minimumCost();

/// A main window over fakes, and the password windows wired to it as the
/// program wires them.
struct Fixture : MainWindowFixture {
  // When rows is true, the schedule table gets one item, so that Del and Edit have something to
  // act on.
  explicit Fixture(bool rows = true)
      : MainWindowFixture(QDateTime(QDate(2026, 12, 14), QTime(7, 0))) {
    if (rows) folder.writeTable("list.mdb", {makeItem("08:00:00", 5, "Bell")});
  }
  // The password file lives in the fixture's system folder.
  QString passwordFile() const { return PasswordStore::filePath(sysDir.path()); }
  void store(const QString& value) { QVERIFY(PasswordStore::writeStored(passwordFile(), value)); }

  /// "none", "on", "off" or "on+baohu", from the commands' enabled states;
  /// "mixed" when the editing commands disagree among themselves.
  QString state() {
    // Each enabled command clears allOff and each disabled one clears allOn, through the
    // conditional that picks which flag to assign; if all five are enabled, only allOn stays true.
    bool allOn = true, allOff = true;
    for (const char* name : {"jieri", "SysOption", "JieMuBP", "notice", "Add"}) {
      (action(name)->isEnabled() ? allOff : allOn) = false;
    }
    if (!allOn && !allOff) return "mixed";
    const bool baohu = action("baohu")->isEnabled();
    const bool bubaohu = action("bubaohu")->isEnabled();
    // With editing on and neither lock command, no password is known; with baohu alone one can be
    // locked; with editing off, bubaohu unlocks, and baohu too means a password was just changed
    // while locked.
    if (allOn && !baohu && !bubaohu) return "none";
    if (allOn && baohu && !bubaohu) return "off";
    if (allOff && !baohu && bubaohu) return "on";
    if (allOff && baohu && bubaohu) return "on+baohu";
    // Any other pairing is reported in full; the editing figure is allOn.
    return QString("odd baohu=%1 bubaohu=%2 editing=%3").arg(baohu).arg(bubaohu).arg(allOn);
  }
  bool delAndEdit() { return action("Del")->isEnabled() && action("Edit")->isEnabled(); }

  /// Fills FormSetPW, presses OK and waits for its answer; the message shown.
  QString setPassword(const QString& oldText, const QString& newText, const QString& newText1,
                      bool* closed = nullptr) {
    // The window gets the cheap cost and forwards its stored flag to the main window, as the
    // program does.
    auto* dialog = new FormSetPW(
        passwordFile(), [this](bool stored) { window->passwordChanged(stored); }, window.get(),
        kCheap);
    // The window may delete itself when it closes; the guarded pointer then turns null, which
    // tells pressOk it was closed.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<FormSetPW> alive(dialog);
    dialog->show();
    dialog->findChild<QLineEdit*>("TxtOldPW")->setText(oldText);
    dialog->findChild<QLineEdit*>("TxtNewPW")->setText(newText);
    dialog->findChild<QLineEdit*>("TxtNewPW1")->setText(newText1);
    return pressOk(dialog, alive, closed);
  }
  QString unlock(const QString& typed, bool* closed = nullptr) {
    // A right password makes the window call protectionDisabled on the main window.
    auto* dialog = new FormLogin(
        passwordFile(), [this] { window->protectionDisabled(); }, window.get());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<FormLogin> alive(dialog);
    dialog->show();
    dialog->findChild<QLineEdit*>("TxtMiMa")->setText(typed);
    return pressOk(dialog, alive, closed);
  }
  template <class Dialog>
  QString pressOk(Dialog* dialog, QPointer<Dialog>& alive, bool* closed) {
    // The next message box is answered at once, so it does not block the test.
    MessageBox::setNextAnswer(QMessageBox::Ok);
    // The spy is made before the click, so a settled signal sent during the click is not lost.
    QSignalSpy settled(dialog, &Dialog::settled);
    dialog->template findChild<QPushButton*>("CmdOk")->click();
    // OK disables the window until the worker's answer comes; one that
    // stays enabled has nothing coming.
    if (settled.isEmpty() && (dialog->busy() || !dialog->isEnabled())) settled.wait(20000);
    // Closed means deleted or hidden; an open window is then closed, which also deletes it.
    if (closed) *closed = !alive || !alive->isVisible();
    if (alive) alive->close();
    // "<nothing>" is what a window that never settled returns, as in the file-gone row.
    return settled.isEmpty() ? QString("<nothing>") : MessageBox::lastText();
  }
};

// Marks a row in which no password file is written before the start.
const char* kNoFile = "<no file>";

}  // namespace

class TestPasswordWindows : public QObject {
  Q_OBJECT
 private Q_SLOTS:
  // With an empty path and no callback, only names, captions and masking are checked; the unlock
  // window has no Cancel button and no maximize button.
  void captionsAndMaskedBoxes() {
    FormSetPW set(QString(), {});
    QCOMPARE(set.objectName(), QString("FormSetPW"));
    QCOMPARE(set.windowTitle(), QString("Setting password"));
    for (const char* name : {"TxtOldPW", "TxtNewPW", "TxtNewPW1"})
      QCOMPARE(set.findChild<QLineEdit*>(name)->echoMode(), QLineEdit::Password);
    QCOMPARE(set.findChild<QPushButton*>("CmdCancel")->text(), QString("Cancel"));
    FormLogin login(QString(), {});
    QCOMPARE(login.windowTitle(), QString("Disable the password"));
    QCOMPARE(login.findChild<QLineEdit*>("TxtMiMa")->echoMode(), QLineEdit::Password);
    QVERIFY(!login.findChild<QPushButton*>("CmdCancel"));
    QVERIFY(!(login.windowFlags() & Qt::WindowMaximizeButtonHint));
  }

  // Each row gives the stored value, the three entries, the message, the state afterwards, and one
  // text the new value must accept and one it must refuse.
  void setPassword_data() {
    QTest::addColumn<QString>("stored");  // the first value before, kNoFile: none
    QTest::addColumn<QString>("oldText");
    QTest::addColumn<QString>("newText");
    QTest::addColumn<QString>("newText1");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QString>("accepts");  // null: the file is unchanged
    QTest::addColumn<QString>("refuses");
    // A marker that the test replaces with a fresh hash of "pw", made at the cheap cost.
    const QString hashed = "<hash of pw>";
    QTest::newRow("first password") << kNoFile << ""
                                    << "pw"
                                    << "pw"
                                    << "The password has been saved."
                                    << "off"
                                    << "pw"
                                    << "pw ";
    // Both entries are trimmed before storing, so "pw" matches and the untrimmed text does not.
    QTest::newRow("blanks around are dropped") << kNoFile << ""
                                               << "  pw "
                                               << "  pw "
                                               << "The password has been saved."
                                               << "off"
                                               << "pw"
                                               << "  pw ";
    // The two new entries are compared before trimming, so a trailing blank makes them differ.
    QTest::newRow("entries differ by a blank")
        << kNoFile << ""
        << "pw"
        << "pw "
        << "The two password you have inputted are not the same.Please input them again!"
        << "none" << QString() << QString();
    QTest::newRow("no file: the old entry must be empty")
        << kNoFile << "x"
        << "pw"
        << "pw"
        << "The old password is not correct.Please input it again!"
        << "none" << QString() << QString();
    // With a password stored, the main window starts locked, so a refused change leaves the state
    // on.
    QTest::newRow("old password needed when a file exists")
        << hashed << ""
        << "x"
        << "x"
        << "The old password is not correct.Please input it again!"
        << "on" << QString() << QString();
    QTest::newRow("old password compared with case")
        << hashed << "PW"
        << "x"
        << "x"
        << "The old password is not correct.Please input it again!"
        << "on" << QString() << QString();
    QTest::newRow("old password compared with blanks")
        << hashed << " pw"
        << "x"
        << "x"
        << "The old password is not correct.Please input it again!"
        << "on" << QString() << QString();
    // Changing while locked keeps the lock and also enables baohu.
    QTest::newRow("change while locked") << hashed << "pw"
                                         << "new"
                                         << "new"
                                         << "The password has been saved."
                                         << "on+baohu"
                                         << "new"
                                         << "pw";
    // New entries that trim to nothing delete the password; the file then holds an empty value
    // that matches an empty entry.
    QTest::newRow("blanks only delete") << hashed << "pw"
                                        << "   "
                                        << "   "
                                        << "The password has been deleted."
                                        << "none"
                                        << ""
                                        << "pw";
    // A file with an empty value accepts an empty old entry, and a double quote in the new one is
    // stored correctly.
    QTest::newRow("empty stored value") << ""
                                        << ""
                                        << "q\"x"
                                        << "q\"x"
                                        << "The password has been saved."
                                        << "off"
                                        << "q\"x"
                                        << "q";
    // The legacy value is accepted with its decoded password and replaced by a hash.
    QTest::newRow("legacy value checked and replaced") << "xpzw"
                                                       << "pw"
                                                       << "new"
                                                       << "new"
                                                       << "The password has been saved."
                                                       << "on+baohu"
                                                       << "new"
                                                       << "pw";
    // Typing the legacy stored text itself is refused.
    QTest::newRow("legacy value wrong") << "xpzw"
                                        << "xpzw"
                                        << "new"
                                        << "new"
                                        << "The old password is not correct.Please input it again!"
                                        << "on" << QString() << QString();
  }
  void setPassword() {
    QFETCH(QString, stored);
    QFETCH(QString, oldText);
    QFETCH(QString, newText);
    QFETCH(QString, newText1);
    QFETCH(QString, message);
    QFETCH(QString, state);
    QFETCH(QString, accepts);
    QFETCH(QString, refuses);
    Fixture f;
    if (stored == "<hash of pw>") stored = PasswordStore::EncodePassword("pw", kCheap);
    if (stored != kNoFile) f.store(stored);
    QFile file(f.passwordFile());
    // The file's bytes before the start, empty when there is no file, to compare after a refusal.
    const QByteArray before = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    file.close();
    // The main window reads the file at the start, which sets the starting state.
    f.start();
    bool closed = false;
    QCOMPARE(f.setPassword(oldText, newText, newText1, &closed), message);
    QCOMPARE(f.state(), state);
    // The window closes exactly when the change is accepted.
    QCOMPARE(closed, !accepts.isNull());
    if (accepts.isNull()) {
      // With no file, the open fails and readAll gives empty bytes, equal to the empty snapshot.
      QVERIFY(file.open(QIODevice::ReadOnly) || stored == kNoFile);
      QCOMPARE(file.readAll(), before);
      return;
    }
    QVERIFY(PasswordStore::exists(f.passwordFile()));
    const QString now = PasswordStore::readStored(f.passwordFile());
    // Either deleted, leaving an empty value, or a new hash.
    QVERIFY(now.isEmpty() || now.startsWith("$argon2id$"));
    QVERIFY(PasswordStore::matches(now, accepts));
    QVERIFY(!PasswordStore::matches(now, refuses));
    // After an accepted change, Del and Edit are enabled unless the window is still locked.
    if (state != "on+baohu") QCOMPARE(f.delAndEdit(), true);
    // Whatever was stored, the next start is locked exactly when a
    // password remains.
    f.start();
    QCOMPARE(f.state(), accepts.isEmpty() ? QString("none") : QString("on"));
  }

  void menusOpenTheirWindows() {
    Fixture f;
    QStringList opened;
    // Each hook records the window it would open, so the order of the list shows which command
    // opened which window.
    f.services.showHoliday = [&opened] { opened.append("FormJieRi"); };
    f.services.showOptions = [&opened] { opened.append("FormOption"); };
    f.services.showSetPassword = [&opened] { opened.append("FormSetPW"); };
    f.services.showLogin = [&opened] { opened.append("FormLogin"); };
    f.start();
    for (const char* name : {"jieri", "SysOption", "PassSet"}) f.action(name)->trigger();
    // The unlock command is enabled only while protection is on, so the lock is set first.
    f.window->setProtection(true);
    f.action("bubaohu")->trigger();
    QCOMPARE(opened, (QStringList{"FormJieRi", "FormOption", "FormSetPW", "FormLogin"}));
  }

  void cancelWritesNothing() {
    Fixture f;
    f.start();
    // With no parent and no self-deletion, the window lives on the stack.
    FormSetPW dialog(f.passwordFile(), [&f](bool stored) { f.window->passwordChanged(stored); });
    dialog.show();
    dialog.findChild<QLineEdit*>("TxtNewPW")->setText("pw");
    dialog.findChild<QLineEdit*>("TxtNewPW1")->setText("pw");
    dialog.findChild<QPushButton*>("CmdCancel")->click();
    QVERIFY(!dialog.isVisible());
    // Cancel writes no file and changes no state.
    QVERIFY(!PasswordStore::exists(f.passwordFile()));
    QCOMPARE(f.state(), QString("none"));
  }

  void lockAndUnlock_data() {
    QTest::addColumn<bool>("rows");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("removeFile");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("state");
    QTest::addColumn<bool>("delAndEdit");
    const QString wrong = "The password is not correct.Please input it again!";
    const QString right = "The password protected has been disabled.";
    QTest::newRow("right password") << true << "pw" << false << right << "off" << true;
    // With an empty table, unlocking leaves Del and Edit disabled.
    QTest::newRow("empty table keeps Del and Edit off")
        << false << "pw" << false << right << "off" << false;
    // The stored password was trimmed to "pw", but a login entry is compared as typed, so " pw" is
    // refused.
    QTest::newRow("with the dropped blanks") << true << " pw" << false << wrong << "on" << false;
    QTest::newRow("other case") << true << "Pw" << false << wrong << "on" << false;
    QTest::newRow("empty entry") << true << "" << false << wrong << "on" << false;
    // With the file removed after locking, OK starts no check, the window stays enabled and the
    // state stays on.
    QTest::newRow("file gone: nothing happens") << true << "pw" << true << "<nothing>"
                                                << "on" << false;
  }
  void lockAndUnlock() {
    QFETCH(bool, rows);
    QFETCH(QString, typed);
    QFETCH(bool, removeFile);
    QFETCH(QString, message);
    QFETCH(QString, state);
    QFETCH(bool, delAndEdit);
    Fixture f(rows);
    f.start();
    // The entries with blanks store the trimmed "pw".
    QCOMPARE(f.setPassword("", " pw ", " pw "), QString("The password has been saved."));
    QCOMPARE(f.state(), QString("off"));  // setting locks nothing
    MessageBox::setNextAnswer(QMessageBox::Ok);
    f.action("baohu")->trigger();
    QCOMPARE(MessageBox::lastText(), QString("The password protection has been enabled now"));
    QCOMPARE(f.state(), QString("on"));
    // Locking disables Del and Edit, while PassSet and Mute stay enabled.
    QVERIFY(!f.action("Del")->isEnabled() && !f.action("Edit")->isEnabled());
    QVERIFY(f.action("PassSet")->isEnabled() && f.action("Mute")->isEnabled());
    if (removeFile) QVERIFY(QFile::remove(f.passwordFile()));
    bool closed = false;
    QCOMPARE(f.unlock(typed, &closed), message);
    QCOMPARE(f.state(), state);
    // The unlock window closes only when unlocking succeeds.
    QCOMPARE(closed, state == "off");
    QCOMPARE(f.delAndEdit(), delAndEdit);
    // With the file gone, no password remains to check at a restart.
    if (removeFile) return;
    f.start();  // unlocking leaves the password: the next start is locked
    QCOMPARE(f.state(), QString("on"));
  }

  void unreadableFileCountsAsNone() {
    Fixture f;
    // A file larger than the settings reader's limit is treated as holding no password.
    f.sysDir.writeRaw("mspw.dll", QByteArray(SettingsFile::kMaxBytes + 10, 'a'));
    f.start();
    QCOMPARE(f.state(), QString("none"));
    // So an empty old entry is accepted, and the new hash replaces the oversized file.
    QCOMPARE(f.setPassword("", "pw", "pw"), QString("The password has been saved."));
    QVERIFY(PasswordStore::matches(PasswordStore::readStored(f.passwordFile()), "pw"));
  }

  void eventLoopRunsWhileHashing() {
    Fixture f;
    // At the program's cost, so that the check lasts long enough to be seen.
    f.store(PasswordStore::EncodePassword("pw"));
    f.start();
    FormLogin dialog(f.passwordFile(), [&f] { f.window->protectionDisabled(); });
    dialog.show();
    dialog.findChild<QLineEdit*>("TxtMiMa")->setText("pw");
    // The timer fires only if the event loop keeps running; it counts ticks while the window is
    // busy and disabled.
    int ticksWhileBusy = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout,
                     [&] { ticksWhileBusy += dialog.busy() && !dialog.isEnabled(); });
    timer.start(1);
    QSignalSpy settled(&dialog, &FormLogin::settled);
    MessageBox::setNextAnswer(QMessageBox::Ok);
    dialog.findChild<QPushButton*>("CmdOk")->click();
    // Busy and disabled as soon as OK returns, before the answer comes.
    QVERIFY(dialog.busy() && !dialog.isEnabled());
    QVERIFY(settled.wait(20000));
    QVERIFY2(ticksWhileBusy > 0, "the timer never fired during the check");
    // The answer enables the window again, and the right password unlocks it.
    QVERIFY(dialog.isEnabled());
    QCOMPARE(f.state(), QString("off"));
  }
};

// The windows need a full widget application.
QTEST_MAIN(TestPasswordWindows)
#include "test_password_windows.moc"
