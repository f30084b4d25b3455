/*
 * Tests the options dialog FormOption as a user drives it, over a main window fixture whose clock,
 * player, mixer and output devices are fakes. Each test builds its own Fixture, writes files into
 * its program folder, calls start(), and only then opens the form and clicks its widgets by object
 * name. The tests check what the form shows from those files, what Ok writes and applies to the
 * main window at once, and that Cancel or a refused Ok (a bad alarm sound, certificate, zone or an
 * unwritable file) leaves the stored files as they were. XDG_CONFIG_HOME points into a temporary
 * directory for the whole run, so the autostart entry that Ok writes lands there.
 */
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QSysInfo>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "autostart_exec.h"
#include "calendar/form_option.h"
#include "core/manual_sounds.h"
#include "core/output_devices.h"
#include "core/program_folder.h"
#include "fakes/fake_clock.h"
#include "fakes/fake_mixer.h"
#include "fakes/fake_player.h"
#include "main_window/main_window.h"
#include "protection/password_store.h"
#include "support/choose_without_mouse.h"
#include "support/main_window_fixture.h"
#include "support/temp_program_folder.h"
#include "web/web_page_settings.h"
#include "widgets/message_box.h"
#include "zones/zone_settings.h"

using namespace belvane;
using belvane::test::NoMouse;

// QTest::addColumn and QFETCH need NoMouse to be a registered metatype before a data row can carry
// it.
Q_DECLARE_METATYPE(NoMouse)

namespace {

// Returns "<missing>" when the file cannot be opened, so a comparison can tell an absent file from
// an empty one.
QByteArray bytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

/// The sound server's outputs, as a test sets them.
struct FakeOutputDevices : OutputDevices {
  // Tests clear present to stand for a sound server that answers with no outputs, or a device that
  // was unplugged.
  QList<OutputDevice> list() const override { return present; }
  // Each pair is the server's name for the device, then its description; the form lists
  // descriptions, and Ok stores both.
  QList<OutputDevice> present{{"alsa_output.usb-amp", "USB amplifier"},
                              {"alsa_output.hdmi", "HDMI output"}};
};

/// A main window over fakes on a Monday, with FormOption opened on it.
struct Fixture : MainWindowFixture {
  // The fake clock starts two seconds before 08:00:00, so tick(3) carries it past an item
  // scheduled at 08:00:00.
  Fixture() : MainWindowFixture(QDateTime(QDate(2026, 12, 14), QTime(7, 59, 58))) {}
  QString passwordFile() const { return PasswordStore::filePath(sysDir.path()); }
  // Each call replaces the previous form, which destroys it, so reopening makes a new form read
  // the stored files again.
  FormOption& open() {
    form = std::make_unique<FormOption>(folder.path(), passwordFile(), *window, nullptr, &outputs);
    form->show();
    return *form;
  }
  // Looks a widget up by its object name, so these names must match the objectNames the form gives
  // its widgets.
  template <typename T>
  T* child(QObject* owner, const QString& name) {
    return owner->findChild<T*>(name);
  }
  void press(const char* button) { child<QPushButton>(form.get(), button)->click(); }

  QComboBox* outputDevice() { return child<QComboBox>(form.get(), "CboOutputDevice"); }
  // Lists every entry of the output device box in order, so a test can check the default entry
  // first and the "(missing)" entries last.
  QStringList outputDevicesShown() {
    QStringList shown;
    for (int i = 0; i < outputDevice()->count(); ++i) shown << outputDevice()->itemText(i);
    return shown;
  }

  QCheckBox* serveWebPage() { return child<QCheckBox>(form.get(), "ChkServeWebPage"); }
  QSpinBox* webPort() { return child<QSpinBox>(form.get(), "SpnWebPort"); }
  QCheckBox* allowOtherComputers() {
    return child<QCheckBox>(form.get(), "ChkAllowOtherComputers");
  }
  QLineEdit* webCertificate() { return child<QLineEdit>(form.get(), "TxtWebCertificate"); }
  QLineEdit* webKey() { return child<QLineEdit>(form.get(), "TxtWebKey"); }
  QString webAddress() { return child<QLineEdit>(form.get(), "TxtWebAddress")->text(); }
  // isVisibleTo the form follows the label's own shown or hidden state as the form sets it, not
  // only whether a window is on screen.
  bool shows(const char* label) {
    return child<QLabel>(form.get(), label)->isVisibleTo(form.get());
  }

  QTableWidget* zoneTable() { return child<QTableWidget>(form.get(), "TblZones"); }
  // CmdAddZone appends a row, and the new row's first cells.size() columns are then filled as if
  // typed.
  void addZone(const QStringList& cells) {
    press("CmdAddZone");
    const int row = zoneTable()->rowCount() - 1;
    for (int column = 0; column < cells.size(); ++column)
      zoneTable()->item(row, column)->setText(cells[column]);
  }
  // Reads back the first three columns of each row: name, stream and pipe.
  QList<QStringList> zonesShown() {
    QList<QStringList> rows;
    for (int row = 0; row < zoneTable()->rowCount(); ++row) {
      QStringList cells;
      for (int column = 0; column < 3; ++column) cells << zoneTable()->item(row, column)->text();
      rows << cells;
    }
    return rows;
  }

  FakeOutputDevices outputs;
  // Declared after outputs, so it is destroyed first, while the FakeOutputDevices it was given a
  // pointer to still exists.
  std::unique_ptr<FormOption> form;
};

}  // namespace

class TestFormOption : public QObject {
  Q_OBJECT
  // Ok writes or removes the desktop's autostart entry: never the machine's.
  QTemporaryDir m_config;

 private Q_SLOTS:
  // Runs before every test, so the autostart entry goes under m_config/autostart rather than the
  // user's own configuration.
  void initTestCase() {
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
  }

  // Rows with bad content fall back like missing files: action 7, cycle 0 and mute 5 all show
  // action 3, cycle 2 and mute unchecked.
  void opensOnTheStoredChoices_data() {
    QTest::addColumn<QByteArray>("action");  // empty: no file
    QTest::addColumn<QByteArray>("cycle");
    QTest::addColumn<QByteArray>("mute");
    QTest::addColumn<int>("actionShown");
    QTest::addColumn<int>("cycleShown");
    QTest::addColumn<bool>("muteShown");
    QTest::newRow("stored values")
        << QByteArray("1\r\n") << QByteArray("1\r\n") << QByteArray("1\r\n") << 1 << 1 << true;
    QTest::newRow("missing files")
        << QByteArray() << QByteArray() << QByteArray() << 3 << 2 << false;
    QTest::newRow("empty files") << QByteArray("\r\n") << QByteArray(" ") << QByteArray("\r\n") << 3
                                 << 2 << false;
    QTest::newRow("out of range") << QByteArray("7\r\n") << QByteArray("0\r\n")
                                  << QByteArray("5\r\n") << 3 << 2 << false;
  }
  // The radio buttons are named Option1(n) and Option2(n) for action and cycle choice n, and
  // ActionChoice and CycleChoice must match the checked one.
  void opensOnTheStoredChoices() {
    QFETCH(QByteArray, action);
    QFETCH(QByteArray, cycle);
    QFETCH(QByteArray, mute);
    QFETCH(int, actionShown);
    QFETCH(int, cycleShown);
    QFETCH(bool, muteShown);
    Fixture f;
    // Removed first so that a row with an empty column really starts with no file.
    for (const char* name : {"jierichuli.txt", "BoFangZhouQi.txt", "disablemute.txt"})
      QFile::remove(f.folder.file(name));
    if (!action.isEmpty()) f.folder.writeRaw("jierichuli.txt", action);
    if (!cycle.isEmpty()) f.folder.writeRaw("BoFangZhouQi.txt", cycle);
    if (!mute.isEmpty()) f.folder.writeRaw("disablemute.txt", mute);
    f.start();
    FormOption& form = f.open();
    QCOMPARE(form.windowTitle(), QString("System option"));
    QVERIFY(f.child<QRadioButton>(&form, QString("Option1(%1)").arg(actionShown))->isChecked());
    QVERIFY(f.child<QRadioButton>(&form, QString("Option2(%1)").arg(cycleShown))->isChecked());
    QCOMPARE(form.ActionChoice, actionShown);
    QCOMPARE(form.CycleChoice, cycleShown);
    QCOMPARE(f.child<QCheckBox>(&form, "ChkDisableMute")->isChecked(), muteShown);
  }

  // Cycle 1 on this Monday makes listjm2.mdb current, with two rows; cycle 2 makes list.mdb
  // current, with one row.
  void okStoresAndAppliesAtOnce_data() {
    QTest::addColumn<int>("action");
    QTest::addColumn<int>("cycle");
    QTest::addColumn<bool>("disableMute");
    QTest::addColumn<QString>("tableShown");
    QTest::addColumn<int>("rows");
    QTest::newRow("exit, by week, mute disabled")
        << 2 << 1 << true << "The program table using:Monday's program table" << 2;
    QTest::newRow("shut down, by day, mute enabled")
        << 1 << 2 << false << "The program table using:the default program table" << 1;
  }
  void okStoresAndAppliesAtOnce() {
    QFETCH(int, action);
    QFETCH(int, cycle);
    QFETCH(bool, disableMute);
    QFETCH(QString, tableShown);
    QFETCH(int, rows);
    Fixture f;
    f.folder.writeTable("list.mdb", {makeItem("09:00:00", 5, "Default")});
    f.folder.writeTable("listjm2.mdb",
                        {makeItem("09:00:00", 5, "A"), makeItem("10:00:00", 5, "B")});
    // The stored cycle is the opposite of the row's, so Ok always has a change to apply: a row
    // with cycle 1 starts from "2\r\n".
    f.folder.writeRaw("BoFangZhouQi.txt", cycle == 1 ? "2\r\n" : "1\r\n");
    f.start();
    FormOption& form = f.open();
    f.child<QRadioButton>(&form, QString("Option1(%1)").arg(action))->click();
    f.child<QRadioButton>(&form, QString("Option2(%1)").arg(cycle))->click();
    // The box opens unchecked here, so a single click checks it.
    if (disableMute) f.child<QCheckBox>(&form, "ChkDisableMute")->click();
    f.press("CmdOk");
    QVERIFY(!form.isVisible());
    QCOMPARE(bytesOf(f.folder.file("jierichuli.txt")), QByteArray::number(action) + "\r\n");
    QCOMPARE(bytesOf(f.folder.file("BoFangZhouQi.txt")), QByteArray::number(cycle) + "\r\n");
    QCOMPARE(bytesOf(f.folder.file("disablemute.txt")),
             QByteArray(disableMute ? "1\r\n" : "0\r\n"));
    // Disabling mute also disables the window's Mute action at once, without a restart.
    QCOMPARE(f.action("Mute")->isEnabled(), !disableMute);
    QCOMPARE(f.child<QLabel>(f.window.get(), "JiMuBiao")->text(), tableShown);
    QCOMPARE(f.child<QTableView>(f.window.get(), "DBGrid1")->model()->rowCount(), rows);
    // The window still reports 3, the default action it read at start, whatever Ok has just
    // stored.
    QCOMPARE(f.window->HolidayAction(), QString("3"));  // takes effect at the next start
  }

  // "By week" chosen with the keys or by a screen reader is the cycle stored.
  void choiceWithoutTheMouseIsStored_data() {
    // Arrow rows name the checked neighbour the keys start from: up from Option2(2) reaches
    // Option2(1), and down from Option1(1) reaches Option1(2).
    QTest::addColumn<QString>("option");
    QTest::addColumn<NoMouse>("way");
    QTest::addColumn<QString>("neighbour");
    QTest::addColumn<QByteArray>("cycle");
    QTest::addColumn<QByteArray>("action");
    // The column not chosen keeps its value: action stays at its default 3, and cycle stays at the
    // 2 written before start.
    QTest::newRow("by week, space")
        << "Option2(1)" << NoMouse::Space << "" << QByteArray("1\r\n") << QByteArray("3\r\n");
    QTest::newRow("by week, arrow up from by day") << "Option2(1)" << NoMouse::Arrow << "Option2(2)"
                                                   << QByteArray("1\r\n") << QByteArray("3\r\n");
    QTest::newRow("by week, screen reader") << "Option2(1)" << NoMouse::ScreenReader << ""
                                            << QByteArray("1\r\n") << QByteArray("3\r\n");
    QTest::newRow("exit, arrow down from shut down")
        << "Option1(2)" << NoMouse::Arrow << "Option1(1)" << QByteArray("2\r\n")
        << QByteArray("2\r\n");
    QTest::newRow("shut down, screen reader") << "Option1(1)" << NoMouse::ScreenReader << ""
                                              << QByteArray("2\r\n") << QByteArray("1\r\n");
  }
  void choiceWithoutTheMouseIsStored() {
    QFETCH(QString, option);
    QFETCH(NoMouse, way);
    QFETCH(QString, neighbour);
    QFETCH(QByteArray, cycle);
    QFETCH(QByteArray, action);
    Fixture f;
    // Starting on by day makes choosing by week a real change, and it makes Option2(2) the checked
    // button that the arrow rows start from.
    f.folder.writeRaw("BoFangZhouQi.txt", "2\r\n");
    f.start();
    FormOption& form = f.open();
    belvane::test::chooseWithoutMouse(f.child<QRadioButton>(&form, option), way,
                                      f.child<QRadioButton>(&form, neighbour));
    f.press("CmdOk");
    QVERIFY(!form.isVisible());
    QCOMPARE(bytesOf(f.folder.file("BoFangZhouQi.txt")), cycle);
    QCOMPARE(bytesOf(f.folder.file("jierichuli.txt")), action);
  }

  void delAndEditFollowTheLock_data() {
    // isNull tells "no file" from an empty stored value; both of those rows leave Del and Edit
    // enabled, like an unlocked window.
    QTest::addColumn<QString>("password");  // first value of the file; null: no file
    QTest::addColumn<bool>("unlocked");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("no password file") << QString() << false << true;
    QTest::newRow("empty stored value") << "" << false << true;
    QTest::newRow("locked") << "xpzw" << false << false;
    QTest::newRow("unlocked with the password") << "xpzw" << true << true;
  }
  void delAndEditFollowTheLock() {
    QFETCH(QString, password);
    QFETCH(bool, unlocked);
    QFETCH(bool, enabled);
    Fixture f;
    // Today's date table is empty, the weekday table has rows.
    f.folder.writeTable("list.mdb", {});
    f.folder.writeTable("listjm2.mdb", {makeItem("09:00:00", 5, "A")});
    if (!password.isNull()) QVERIFY(PasswordStore::writeStored(f.passwordFile(), password));
    f.start();
    // Stands for the user unlocking protection before the form opens.
    if (unlocked) f.window->protectionDisabled();
    f.window->onActivated();  // an empty table disables Del and Edit
    QVERIFY(!f.action("Del")->isEnabled() && !f.action("Edit")->isEnabled());
    FormOption& form = f.open();
    // By week makes the weekday table current, and it has a row, so after Ok only the lock can
    // keep Del and Edit disabled.
    f.child<QRadioButton>(&form, "Option2(1)")->click();
    f.press("CmdOk");
    QCOMPARE(f.action("Del")->isEnabled(), enabled);
    QCOMPARE(f.action("Edit")->isEnabled(), enabled);
  }

  void okRestartsTheScheduleWithoutAChange() {
    Fixture f;
    // The item needs an existing file for the player to start it.
    f.folder.touch("bell.wav");
    ProgramItem item = makeItem("08:00:00", 30, "Bell");
    item.file1 = f.folder.file("bell.wav");
    f.folder.writeTable("list.mdb", {item});
    f.start();
    // Three ticks from 07:59:58 pass 08:00:00, so the item starts once.
    f.tick(3);
    QCOMPARE(f.player.started().size(), 1);
    QVERIFY(!f.player.fileName().isEmpty());
    // Line-in is unmuted first, so the check after Ok shows that Ok muted it again.
    f.mixer.muted[kLineInMute] = false;
    f.open();
    f.press("CmdOk");
    // Ok stops the playing item even though no choice changed.
    QVERIFY(f.player.fileName().isEmpty());
    QVERIFY(f.mixer.muted.value(kLineInMute));
    f.tick(3);
    QCOMPARE(f.player.started().size(), 1);  // the stopped item does not start again
  }

  // The alarm must sound when it is needed: a sound that cannot is refused
  // when it is chosen, with the window left open and nothing stored.
  void alarmSoundIsCheckedWhenChosen() {
    Fixture f;
    f.start();
    FormOption& form = f.open();
    auto* sound = f.child<QLineEdit>(&form, "TxtAlarmSound");
    QCOMPARE(sound->text(), f.folder.file("alarm.wav"));
    sound->setText(f.folder.file("missing.wav"));
    // Answers the next message box ahead of time, so the refusal does not block the test.
    MessageBox::setNextAnswer(QMessageBox::Ok);
    f.press("CmdOk");
    QVERIFY(MessageBox::lastText().contains("there is no file"));
    QVERIFY(form.isVisible());
    // The refused sound leaves no stored alarm sound file behind.
    QVERIFY(!QFile::exists(f.folder.file(kAlarmSoundFile)));

    // touch returns the path of the file it creates, so siren holds a file that exists.
    const QString siren = f.folder.touch("siren.mp3");
    sound->setText(siren);
    f.press("CmdOk");
    QVERIFY(!form.isVisible());
    QCOMPARE(alarmSound(f.folder.path()), siren);

    FormOption& again = f.open();
    QCOMPARE(f.child<QLineEdit>(&again, "TxtAlarmSound")->text(), siren);
    // Resets the field to the folder's alarm.wav, which Ok then stores as the alarm sound.
    f.press("CmdDefaultAlarm");
    f.press("CmdOk");
    QCOMPARE(alarmSound(f.folder.path()), f.folder.file("alarm.wav"));
  }

  // The default output first, then the server's outputs by their
  // descriptions; a stored device that is missing now is still there, and
  // marked, so that it is neither lost nor taken for one that plays.
  void showsTheOutputDevicesAndTheStoredChoice_data() {
    // The stored file holds the quoted server name, optionally followed by its description; an
    // empty column writes no file.
    QTest::addColumn<QByteArray>("stored");  // empty: no file
    QTest::addColumn<bool>("serverAnswers");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("current");
    const QStringList present{"Default output", "USB amplifier", "HDMI output"};
    QTest::newRow("nothing stored") << QByteArray() << true << present << "Default output";
    QTest::newRow("empty file") << QByteArray("\r\n") << true << present << "Default output";
    // A present device is shown by the server's current description, not the one stored.
    QTest::newRow("a present device") << QByteArray("\"alsa_output.hdmi\",\"HDMI (old name)\"\r\n")
                                      << true << present << "HDMI output";
    // A missing device keeps its stored description with " (missing)" added; without a
    // description, its name is used.
    QTest::newRow("a missing device")
        << QByteArray("\"alsa_output.pci\",\"Speakers\"\r\n") << true
        << present + QStringList{"Speakers (missing)"} << "Speakers (missing)";
    QTest::newRow("a missing device stored without its description")
        << QByteArray("\"alsa_output.pci\"\r\n") << true
        << present + QStringList{"alsa_output.pci (missing)"} << "alsa_output.pci (missing)";
    QTest::newRow("no sound server")
        << QByteArray("\"alsa_output.hdmi\",\"HDMI output\"\r\n") << false
        << QStringList{"Default output", "HDMI output (missing)"} << "HDMI output (missing)";
  }
  void showsTheOutputDevicesAndTheStoredChoice() {
    QFETCH(QByteArray, stored);
    QFETCH(bool, serverAnswers);
    QFETCH(QStringList, shown);
    QFETCH(QString, current);
    Fixture f;
    if (!stored.isEmpty()) f.folder.writeRaw(kOutputDeviceFile, stored);
    // With no outputs from the server, the box holds only the default and the stored device,
    // marked missing.
    if (!serverAnswers) f.outputs.present.clear();
    f.start();
    f.open();
    QCOMPARE(f.outputDevicesShown(), shown);
    QCOMPARE(f.outputDevice()->currentText(), current);
    // OK without a change leaves the choice as it was stored.
    f.press("CmdOk");
    QVERIFY(!f.form->isVisible());
    // Unchanged, Ok leaves the bytes alone, including a file that did not exist.
    QCOMPARE(bytesOf(f.folder.file(kOutputDeviceFile)),
             stored.isEmpty() ? QByteArray("<missing>") : stored);
  }

  // The choice is stored by the server's name for the device, which the
  // player reads; the default output is stored as no name at all.
  void okStoresTheChosenOutputDevice() {
    Fixture f;
    f.start();
    f.open();
    // findText picks the entry by its description, which the fake gives as "USB amplifier".
    f.outputDevice()->setCurrentIndex(f.outputDevice()->findText("USB amplifier"));
    f.press("CmdOk");
    QCOMPARE(storedOutputDevice(f.folder.path()),
             (OutputDevice{"alsa_output.usb-amp", "USB amplifier"}));
    // Ok writes the name and the description each quoted on its own CRLF-ended line.
    QCOMPARE(bytesOf(f.folder.file(kOutputDeviceFile)),
             QByteArray("\"alsa_output.usb-amp\"\r\n\"USB amplifier\"\r\n"));

    f.outputs.present.clear();  // unplugged
    f.open();
    QCOMPARE(f.outputDevice()->currentText(), QString("USB amplifier (missing)"));
    // Index 0 is "Default output", which is stored as an empty OutputDevice.
    f.outputDevice()->setCurrentIndex(0);
    f.press("CmdOk");
    QCOMPARE(storedOutputDevice(f.folder.path()), OutputDevice{});
  }

  void cancelChangesNothing() {
    Fixture f;
    f.start();
    const QByteArray before = bytesOf(f.folder.file("BoFangZhouQi.txt"));
    FormOption& form = f.open();
    f.child<QRadioButton>(&form, "Option2(1)")->click();
    f.child<QCheckBox>(&form, "ChkDisableMute")->click();
    // Index 1 is the first server output, so this is a real change for Cancel to drop.
    f.outputDevice()->setCurrentIndex(1);
    f.press("CmdCancel");
    QVERIFY(!form.isVisible());
    QCOMPARE(bytesOf(f.folder.file("BoFangZhouQi.txt")), before);
    // Cancel writes no output device file, and it does not disable Mute either.
    QVERIFY(!QFile::exists(f.folder.file(kOutputDeviceFile)));
    QVERIFY(f.action("Mute")->isEnabled());
  }

  // Starting at login is the autostart entry, written and removed by Ok
  // alone, and read back as the desktop reads it; the program folder's own
  // files stay as they are.
  void startAtLoginIsTheAutostartEntry() {
    // The path lies under m_config because initTestCase redirected XDG_CONFIG_HOME.
    const QString entry = m_config.filePath(QStringLiteral("autostart/belvane.desktop"));
    Fixture f;
    f.start();
    // Taken before any Ok, to show at the end that writing and removing the entry touched no file
    // in the program folder.
    const QStringList folderFiles = QDir(f.folder.path()).entryList(QDir::Files);
    // Looked up on each call, because every open() makes a new form with a new checkbox.
    auto box = [&f] { return f.child<QCheckBox>(f.form.get(), "ChkStartAtLogin"); };

    f.open();
    QCOMPARE(box()->text(), QString("Start Belvane at login"));
    QVERIFY(!box()->isChecked());
    box()->click();
    f.press("CmdCancel");
    QVERIFY(!QFile::exists(entry));

    f.open();
    box()->click();
    f.press("CmdOk");
    QVERIFY(!f.form->isVisible());
    QString error;
    // Parses the entry's Exec line the way a desktop does; error is empty only if it parsed.
    const QStringList arguments = belvane::test::execArguments(entry, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(arguments, (QStringList{QCoreApplication::applicationFilePath(), "--folder",
                                     f.folder.path(), "--tray"}));

    f.open();
    QVERIFY(box()->isChecked());
    box()->click();
    f.press("CmdCancel");
    // Cancel does not remove an entry that Ok wrote earlier.
    QVERIFY(QFile::exists(entry));

    f.open();
    box()->click();
    f.press("CmdOk");
    QVERIFY(!QFile::exists(entry));
    QCOMPARE(QDir(f.folder.path()).entryList(QDir::Files), folderFiles);
  }

  // An entry that cannot be written keeps the window open with the choices
  // made, and nothing else is stored.
  void unwritableAutostartEntryChangesNothing() {
    // A configuration directory of its own, so blocking it leaves m_config usable by later tests.
    QTemporaryDir config;
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    // Restores the variable when the test returns, even when a check fails early.
    const auto restore = qScopeGuard([&saved] { qputenv("XDG_CONFIG_HOME", saved); });
    // A plain file named autostart stands where the entry's directory has to go, so the entry
    // cannot be written.
    QFile blocker(config.filePath(QStringLiteral("autostart")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    Fixture f;
    f.start();
    const QByteArray action = bytesOf(f.folder.file("jierichuli.txt"));
    FormOption& form = f.open();
    // An action change that must not reach its file when the entry fails.
    f.child<QRadioButton>(&form, "Option1(2)")->click();
    f.child<QCheckBox>(&form, "ChkStartAtLogin")->click();
    MessageBox::setNextAnswer(QMessageBox::Ok);
    f.press("CmdOk");
    QVERIFY(form.isVisible());
    QVERIFY(MessageBox::lastText().contains("autostart"));
    QCOMPARE(bytesOf(f.folder.file("jierichuli.txt")), action);
  }

  // The page's settings go to webpage.txt on Ok, and the window opens on
  // them again; the address shown follows the port and who may come.
  void webPageSettingsAreStoredAndShownAgain() {
    Fixture f;
    f.start();
    f.open();
    QVERIFY(!f.serveWebPage()->isChecked());
    // The defaults are port 8080 in 1 to 65535, local only, and not served.
    QCOMPARE(f.webPort()->value(), 8080);
    QCOMPARE(f.webPort()->minimum(), 1);
    QCOMPARE(f.webPort()->maximum(), 65535);
    QVERIFY(!f.allowOtherComputers()->isChecked());
    QCOMPARE(f.webAddress(), QString("http://127.0.0.1:8080/"));
    f.press("CmdOk");
    QVERIFY(!QFile::exists(f.folder.file(kWebPageFile)));  // nothing changed, nothing written

    f.open();
    f.serveWebPage()->click();
    f.webPort()->setValue(8443);
    QCOMPARE(f.webAddress(), QString("http://127.0.0.1:8443/"));
    f.allowOtherComputers()->click();
    // Allowing other computers switches the address to https and the machine's host name.
    QCOMPARE(f.webAddress(), "https://" + QSysInfo::machineHostName() + ":8443/");
    f.webCertificate()->setText("/etc/ssl/bells.pem");
    f.webKey()->setText("/etc/ssl/private/bells.key");
    f.press("CmdOk");
    QVERIFY(!f.form->isVisible());
    const WebPageSettings stored{true, 8443, true, "/etc/ssl/bells.pem",
                                 "/etc/ssl/private/bells.key"};
    QCOMPARE(readWebPageSettings(f.folder.path()), stored);

    f.open();
    QVERIFY(f.serveWebPage()->isChecked());
    QCOMPARE(f.webPort()->value(), 8443);
    QVERIFY(f.allowOtherComputers()->isChecked());
    QCOMPARE(f.webCertificate()->text(), stored.certificateFile);
    QCOMPARE(f.webKey()->text(), stored.keyFile);
    // Back to this computer only and Belvane's own certificate.
    f.allowOtherComputers()->click();
    f.webCertificate()->clear();
    f.webKey()->clear();
    f.press("CmdOk");
    // Cleared certificate and key fields are stored as empty, which means Belvane's own
    // certificate.
    QCOMPARE(readWebPageSettings(f.folder.path()), (WebPageSettings{true, 8443, false, {}, {}}));
  }

  // A certificate is useless without its key and the other way round: Ok
  // says so and keeps the window open, with nothing stored.
  void certificateAndKeyGoTogether_data() {
    QTest::addColumn<QString>("certificate");
    QTest::addColumn<QString>("key");
    QTest::newRow("certificate alone") << "/etc/ssl/bells.pem"
                                       << "";
    QTest::newRow("key alone") << ""
                               << "/etc/ssl/private/bells.key";
    // A key of blanks counts as no key, so this row is a certificate alone.
    QTest::newRow("blanks are no file") << "/etc/ssl/bells.pem"
                                        << "   ";
  }
  void certificateAndKeyGoTogether() {
    QFETCH(QString, certificate);
    QFETCH(QString, key);
    Fixture f;
    f.start();
    const QByteArray action = bytesOf(f.folder.file("jierichuli.txt"));
    FormOption& form = f.open();
    // Serving and allowing other computers are both turned on before the certificate and key are
    // checked.
    f.serveWebPage()->click();
    f.allowOtherComputers()->click();
    // An action change, to show that a refused Ok writes none of the other files either.
    f.child<QRadioButton>(&form, "Option1(2)")->click();
    f.webCertificate()->setText(certificate);
    f.webKey()->setText(key);
    MessageBox::setNextAnswer(QMessageBox::Ok);
    f.press("CmdOk");
    QVERIFY(form.isVisible());
    QCOMPARE(MessageBox::lastText(), QString("Give both a certificate file and a key file, or "
                                             "neither to use Belvane's own certificate."));
    QVERIFY(!QFile::exists(f.folder.file(kWebPageFile)));
    QCOMPARE(bytesOf(f.folder.file("jierichuli.txt")), action);
  }

  // Only a hint: the page itself refuses other computers without a password.
  void passwordHintWhenOtherComputersMayComeWithoutOne_data() {
    QTest::addColumn<bool>("passwordSet");
    QTest::newRow("no password") << false;
    QTest::newRow("password set") << true;
  }
  void passwordHintWhenOtherComputersMayComeWithoutOne() {
    QFETCH(bool, passwordSet);
    Fixture f;
    if (passwordSet) QVERIFY(PasswordStore::writeStored(f.passwordFile(), "xpzw"));
    f.start();
    f.open();
    // The hint stays hidden while other computers may not come.
    QVERIFY(!f.shows("LblWebPasswordHint"));
    f.allowOtherComputers()->click();
    QCOMPARE(f.shows("LblWebPasswordHint"), !passwordSet);
    // The text is checked even in the row where the label stays hidden.
    QVERIFY(
        f.child<QLabel>(f.form.get(), "LblWebPasswordHint")->text().contains("password is set"));
    f.allowOtherComputers()->click();
    QVERIFY(!f.shows("LblWebPasswordHint"));
  }

  // A damaged file is said to be so, shows the page off, and Ok replaces it
  // with what is shown even when nothing was changed.
  void damagedWebPageFileIsShownAndMendedByOk() {
    Fixture f;
    // Three lines that the reader reports as damaged.
    f.folder.writeRaw(kWebPageFile, "1\r\n0\r\n1\r\n");
    f.start();
    f.open();
    QVERIFY(f.shows("LblWebPageProblem"));
    QVERIFY(f.child<QLabel>(f.form.get(), "LblWebPageProblem")
                ->text()
                .contains("webpage.txt is damaged"));
    QVERIFY(!f.serveWebPage()->isChecked());
    QCOMPARE(f.webPort()->value(), 8080);
    f.press("CmdOk");
    QVERIFY(!f.form->isVisible());
    QString problem;
    // Ok rewrote the file with the defaults shown, so it reads back with no problem.
    QCOMPARE(readWebPageSettings(f.folder.path(), &problem), WebPageSettings{});
    QVERIFY(problem.isEmpty());
    f.open();
    QVERIFY(!f.shows("LblWebPageProblem"));
  }

  void unwritableWebPageFileKeepsTheWindowOpen() {
    Fixture f;
    // A directory named webpage.txt stands where the file goes, so writing it fails.
    f.folder.touch("webpage.txt/blocker");
    f.start();
    FormOption& form = f.open();
    f.serveWebPage()->click();
    MessageBox::setNextAnswer(QMessageBox::Ok);
    f.press("CmdOk");
    QVERIFY(form.isVisible());
    QVERIFY2(MessageBox::lastText().contains("webpage.txt"), qPrintable(MessageBox::lastText()));
    // The failed Ok keeps the user's choices on the form.
    QVERIFY(f.serveWebPage()->isChecked());
  }

  // The zones and their server are stored by Ok and shown again; a folder
  // where zones were never set up keeps no files for them.
  void zonesAreStoredAndShownAgain() {
    Fixture f;
    f.start();
    f.open();
    f.press("CmdOk");
    QVERIFY(!f.form->isVisible());
    // Ok with no zones and the default server writes neither file.
    QVERIFY(!QFile::exists(f.folder.file(kZonesFile)));
    QVERIFY(!QFile::exists(f.folder.file(kSnapcastFile)));

    f.open();
    f.child<QLineEdit>(f.form.get(), "TxtSnapHost")->setText("snap.school.lan");
    f.child<QSpinBox>(f.form.get(), "SpnSnapPort")->setValue(1780);
    f.child<QSpinBox>(f.form.get(), "SpnSnapBuffer")->setValue(600);
    f.addZone({"Hall", "north", "/run/snapserver/north"});
    f.addZone({"Office", "", ""});
    f.addZone({" ", "", ""});  // left blank: no zone
    f.press("CmdOk");
    QVERIFY(!f.form->isVisible());
    ZoneSettings expected;
    // Host, port and buffer of the server, in that order.
    expected.server = {"snap.school.lan", 1780, 600};
    expected.zones = {{"Hall", "north", "/run/snapserver/north"}, {"Office", "", ""}};
    const ZoneSettings stored = readZoneSettings(f.folder.path());
    QCOMPARE(stored.problem, QString());
    QVERIFY(stored.server == expected.server);
    QCOMPARE(stored.zones, expected.zones);

    f.open();
    QCOMPARE(f.child<QLineEdit>(f.form.get(), "TxtSnapHost")->text(), QString("snap.school.lan"));
    QCOMPARE(f.zonesShown(),
             (QList<QStringList>{{"Hall", "north", "/run/snapserver/north"}, {"Office", "", ""}}));
    // Selects the Hall row, so CmdRemoveZone removes it and leaves Office.
    f.zoneTable()->setCurrentCell(0, 0);
    f.press("CmdRemoveZone");
    f.press("CmdOk");
    QCOMPARE(readZoneSettings(f.folder.path()).zones, (QList<Zone>{{"Office", "", ""}}));
  }

  // Zones that cannot be used are refused with the reason, the window stays
  // open and nothing is stored.
  void unusableZonesAreRefused_data() {
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("reason");
    QTest::newRow("stream without a pipe")
        << QList<QStringList>{{"Hall", "north", ""}} << "127.0.0.1"
        << "the zone Hall needs the full path of its stream's pipe";
    // Names are compared regardless of case; the message uses the second spelling.
    QTest::newRow("a name twice") << QList<QStringList>{{"Hall", "", ""}, {"hall", "", ""}}
                                  << "127.0.0.1"
                                  << "two zones are named hall";
    QTest::newRow("no name") << QList<QStringList>{{"", "north", "/run/snapserver/north"}}
                             << "127.0.0.1"
                             << "a zone has no name";
    // A host of one blank counts as no host.
    QTest::newRow("no server host") << QList<QStringList>{{"Hall", "", ""}} << " "
                                    << "the Snapcast server needs a host and a port";
  }
  void unusableZonesAreRefused() {
    QFETCH(QList<QStringList>, rows);
    QFETCH(QString, host);
    QFETCH(QString, reason);
    Fixture f;
    f.start();
    const QByteArray action = bytesOf(f.folder.file("jierichuli.txt"));
    FormOption& form = f.open();
    // An action change that must stay unwritten when the zones are refused.
    f.child<QRadioButton>(&form, "Option1(2)")->click();
    f.child<QLineEdit>(&form, "TxtSnapHost")->setText(host);
    for (const QStringList& row : rows) f.addZone(row);
    MessageBox::setNextAnswer(QMessageBox::Ok);
    f.press("CmdOk");
    QVERIFY(form.isVisible());
    QCOMPARE(MessageBox::lastText(), reason);
    QVERIFY(!QFile::exists(f.folder.file(kZonesFile)));
    QCOMPARE(bytesOf(f.folder.file("jierichuli.txt")), action);
  }

  void unwritableFileKeepsTheWindowOpen() {
    Fixture f;
    f.start();
    // A folder in the way of the cycle file: the first two files are written.
    QFile::remove(f.folder.file("BoFangZhouQi.txt"));
    f.folder.touch("BoFangZhouQi.txt/blocker");
    FormOption& form = f.open();
    f.child<QRadioButton>(&form, "Option1(2)")->click();
    MessageBox::setNextAnswer(QMessageBox::Ok);
    f.press("CmdOk");
    QVERIFY(form.isVisible());
    QVERIFY(!MessageBox::lastText().isEmpty());
    // Files written before the failing one keep their new content: the action file already holds
    // 2.
    QCOMPARE(bytesOf(f.folder.file("jierichuli.txt")), QByteArray("2\r\n"));
    // The choice stays on the form for another try.
    QVERIFY(f.child<QRadioButton>(&form, "Option1(2)")->isChecked());
  }
};

// QTEST_MAIN makes the application and runs the private slots in order; the included moc output is
// needed because this Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestFormOption)
#include "test_form_option.moc"
